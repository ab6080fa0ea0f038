/*
 * Checks the parsers of option values by tables of accepted and refused texts. Each parser returns
 * a bool, writes its result through a reference and explains a refusal in reason; the tests look
 * for a fragment of that reason, so the wording around it may change. The tag checks produce no
 * value, only the verdict and the reason.
 */
#include "value_parsers.h"

#include <gtest/gtest.h>

namespace ferrow_find {
namespace {

TEST(FerrowFindTimestampBound, AcceptsDatesAndTimesAsFullTimestampText) {
    // The result has one fixed layout with a space between date and time, whichever form was
    // typed, so a 'T' is replaced and a missing time becomes midnight. 2000 is a leap year because
    // it is divisible by 400.
    struct Case {
        const char* value;
        const char* timestampText;
    } cases[] = {
        {"2024-03-05", "2024-03-05 00:00:00"},  // a bare date sorts before its own day otherwise
        {"2024-03-05 07:08:09", "2024-03-05 07:08:09"}, {"2024-03-05T23:59:59", "2024-03-05 23:59:59"},
        {"2024-02-29", "2024-02-29 00:00:00"},          {"2000-02-29", "2000-02-29 00:00:00"},
        {"1601-01-01", "1601-01-01 00:00:00"},
    };
    for (const Case& c : cases) {
        std::string text, reason;
        EXPECT_TRUE(parseTimestampBound(c.value, text, reason)) << c.value << ": " << reason;
        EXPECT_EQ(text, c.timestampText) << c.value;
    }
}

TEST(FerrowFindTimestampBound, RefusesMalformedAndImpossibleDates) {
    // Two stages are told apart: a wrong length, separator or non-digit gives the layout message,
    // while a well-formed text with an impossible value gives 'no such date' or 'no such time'.
    // 1900-02-29 is of the second kind, as 1900 is divisible by 100 but not by 400.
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
        {"2024-03-05 07:08:09Z", "expected YYYY-MM-DD"},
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

TEST(FerrowFindSizeBound, ReadsSuffixesAsPowersOf1024) {
    // The unsigned factors matter: 3 * 2^30 is 3221225472, more than a 32-bit signed int holds.
    // '4194303k' is 4294966272, the largest whole number of KiB below the limit, and leading zeros
    // change nothing.
    struct Case {
        const char* value;
        std::uint32_t bytes;
    } cases[] = {
        {"0", 0},
        {"5", 5},
        {"1k", 1024},
        {"1K", 1024},
        {"3M", 3u * 1024 * 1024},
        {"3G", 3u * 1024 * 1024 * 1024},
        {"4194303k", 4194303u * 1024},
        {"4294967295", 4294967295u},
        {"0004096", 4096},
    };
    for (const Case& c : cases) {
        std::uint32_t bytes = 0;
        std::string reason;
        EXPECT_TRUE(parseSizeBound(c.value, bytes, reason)) << c.value << ": " << reason;
        EXPECT_EQ(bytes, c.bytes) << c.value;
    }
}

TEST(FerrowFindSizeBound, RefusesWhatTheLibrarysBoundsCannotHold) {
    // The rows up to the 2^54 one are well-formed numbers that are too large; the others are not
    // numbers with a single known suffix. In '10KB' the last character is no suffix, so nothing is
    // stripped and the letters make the number invalid.
    struct Case {
        const char* value;
        const char* reason;
    } cases[] = {
        {"4294967296", "32 bits"},
        {"4G", "32 bits"},
        {"4194304k", "32 bits"},
        {"4096M", "32 bits"},
        {"99999999999999999999999", "32 bits"},
        {"18014398509481984G", "32 bits"},  // 2^54 GiB: the product would wrap around
        {"", "whole number"},
        {"k", "whole number"},
        {"-1", "whole number"},
        {"1.5M", "whole number"},
        {"10KB", "whole number"},
        {"10T", "whole number"},
        {" 10", "whole number"},
    };
    for (const Case& c : cases) {
        std::uint32_t bytes = 0;
        std::string reason;
        EXPECT_FALSE(parseSizeBound(c.value, bytes, reason)) << c.value;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.value << ": " << reason;
    }
}

TEST(FerrowFindWorkerCount, AcceptsOneToSixteenOnly) {
    // Both ends of the range are tested with their neighbours 0 and 17. The twenty-digit value
    // must be refused as too large rather than wrap round into the range.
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
        // The number is compared only after success, since a refused text such as '' would make
        // std::stoi throw.
        if (c.accepted) {
            EXPECT_EQ(workers, std::stoi(c.value));
        }
        if (!c.accepted) {
            EXPECT_NE(reason.find("1 to 16"), std::string::npos);
        }
    }
}

TEST(FerrowFindTagValues, RefuseWhatTheTagGrammarCannotCarry) {
    // The same text can be judged differently by the two checks: 'txt' is fine as the text of a
    // single tag, but as a list entry it lacks the leading '.', '#' or '@'. Extra spaces around or
    // between list entries are skipped, while a list of nothing but spaces is refused.
    struct Case {
        const char* value;
        bool asList;         // --tags LIST rather than a single tag's text
        const char* reason;  // nullptr: accepted
    } cases[] = {
        {"txt", false, nullptr},
        {"a\tb", false, nullptr},  // only the space separates tags
        {"a b", false, "cannot contain a space"},
        {" a", false, "cannot contain a space"},
        {"", false, "empty"},
        {".txt #read @port", true, nullptr},
        {"  .txt   .doc ", true, nullptr},
        {".TXT", true, nullptr},
        {"txt", true, "'txt' matches no name"},
        {".txt .", true, "'.' matches no name"},
        {"#", true, "'#' matches no name"},
        {"*.txt", true, "'*.txt' matches no name"},
        {"", true, "holds no tag"},
        {"   ", true, "holds no tag"},
    };
    for (const Case& c : cases) {
        std::string reason;
        // The row's flag picks the checker, so both share one table and one set of expectations.
        const bool accepted = c.asList ? checkTagList(c.value, reason) : checkTagText(c.value, reason);
        EXPECT_EQ(accepted, c.reason == nullptr) << "'" << c.value << "': " << reason;
        if (c.reason != nullptr) {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << c.value << ": " << reason;
        }
    }
}

}  // namespace
}  // namespace ferrow_find
