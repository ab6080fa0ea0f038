// The traversal: order with one worker, hidden names, completeness and
// serialised delivery on many workers, stopping on request, and directories
// that cannot be listed.
#include <ferrow/ferrow.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fixture_tree.h"
#include "platform/listing.h"
#include "search_runner.h"

namespace ferrow {
namespace {

using testing::everyFileTag;
using testing::FixtureTree;
using testing::fullPaths;
using testing::kWorkerCounts;
using testing::searchTree;
using testing::useListingFault;

// The order in which one worker must deliver the files below `root`: the
// files of a directory in listing order, then its subdirectories, the last
// listed first, each finished before the next. The listing order is read
// with readdir, which sees the same order the library does.
std::vector<std::string> expectedSingleWorkerOrder(const std::string& root) {
    std::vector<std::string> order, stack{root};
    while (!stack.empty()) {
        const std::string directory = stack.back();
        stack.pop_back();
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
            const std::string name = entry.path().filename().string();
            if (name[0] == '.') continue;
            const std::string path = directory + testing::kSeparator + name;
            (entry.symlink_status().type() == std::filesystem::file_type::directory ? stack : order).push_back(path);
        }
    }
    return order;
}

std::vector<std::string> pathsInOrder(const std::vector<FoundFile>& found) {
    std::vector<std::string> paths;
    for (const FoundFile& file : found) paths.push_back(file.fullPath);
    return paths;
}

// A tree with files and directories mixed at several depths. Names differ
// in more than case, for Windows' case-insensitive file systems.
void addMixedTree(FixtureTree& tree) {
    for (const char* name : {"r1", "r2", "A/a1", "A/a2", "A/D1/x", "A/D2/y", "B/b1", "B/D1/z", "C/c1", "C/D1/D2/deep"})
        tree.addFile(name);
    tree.addDirectory("empty");
}

TEST(SearchWorker, OneWorkerSearchesDepthFirstLastSubdirectoryFirst) {
    FixtureTree tree;
    addMixedTree(tree);
    EXPECT_EQ(pathsInOrder(searchTree(tree.root(), 1)), expectedSingleWorkerOrder(tree.root()));
}

TEST(SearchWorker, EveryFileOnceOnAnyNumberOfWorkers) {
    FixtureTree tree;
    std::multiset<std::string> expected;
    for (int d = 0; d < 12; ++d)
        for (int e = 0; e < 4; ++e)
            for (int f = 0; f < 5; ++f) {
                const std::string name = "d" + std::to_string(d) + "/e" + std::to_string(e) + "/f" + std::to_string(f);
                tree.addFile(name);
                expected.insert(tree.path(name));
            }
    tree.addFile("top");
    expected.insert(tree.path("top"));
    for (int workers : kWorkerCounts) {
        const std::vector<FoundFile> found = searchTree(tree.root(), workers);
        EXPECT_EQ(fullPaths(found), expected) << workers << " workers";
        EXPECT_TRUE(testing::duplicatePaths(found).empty()) << workers << " workers";
    }
}

TEST(SearchWorker, HiddenNamesAreSkippedAtEveryDepth) {
    FixtureTree tree;
    for (const char* name : {".hidden", ".dir/file", "sub/.x", "sub/.d/file", "sub/deeper/..y", "sub/deeper/.z/w",
                             "sub/visible", "sub/deeper/seen.txt", "a.b"})
        tree.addFile(name);
    for (int workers : kWorkerCounts)
        EXPECT_EQ(
            fullPaths(searchTree(tree.root(), workers)),
            (std::multiset<std::string>{tree.path("a.b"), tree.path("sub/visible"), tree.path("sub/deeper/seen.txt")}))
            << workers << " workers";
}

TEST(SearchWorker, RootsThatYieldNothingEndAtOnce) {
    FixtureTree tree;
    tree.addFile("plain-file", "x");
    tree.addDirectory("empty");
    for (const std::string& root : {tree.path("missing"), tree.path("plain-file"), tree.path("empty")})
        for (int workers : kWorkerCounts) EXPECT_TRUE(searchTree(root, workers).empty()) << root;
}

TEST(SearchWorker, DeliveriesNeverOverlap) {
    FixtureTree tree;
    for (int i = 0; i < 400; ++i) tree.addFile("d" + std::to_string(i % 40) + "/f" + std::to_string(i));
    std::atomic<int> inside{0}, overlaps{0}, delivered{0};
    std::set<std::thread::id> threads;
    SearchConfig config;
    config.foundFileCallback = [&](FoundFile) {
        if (inside.fetch_add(1) != 0) ++overlaps;
        threads.insert(std::this_thread::get_id());  // safe only if deliveries are serialised
        std::this_thread::sleep_for(std::chrono::microseconds(20));
        ++delivered;
        inside.fetch_sub(1);
    };
    config.preFilter = [&](FoundFile&) {
        if (inside.load() != 0) ++overlaps;
        return 1;
    };
    config.workerCount = 16;
    FileSearch_Init(config);
    FileSearch_SetScanPath(tree.root());
    FileSearch_SetFileTag(everyFileTag());
    FileSearch_Scan();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(delivered.load(), 400);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u) << "callbacks run on the library's threads";
}

