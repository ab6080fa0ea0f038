/*
 * Feeds word lists to parseCommandLine and compares the resulting Options, Request or error text.
 * Groups of similar inputs sit in tables whose loops name the current command line through
 * SCOPED_TRACE, so a failure shows which row broke. Refused input is checked by a fragment of its
 * message. No test leaves state behind for another.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include "common/testing/shown_command.h"

namespace ferrow_find {
namespace {

using Words = std::vector<std::string>;
using ferrow_tools_testing::commandLine;

// Extensions get a leading dot unless they have one, prefixes a # and contained words an @, while
// the value of --tags goes in as written. The last row joins its pieces with single spaces in
// command-line order: .a #b, then .c, then @d.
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
        SCOPED_TRACE(commandLine(c.words));
        const ParseOutcome outcome = parseCommandLine(c.words);
        EXPECT_EQ(outcome.error, "");
        EXPECT_EQ(outcome.options.nameTags, c.nameTags);
    }
}

// In -lqj the last letter takes the next word, so 3 becomes the worker count while l and q are
// plain switches. The word after -- is a root even though it starts with a dash. A date without a
// time means midnight at its start, and the suffix k is decimal, so 2k is 2000.
TEST(FerrowFindCommandLine, ReadsBoundsWorkersOutputAndRoot) {
    const ParseOutcome outcome =
        parseCommandLine({"--modified-after", "2024-01-01", "--created-before=2024-02-03 04:05:06", "--min-size", "2k",
                          "-lqj", "3", "--", "-root-"});
    ASSERT_EQ(outcome.error, "");
    const Options& options = outcome.options;
    EXPECT_EQ(options.modifiedAfter, "2024-01-01 00:00:00");
    EXPECT_EQ(options.modifiedBefore, "");
    EXPECT_EQ(options.createdBefore, "2024-02-03 04:05:06");
    EXPECT_EQ(options.minSize, 2000u);
    EXPECT_FALSE(options.maxSize.has_value());
    EXPECT_EQ(options.workers, 3);
    EXPECT_TRUE(options.quiet);
    EXPECT_EQ(options.outputForm, OutputForm::longListing);
    EXPECT_EQ(options.roots, Words({"-root-"}));
}

// Roots may stand between options and keep their order. Each -t adds its kind to the mask, so f, l
// and d end up together, and -1 is read as a limit of one result.
TEST(FerrowFindCommandLine, ReadsRootsKindsTreeOptionsAndCommands) {
    ParseOutcome outcome = parseCommandLine({"src", "-t", "f", "-tl", "--type=d", "include", "-E", "build", "-d", "3",
                                             "--min-depth=2", "-H", "--one-file-system", "-g", "*.c", "-i", "-1"});
    ASSERT_EQ(outcome.error, "");
    const Options& options = outcome.options;
    EXPECT_EQ(options.roots, Words({"src", "include"}));
    EXPECT_EQ(options.kinds, entryKindBit(EntryKind::regularFile) | entryKindBit(EntryKind::symbolicLink) |
                                 entryKindBit(EntryKind::directory));
    EXPECT_EQ(options.excludes, Words({"build"}));
    EXPECT_EQ(options.maxDepth, 3);
    EXPECT_EQ(options.minDepth, 2);
    EXPECT_TRUE(options.hidden && options.oneFileSystem && options.caseRule == CaseRule::insensitive);
    EXPECT_EQ(options.globs, Words({"*.c"}));
    EXPECT_EQ(options.maxResults, 1u);

    // A command runs to ";" or to the end; the words after ";" are read again.
    outcome = parseCommandLine({"-x", "echo", "-l", "{}", ";", "root", "-X", "wc", "-l"});
    EXPECT_NE(outcome.error, "");  // -x then -X
    // The -l before the semicolon belongs to echo, so it stays in the command instead of choosing
    // the long listing; the word after the semicolon is read as a root.
    outcome = parseCommandLine({"-x", "echo", "-l", "{}", ";", "root"});
    ASSERT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.options.commandMode, CommandMode::eachResult);
    EXPECT_EQ(outcome.options.command, Words({"echo", "-l", "{}"}));
    EXPECT_EQ(outcome.options.roots, Words({"root"}));
    outcome = parseCommandLine({"--exec-batch", "wc", "-l"});
    ASSERT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.options.commandMode, CommandMode::batch);
    EXPECT_EQ(outcome.options.command, Words({"wc", "-l"}));

    // --changed-within and --changed-before narrow the last-write bounds.
    outcome = parseCommandLine({"--changed-within", "1d", "--modified-after", "2000-01-01", "--changed-before", "1h"},
                               1709251200);
    ASSERT_EQ(outcome.error, "");
    // The second argument stands for the current time: 1709251200 is 2024-03-01 00:00:00 UTC. One
    // day earlier is 2024-02-29 00:00:00, which is later than the given 2000-01-01 and so stays
    // the lower bound although the other option came after it. One hour earlier gives 23:00:00 on
    // 2024-02-29.
    EXPECT_EQ(outcome.options.modifiedAfter, "2024-02-29 00:00:00");
    EXPECT_EQ(outcome.options.modifiedBefore, "2024-02-29 23:00:00");
}

// Naming the same form twice, as in -c --count, is accepted; two different forms are refused,
// which the last test checks with -l and --json.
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
        SCOPED_TRACE(commandLine(c.words));
        const ParseOutcome outcome = parseCommandLine(c.words);
        EXPECT_EQ(outcome.error, "");
        EXPECT_EQ(outcome.options.outputForm, c.form);
    }
}

// The types e and x are tests rather than kinds: they set emptyOnly and executableOnly. With no
// kind named, e implies files and directories, x only files, and the two together only files. A
// named kind replaces what e implies, so -t e -t d leaves directories alone.
TEST(FerrowFindCommandLine, ReadsTheTestsOnEntriesAndTheirKinds) {
    const EntryKindMask file = entryKindBit(EntryKind::regularFile), directory = entryKindBit(EntryKind::directory);
    struct Case {
        Words words;
        EntryKindMask kinds;
        bool emptyOnly, executableOnly;
    } cases[] = {
        {{"-t", "e"}, file | directory, true, false},  // alone: empty files and directories
        {{"-t", "e", "-t", "d"}, directory, true, false},
        {{"-te", "-tf"}, file, true, false},
        {{"-t", "x"}, file, false, true},
        {{"--type=executable", "-t", "empty"}, file, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(commandLine(c.words));
        const ParseOutcome outcome = parseCommandLine(c.words);
        ASSERT_EQ(outcome.error, "");
        EXPECT_EQ(outcome.options.kinds, c.kinds);
        EXPECT_EQ(outcome.options.emptyOnly, c.emptyOnly);
        EXPECT_EQ(outcome.options.executableOnly, c.executableOnly);
    }

    const Options options = parseCommandLine({"--owner", "!root:0", "-S", "-1.5Mi", "-i", "-s", "-p", "-L", "--sort",
                                              "time", "--reverse", "--perm", "/u+x"})
                                .options;
    // The exclamation mark negates only the part it stands before, here the user. The name root
    // has to resolve to ID 0 on the machine that runs the test.
    ASSERT_TRUE(options.owner.has_value());
    EXPECT_EQ(options.owner->user, 0u);
    EXPECT_TRUE(options.owner->userNegated);
    EXPECT_EQ(options.owner->group, 0u);
    EXPECT_FALSE(options.owner->groupNegated);
    EXPECT_FALSE(options.minSize.has_value());
    // A minus sign makes the size an upper bound only: 1.5 x 1048576 is 1572864, and minSize stays
    // empty. Without a sign, as in --size 10k below, both bounds become 10000.
    EXPECT_EQ(options.maxSize, 1572864u);
    EXPECT_EQ(options.caseRule, CaseRule::sensitive);  // the last of -i and -s
    EXPECT_TRUE(options.fullPath && options.followLinks && options.reverse);
    EXPECT_EQ(options.sortKey, SortKey::time);
    ASSERT_TRUE(options.permission.has_value());
    EXPECT_EQ(options.permission->form, PermissionTest::Form::any);
    EXPECT_EQ(options.permission->bits, 0100u);
    const Options exact = parseCommandLine({"--size", "10k"}).options;
    EXPECT_EQ(exact.minSize, 10000u);
    EXPECT_EQ(exact.maxSize, 10000u);
}

// In these pairs the long help wins over the short one, and either wins over --version although
// that comes first.
TEST(FerrowFindCommandLine, HelpAndVersionAreRequests) {
    EXPECT_EQ(parseCommandLine({"-h"}).request, Request::shortHelp);
    EXPECT_EQ(parseCommandLine({"--help"}).request, Request::help);
    EXPECT_EQ(parseCommandLine({"--help", "-h"}).request, Request::help);
    EXPECT_EQ(parseCommandLine({"--version", "-h"}).request, Request::shortHelp);
    EXPECT_EQ(parseCommandLine({"--version", "--help"}).request, Request::help);
    EXPECT_EQ(parseCommandLine({"--version"}).request, Request::version);
    EXPECT_EQ(parseCommandLine({"dir"}).request, Request::search);
}

// Messages quote the option as it was typed, so -j and --workers differ, and -ly blames only -y.
// Some rows sit right at a limit: 0 and 17 lie just outside the 1 to 16 workers, and equal
// creation dates are refused like reversed ones. The made-up user, group and file names must not
// exist where the test runs.
TEST(FerrowFindCommandLine, RefusesBadWordsNamingTheOption) {
    struct Case {
        Words words;
        const char* error;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-y"}, "unknown option '-y'"},
        {{"-ly"}, "unknown option '-y'"},
        {{"-x"}, "-x needs a command"},
        {{"--exec", ";"}, "--exec needs a command"},
        {{"-x", "a", ";", "-X", "b"}, "only one of -x and -X"},
        {{"-l", "-x", "ls"}, "do not apply"},
        {{"--ext"}, "--ext needs a value"},
        {{"-j"}, "-j needs a value"},
        {{"--long=yes"}, "--long takes no value"},
        {{"-j", "0"}, "-j '0': expected a number of worker threads from 1 to 16"},
        {{"--workers=17"}, "--workers '17': expected a number of worker threads from 1 to 16"},
        {{"--min-size", "9E"}, "--min-size '9E': expected a number of bytes"},
        {{"-S", "+-1k"}, "-S '+-1k': expected a number of bytes"},
        {{"--perm", "9"}, "--perm '9': expected a mode"},
        {{"--owner", "ferrow-no-such-user"}, "no such user 'ferrow-no-such-user'"},
        {{"--owner", ":ferrow-no-such-group"}, "no such group"},
        {{"--owner", ":"}, "expected USER"},
        {{"--sort", "date"}, "--sort 'date': expected name, path, size or time"},
        {{"--format", "{nope}"}, "no placeholder {nope}"},
        {{"--format", "{}", "-l"}, "give only one of them"},
        {{"--newer", "no/such/file"}, "no such file, and not a TIME"},
        {{"-e", "txt,c"}, "-e 'txt,c': an extension cannot contain a comma"},
        {{"-t", "q"}, "-t 'q': expected f (file)"},
        {{"--color", "yes"}, "--color 'yes': expected auto, always or never"},
        {{"-d", "x"}, "-d 'x': expected a whole number"},
        {{"--min-depth", "3", "--max-depth", "2"}, "--min-depth is larger"},
        {{"--max-results", "0"}, "expected a number of results"},
        {{"-g", ""}, "the pattern is empty"},
        {{"--changed-within", "soon"}, "expected a duration"},
        {{"--modified-before", "yesterday"}, "--modified-before 'yesterday': expected YYYY-MM-DD"},
        {{"--prefix", "a b"}, "--prefix 'a b': a name tag cannot contain a space"},
        {{"--tags", "txt"}, "--tags 'txt': 'txt' matches no name"},
        {{"-l", "--json"}, "give only one of them"},
        {{"--modified-after", "2024-01-02", "--modified-before", "2024-01-01"}, "must be earlier than"},
        {{"--created-after", "2024-01-01", "--created-before", "2024-01-01"}, "must be earlier than"},
        {{"--min-size", "2k", "--max-size", "1k"}, "larger than --max-size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(commandLine(c.words));
        const ParseOutcome outcome = parseCommandLine(c.words);
        // The fragment may stand anywhere in the message; an empty error fails too, since no
        // fragment in the table is empty.
        EXPECT_NE(outcome.error.find(c.error), std::string::npos) << outcome.error;
    }
}

}  // namespace
}  // namespace ferrow_find
