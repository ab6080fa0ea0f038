// The date ranges (timestamp texts compared as strings, bounds exclusive, no
// test at all when both bounds are empty) and the size range (32-bit bounds
// widened without sign, bounds inclusive).
#include "tag/ranges.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace ferrow {
namespace {

constexpr std::int32_t kBetween = 0, kAfter = 1, kBefore = -1;
constexpr std::int32_t kMinMode = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMaxMode = std::numeric_limits<std::int32_t>::max();

const char* const kYearStart = "2024-01-01 00:00:00";
const char* const kYearEnd = "2024-12-31 23:59:59";
const char* const kMidYear = "2024-06-15 12:00:00";

struct DateCase {
    std::int32_t mode;
    const char* limit;
    const char* upperLimit;
    const char* text;
    bool passes;
};

const DateCase kDateCases[] = {
    // Between two bounds, both exclusive.
    {kBetween, kYearStart, kYearEnd, kMidYear, true},
    {kBetween, kYearStart, kYearEnd, "2024-01-01 00:00:01", true},
    {kBetween, kYearStart, kYearEnd, "2024-12-31 23:59:58", true},
    {kBetween, kYearStart, kYearEnd, kYearStart, false},
    {kBetween, kYearStart, kYearEnd, kYearEnd, false},
    {kBetween, kYearStart, kYearEnd, "2023-12-31 23:59:59", false},
    {kBetween, kYearStart, kYearEnd, "2025-01-01 00:00:00", false},
    // No text is below an empty upper bound.
    {kBetween, kYearStart, "", kMidYear, false},
    {kBetween, kYearStart, "", "9999-12-31 23:59:59", false},
    // An empty lower bound is below every text but the empty one.
    {kBetween, "", kYearEnd, kMidYear, true},
    {kBetween, "", kYearEnd, "", false},
    {kBetween, "", kYearEnd, "2025-01-01 00:00:00", false},
    // A lower bound not below the upper one passes nothing.
    {kBetween, "2025-01-01 00:00:00", kYearStart, kMidYear, false},
    {kBetween, kMidYear, kMidYear, kMidYear, false},
    // After and before use the lower bound alone, exclusively.
    {kAfter, kMidYear, "", "2024-06-15 12:00:01", true},
    {kAfter, kMidYear, "", kMidYear, false},
    {kAfter, kMidYear, "2000-01-01 00:00:00", "2025-01-01 00:00:00", true},
    {kBefore, kMidYear, "", "2024-06-15 11:59:59", true},
    {kBefore, kMidYear, "", kMidYear, false},
    {kBefore, kMidYear, "9999-01-01 00:00:00", "2025-01-01 00:00:00", false},
    {kAfter, "", kYearEnd, kMidYear, true},
    {kAfter, "", kYearEnd, "", false},
    {kBefore, "", kYearEnd, kMidYear, false},
    {kBefore, "", kYearEnd, "", false},
    // Both bounds empty: no test, whatever the mode and the text.
    {kBetween, "", "", kMidYear, true},
    {kBetween, "", "", "", true},
    {kAfter, "", "", "", true},
    {kBefore, "", "", kMidYear, true},
    // A date-only bound is below every text of its own day.
    {kAfter, "2024-06-15", "", "2024-06-15 00:00:00", true},
    {kAfter, "2024-06-15", "", "2024-06-14 23:59:59", false},
    {kBefore, "2024-06-15", "", "2024-06-14 23:59:59", true},
    {kBefore, "2024-06-15", "", "2024-06-15 00:00:00", false},
    // The empty text of a time that failed to convert.
    {kBetween, kYearStart, kYearEnd, "", false},
    {kAfter, kYearStart, "", "", false},
    {kBefore, kYearStart, "", "", true},
    // Only the sign of the mode counts.
    {kMaxMode, kMidYear, "", "2025-01-01 00:00:00", true},
    {7, kMidYear, "", "2023-01-01 00:00:00", false},
    {kMinMode, kMidYear, "", "2023-01-01 00:00:00", true},
    {-7, kMidYear, "", "2025-01-01 00:00:00", false},
    // Bytes compare as unsigned values, and a text's own beginning is smaller.
    {kBefore, "\xC3", "", kMidYear, true},
    {kAfter, "\xC3", "", kMidYear, false},
    {kAfter, kMidYear, "", "2024-06-15 12:00:00Z", true},
};

TEST(DateRange, MatchesTheTable) {
    for (const DateCase& c : kDateCases) {
        const FileTag::DateRange range{c.mode, c.limit, c.upperLimit, true};
        EXPECT_EQ(matchesDateRange(range, c.text), c.passes)
            << "mode " << c.mode << ", limit \"" << c.limit << "\", upperLimit \"" << c.upperLimit << "\", text \""
            << c.text << "\"";
    }
}

TEST(DateRange, DisabledPassesEveryText) {
    for (const DateCase& c : kDateCases) {
        const FileTag::DateRange range{c.mode, c.limit, c.upperLimit, false};
        EXPECT_TRUE(matchesDateRange(range, c.text)) << "mode " << c.mode << ", text \"" << c.text << "\"";
    }
}

constexpr std::uint32_t kMaxBound = 4294967295u;
constexpr std::int64_t k4GiB = 4294967296;

struct SizeCase {
    std::int32_t mode;
    std::uint32_t limit;
    std::uint32_t upperLimit;
    std::int64_t size;
    bool passes;
};

const SizeCase kSizeCases[] = {
    // Between two bounds, both inclusive.
    {kBetween, 100, 200, 99, false},
    {kBetween, 100, 200, 100, true},
    {kBetween, 100, 200, 150, true},
    {kBetween, 100, 200, 200, true},
    {kBetween, 100, 200, 201, false},
    // The default bounds: everything below 4 GiB.
    {kBetween, 0, kMaxBound, 0, true},
    {kBetween, 0, kMaxBound, k4GiB - 1, true},
    {kBetween, 0, kMaxBound, k4GiB, false},
    {kBetween, 0, kMaxBound, std::numeric_limits<std::int64_t>::max(), false},
    // A lower bound above the upper one passes nothing.
    {kBetween, 200, 100, 100, false},
    {kBetween, 200, 100, 150, false},
    {kBetween, 200, 100, 200, false},
    // At least and at most use the lower bound alone, inclusively.
    {kAfter, 100, 0, 99, false},
    {kAfter, 100, 0, 100, true},
    {kAfter, 0, 0, 0, true},
    {kAfter, 0, 0, 5 * k4GiB, true},
    {kBefore, 100, 0, 100, true},
    {kBefore, 100, 200, 101, false},
    {kBefore, 0, kMaxBound, 0, true},
    {kBefore, 0, kMaxBound, 1, false},
    // No bound reaches 4 GiB.
    {kAfter, kMaxBound, 0, k4GiB - 2, false},
    {kAfter, kMaxBound, 0, k4GiB - 1, true},
    {kAfter, kMaxBound, 0, k4GiB, true},
    {kBefore, kMaxBound, 0, k4GiB - 1, true},
    {kBefore, kMaxBound, 0, k4GiB, false},
    // Bounds above 2^31 are widened without sign.
    {kAfter, 3000000000u, 0, 2999999999, false},
    {kAfter, 3000000000u, 0, 3000000000, true},
    {kBetween, 0, 3000000000u, 3000000000, true},
    {kBetween, 0, 3000000000u, 3000000001, false},
    // Only the sign of the mode counts.
    {kMaxMode, 100, 0, 150, true},
    {kMinMode, 100, 0, 150, false},
    {-7, 100, 0, 50, true},
};

TEST(SizeRange, MatchesTheTable) {
    for (const SizeCase& c : kSizeCases) {
        const FileTag::SizeRange range{c.mode, c.limit, c.upperLimit, true};
        EXPECT_EQ(matchesSizeRange(range, c.size), c.passes)
            << "mode " << c.mode << ", limit " << c.limit << ", upperLimit " << c.upperLimit << ", size " << c.size;
    }
}

TEST(SizeRange, DisabledPassesEverySize) {
    for (const SizeCase& c : kSizeCases) {
        const FileTag::SizeRange range{c.mode, c.limit, c.upperLimit, false};
        EXPECT_TRUE(matchesSizeRange(range, c.size)) << "mode " << c.mode << ", size " << c.size;
    }
}

}  // namespace
}  // namespace ferrow
