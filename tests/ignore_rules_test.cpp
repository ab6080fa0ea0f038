// The ignore-rule engine: one list's line syntax and glob semantics as a
// table, the precedence of nested ignore files and of the host's lists, the
// lines that can never match, and that a match allocates nothing. The same
// semantics against git itself are in ignore_git_oracle_test.cpp.
#include "ignore/ignore_rules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

// Every allocation of this executable is counted, so a test can tell that a
// stretch of code allocated nothing.
namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// GCC sees free() reached from a pointer operator new returned once it
// inlines these, not knowing that this operator new is malloc().
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { operator delete(block); }
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { operator delete(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { operator delete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { operator delete(block); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace ferrow::ignore {
namespace {

using namespace std::string_view_literals;
using HostLists = std::vector<std::shared_ptr<const IgnoreRules>>;

struct Case {
    std::string_view rules;  // one ignore file at the root
    const char* path;
    bool isDirectory;
    Verdict expected;
};

constexpr Verdict none = Verdict::none;
constexpr Verdict ignored = Verdict::ignored;
constexpr Verdict included = Verdict::included;

const Case kCases[] = {
    // Blank lines and comments match nothing; a backslash makes '#' and '!'
    // literal.
    {"\n   \n#foo", "#foo", false, none},
    {"\\#foo", "#foo", false, ignored},
    {"a#b", "a#b", false, ignored},
    {"\\!important!.txt", "!important!.txt", false, ignored},
    // Trailing spaces go unless escaped; an escaped backslash escapes no
    // space; tabs and leading spaces stay; a CRLF line ending and a byte
    // order mark are not part of the pattern.
    {"foo  ", "foo", false, ignored},
    {"foo  ", "foo ", false, none},
    {"foo\\ ", "foo ", false, ignored},
    {"foo\\ ", "foo", false, none},
    {"foo\\  ", "foo ", false, ignored},
    {"foo\\\\ ", "foo\\", false, ignored},
    {"foo\t", "foo", false, none},
    {" foo", " foo", false, ignored},
    {"foo \r\nbar", "foo", false, ignored},
    {"\xEF\xBB\xBF"
     "foo",
     "foo", false, ignored},
    // A NUL byte ends the line, as git reads it.
    {"foo\0bar"sv, "foo", false, ignored},
    {"foo\0bar"sv, "foobar", false, none},
    {"\0foo\nbar"sv, "foo", false, none},
    {"\0foo\nbar"sv, "bar", false, ignored},
    // The last matching line decides, a negation re-includes.
    {"*.o\n!keep.o", "keep.o", false, included},
    {"*.o\n!keep.o", "x.o", false, ignored},
    {"!keep.o\n*.o", "keep.o", false, ignored},
    {"*.o\n!keep.o", "keep.c", false, none},
    // A trailing '/' matches directories only.
    {"build/", "build", true, ignored},
    {"build/", "build", false, none},
    {"build/", "src/build", true, ignored},
    {"doc/frotz/", "doc/frotz", true, ignored},
    {"doc/frotz/", "a/doc/frotz", true, none},
    // A '/' at the start or in the middle anchors the pattern; without one
    // it matches the name at any depth.
    {"/hello.*", "hello.txt", false, ignored},
    {"/hello.*", "a/hello.java", false, none},
    {"hello.*", "a/hello.java", false, ignored},
    {"doc/frotz", "doc/frotz", false, ignored},
    {"doc/frotz", "a/doc/frotz", false, none},
    {"/doc/frotz", "doc/frotz", true, ignored},
    {"foo/*", "foo/test.json", false, ignored},
    {"foo/*", "foo/bar", true, ignored},
    {"foo/*", "foo/bar/hello.c", false, none},
    {"foo/*", "foo", true, none},
    {"a?b", "x/axb", false, ignored},
    {"a[!/]b", "axb", false, ignored},
    {"a[!/]b", "x/axb", false, none},
    {"a\\/b", "a/b", false, ignored},
    // '*' and '?' stop at '/'.
    {"/a*b", "a/b", false, none},
    {"/a?b", "a/b", false, none},
    {"/*/x", "a/x", false, ignored},
    {"/*/x", "a/b/x", false, none},
    // Leading "**/", trailing "/**", middle "/**/"; other runs of asterisks
    // are one '*'.
    {"**/foo", "foo", true, ignored},
    {"**/foo", "x/y/foo", false, ignored},
    {"**/foo/bar", "x/foo/bar", false, ignored},
    {"**/foo/bar", "foo/bar", false, ignored},
    {"**/foo/bar", "foo/x/bar", false, none},
    {"abc/**", "abc/x", false, ignored},
    {"abc/**", "abc/x/y", false, ignored},
    {"abc/**", "abc", true, none},
    {"abc/**", "abcd", false, none},
    {"a/**/b", "a/b", false, ignored},
    {"a/**/b", "a/x/b", false, ignored},
    {"a/**/b", "a/x/y/b", false, ignored},
    {"a/**/b", "a/xb", false, none},
    {"a/***/b", "a/x/y/b", false, ignored},
    {"a/**/**/b", "a/b", false, ignored},
    {"**", "x/y", false, ignored},
    {"/**", "x/y", false, ignored},
    {"m**n", "x/mxyn", false, ignored},
    {"a/**b", "a/xb", false, ignored},
    {"a/**b", "a/x/yb", false, none},
    // As documented, "a**" is "a*" when no '/' bounds the asterisks; git
    // 2.39 matches "ax/y/b" here, an artefact of how it matches the part
    // after a pattern's leading literal text.
    {"a**/b", "ax/b", false, ignored},
    {"a**/b", "ax/y/b", false, none},
    // Bracket expressions: ranges, negation with '!' or '^', a ']' first,
    // a '-' first or last or after a range, a reversed range (its first
    // character only), escapes, classes.
    {"*.[oa]", "lib.a", false, ignored},
    {"*.[oa]", "x.c", false, none},
    {"[a-c]x", "bx", false, ignored},
    {"[a-c]x", "dx", false, none},
    {"[!a-c]x", "dx", false, ignored},
    {"[!a-c]x", "bx", false, none},
    {"[^a-c]x", "dx", false, ignored},
    {"[]a]", "]", false, ignored},
    {"[!]a]", "]", false, none},
    {"[!]a]", "b", false, ignored},
    {"[a-]", "-", false, ignored},
    {"[a-c-e]", "-", false, ignored},
    {"[a-c-e]", "d", false, none},
    {"[]-a]", "^", false, ignored},
    {"[z-a]", "z", false, ignored},
    {"[z-a]", "m", false, none},
    {"[a\\-c]", "b", false, none},
    {"[a\\-c]", "-", false, ignored},
    {"[\\]]", "]", false, ignored},
    {"[[:digit:][:upper:]]", "A", false, ignored},
    {"[[:digit:][:upper:]]", "a", false, none},
    {"[[:alpha:]-z]", "-", false, ignored},
    {"[[:alpha]]", "a]", false, ignored},
    {"[[:space:]]x", " x", false, ignored},
    {"[[:punct:]]", ",", false, ignored},
    {"[[:xdigit:]]", "F", false, ignored},
    {"[[:xdigit:]]", "g", false, none},
    {"[[]", "[", false, ignored},
    {"file[!0-9].c", "filex.c", false, ignored},
    {"file[!0-9].c", "file1.c", false, none},
    // Bytes, not characters, and case counts.
    {"caf?", "caf\xC3\xA9", false, none},
    {"caf??", "caf\xC3\xA9", false, ignored},
    {"*.TXT", "a.txt", false, none},
    {"\\*", "*", false, ignored},
    {"\\*", "a", false, none},
};

template <std::size_t count>
void expectTheVerdicts(const Case (&cases)[count], LetterCase letterCase) {
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "rules \"" << c.rules << "\", path \"" << c.path << "\""
                                          << (c.isDirectory ? " (directory)" : ""));
        const IgnoreChain chain{IgnoreRules::parse(c.rules, "", letterCase), nullptr};
        EXPECT_EQ(verdictOf(&chain, {}, c.path, c.isDirectory), c.expected);
        EXPECT_TRUE(chain.rules->malformedLines().empty());
    }
}

TEST(IgnoreRules, OneListMatchesTheTable) { expectTheVerdicts(kCases, LetterCase::exact); }

// With letter case ignored, as git's core.ignorecase asks: a literal, a
// range or a class matches a letter in either case, and only ASCII letters
// fold.
const Case kFoldedCases[] = {
    {"*.TXT", "a.txt", false, ignored},
    {"*.txt", "A.TXT", false, ignored},
    {"Build/", "BUILD", true, ignored},
    {"Build/", "build", false, none},
    {"/Doc/Frotz", "doc/FROTZ", false, ignored},
    {"README*", "readme.md", false, ignored},
    {"src/**", "SRC/a", false, ignored},
    {"a/**/B", "A/x/b", false, ignored},
    {"*.o\n!KEEP.O", "keep.o", false, included},
    {"[a-c]x", "BX", false, ignored},
    {"[A-Z]", "a", false, ignored},
    {"[Z-y]", "z", false, ignored},
    {"[B-a]", "A", false, ignored},
    {"[[:upper:]]", "a", false, ignored},
    {"[[:lower:]]", "A", false, ignored},
    {"[!a]", "A", false, none},
    {"[!a-c]x", "Bx", false, none},
    // git matches nothing with a capital alone in brackets or after a
    // backslash; here it is a letter like any other.
    {"[A]", "a", false, ignored},
    {"\\B", "b", false, ignored},
    {"caf\xC3\x89", "caf\xC3\xA9", false, none},
    {"x.o", "x.c", false, none},
};

TEST(IgnoreRules, IgnoringCaseMatchesEitherCaseOfALetter) {
    expectTheVerdicts(kFoldedCases, LetterCase::ignored);
    // A list kept exact still tells the cases apart.
    const IgnoreChain exact{IgnoreRules::parse("*.TXT\n", ""), nullptr};
    EXPECT_EQ(verdictOf(&exact, {}, "a.txt", false), none);
}

TEST(IgnoreRules, LinesThatCanNeverMatchAreListed) {
    const auto rules = IgnoreRules::parse("ok\n[abc\nfoo\\\n[[:foo:]]\n!\n/\n//x\n[[:alpha:]x\n#[x\n\\[abc\n", "");
    EXPECT_EQ(rules->malformedLines(), (std::vector<int>{2, 3, 4, 5, 6, 7, 8}));
    const IgnoreChain chain{rules, nullptr};
    EXPECT_TRUE(isIgnored(&chain, {}, "ok", false));
    EXPECT_TRUE(isIgnored(&chain, {}, "[abc", false));  // the escaped '[' of line 10
    EXPECT_FALSE(isIgnored(&chain, {}, "a", false));
    EXPECT_FALSE(isIgnored(&chain, {}, "foo", false));
    EXPECT_TRUE(IgnoreRules::parse("# only a comment\n\n[x\n", "")->empty());
}

// A chain of ignore files at "", "sub" and "sub/deeper", asked about entries
// of sub/deeper, and the host's lists below them.
struct NestedCase {
    const char* path;
    bool ignored;
};

TEST(IgnoreRules, DeeperFilesOverrideShallowerOnesBothWays) {
    const auto root = std::make_shared<const IgnoreChain>(
        IgnoreChain{IgnoreRules::parse("*.log\n*.txt\n!notes.txt\n/top\n", ""), nullptr});
    const auto sub =
        std::make_shared<const IgnoreChain>(IgnoreChain{IgnoreRules::parse("!debug.log\n/build\n", "sub"), root});
    const IgnoreChain deeper{IgnoreRules::parse("debug.log\n!*.txt\nnotes.txt\n", "sub/deeper"), sub};
    const NestedCase cases[] = {
        {"sub/deeper/a.log", true},       // from the root's file
        {"sub/deeper/debug.log", true},   // sub re-includes it, deeper ignores it again
        {"sub/deeper/notes.txt", true},   // the root re-includes it, deeper ignores it
        {"sub/deeper/other.txt", false},  // the root ignores it, deeper re-includes it
        {"sub/deeper/top", false},        // "/top" is anchored at the root
        {"sub/deeper/build", false},      // "/build" is anchored at sub
    };
    for (const NestedCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(isIgnored(&deeper, {}, c.path, false), c.ignored);
    }
    EXPECT_FALSE(isIgnored(sub.get(), {}, "sub/debug.log", false));
    EXPECT_TRUE(isIgnored(sub.get(), {}, "sub/build", true));
    EXPECT_TRUE(isIgnored(sub.get(), {}, "sub/x.log", false));
    // A list never speaks about entries outside its own directory.
    EXPECT_FALSE(isIgnored(sub.get(), {}, "subway/build", true));
    EXPECT_FALSE(isIgnored(sub.get(), {}, "sub", true));
}

TEST(IgnoreRules, HostListsRankBelowIgnoreFilesAndLaterAboveEarlier) {
    const HostLists hostLists = {
        IgnoreRules::parse("*.bak\n*.swp\n*.tmp\n", ""),    // the global excludes file
        IgnoreRules::parse("!precious.bak\n!*.swp\n", ""),  // .git/info/exclude
        IgnoreRules::parse("*.swp\n", ""),                  // the command line
    };
    const IgnoreChain chain{IgnoreRules::parse("!mine.tmp\n", ""), nullptr};
    const NestedCase cases[] = {
        {"x.bak", true}, {"precious.bak", false}, {"y.swp", true},
        {"z.tmp", true}, {"mine.tmp", false},     {"a/precious.bak", false},
    };
    for (const NestedCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(isIgnored(&chain, hostLists, c.path, false), c.ignored);
    }
    EXPECT_TRUE(isIgnored(nullptr, hostLists, "x.bak", false));
    EXPECT_FALSE(isIgnored(nullptr, {}, "x.bak", false));
}

TEST(IgnoreRules, MatchingAllocatesNothing) {
    // Every shape of pattern: literal, suffix, prefix, below a directory, a
    // name at any depth, and the general matcher with and without "**".
    const auto root = std::make_shared<const IgnoreChain>(IgnoreChain{
        IgnoreRules::parse("build/\n*.o\n/dist\ntmp*\nabc/**\n**/node_modules\n!keep.o\na/**/b\n*.[ch]~\n", ""),
        nullptr});
    const IgnoreChain sub{IgnoreRules::parse("/local\nx?z\n!*.log\n", "src"), root};
    const HostLists hostLists = {IgnoreRules::parse("*.log\n*.swp\n", "")};
    const char* const paths[] = {"src/build",   "src/main.o",       "src/keep.o", "src/dist",  "src/tmpfile",
                                 "src/abc",     "src/node_modules", "src/local",  "src/xyz",   "src/a.log",
                                 "src/main.c~", "src/readme.md",    "src/x.swp",  "src/a/b/c", "src/plain"};
    bool answers[sizeof paths / sizeof paths[0]][2] = {};

    const long before = allocations.load();
    for (int round = 0; round < 100; ++round)
        for (std::size_t at = 0; at < sizeof paths / sizeof paths[0]; ++at) {
            answers[at][0] = isIgnored(&sub, hostLists, paths[at], false);
            answers[at][1] = isIgnored(&sub, hostLists, paths[at], true);
        }
    const long after = allocations.load();

    EXPECT_EQ(after - before, 0);
    // The counter does see an allocation, so the zero above means something.
    const std::string grown(1000, 'x');
    EXPECT_GT(allocations.load() - after, 0);
    EXPECT_EQ(grown.size(), 1000u);
    EXPECT_TRUE(answers[0][1]);   // build/
    EXPECT_FALSE(answers[0][0]);  // a file named build
    EXPECT_TRUE(answers[1][0]);
    EXPECT_FALSE(answers[2][0]);
    EXPECT_FALSE(answers[9][0]);  // the host's *.log, re-included by src's file
    EXPECT_TRUE(answers[12][0]);
    EXPECT_FALSE(answers[14][0]);
}

}  // namespace
}  // namespace ferrow::ignore
