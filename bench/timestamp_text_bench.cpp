// The timestamp text costs two calls per delivered file; these show its price
// in nanoseconds, for times spread over the years (every call meets a new
// day) and for the times of one day (as in a tree written in one go).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/listing.h"
#include "run/timestamp_text.h"

namespace {

using ferrow::platform::FileTime;

constexpr std::int64_t kSecondsPerDay = 86'400;
// 2024-01-01 00:00:00 UTC.
constexpr std::int64_t k2024 = 1'704'067'200;

std::vector<FileTime> timesOverYears() {
    std::mt19937_64 random(1);
    std::vector<FileTime> times(4096);
    for (FileTime& time : times)
        time = FileTime{k2024 - static_cast<std::int64_t>(random() % (30 * 365 * kSecondsPerDay)), 0};
    return times;
}

std::vector<FileTime> timesOfOneDay() {
    std::mt19937_64 random(2);
    std::vector<FileTime> times(4096);
    for (FileTime& time : times) time = FileTime{k2024 + static_cast<std::int64_t>(random() % kSecondsPerDay), 0};
    return times;
}

void formatTimes(benchmark::State& state, const std::vector<FileTime>& times) {
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ferrow::formatFileTime(times[next]));
        next = (next + 1) % times.size();
    }
}

void BM_FormatFileTimeOverYears(benchmark::State& state) { formatTimes(state, timesOverYears()); }
BENCHMARK(BM_FormatFileTimeOverYears);

void BM_FormatFileTimeOneDay(benchmark::State& state) { formatTimes(state, timesOfOneDay()); }
BENCHMARK(BM_FormatFileTimeOneDay);

void BM_FormatFileTimeUnknown(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ferrow::formatFileTime(ferrow::platform::kUnknownFileTime));
}
BENCHMARK(BM_FormatFileTimeUnknown);

void BM_FileTimeToSystemTime(benchmark::State& state) {
    const std::vector<FileTime> times = timesOverYears();
    std::size_t next = 0;
    ferrow::platform::SystemTime fields;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ferrow::platform::fileTimeToSystemTime(times[next], fields));
        benchmark::DoNotOptimize(fields);
        next = (next + 1) % times.size();
    }
}
BENCHMARK(BM_FileTimeToSystemTime);

}  // namespace
