#include "common/filter/glob_pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ferrow_tools {
namespace {

struct MatchCase {
    const char* pattern;
    const char* name;
    bool ignoreCase;
    bool matches;
};

TEST(FerrowFindGlob, MatchesAsFnmatchOnBareNames) {
    const MatchCase cases[] = {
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
    for (const MatchCase& c : cases)
        EXPECT_EQ(globMatches(c.pattern, c.name, c.ignoreCase), c.matches) << c.pattern << " ~ " << c.name;
}

// Code page 932, as ferrow-find.exe reads names without its UTF-8 manifest:
// bytes 0x81-0x9F and 0xE0-0xFC begin a two-byte character, whose second
// byte may have the value of a backslash, '[', ']' or an ASCII letter.
NameEncoding codePage932() {
    NameEncoding encoding;
    encoding.utf8 = false;
    for (int byte = 0x81; byte <= 0xFC; ++byte)
        if (byte <= 0x9F || byte >= 0xE0) encoding.leadBytes.set(static_cast<std::size_t>(byte));
    return encoding;
}

// 表 is 0x95 0x5C, ソ 0x83 0x5C, ー 0x81 0x5B, ア 0x83 0x41, 紙 0x8E 0x86.
#define HYOU "\x95\x5C"
#define SO "\x83\x5C"

TEST(FerrowFindGlob, ReadsTheCharactersOfCodePage932) {
    const MatchCase cases[] = {
        {HYOU ".txt", HYOU ".txt", false, true},  // the second byte is no escape
        {HYOU "*", HYOU "\x8E\x86.md", false, true},
        {"*" SO "*", SO "\x81\x5B\x83\x58.c", false, true},
        {"?.txt", HYOU ".txt", false, true},  // one character, two bytes
        {"??.txt", HYOU ".txt", false, false},
        {"[" HYOU SO "]x", SO "x", false, true},  // nor a ']' inside a set
        {"[!" SO "]", HYOU, false, true},
        {"*a", "\x83\x41", true, false},  // ア ends in the byte of 'A': not a letter
        {"*\\*", "a*", false, true},      // a backslash of its own still escapes
        {"\xE9", "\xE9", false, true},    // a single byte of its own
        {"?", "\x95", false, true},       // a lead byte that ends the name
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(globMatches(c.pattern, c.name, c.ignoreCase, codePage932()), c.matches)
            << c.pattern << " ~ " << c.name;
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
    // In code page 932 a literal is whole characters, whatever their bytes.
    const Case inCodePage932[] = {
        {HYOU "*", HYOU, ""},
        {"*" SO, "", SO},
        {"[" SO "]" HYOU, "", HYOU},
        {SO HYOU, SO HYOU, SO HYOU},
    };
    for (const Case& c : inCodePage932) {
        const GlobLiterals literals = globLiterals(c.pattern, codePage932());
        EXPECT_EQ(literals.prefix, c.prefix) << c.pattern;
        EXPECT_EQ(literals.suffix, c.suffix) << c.pattern;
    }
}

TEST(FerrowFindGlob, SpellsOutItsAlternatives) {
    // 0x81 0x7D is one character of code page 932 whose second byte is '}'.
    const struct Case {
        const char* pattern;
        std::vector<std::string> alternatives;
        bool inCodePage932;
    } cases[] = {
        {"*.{jpg,png}", {"*.jpg", "*.png"}, false},
        {"{a,b}{c,d}", {"ac", "ad", "bc", "bd"}, false},
        {"{a,{b,c}}x", {"ax", "bx", "cx"}, false},  // nested
        {"{,.bak}", {"", ".bak"}, false},
        {"{a}", {"a"}, false},
        {"{src,lib}/**/*.c", {"src/**/*.c", "lib/**/*.c"}, false},
        {"\\{a,b}", {"\\{a,b}"}, false},  // escaped: a literal
        {"{x\\,y,z}", {"x\\,y", "z"}, false},
        {"[{]a,b}", {"[{]a,b}"}, false},  // inside a set: a literal
        {"{a,[,}]}", {"a", "[,}]"}, false},
        {"{a,b", {"{a,b"}, false},  // no '}': a literal
        {"a,b}", {"a,b}"}, false},
        {"{a,{b}", {"{a,b"}, false},
        {"{a\x81\x7D,b}", {"a\x81\x7D", "b"}, true},
        {"{a\x81\x7D,b}", {"a\x81,b}"}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> alternatives;
        EXPECT_TRUE(globAlternatives(c.pattern, alternatives, c.inCodePage932 ? codePage932() : NameEncoding{}));
        EXPECT_EQ(alternatives, c.alternatives) << c.pattern;
    }
    // 2^13 alternatives are refused, not spelled out.
    std::string manyGroups;
    for (int group = 0; group < 13; ++group) manyGroups += "{a,b}";
    std::vector<std::string> alternatives;
    EXPECT_FALSE(globAlternatives(manyGroups, alternatives));
}

TEST(FerrowFindGlob, TellsASlashThatOnlyAPathCanMatch) {
    const struct {
        const char* pattern;
        bool holdsSlash;
    } cases[] = {
        {"src/*.c", true}, {"a\\/b", true}, {"{a,b/c}", true}, {"*.c", false},
        {"[!/]*", false},  {"[/]", false},  {"a\\[/]", true},
    };
    for (const auto& c : cases) EXPECT_EQ(globHoldsSlash(c.pattern), c.holdsSlash) << c.pattern;
}

}  // namespace
}  // namespace ferrow_tools
