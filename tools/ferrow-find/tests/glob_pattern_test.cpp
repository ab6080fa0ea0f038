#include "glob_pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace ferrow_find {
namespace {

TEST(FerrowFindGlob, MatchesAsFnmatchOnBareNames) {
    struct Case {
        const char* pattern;
        const char* name;
        bool ignoreCase;
        bool matches;
    } cases[] = {
        {"*.txt", "a.txt", false, true},
        {"*.txt", ".txt", false, true},  // '*' takes a leading dot too
        {"*.txt", "a.txt.bak", false, false},
        {"*.TXT", "a.txt", false, false},
        {"*.TXT", "a.txt", true, true},
        {"?", "\xC3\xA9", false, true},  // one character, two bytes
        {"??", "\xC3\xA9", false, false},
        {"?", "\xFF", false, true},  // a byte that is not UTF-8 is one character
        {"a?c", "abc", false, true},
        {"a?c", "ac", false, false},
        {"[abc]x", "bx", false, true},
        {"[!abc]x", "bx", false, false},
        {"[^abc]x", "dx", false, true},
        {"[a-c]", "B", true, true},
        {"[a-c]", "B", false, false},
        {"[]a]", "]", false, true},
        {"[!]]", "]", false, false},
        {"[\xC3\xA0-\xC3\xBF]", "\xC3\xA9", false, true},  // a range of code points
        {"[ab", "[ab", false, true},                       // no ']': a literal '['
        {"\\*", "*", false, true},
        {"\\*", "a", false, false},
        {"a\\?", "a?", false, true},
        {"*a*b*c*", "xaybzc", false, true},
        {"*a*b*c*", "xaybz", false, false},
        {"", "", false, true},
        {"*", "", false, true},
        {"a", "A", true, true},
        {"\xC3\xA9", "\xC3\x89", true, false},  // case is folded for ASCII only
    };
    for (const Case& c : cases)
        EXPECT_EQ(globMatches(c.pattern, c.name, c.ignoreCase), c.matches) << c.pattern << " ~ " << c.name;
}

TEST(FerrowFindGlob, ManyStarsStayFast) {
    // The backtracking of the classic matcher takes pattern x name steps here,
    // where a recursive one would take exponential time.
    const std::string pattern = std::string(30, '*').insert(0, "a") + "b";
    std::string pieces;
    for (int i = 0; i < 30; ++i) pieces += "*a";
    EXPECT_FALSE(globMatches(pieces + "b", std::string(200, 'a'), false));
    EXPECT_TRUE(globMatches(pattern, "a" + std::string(200, 'x') + "b", false));
}

TEST(FerrowFindGlob, LiteralPrefixAndSuffix) {
    struct Case {
        const char* pattern;
        const char* prefix;
        const char* suffix;
    } cases[] = {
        {"*.txt", "", ".txt"},       {"core*", "core", ""}, {"a*b?c", "a", "c"}, {"abc", "abc", "abc"},
        {"[ab]x*", "", ""},          {"\\*x*", "*x", ""},   {"*\\?", "", "?"},   {"[ab", "[ab", "[ab"},
        {"x[0-9].log", "x", ".log"}, {"", "", ""},
    };
    for (const Case& c : cases) {
        const GlobLiterals literals = globLiterals(c.pattern);
        EXPECT_EQ(literals.prefix, c.prefix) << c.pattern;
        EXPECT_EQ(literals.suffix, c.suffix) << c.pattern;
    }
}

}  // namespace
}  // namespace ferrow_find