TEST(SearchWorker, AbortFromACallbackStopsAfterAtMostOneFurtherEntry) {
    FixtureTree tree;
    for (int i = 0; i < 300; ++i) tree.addFile("d" + std::to_string(i % 30) + "/f" + std::to_string(i));
    for (int workers : kWorkerCounts) {
        for (int abortAt : {1, 17, 150}) {
            std::atomic<int> delivered{0};
            SearchConfig config;
            config.foundFileCallback = [&](FoundFile) {
                if (++delivered == abortAt) FileSearch_Abort();
            };
            config.workerCount = workers;
            FileSearch_Init(config);
            FileSearch_SetScanPath(tree.root());
            FileSearch_SetFileTag(everyFileTag());
            FileSearch_Scan();
            // Each other worker may finish the one entry it was handling.
            EXPECT_LE(delivered.load(), abortAt + (workers - 1)) << workers << " workers, abort at " << abortAt;
            EXPECT_GE(delivered.load(), abortAt);
        }
    }
}

TEST(SearchWorker, AbortFromAnotherThreadEndsTheScan) {
    FixtureTree tree;
    for (int i = 0; i < 2000; ++i) tree.addFile("d" + std::to_string(i % 50) + "/f" + std::to_string(i));
    for (int workers : kWorkerCounts) {
        std::atomic<int> delivered{0};
        std::atomic<bool> started{false}, aborted{false};
        SearchConfig config;
        config.foundFileCallback = [&](FoundFile) {
            ++delivered;
            // The first delivery waits until the other thread's abort has
            // returned, so the abort lands during the search however late
            // that thread runs.
            if (!started.exchange(true))
                while (!aborted) std::this_thread::yield();
        };
        config.workerCount = workers;
        FileSearch_Init(config);
        FileSearch_SetScanPath(tree.root());
        FileSearch_SetFileTag(everyFileTag());
        std::thread aborter([&] {
            while (!started) std::this_thread::yield();
            FileSearch_Abort();
            aborted = true;
        });
        FileSearch_Scan();
        aborter.join();
        const int atReturn = delivered.load();
        // Each other worker may finish the one entry it was handling.
        EXPECT_LE(atReturn, workers) << workers << " workers";
        // A window in which a delivery after the return would show.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(delivered.load(), atReturn) << "nothing is delivered after the scan returned";
    }
}

// Refuses to open any directory whose path ends in "/locked", as a directory
// without read permission would (the tests run as root, so chmod cannot).
int refuseLocked(platform::ListingCall call, const std::string& path) {
    const std::string suffix = testing::kSeparator + std::string("locked");
    const bool locked =
        path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
    return call == platform::ListingCall::openDirectory && locked ? EACCES : 0;
}

TEST(SearchWorker, UnreadableSubdirectoryIsSkippedAndTheRestSearched) {
    FixtureTree tree;
    for (const char* name : {"before/a", "locked/hidden-by-lock", "locked/inner/also-hidden", "after/b", "c"})
        tree.addFile(name);
    useListingFault(refuseLocked);
    for (int workers : kWorkerCounts)
        EXPECT_EQ(fullPaths(searchTree(tree.root(), workers)),
                  (std::multiset<std::string>{tree.path("before/a"), tree.path("after/b"), tree.path("c")}))
            << workers << " workers";
    useListingFault(nullptr);
}

#if !defined(_WIN32)  // Windows directory links: windows_paths_test.cpp
TEST(SearchWorker, LinksAreListedAsFilesAndNeverFollowed) {
    FixtureTree tree, outside;
    outside.addFile("secret");
    tree.addFile("real/file");
    tree.addLink("to-outside", outside.root());
    tree.addLink("real/to-parent", "..");
    tree.addLink("dangling", "nowhere");
    for (int workers : kWorkerCounts)
        EXPECT_EQ(fullPaths(searchTree(tree.root(), workers)),
                  (std::multiset<std::string>{tree.path("real/file"), tree.path("to-outside"),
                                              tree.path("real/to-parent"), tree.path("dangling")}))
            << workers << " workers";
}
#endif

}  // namespace
}  // namespace ferrow
