// An exception raised inside the library's own work, here std::bad_alloc
// from an allocation that fails, stops the search and is rethrown by
// FileSearch_Scan instead of ending the process: on a worker while a
// directory is listed, and on the scanning thread itself while the search
// starts. This executable replaces the global operator new so that the n-th
// allocation on the workers, or on the test's own thread, can be made to
// fail.
#include <ferrow/ferrow.h>
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <dirent.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "fixture_tree.h"
#include "run/test_seam.h"
#include "search_runner.h"
#include "shared/traversal.h"

namespace {

// Which thread's allocations may fail: the workers', or the test's own.
enum class Armed { nothing, workers, testThread };
std::atomic<Armed> failuresArmed{Armed::nothing};
std::atomic<long> allocationsBeforeFailure{0};
thread_local bool onTestThread = false;

bool failsThisAllocation() {
    const Armed armed = failuresArmed.load(std::memory_order_relaxed);
    if (armed == Armed::nothing || onTestThread != (armed == Armed::testThread)) return false;
    if (allocationsBeforeFailure.fetch_sub(1) != 0) return false;
    failuresArmed.store(Armed::nothing);
    return true;
}

}  // namespace

void* operator new(std::size_t size) {
    if (failsThisAllocation()) throw std::bad_alloc();
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}
// GCC takes the free in these for a mismatch with the operator new it sees
// inlined elsewhere; here both halves are this file's own.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace ferrow::testing {
namespace {

TEST(WorkerException, AFailedAllocationOnAWorkerIsRethrownByTheScan) {
    onTestThread = true;
    FixtureTree tree;
    for (int directory = 0; directory < 8; ++directory)
        for (int file = 0; file < 8; ++file)
            tree.addFile("d" + std::to_string(directory) + "/sub/file-with-a-long-name-" + std::to_string(file));
    std::atomic<int> delivered{0};
    SearchConfig config;
    config.foundFileCallback = [&delivered](const FoundFile&) { ++delivered; };  // allocates nothing
    FileSearch_SetScanPath(tree.root());
    FileSearch_SetFileTag(everyFileTag());
    for (const int workers : kWorkerCounts) {
        for (const long failingAllocation : {0L, 7L, 60L, 300L}) {
            SCOPED_TRACE(std::to_string(workers) + " workers, allocation " + std::to_string(failingAllocation));
            config.workerCount = workers;
            FileSearch_Init(config);
            FileSearch_SetScanPath(tree.root());
            allocationsBeforeFailure.store(failingAllocation);
            failuresArmed.store(Armed::workers);
            EXPECT_THROW(FileSearch_Scan(), std::bad_alloc);
            failuresArmed.store(Armed::nothing);

            // The library is whole afterwards: the next search finds everything.
            delivered = 0;
            FileSearch_Init(config);
            FileSearch_SetScanPath(tree.root());
            FileSearch_Scan();
            EXPECT_EQ(delivered.load(), 64);
        }
    }
}

PendingDirectory pendingAt(const std::string& path) {
    PendingDirectory pending;
    pending.path = path;
    return pending;
}

std::vector<std::string> pathsOf(const std::vector<PendingDirectory>& directories) {
    std::vector<std::string> paths;
    for (const PendingDirectory& directory : directories) paths.push_back(directory.path);
    return paths;
}

// Reading breadth-first, a worker pushes the subdirectories it kept all at
// once. A push that fails part way, as the stack grows, takes back what it
// moved: the worker still holds every subdirectory, and the stack holds
// none of them, least of all a moved-from one whose empty path would name
// the current directory. Both the push alone and the push of a take.
TEST(WorkerException, AFailedPushOfKeptSubdirectoriesIsAllOrNothing) {
    onTestThread = true;
    std::vector<std::string> keptPaths;
    for (int directory = 0; directory < 40; ++directory) keptPaths.push_back("root/d" + std::to_string(directory));
    for (const bool withTake : {false, true}) {
        bool threw = true;
        for (long failingAllocation = 0; threw && failingAllocation < 1000; ++failingAllocation) {
            SCOPED_TRACE(std::string(withTake ? "take" : "push") + ", allocation " + std::to_string(failingAllocation));
            ReadingPace pace;
            Traversal stack(pace);
            stack.setRoot(pendingAt("root"));
            ASSERT_TRUE(stack.beginSearch(true));
            std::vector<PendingDirectory> kept;
            for (const std::string& path : keptPaths) kept.push_back(pendingAt(path));
            PendingDirectory taken;
            allocationsBeforeFailure.store(failingAllocation);
            failuresArmed.store(Armed::testThread);
            try {
                if (withTake)
                    stack.take(taken, false, Traversal::Worker::regular, kept, false);
                else
                    stack.pushAll(kept);
                threw = false;
            } catch (const std::bad_alloc&) {
            }
            failuresArmed.store(Armed::nothing);
            std::vector<std::string> pending = pathsOf(stack.pendingDirectories());
            if (threw) {
                EXPECT_EQ(pathsOf(kept), keptPaths);
                EXPECT_EQ(pending, std::vector<std::string>{"root"});
            } else {
                EXPECT_TRUE(kept.empty());
                if (withTake) pending.insert(pending.begin(), taken.path);
                std::vector<std::string> expected{"root"};
                expected.insert(expected.end(), keptPaths.begin(), keptPaths.end());
                EXPECT_EQ(pending, expected);
            }
            stack.endSearch();
        }
        EXPECT_FALSE(threw) << "the push never stopped allocating";
    }
}

// A creator that fails every other start, so that the scanning thread also
// builds a failure for the error callback between two started workers.
int startEveryOtherWorker(pthread_t* thread, void* (*start)(void*)) {
    static std::atomic<int> attempts{0};
    if (attempts.fetch_add(1) % 2 == 1) return EAGAIN;
    return pthread_create(thread, nullptr, start, nullptr);
}

int openDescriptors() {
#if defined(_WIN32)
    return 0;
#else
    int count = 0;
    if (DIR* descriptors = opendir("/proc/self/fd")) {
        while (readdir(descriptors)) ++count;
        closedir(descriptors);
    }
    return count;
#endif
}

// Each allocation the scanning thread makes inside FileSearch_Scan fails in
// turn: copying the root, recording a started worker, building the failure
// of a root that cannot be opened or of a worker that did not start. Every
// time the scan throws only once its workers have ended (no callback runs
// after it), leaves no descriptor open, and the next scan finds every file.
TEST(WorkerException, AFailedAllocationOnTheScanningThreadEndsEveryWorkerItStarted) {
    onTestThread = true;
    FixtureTree tree;
    for (int directory = 0; directory < 8; ++directory)
        for (int file = 0; file < 8; ++file)
            tree.addFile("d" + std::to_string(directory) + "/f" + std::to_string(file));
    std::atomic<bool> scanReturned{false};
    std::atomic<int> lateCallbacks{0};
    std::atomic<int> delivered{0};
    SearchConfig config;
    config.foundFileCallback = [&](const FoundFile&) {
        ++delivered;
        if (scanReturned.load()) ++lateCallbacks;
    };
    const struct {
        const char* name;
        std::string root;
        int workers;
        int directoriesInFlight;
        ThreadCreator creator;
    } cases[] = {
        {"one worker", tree.root(), 1, 0, nullptr},
        {"16 workers", tree.root(), 16, 0, nullptr},
        {"in-flight workers", tree.root(), 2, 8, nullptr},
        {"failed starts", tree.root(), 16, 0, startEveryOtherWorker},
        {"missing root", tree.path("missing"), 4, 0, nullptr},
    };
    for (const auto& c : cases) {
        const DirectoriesInFlightScope inFlight(c.directoriesInFlight);
        useThreadCreator(c.creator);
        config.workerCount = c.workers;
        bool threw = true;
        for (long failingAllocation = 0; threw && failingAllocation < 1000; ++failingAllocation) {
            SCOPED_TRACE(std::string(c.name) + ", allocation " + std::to_string(failingAllocation));
            const int descriptorsBefore = openDescriptors();
            FileSearch_Init(config);
            FileSearch_SetScanPath(c.root);
            FileSearch_SetFileTag(everyFileTag());
            // Failures of the root and of worker starts are built only for a
            // host that has an error callback.
            FileSearch_SetErrorCallback([](const SearchError&) {});
            scanReturned = false;
            allocationsBeforeFailure.store(failingAllocation);
            failuresArmed.store(Armed::testThread);
            try {
                FileSearch_Scan();
                threw = false;
            } catch (const std::bad_alloc&) {
            }
            scanReturned = true;
            failuresArmed.store(Armed::nothing);
            FileSearch_SetErrorCallback({});
            EXPECT_EQ(openDescriptors(), descriptorsBefore);

            delivered = 0;
            FileSearch_Init(config);
            FileSearch_SetScanPath(tree.root());
            scanReturned = false;
            FileSearch_Scan();
            scanReturned = true;
            EXPECT_EQ(delivered.load(), 64);
        }
        EXPECT_FALSE(threw) << "the scanning thread never stopped allocating";
        EXPECT_EQ(lateCallbacks.load(), 0) << "a callback ran after the scan had thrown";
    }
    useThreadCreator(nullptr);
}

}  // namespace
}  // namespace ferrow::testing
