/*
 * Checks the parsers that turn command line values into bounds: timestamps, sizes, worker counts,
 * times relative to now, and entry kinds. They share one pattern: the return value says whether
 * the text was accepted, one output argument receives the value and another a reason for the user.
 * The tests therefore look at the value only after success, and at the reason, where they check
 * it, after a refusal. Reasons are matched by a fragment, so the wording around it may change.
 */
#include "common/cli/value_parsers.h"

#include <gtest/gtest.h>

namespace ferrow_tools {
namespace {

TEST(FerrowFindTimestampBound, AcceptsDatesAndTimesAsFullTimestampText) {
    struct Case {
        const char* value;
        // One fixed-width form in UTC for every accepted spelling, so comparing two of these as
        // text also compares them in time.
        const char* timestampText;
    } cases[] = {
        {"2024-03-05", "2024-03-05 00:00:00"},  // a bare date sorts before its own day otherwise
        {"2024-03-05 07:08:09", "2024-03-05 07:08:09"},
        {"2024-03-05T23:59:59", "2024-03-05 23:59:59"},
        {"2024-02-29", "2024-02-29 00:00:00"},
        {"2000-02-29", "2000-02-29 00:00:00"},
        {"1601-01-01", "1601-01-01 00:00:00"},
        // ISO 8601 with a zone, turned into UTC.
        {"2026-12-24T00:00:00Z", "2026-12-24 00:00:00"},
        {"2026-12-24T01:30:00+01:30", "2026-12-24 00:00:00"},
        {"2026-12-23T19:00:00-0500", "2026-12-24 00:00:00"},
        {"2024-03-01T00:00:00+01", "2024-02-29 23:00:00"},
        {"2000-01-01 00:00:00-01:00", "2000-01-01 01:00:00"},
    };
    // A zone offset is subtracted: 01:30 at +01:30 is 00:00 UTC, and 19:00 at -0500 is midnight of
    // the next day. The +01 case steps back over a month's end into 29 February, so the date has
    // to be carried along with the hour.
    for (const Case& c : cases) {
        std::string text, reason;
        EXPECT_TRUE(parseTimestampBound(c.value, text, reason)) << c.value << ": " << reason;
        EXPECT_EQ(text, c.timestampText) << c.value;
    }
}

// There are two kinds of refusal. Text of the wrong shape gets the expected format, and this
// includes a one-digit hour, a zone after a bare date and an offset of 24 hours. Text of the right
// shape with impossible numbers gets "no such date" or "no such time". 1900 is refused as a leap
// year while 2000 is accepted above, as the Gregorian rule for centuries demands.
TEST(FerrowFindTimestampBound, RefusesMalformedAndImpossibleDates) {
    struct Case {
        const char* value;
        const char* reason;
    } cases[] = {
        {"", "expected YYYY-MM-DD"},
        {"2024-3-05", "expected YYYY-MM-DD"},
        {"2024/03/05", "expected YYYY-MM-DD"},
        {"24-03-05", "expected YYYY-MM-DD"},
        {"2024-03-05 7:08:09", "expected YYYY-MM-DD"},
        {"2024-03-05 07:08", "expected YYYY-MM-DD"},
        {"2024-03-05_07:08:09", "expected YYYY-MM-DD"},
        {"2024-03-05 07:08:09X", "expected YYYY-MM-DD"},
        {"2024-03-05 07:08:09+1", "expected YYYY-MM-DD"},
        {"2024-03-05 07:08:09+24:00", "expected YYYY-MM-DD"},
        {"2024-03-05Z", "expected YYYY-MM-DD"},
        {"2024-0a-05", "expected YYYY-MM-DD"},
        {"2024-13-01", "no such date"},
        {"2024-00-10", "no such date"},
        {"2023-02-29", "no such date"},
        {"1900-02-29", "no such date"},
        {"2024-04-31", "no such date"},
        {"2024-01-00", "no such date"},
        {"2024-01-01 24:00:00", "no such time"},
        {"2024-01-01 12:60:00", "no such time"},
        {"2024-01-01 12:00:60", "no such time"},
    };
    for (const Case& c : cases) {
        std::string text, reason;
        EXPECT_FALSE(parseTimestampBound(c.value, text, reason)) << c.value;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.value << ": " << reason;
    }
}

// As fd reads sizes: k, M, G, T powers of 1000, Ki, Mi, Gi, Ti of 1024.
TEST(FerrowFindSizeBound, ReadsUnitsAsFdDoes) {
    // Letter case does not matter; the "i" alone chooses 1024 over 1000. Fractions are scaled by
    // the unit, so "1.5Mi" is 1.5 * 1048576 = 1572864. A leading zero does not mean octal:
    // "0004096" is 4096. The last case, 2^63 - 1, is the largest value accepted.
    struct Case {
        const char* value;
        std::uint64_t bytes;
    } cases[] = {
        {"0", 0},
        {"5", 5},
        {"5b", 5},
        {"1k", 1000},
        {"1K", 1000},
        {"1kB", 1000},
        {"1Ki", 1024},
        {"1KiB", 1024},
        {"1kib", 1024},
        {"3M", 3000000},
        {"1MB", 1000000},
        {"1MiB", 1048576},
        {"1.5M", 1500000},
        {"1.5Mi", 1572864},
        {".5k", 500},
        {"0.001k", 1},
        {"3G", 3000000000u},
        {"4Gi", std::uint64_t{4} << 30},
        {"4294967295", 4294967295u},
        {"0004096", 4096},
        {"5Ti", std::uint64_t{5} << 40},
        {"5T", 5000000000000u},
        {"9223372036854775807", 9223372036854775807u},
    };
    for (const Case& c : cases) {
        std::uint64_t bytes = 0;
        std::string reason;
        EXPECT_TRUE(parseSizeBound(c.value, bytes, reason)) << c.value << ": " << reason;
        EXPECT_EQ(bytes, c.bytes) << c.value;
    }
}

// The limit has to hold after the unit is applied. 2^54 Gi is 2^84, which leaves 0 in 64 bits, so
// a check made after multiplying would let it through. "9223373T" is only just above 2^63, and the
// number of 23 digits does not fit in 64 bits even before scaling.
TEST(FerrowFindSizeBound, RefusesWhatNoFileSizeCanReach) {
    struct Case {
        const char* value;
        const char* reason;
    } cases[] = {
        {"9223372036854775808", "2^63"},
        {"9223373T", "2^63"},
        {"99999999999999999999999", "2^63"},
        {"18014398509481984Gi", "2^63"},  // 2^54 GiB: the product would wrap around
        {"", "expected a number"},
        {"k", "expected a number"},
        {"-1", "expected a number"},
        {"1.", "expected a number"},
        {"1.2.3M", "expected a number"},
        {"10KBB", "expected a number"},
        {"10P", "expected a number"},
        {"10iB", "expected a number"},
        {" 10", "expected a number"},
    };
    for (const Case& c : cases) {
        std::uint64_t bytes = 0;
        std::string reason;
        EXPECT_FALSE(parseSizeBound(c.value, bytes, reason)) << c.value;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.value << ": " << reason;
    }
}

// find's -perm: octal or chmod's symbols, after - (all bits) or / (any).
TEST(FerrowFindWorkerCount, AcceptsOneToSixteenOnly) {
    // Both ends of the range are tested with their outer neighbours, 0 and 17. "4x" shows that the
    // whole text must be a number, and the twenty digits that a value too large for an integer is
    // refused like the others.
    struct Case {
        const char* value;
        bool accepted;
    } cases[] = {
        {"1", true},  {"16", true},  {"8", true},
        {"0", false}, {"17", false}, {"-1", false},
        {"", false},  {"4x", false}, {"99999999999999999999", false},
    };
    for (const Case& c : cases) {
        int workers = 0;
        std::string reason;
        EXPECT_EQ(parseWorkerCount(c.value, workers, reason), c.accepted) << c.value;
        if (c.accepted) {
            EXPECT_EQ(workers, std::stoi(c.value));
        }
        if (!c.accepted) {
            EXPECT_NE(reason.find("1 to 16"), std::string::npos);
        }
    }
}

TEST(FerrowFindTimeBound, TakesDurationsBeforeNowAndDates) {
    // Passed in as an argument, so the results do not depend on the clock. The day after a leap
    // day makes the short durations cross 29 February.
    const std::int64_t now = 1709251200;  // 2024-03-01 00:00:00 UTC
    struct Case {
        const char* value;
        // Parts of a duration add up: "1h30min" goes back 90 minutes to 22:30. Two weeks before 1
        // March 2024 is 16 February, because that February has 29 days. A bare number is refused
        // since it has no unit, and so are a space before the unit and a sign.
        const char* moment;  // nullptr: refused
    } cases[] = {
        {"10min", "2024-02-29 23:50:00"},
        {"2h", "2024-02-29 22:00:00"},
        {"1h30min", "2024-02-29 22:30:00"},
        {"3d", "2024-02-27 00:00:00"},
        {"2weeks", "2024-02-16 00:00:00"},
        {"45s", "2024-02-29 23:59:15"},
        {"2023-06-01", "2023-06-01 00:00:00"},
        {"2023-06-01 10:11:12", "2023-06-01 10:11:12"},
        {"", nullptr},
        {"10", nullptr},
        {"min", nullptr},
        {"3 days", nullptr},
        {"-1d", nullptr},
        {"5fortnights", nullptr},
    };
    for (const Case& c : cases) {
        std::string moment, reason;
        const bool accepted = parseTimeBound(c.value, now, moment, reason);
        EXPECT_EQ(accepted, c.moment != nullptr) << c.value << ": " << reason;
        if (c.moment != nullptr) {
            EXPECT_EQ(moment, c.moment) << c.value;
        }
    }
    EXPECT_EQ(utcTimestampText(0), "1970-01-01 00:00:00");
    EXPECT_EQ(utcTimestampText(951782400), "2000-02-29 00:00:00");
    // Moments before 1970 must round down to the start of their day. The next line is the last
    // second that still has a four-digit year.
    EXPECT_EQ(utcTimestampText(-86400), "1969-12-31 00:00:00");
    EXPECT_EQ(utcTimestampText(253402300799), "9999-12-31 23:59:59");
}

// A value names exactly one kind, so "fd" is refused and not read as two letters. Case counts: "F"
// is refused while "f" is accepted.
TEST(FerrowFindEntryKinds, LettersAndNamesOfEveryKind) {
    struct Case {
        const char* value;
        // Zero can stand for a refusal because an accepted kind sets a bit.
        EntryKindMask kind;  // 0: refused
    } cases[] = {
        {"f", entryKindBit(EntryKind::regularFile)},
        {"file", entryKindBit(EntryKind::regularFile)},
        {"d", entryKindBit(EntryKind::directory)},
        {"l", entryKindBit(EntryKind::symbolicLink)},
        {"p", entryKindBit(EntryKind::fifo)},
        {"s", entryKindBit(EntryKind::socket)},
        {"b", entryKindBit(EntryKind::blockDevice)},
        {"c", entryKindBit(EntryKind::characterDevice)},
        {"symlink", entryKindBit(EntryKind::symbolicLink)},
        {"x", 0},
        {"F", 0},
        {"", 0},
        {"fd", 0},
    };
    for (const Case& c : cases) {
        EntryKindMask kind = 0;
        std::string reason;
        EXPECT_EQ(parseEntryKind(c.value, kind, reason), c.kind != 0) << c.value;
        if (c.kind != 0) {
            EXPECT_EQ(kind, c.kind) << c.value;
        }
    }
}

}  // namespace
}  // namespace ferrow_tools
