// An exception raised inside the library's own work on a worker thread, here
// std::bad_alloc from an allocation that fails while a directory is listed,
// stops the search and is rethrown by FileSearch_Scan instead of ending the
// process. This executable replaces the global operator new so that the n-th
// allocation on a thread other than the test's own can be made to fail.
#include <ferrow/ferrow.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "fixture_tree.h"
#include "search_runner.h"

namespace {

std::atomic<bool> failuresArmed{false};
std::atomic<long> allocationsBeforeFailure{0};
thread_local bool onTestThread = false;

}  // namespace

void* operator new(std::size_t size) {
    if (failuresArmed.load(std::memory_order_relaxed) && !onTestThread && allocationsBeforeFailure.fetch_sub(1) == 0) {
        failuresArmed.store(false);
        throw std::bad_alloc();
    }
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
            failuresArmed.store(true);
            EXPECT_THROW(FileSearch_Scan(), std::bad_alloc);
            failuresArmed.store(false);

            // The library is whole afterwards: the next search finds everything.
            delivered = 0;
            FileSearch_Init(config);
            FileSearch_SetScanPath(tree.root());
            FileSearch_Scan();
            EXPECT_EQ(delivered.load(), 64);
        }
    }
}

}  // namespace
}  // namespace ferrow::testing
