/*
 * Checks the text that formatFileTime gives for file times at the edges of its range, around leap
 * days and under several time zones. Expected times are built from calendar dates by day-counting
 * helpers that use no library calendar, so a mistake in the formatter cannot cancel itself out.
 * The helpers anchor everything at kEarliestShownSecond, the first second of 1601. The time zone
 * case changes the TZ variable of the whole process and puts it back before it ends.
 */
#include "run/timestamp_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

namespace ferrow {
namespace platform {

// Found by the test macros through the type's namespace.
void PrintTo(const FileTime& time, std::ostream* out) { *out << time.seconds << " s " << time.nanoseconds << " ns"; }

}  // namespace platform

namespace {

using platform::FileTime;
using platform::kEarliestShownSecond;
using platform::kLatestShownSecond;

// Days from 1601-01-01 to the given proleptic Gregorian date.
std::int64_t daysSince1601(std::int64_t year, int month, int day) {
    // Counts the leap years from year 1 through y inclusive, which is why the caller passes year -
    // 1: the year's own leap day is added separately, by month.
    auto leapDaysBefore = [](std::int64_t y) { return y / 4 - y / 100 + y / 400; };
    static const int daysBeforeMonth[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const std::int64_t yearsBefore = year - 1601;
    // For 2000-02-29 this is 399 * 365 + 484 - 388 = 145731, and the return adds 31 + 28 to give
    // 145790.
    const std::int64_t days = yearsBefore * 365 + leapDaysBefore(year - 1) - leapDaysBefore(1600);
    return days + daysBeforeMonth[month - 1] + (leap && month > 2 ? 1 : 0) + day - 1;
}

FileTime fileTimeOf(std::int64_t year, int month, int day, int hour, int minute, int second,
                    std::uint32_t nanoseconds = 0) {
    const std::int64_t seconds = daysSince1601(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    // The day count starts at 1601, so the shift by kEarliestShownSecond moves it to the zero
    // point that FileTime uses.
    return FileTime{seconds + kEarliestShownSecond, nanoseconds};
}

FileTime later(FileTime time, std::int64_t seconds) { return FileTime{time.seconds + seconds, time.nanoseconds}; }

TEST(FormatFileTime, FormatsUtcFieldsWithFixedWidths) {
    struct Case {
        FileTime time;
        const char* text;
    } cases[] = {
        {FileTime{kEarliestShownSecond, 0}, "1601-01-01 00:00:00"},
        {fileTimeOf(2001, 2, 3, 4, 5, 6), "2001-02-03 04:05:06"},
        {fileTimeOf(2024, 11, 5, 8, 7, 9), "2024-11-05 08:07:09"},
        {fileTimeOf(2024, 11, 5, 8, 7, 9, 999'999'999), "2024-11-05 08:07:09"},  // fraction dropped
        {fileTimeOf(1969, 12, 31, 23, 59, 59), "1969-12-31 23:59:59"},           // before 1970
        {fileTimeOf(1999, 12, 31, 23, 59, 59), "1999-12-31 23:59:59"},
        {fileTimeOf(2000, 2, 29, 12, 0, 0), "2000-02-29 12:00:00"},  // leap day of a 400-year
        {fileTimeOf(1900, 3, 1, 0, 0, 0), "1900-03-01 00:00:00"},    // 1900 has no 29 February
        {fileTimeOf(1970, 1, 1, 0, 0, 0), "1970-01-01 00:00:00"},
        {fileTimeOf(9999, 12, 31, 23, 59, 59), "9999-12-31 23:59:59"},
        {fileTimeOf(10000, 1, 1, 0, 0, 0), "10000-01-01 00:00:00"},
        {FileTime{kLatestShownSecond, 0}, "30828-09-14 02:48:05"},  // the largest time that converts
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatFileTime(c.time), c.text) << "file time " << ::testing::PrintToString(c.time);
}

TEST(FormatFileTime, RefusedTimesGiveTheEmptyText) {
    // The second value lies one nanosecond before the earliest shown time, so a large fraction
    // must not lift a refused second into range.
    for (FileTime refused : {FileTime{kLatestShownSecond + 1, 0}, FileTime{kEarliestShownSecond - 1, 999'999'999},
                             platform::kUnknownFileTime})
        EXPECT_EQ(formatFileTime(refused), "") << "file time " << ::testing::PrintToString(refused);
    // Compared as text, an unknown time must come before the earliest one that can be shown.
    EXPECT_LT(formatFileTime(platform::kUnknownFileTime), formatFileTime(FileTime{kEarliestShownSecond, 0}));
}

// Holds only while the year has four digits: "10000-01-01" sorts before "9999-12-31" as text.
TEST(FormatFileTime, StringOrderIsTimeOrderForFourDigitYears) {
    const FileTime base = fileTimeOf(2023, 12, 31, 23, 59, 58);
    EXPECT_EQ(formatFileTime(base), formatFileTime(FileTime{base.seconds, 500'000'000}));
    FileTime previous = base;
    // Steps that roll over every field, from a second to centuries.
    for (std::int64_t step :
         {std::int64_t{1}, std::int64_t{60}, std::int64_t{86400}, std::int64_t{86400} * 365 * 400}) {
        const std::string before = formatFileTime(previous);
        const std::string after = formatFileTime(later(previous, step));
        EXPECT_EQ(before.size(), 19u);
        EXPECT_LT(before, after) << before << " then " << after;
        // The steps add up: 23:59:59, then 2024-01-01 00:00:59, then 2 January, then 146000 days
        // on to 2423-09-27, still a four-digit year.
        previous = later(previous, step);
    }
}

#ifndef _WIN32
TEST(FormatFileTime, IgnoresTheLocalTimeZone) {
    const FileTime time = fileTimeOf(2024, 7, 1, 23, 30, 0);
    const char* saved = std::getenv("TZ");
    // Copied at once, because the setenv calls below may invalidate the pointer getenv returned.
    const std::string savedZone = saved ? saved : "";
    for (const char* zone : {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "IST-5:30", "NZST-12NZDT,M9.5.0,M4.1.0/3"}) {
        setenv("TZ", zone, 1);
        // Makes the C library reread TZ; a local-time conversion under IST-5:30 would then show
        // 05:00 on 2 July.
        tzset();
        EXPECT_EQ(formatFileTime(time), "2024-07-01 23:30:00") << "TZ=" << zone;
    }
    // An unset TZ and an empty one are different settings, so the null pointer decides which is
    // restored.
    if (saved)
        setenv("TZ", savedZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
#endif

}  // namespace
}  // namespace ferrow
