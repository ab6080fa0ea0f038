// The timestamp text costs two calls per delivered file; these show its price
// in nanoseconds, for times spread over the years (every call meets a new
// day) and for the times of one day (as in a tree written in one go).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/listing.h"
#include "scan/timestamp_text.h"

namespace {

using ferrow::platform::FileTime;

constexpr FileTime kIntervalsPerSecond = 10'000'000;
constexpr FileTime kIntervalsPerDay = 86'400 * kIntervalsPerSecond;
// 2024-01-01 00:00:00 UTC.
constexpr FileTime k2024 = 133'485'408'000'000'000;

std::vector<FileTime> timesOverYears() {
    std::mt19937_64 random(1);
    std::vector<FileTime> times(4096);
    for (FileTime& time : times) time = k2024 - random() % (30 * 365 * kIntervalsPerDay);
    return times;
}

std::vector<FileTime> timesOfOneDay() {
    std::mt19937_64 random(2);
    std::vector<FileTime> times(4096);
    for (FileTime& time : times) time = k2024 + random() % kIntervalsPerDay;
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
