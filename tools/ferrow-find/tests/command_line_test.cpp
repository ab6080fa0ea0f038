#include "command_line.h"

#include <gtest/gtest.h>

namespace ferrow_find {
namespace {

using Words = std::vector<std::string>;

TEST(FerrowFindCommandLine, CollectsNameTagsInOrderFromEveryTagOption) {
    struct Case {
        Words words;
        const char* nameTags;
    } cases[] = {
        {{}, ""},
        {{"-e", "txt"}, ".txt"},
        {{"-e", ".txt"}, ".txt"},
        {{"-etxt", "--ext=md"}, ".txt .md"},
        {{"--prefix", "read", "--contains", "port"}, "#read @port"},
        {{"--tags", ".a #b", "-e", "c", "--tags=@d"}, ".a #b .c @d"},
    };
    for (const Case& c : cases) {
        const ParseOutcome outcome = parseCommandLine(c.words);
        EXPECT_EQ(outcome.error, "");
        EXPECT_EQ(outcome.options.nameTags, c.nameTags);
    }
}

TEST(FerrowFindCommandLine, ReadsBoundsWorkersOutputAndRoot) {
    const ParseOutcome outcome =
        parseCommandLine({"--modified-after", "2024-01-01", "--created-before=2024-02-03 04:05:06", "--min-size", "2k",
                          "-lqj", "3", "--", "-root-"});
    ASSERT_EQ(outcome.error, "");
    const Options& options = outcome.options;
    EXPECT_EQ(options.modifiedAfter, "2024-01-01 00:00:00");
    EXPECT_EQ(options.modifiedBefore, "");
    EXPECT_EQ(options.createdBefore, "2024-02-03 04:05:06");
    EXPECT_EQ(options.minSize, 2048u);
    EXPECT_FALSE(options.maxSize.has_value());
    EXPECT_EQ(options.workers, 3);
    EXPECT_TRUE(options.quiet);
    EXPECT_EQ(options.outputForm, OutputForm::longListing);
    EXPECT_TRUE(options.rootGiven);
    EXPECT_EQ(options.root, "-root-");
}

TEST(FerrowFindCommandLine, ChoosesTheRequestedOutputForm) {
    struct Case {
        Words words;
        OutputForm form;
    } cases[] = {
        {{}, OutputForm::paths},
        {{"-l"}, OutputForm::longListing},
        {{"--long"}, OutputForm::longListing},
        {{"-0"}, OutputForm::nulTerminated},
        {{"--print0"}, OutputForm::nulTerminated},
        {{"--json"}, OutputForm::jsonLines},
        {{"-c", "--count"}, OutputForm::count},
    };
    for (const Case& c : cases) {
        const ParseOutcome outcome = parseCommandLine(c.words);
        EXPECT_EQ(outcome.error, "");
        EXPECT_EQ(outcome.options.outputForm, c.form);
    }
}

TEST(FerrowFindCommandLine, HelpAndVersionAreRequests) {
    EXPECT_EQ(parseCommandLine({"-h"}).request, Request::help);
    EXPECT_EQ(parseCommandLine({"--version", "--help"}).request, Request::help);
    EXPECT_EQ(parseCommandLine({"--version"}).request, Request::version);
    EXPECT_EQ(parseCommandLine({"dir"}).request, Request::search);
}

TEST(FerrowFindCommandLine, RefusesBadWordsNamingTheOption) {
    struct Case {
        Words words;
        const char* error;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"-lx"}, "unknown option '-x'"},
        {{"--ext"}, "--ext needs a value"},
        {{"-j"}, "-j needs a value"},
        {{"--long=yes"}, "--long takes no value"},
        {{"-j", "0"}, "-j '0': expected a number of worker threads from 1 to 16"},
        {{"--workers=17"}, "--workers '17': expected a number of worker threads from 1 to 16"},
        {{"--min-size", "4G"}, "--min-size '4G': sizes of 4 GiB"},
        {{"--modified-before", "yesterday"}, "--modified-before 'yesterday': expected YYYY-MM-DD"},
        {{"--prefix", "a b"}, "--prefix 'a b': a name tag cannot contain a space"},
        {{"--tags", "txt"}, "--tags 'txt': 'txt' matches no name"},
        {{"-l", "--json"}, "give only one of them"},
        {{"a", "b"}, "only one ROOT"},
        {{"--modified-after", "2024-01-02", "--modified-before", "2024-01-01"}, "must be earlier than"},
        {{"--created-after", "2024-01-01", "--created-before", "2024-01-01"}, "must be earlier than"},
        {{"--min-size", "2k", "--max-size", "1k"}, "larger than --max-size"},
    };
    for (const Case& c : cases) {
        const ParseOutcome outcome = parseCommandLine(c.words);
        EXPECT_NE(outcome.error.find(c.error), std::string::npos) << c.words.front() << ": " << outcome.error;
    }
}

}  // namespace
}  // namespace ferrow_find
