// Cost of the per-name test the workers run on every listed file, for a
// five-tag list against short and long names that match (on the last tag, so
// every tag is tried) and that match nothing. The "allocs" counter is the
// number of heap allocations per name; it should be 0.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "tag/file_tag.h"

namespace {

std::atomic<long> allocations{0};

}  // namespace

// Counting replacements of the global allocation functions. They are kept
// out of line so the compiler never pairs an inlined malloc with a delete.
__attribute__((noinline)) void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* block) noexcept { std::free(block); }
__attribute__((noinline)) void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

const char* const kTagList = ".txt .doc #read @port .tar.gz";

const std::string kLongStem(200, 'x');

void nameTest(benchmark::State& state, const std::string& name) {
    FileTag tag;
    tag.active = true;
    tag.nameTagsEnabled = true;
    tag.nameTags = kTagList;
    const long before = allocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(name.data());
        benchmark::DoNotOptimize(ferrow::fileTagAdmitsName(tag, name));
    }
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(nameTest, short_match, std::string("a.TAR.gz"));
BENCHMARK_CAPTURE(nameTest, short_miss, std::string("image.png"));
BENCHMARK_CAPTURE(nameTest, long_match, kLongStem + ".tar.gz");
BENCHMARK_CAPTURE(nameTest, long_miss, kLongStem + ".png");

}  // namespace
