// FileSearch_SetDirectoriesInFlight: how many workers a search starts for
// what the host asked, that the setting lasts, is reset and is ignored while a
// search runs, that the in-flight workers list directories only while opening
// them is slow, and that the most directories in flight keeps the delivery contract
// (every file once, one delivery at a time). The order, stopping, descriptor-limit
// and confinement cases at the most directories in flight live beside their kin in
// delivery_order_test, abort_torture_test, listing_faults_test and
// link_swap_test.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fixture_tree.h"
#include "platform/listing.h"
#include "run/test_seam.h"
#include "search_runner.h"

namespace ferrow::testing {
namespace {

std::atomic<int> threadsStarted{0};

int countingThreadCreator(pthread_t* thread, void* (*start)(void*)) {
    threadsStarted.fetch_add(1);
    return pthread_create(thread, nullptr, start, nullptr);
}

// Counts the worker threads of the searches in its lifetime.
class ThreadCount {
public:
    ThreadCount() {
        threadsStarted = 0;
        useThreadCreator(countingThreadCreator);
    }
    ~ThreadCount() { useThreadCreator(nullptr); }
    ThreadCount(const ThreadCount&) = delete;
    ThreadCount& operator=(const ThreadCount&) = delete;
    int take() { return threadsStarted.exchange(0); }
};

// Three levels of directories with a few files each.
std::set<std::string> buildTree(FixtureTree& tree) {
    std::set<std::string> files;
    for (int a = 0; a < 6; ++a)
        for (int b = 0; b < 6; ++b)
            for (int f = 0; f < 3; ++f) {
                const std::string relative =
                    "d" + std::to_string(a) + "/e" + std::to_string(b) + "/f" + std::to_string(f);
                tree.addFile(relative);
                files.insert(tree.path(relative));
            }
    return files;
}

std::set<std::string> deliveredOnce(const std::vector<FoundFile>& found) {
    EXPECT_TRUE(duplicatePaths(found).empty());
    const std::multiset<std::string> paths = fullPaths(found);
    return {paths.begin(), paths.end()};
}

TEST(DirectoriesInFlight, TheSearchRunsTheLargerOfTheWorkersAndTheDirectoriesAskedFor) {
    FixtureTree tree;
    const std::set<std::string> files = buildTree(tree);
    const struct {
        int workers;
        int directories;
        int threads;
    } cases[] = {
        {1, 0, 1},
        {4, 2, 4},
        {16, 16, 16},
        {2, 32, 32},
        {1, kMaxDirectoriesInFlight, kMaxDirectoriesInFlight},
        {16, 1000, kMaxDirectoriesInFlight},
        {16, -5, 16},
    };
    for (const auto& [workers, directories, threads] : cases) {
        SCOPED_TRACE(std::to_string(workers) + " workers, " + std::to_string(directories) + " directories asked for");
        ThreadCount count;
        const DirectoriesInFlightScope inFlight(directories);
        EXPECT_EQ(deliveredOnce(searchTree(tree.root(), workers)), files);
        EXPECT_EQ(count.take(), threads);
    }
}

TEST(DirectoriesInFlight, TheSettingLastsUntilChangedOrReset) {
    FixtureTree tree;
    const std::set<std::string> files = buildTree(tree);
    ThreadCount count;
    useSlowOpenThreshold(0);  // the in-flight workers start at once
    FileSearch_SetDirectoriesInFlight(40);
    for (int search = 0; search < 2; ++search) {
        EXPECT_EQ(deliveredOnce(searchTree(tree.root(), 2)), files);
        EXPECT_EQ(count.take(), 40);
    }
    FileSearch_ResetOptions();
    EXPECT_EQ(deliveredOnce(searchTree(tree.root(), 2)), files);
    EXPECT_EQ(count.take(), 2);
    useSlowOpenThreshold(-1);
}

TEST(DirectoriesInFlight, ACallDuringASearchIsIgnored) {
    FixtureTree tree;
    const std::set<std::string> files = buildTree(tree);
    ThreadCount count;
    const DirectoriesInFlightScope inFlight(0);
    const std::vector<FoundFile> found = searchTree(tree.root(), 2, everyFileTag(), [](FoundFile&) {
        FileSearch_SetDirectoriesInFlight(kMaxDirectoriesInFlight);
        return 1;
    });
    EXPECT_EQ(deliveredOnce(found), files);
    EXPECT_EQ(count.take(), 2);
    EXPECT_EQ(deliveredOnce(searchTree(tree.root(), 2)), files);
    EXPECT_EQ(count.take(), 2);
}

// The threads that opened a directory, through the listing fault seam; each
// open can be made to take a while, as on a cold cache.
std::mutex listingThreadsLock;
std::set<std::thread::id> listingThreads;
std::atomic<int> openDelayMicroseconds{0};

int noteListingThread(platform::ListingCall call, const std::string&) {
    if (call != platform::ListingCall::openDirectory) return 0;
    {
        std::lock_guard<std::mutex> guard(listingThreadsLock);
        listingThreads.insert(std::this_thread::get_id());
    }
    std::this_thread::sleep_for(std::chrono::microseconds(openDelayMicroseconds.load()));
    return 0;
}

// How many threads listed a directory in a search of `root` on `workers`
// workers at the most directories in flight, with `threshold` as the slow listing
// threshold and each open taking `delay` microseconds.
// A device whose reads the delayed opens stand for: every look at the count
// finds more read.
std::atomic<std::int64_t> deviceBytes{0};
std::int64_t readsThatGrow() { return deviceBytes.fetch_add(4096); }
// A busy machine: opens are slow, nothing comes from a device.
std::int64_t readsThatStay() { return 4096; }

std::size_t threadsThatListed(const std::string& root, const std::set<std::string>& files, int workers,
                              std::int64_t threshold, int delay, std::int64_t (*deviceReads)() = readsThatGrow) {
    FileSearch_SetDirectoriesInFlight(kMaxDirectoriesInFlight);
    useSlowOpenThreshold(threshold);
    useDeviceReads(deviceReads);
    openDelayMicroseconds = delay;
    listingThreads.clear();
    useListingFault(noteListingThread);
    EXPECT_EQ(deliveredOnce(searchTree(root, workers)), files);
    useListingFault(nullptr);
    useDeviceReads(nullptr);
    useSlowOpenThreshold(-1);
    FileSearch_SetDirectoriesInFlight(0);
    return listingThreads.size();
}

TEST(DirectoriesInFlight, TheInFlightWorkersListOnlyWhileOpeningIsSlow) {
    FixtureTree tree;
    const std::set<std::string> files = buildTree(tree);
    for (const int workers : {1, 2}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        // Opens never count as slow: the in-flight workers are never started,
        // and the regular workers list everything.
        EXPECT_LE(threadsThatListed(tree.root(), files, workers, INT64_MAX, 0), static_cast<std::size_t>(workers));
        // Every open waits 2 ms, as for a disk, which the default threshold
        // counts as slow: the in-flight workers start and join in. They must
        // come to a directory while the regular workers still have some left
        // (a search takes about 90 ms), so a machine too busy to run them
        // that soon gets up to two more searches, each miss told with its
        // figures.
        constexpr int kSearches = 3;
        std::size_t listed = 0;
        for (int search = 1; search <= kSearches && listed <= static_cast<std::size_t>(workers); ++search) {
            const auto start = std::chrono::steady_clock::now();
            listed = threadsThatListed(tree.root(), files, workers, -1, 2000);
            const auto took = std::chrono::steady_clock::now() - start;
            if (listed <= static_cast<std::size_t>(workers))
                std::printf(
                    "search %d of %d: only %zu threads listed in %lld ms; no in-flight worker came to a "
                    "directory before the regular workers had listed them all\n",
                    search, kSearches, listed,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
        }
        EXPECT_GT(listed, static_cast<std::size_t>(workers)) << "in " << kSearches << " searches";
        // The same slow opens with nothing read from the device are a busy
        // machine, not a cold tree: they never start.
        EXPECT_LE(threadsThatListed(tree.root(), files, workers, -1, 2000, readsThatStay),
                  static_cast<std::size_t>(workers));
    }
}

// The first `regularWorkersLost` creations fail, as pthread_create would.
std::atomic<int> regularWorkersLost{0};
int loseTheRegularWorkers(pthread_t* thread, void* (*start)(void*)) {
    if (regularWorkersLost.fetch_sub(1) > 0) return EAGAIN;
    return pthread_create(thread, nullptr, start, nullptr);
}

TEST(DirectoriesInFlight, WithoutARegularWorkerTheOthersSearchEvenWhileOpeningIsQuick) {
    FixtureTree tree;
    const std::set<std::string> files = buildTree(tree);
    const DirectoriesInFlightScope inFlight(8);
    useSlowOpenThreshold(INT64_MAX);  // no open ever counts as slow
    for (const int workers : {1, 4}) {
        SCOPED_TRACE(std::to_string(workers) + " workers, none started");
        regularWorkersLost = workers;
        useThreadCreator(loseTheRegularWorkers);
        EXPECT_EQ(deliveredOnce(searchTree(tree.root(), workers)), files);
        useThreadCreator(nullptr);
    }
    useSlowOpenThreshold(-1);
}

TEST(DirectoriesInFlight, DirectoriesInFlightDeliverOneFileAtATime) {
    FixtureTree tree;
    const std::set<std::string> files = buildTree(tree);
    const DirectoriesInFlightScope inFlight(kMaxDirectoriesInFlight);
    std::atomic<int> inside{0}, overlaps{0};
    const auto watchOverlap = [&](FoundFile&) {
        if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
        std::this_thread::yield();
        inside.fetch_sub(1);
        return 1;
    };
    for (const int workers : kWorkerCounts) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        EXPECT_EQ(deliveredOnce(searchTree(tree.root(), workers, everyFileTag(), watchOverlap)), files);
    }
    EXPECT_EQ(overlaps.load(), 0);
}

}  // namespace
}  // namespace ferrow::testing
