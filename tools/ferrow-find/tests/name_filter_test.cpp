#include "filter/name_filter.h"

#include <gtest/gtest.h>

namespace ferrow_find {
namespace {

TEST(FerrowFindNameFilter, BlankNamesMatchNoNameCriterion) {
    for (const char* blank : {"", " ", "\t", "\n", " \r\v\f "}) {
        EXPECT_TRUE(isBlankName(blank));
        Options byTag;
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
    EXPECT_FALSE(isBlankName(" a "));
}

TEST(FerrowFindNameFilter, TagHintsOnlyWhereEveryPatternHasALiteral) {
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
        {{}, {"^desk"}, "", true, ""},          // Unicode case folding: 'k' also matches U+212A
        {{"*"}, {"\\.md$"}, "", false, ".md"},  // both must match: either's hints do
    };
    for (const Case& c : cases) {
        // Without RE2 a regular expression is refused (its own test below).
        if (!c.regexes.empty() && !FERROW_FIND_HAVE_RE2) continue;
        Options options;
        options.globs = c.globs;
        options.regexes = c.regexes;
        options.nameTags = c.nameTags;
        options.caseRule = c.ignoreCase ? CaseRule::insensitive : CaseRule::sensitive;
        NameFilter filter;
        std::string error;
        ASSERT_TRUE(filter.build(options, error)) << error;
        EXPECT_EQ(filter.tagHints(), c.hints) << (c.globs.empty() ? c.regexes[0] : c.globs[0]);
    }
}

TEST(FerrowFindNameFilter, GlobsAndExpressionsMustEachMatch) {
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
    bytes.accepts("caf\xE9.txt");

    options.regexes = {"a("};
    NameFilter bad;
    EXPECT_FALSE(bad.build(options, error));
    EXPECT_NE(error.find("--regex 'a('"), std::string::npos) << error;
}

}  // namespace
}  // namespace ferrow_find
