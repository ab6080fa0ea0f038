/*
 * Checks how NameFilter turns Options into a yes or no on one file name. Each test fills an
 * Options, calls build, which returns false and fills an error text when it refuses a pattern, and
 * only then asks accepts, excludes or tagHints. Globs, regular expressions and name tags are
 * separate criteria that must all hold, while several globs or several expressions are
 * alternatives among themselves. Cases that need a working regular expression depend on
 * FERROW_FIND_HAVE_RE2, since a build without RE2 refuses them.
 */
#include "filter/name_filter.h"

#include <gtest/gtest.h>

namespace ferrow_find {
namespace {

TEST(FerrowFindNameFilter, BlankNamesMatchNoNameCriterion) {
    // The last sample mixes space, CR, VT and FF, so a name counts as blank when it is made up of
    // whitespace of several kinds, not just one.
    for (const char* blank : {"", " ", "\t", "\n", " \r\v\f "}) {
        EXPECT_TRUE(isBlankName(blank));
        Options byTag;
        // One tag is enough to make a name criterion exist; the same blank name is then rejected
        // here and accepted by the filter without criteria below.
        byTag.nameTags = "#zzz";
        NameFilter filter;
        std::string error;
        ASSERT_TRUE(filter.build(byTag, error));
        EXPECT_FALSE(filter.accepts(blank));
        Options none;
        NameFilter noCriterion;
        ASSERT_TRUE(noCriterion.build(none, error));
        EXPECT_TRUE(noCriterion.accepts(blank));  // without a name criterion every name is listed
    }
    // Whitespace around a visible character does not make a name blank.
    EXPECT_FALSE(isBlankName(" a "));
}

TEST(FerrowFindNameFilter, TagHintsOnlyWhereEveryPatternHasALiteral) {
    // Each row pairs patterns with the tag list expected from them. A hint may only use text that
    // every match must contain: '^ab*' gives '#a' because the star lets the b be absent, and
    // '^a|b' gives nothing because the second branch has no anchored text. Alternatives each add a
    // tag, and one pattern without a usable literal empties the whole list, since a name matching
    // only that pattern would otherwise be missed.
    struct Case {
        std::vector<std::string> globs;
        std::vector<std::string> regexes;
        std::string nameTags;
        bool ignoreCase;
        const char* hints;
    } cases[] = {
        {{"*.txt"}, {}, "", false, ".txt"},
        {{"core*"}, {}, "", false, "#core"},
        {{"*log"}, {}, "", false, "@log"},
        {{"*."}, {}, "", false, "@."},
        {{"*.txt", "read*"}, {}, "", false, ".txt #read"},
        {{"*.txt", "*"}, {}, "", false, ""},  // one pattern has no literal
        {{"*.t t"}, {}, "", false, ""},       // a tag cannot hold a space
        {{"* x"}, {}, "", false, ""},
        {{"*.txt"}, {}, ".md", false, ""},  // the user's tags stay as they are
        {{}, {"^core"}, "", false, "#core"},
        {{}, {"\\.txt$"}, "", false, ".txt"},
        {{}, {"^ab*"}, "", false, "#a"},
        {{}, {"^ab?c"}, "", false, "#a"},
        {{}, {"^a|b"}, "", false, ""},
        {{}, {"(?i)^core"}, "", false, ""},
        {{}, {"^\\d+"}, "", false, ""},
        {{}, {"\\d$"}, "", false, ""},
        {{}, {"x\\$"}, "", false, ""},
        {{}, {"^core"}, "", true, "#core"},
        {{}, {"^desk"}, "", true, ""},                  // Unicode case folding: 'k' also matches U+212A
        {{"*"}, {"\\.md$"}, "", false, ".md"},          // both must match: either's hints do
        {{"*.{jpg,png}"}, {}, "", false, ".jpg .png"},  // each alternative's own
        {{"{core,read}*", "*.txt"}, {}, "", false, "#core #read .txt"},
    };
    for (const Case& c : cases) {
        // Without RE2 a regular expression is refused (its own test below).
        if (!c.regexes.empty() && !FERROW_FIND_HAVE_RE2) continue;
        Options options;
        options.globs = c.globs;
        options.regexes = c.regexes;
        options.nameTags = c.nameTags;
        // The rule is set explicitly because hints depend on it: '^desk' yields none when case is
        // ignored, while '^core' still yields '#core'.
        options.caseRule = c.ignoreCase ? CaseRule::insensitive : CaseRule::sensitive;
        NameFilter filter;
        std::string error;
        ASSERT_TRUE(filter.build(options, error)) << error;
        // Rows without globs are labelled by their first expression, so a row needs at least one
        // of the two lists filled.
        EXPECT_EQ(filter.tagHints(), c.hints) << (c.globs.empty() ? c.regexes[0] : c.globs[0]);
    }
}

TEST(FerrowFindNameFilter, GlobsAndExpressionsMustEachMatch) {
    // The refusal has to come from build with a message naming the option; the rest of the test
    // needs the engine, hence the early return.
    if (!FERROW_FIND_HAVE_RE2) {
        Options options;
        options.regexes = {"x"};
        NameFilter filter;
        std::string error;
        EXPECT_FALSE(filter.build(options, error));
        EXPECT_NE(error.find("--regex is not available"), std::string::npos) << error;
        return;
    }
    Options options;
    // Any glob and any expression will do, but one of each is required: 'my-notes.txt' passes by
    // '*.txt' and 'notes', 'readme.rst' fails on the globs alone, and 'other.md' on the
    // expressions alone.
    options.globs = {"*.md", "*.txt"};
    options.regexes = {"^read", "notes"};
    options.excludes = {"draft*"};
    NameFilter filter;
    std::string error;
    ASSERT_TRUE(filter.build(options, error)) << error;
    EXPECT_TRUE(filter.accepts("readme.md"));
    EXPECT_TRUE(filter.accepts("my-notes.txt"));
    EXPECT_FALSE(filter.accepts("readme.rst"));
    EXPECT_FALSE(filter.accepts("other.md"));
    EXPECT_TRUE(filter.excludes("draft.md"));
    EXPECT_FALSE(filter.excludes("readme.md"));

    // A name that is not UTF-8 reaches the engine and fails or matches cleanly.
    options = Options{};
    options.regexes = {"^caf.\\.txt$"};
    NameFilter bytes;
    ASSERT_TRUE(bytes.build(options, error));
    // The result is deliberately not checked: either answer is fine, as long as the call returns
    // for the lone byte E9.
    bytes.accepts("caf\xE9.txt");

    // The unclosed group must fail in build, with the pattern quoted in the error.
    options.regexes = {"a("};
    NameFilter bad;
    EXPECT_FALSE(bad.build(options, error));
    EXPECT_NE(error.find("--regex 'a('"), std::string::npos) << error;
}

TEST(FerrowFindNameFilter, AGlobMatchesAnyOfItsAlternatives) {
    Options options;
    // Braces expand with the text around them, so 'READ{ME,.1st}' stands for README and READ.1st;
    // the literal name 'a.{jpg,png}' therefore does not match.
    options.globs = {"*.{jpg,png}", "READ{ME,.1st}"};
    NameFilter filter;
    std::string error;
    ASSERT_TRUE(filter.build(options, error)) << error;
    for (const char* name : {"a.jpg", "a.png", "README", "READ.1st"}) EXPECT_TRUE(filter.accepts(name)) << name;
    // The case the whole pattern asks for holds for each alternative.
    for (const char* name : {"a.gif", "a.{jpg,png}", "readme"}) EXPECT_FALSE(filter.accepts(name)) << name;
}

TEST(FerrowFindNameFilter, APatternOnlyAPathCanMatchIsRefusedWithoutP) {
    // A pattern is refused only when each possible match needs a '/'. 'a/b|c' is accepted because
    // its second branch can match a plain name.
    const struct {
        std::vector<std::string> globs;
        std::vector<std::string> regexes;
        bool fullPath;
        const char* error;  // empty: accepted
    } cases[] = {
        {{"src/*.c"}, {}, false, "-g 'src/*.c': a name never holds '/'; to match the path below each ROOT, add -p"},
        {{}, {"src/main"}, false, "--regex 'src/main': a name never holds '/'; to match the path below each ROOT"},
        {{}, {"src\\/main\\.c"}, false, "--regex 'src\\/main\\.c': a name never holds '/'"},
        {{"src/*.c"}, {}, true, ""},
        {{}, {"src/main"}, true, ""},
        {{"[!/]*"}, {}, false, ""},
        // It may match without a '/', which the engine decides.
        {{}, {"[^/]+\\.c"}, false, ""},
        {{}, {"a/b|c"}, false, ""},
    };
    for (const auto& c : cases) {
        // Only rows that expect success are skipped without RE2; the rows expecting the '/'
        // message run in both builds, so that message has to win over the one about the missing
        // engine.
        if (!c.regexes.empty() && !FERROW_FIND_HAVE_RE2 && !*c.error) continue;
        Options options;
        options.globs = c.globs;
        options.regexes = c.regexes;
        options.fullPath = c.fullPath;
        NameFilter filter;
        std::string error;
        EXPECT_EQ(filter.build(options, error), !*c.error) << error;
        // Compares just the beginning of the message, so rows may quote a part of it; for an
        // accepted row the expected prefix is empty and this holds trivially.
        EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error);
    }
}

}  // namespace
}  // namespace ferrow_find
