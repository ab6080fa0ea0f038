// Runs the ferrow-find binary as a user would, through fork and exec, and
// checks what it writes and how it ends: every output form over a small
// fixture tree, the criteria, bad usage, a reader that goes away, the
// progress line with and without a terminal, and interruption.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/option_table.h"
#include "common/testing/man_page_check.h"
#include "common/testing/tool_process.h"
#include "fixture_tree.h"

namespace {

using ferrow::testing::FixtureTree;
using namespace ferrow_tools_testing;

// The byte E9 would open a three-byte sequence in UTF-8, but the '.' after it cannot continue one,
// so the name is invalid there. The JSON test depends on this: it expects one replacement
// character in "name" and the exact bytes in "nameBase64".
const std::string kBadName = "caf\xE9.txt";  // Latin-1, not UTF-8

// A small tree with a file of every kind the criteria tell apart.
class FerrowFindTree : public ::testing::Test {
protected:
    // Names, sizes and times here are the data behind the expected results below. A new visible
    // file must also be added to everyName(), to the sum in CountGivesNumberAndTotalSize and to
    // each criteria case that would select it.
    void SetUp() override {
        tree.addFile("a.txt", "hello");
        tree.addFile("readme.md");
        tree.addFile("sub/report.doc", std::string(2000, 'r'));
        tree.addFile("sub/deep/EXPORT.CSV", std::string(3000, 'e'));
        // The size is 3 * 1024 * 1024 = 3145728 bytes, which is 3MiB but not 3MB, so the size
        // cases can tell the binary suffixes from the decimal ones.
        tree.addSparseFile("big.bin", 3 * 1024 * 1024);
        tree.addFile(kBadName, "x");
        tree.addLink("link-to-sub", "sub");  // listed as a file, never followed
        tree.addFile(".hidden/skipped.txt");
        tree.addFile(".dot.txt");
        // The common time is set on everything first and the two exceptions after it; in the other
        // order this loop would overwrite them.
        for (const std::string& name : everyName()) tree.setLastWriteTime(name, kMarch2024);
        tree.setLastWriteTime("a.txt", kMid2020);
        tree.setLastWriteTime("sub/report.doc", kStartOf2023);
    }

    // What a search without criteria must list: files and the link, but no directories and neither
    // of the dot entries that SetUp creates. Paths are relative to the root, so tests that pass a
    // ROOT put prefix() before them.
    static Lines everyName() {
        return {"a.txt", "readme.md", "sub/report.doc", "sub/deep/EXPORT.CSV", "big.bin", kBadName, "link-to-sub"};
    }
    std::string prefix() const { return tree.root() + "/"; }

    // GoogleTest builds a new fixture object for each test, so a test may add files or change
    // modes in its tree without disturbing the others.
    FixtureTree tree;
};

// One worker gives the serial case, and 16 is the highest count that -j accepts, as the bad usage
// test shows. The listing must be the same at each count.
TEST_F(FerrowFindTree, ListsEveryFileAtEveryWorkerCount) {
    for (const char* workers : {"1", "2", "16"}) {
        const std::vector<std::string> arguments = {"-j", workers, tree.root()};
        SCOPED_TRACE(commandLine(arguments));
        const RunResult result = runTool(arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(splitRecords(result.out, '\n'), prefixed(prefix(), everyName()));
    }
}

// The paths must come out as "a.txt", not "./a.txt", and a ROOT already ending in a slash must not
// gain a second one: "sub/" gives "sub/report.doc".
TEST_F(FerrowFindTree, RootFormsGiveTheirPaths) {
    // Without ROOT the paths are relative to the current directory.
    RunResult result = runTool({}, launchIn(tree.root()));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(splitRecords(result.out, '\n'), everyName());

    result = runTool({"sub/"}, launchIn(tree.root()));
    EXPECT_EQ(splitRecords(result.out, '\n'), Lines({"sub/report.doc", "sub/deep/EXPORT.CSV"}));
}

TEST_F(FerrowFindTree, CriteriaSelectTheExpectedFiles) {
    // The name criteria add up: ".md", "#a" and the prefix "big" each bring in their own file.
    // Size and time criteria narrow the result, so "-e txt" with "--max-size 3" keeps only the
    // 1-byte file. Names match without regard to case, as "READ" finds readme.md. Size bounds are
    // inclusive and k is 1000: "+2k" with "-3k" selects the files of exactly 2000 and 3000 bytes.
    // The link counts with its own size, 3, the length of "sub".
    struct Case {
        std::vector<std::string> arguments;
        Lines names;
    } cases[] = {
        {{"-e", "txt"}, {"a.txt", kBadName}},
        {{"--ext", ".csv"}, {"sub/deep/EXPORT.CSV"}},
        {{"--prefix", "READ"}, {"readme.md"}},
        {{"--contains", "port"}, {"sub/report.doc", "sub/deep/EXPORT.CSV"}},
        {{"--tags", ".md #a", "--prefix", "big"}, {"readme.md", "a.txt", "big.bin"}},
        {{"--min-size", "1k"}, {"sub/report.doc", "sub/deep/EXPORT.CSV", "big.bin"}},
        {{"--max-size", "5"}, {"a.txt", "readme.md", kBadName, "link-to-sub"}},
        {{"--min-size", "2000", "--max-size", "3000"}, {"sub/report.doc", "sub/deep/EXPORT.CSV"}},
        {{"--min-size", "3M"}, {"big.bin"}},
        {{"--max-size", "3Mi", "--min-size", "3MiB"}, {"big.bin"}},
        {{"-S", "3MB"}, {}},  // exactly 3000000 bytes
        {{"-S", "3145728"}, {"big.bin"}},
        {{"-S", "-5b"}, {"a.txt", "readme.md", kBadName, "link-to-sub"}},
        {{"-S", "+2k", "-S", "-3k"}, {"sub/report.doc", "sub/deep/EXPORT.CSV"}},
        {{"-S", "+2001", "-S", "-3kB"}, {"sub/deep/EXPORT.CSV"}},
        {{"--modified-before", "2021-01-01"}, {"a.txt"}},
        // Bounds are exclusive: report.doc was written at exactly the bound.
        {{"--modified-after", "2023-01-01 00:00:00"},
         {"readme.md", "sub/deep/EXPORT.CSV", "big.bin", kBadName, "link-to-sub"}},
        {{"--modified-after", "2020-06-15", "--modified-before", "2023-01-01"}, {"a.txt"}},
        {{"--modified-after", "2020-06-15 12:00:00", "--modified-before", "2023-01-01 00:00:01"}, {"sub/report.doc"}},
        {{"-e", "txt", "--max-size", "3"}, {kBadName}},
        {{"--created-before", "2000-01-01"}, {}},
    };
    // A date without a time means midnight at its start: "--modified-after 2020-06-15" selects
    // a.txt, written at 12:00 that day, while the bound "2020-06-15 12:00:00" leaves it out
    // because it equals the file's time.
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"-j", "2", tree.root()});
        SCOPED_TRACE(commandLine(arguments));
        const RunResult result = runTool(arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(splitRecords(result.out, '\n'), prefixed(prefix(), c.names));
    }
}

TEST_F(FerrowFindTree, CreationCriteriaNeverMatchAnUnknownCreationTime) {
    // The keyword struct is required, because the function statx has the same name and would hide
    // the type.
    struct statx details {};
    ASSERT_EQ(statx(AT_FDCWD, tree.path("a.txt").c_str(), 0, STATX_BTIME, &details), 0);
    // A file system that keeps no creation time leaves STATX_BTIME out of stx_mask. The expected
    // result follows from that: all files where the time is known, since they were created just
    // now, and none where it is not. One file is enough to ask, as the tree was made in one place.
    const bool reported = (details.stx_mask & STATX_BTIME) != 0;
    const RunResult result = runTool({"--created-after", "2000-01-01", tree.root()});
    EXPECT_EQ(splitRecords(result.out, '\n'), reported ? prefixed(prefix(), everyName()) : Lines{});
}

TEST_F(FerrowFindTree, Print0EndsEveryPathWithNul) {
    // Added only here, because the other tests split the output at newlines and would see this one
    // path as two records.
    tree.addFile("two\nlines.txt");
    const RunResult result = runTool({"-0", "-e", "txt", tree.root()});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(splitRecords(result.out, '\0'), prefixed(prefix(), {"a.txt", kBadName, "two\nlines.txt"}));
}

// As ls -l: mode, owner, group, size, last-write time, path, and a link's
// target. The test runs as root, which owns the tree.
TEST_F(FerrowFindTree, LongListingHasAlignedColumns) {
    // The mode is set explicitly, so that the expected "-rw-r--r--" does not depend on how the
    // fixture creates its files.
    ASSERT_EQ(chmod(tree.path("a.txt").c_str(), 0644), 0);
    const RunResult result = runTool({"-l", tree.root()});
    EXPECT_EQ(result.status, 0);
    const Lines lines = splitRecords(result.out, '\n');
    ASSERT_EQ(lines.size(), everyName().size());
    // Widths and gaps in order: mode 10, owner 8, group 8, size 12, time 20, with single spaces up
    // to the size and two after it and after the time. The path thus starts at column 65 and the
    // size at 10 + 1 + 8 + 1 + 8 + 1 = 29, the offset used below. The time has 19 characters and
    // is right-aligned, hence three spaces before it.
    const std::size_t pathColumn = 10 + 1 + 8 + 1 + 8 + 1 + 12 + 2 + 20 + 2;
    Lines paths;
    for (const std::string& line : lines) {
        // Must be an ASSERT: on a shorter line the substr calls below would throw or compare the
        // wrong text.
        ASSERT_GT(line.size(), pathColumn) << line;
        EXPECT_EQ(line.substr(pathColumn - 2, 2), "  ") << line;
        std::string path = line.substr(pathColumn);
        if (path == prefix() + "link-to-sub -> sub") {
            EXPECT_EQ(line.substr(0, 11), "lrwxrwxrwx ");
            // Cuts off the 7 characters of " -> sub", so that the link's path can be compared with
            // everyName() at the end.
            path.resize(path.size() - 7);
        }
        paths.insert(path);
        if (path == prefix() + "a.txt") {
            EXPECT_EQ(line.substr(0, pathColumn), "-rw-r--r-- root     root                5   2020-06-15 12:00:00  ");
        }
        if (path == prefix() + "big.bin") {
            EXPECT_EQ(line.substr(29, 12), "     3145728");
        }
    }
    EXPECT_EQ(paths, prefixed(prefix(), everyName()));
    // With --human the size still starts at column 29 but is 6 wide: 3145728 / 1048576 = 3.0. The
    // -g pattern leaves a single line, so offsets into the whole output are offsets into that
    // line.
    EXPECT_EQ(runTool({"-l", "--human", "-g", "big.bin", tree.root()}).out.substr(29, 6), "  3.0M");
}

TEST_F(FerrowFindTree, JsonLinesCarryEveryFieldAndExactBytesOfBadNames) {
    ASSERT_EQ(chmod(tree.path("a.txt").c_str(), 0644), 0);
    // "--max-size 5" leaves four entries and the date only a.txt of those, so the output is one
    // line that can be checked from both ends. The creation time in the middle differs from run to
    // run and is not compared.
    const RunResult result = runTool({"--json", "--max-size", "5", "--modified-before", "2021-01-01", tree.root()});
    EXPECT_EQ(result.status, 0);
    const std::string expectedStart = "{\"fullPath\":\"" + prefix() + "a.txt\",\"name\":\"a.txt\",\"folder\":\"" +
                                      prefix() + "\",\"size\":5,\"creationTime\":";
    ASSERT_EQ(result.out.compare(0, expectedStart.size(), expectedStart), 0) << result.out;
    const std::string expectedEnd =
        ",\"lastWriteTime\":\"2020-06-15 12:00:00\",\"preFilterResult\":0,\"kind\":\"file\",\"depth\":1,"
        "\"mode\":\"0644\"}\n";
    // Without this check a short output would make the subtraction below wrap around, and substr
    // would throw instead of the test failing with a message.
    ASSERT_GT(result.out.size(), expectedEnd.size());
    EXPECT_EQ(result.out.substr(result.out.size() - expectedEnd.size()), expectedEnd);

    const RunResult bad = runTool({"--json", "--prefix", "caf", tree.root()});
    // EF BF BD is U+FFFD in UTF-8, which stands in for the one invalid byte. The Base64 text
    // decodes to the original bytes: "Y2Fm" is "caf", "6S50" is E9 and ".t", "eHQ=" is "xt".
    EXPECT_NE(bad.out.find("\"name\":\"caf\xEF\xBF\xBD.txt\""), std::string::npos) << bad.out;
    EXPECT_NE(bad.out.find("\"nameBase64\":\"Y2Fm6S50eHQ=\""), std::string::npos) << bad.out;
    EXPECT_EQ(splitRecords(bad.out, '\n').size(), 1u);
}

TEST_F(FerrowFindTree, CountGivesNumberAndTotalSize) {
    RunResult result = runTool({"-c", tree.root()});
    EXPECT_EQ(result.status, 0);
    // The terms follow the order of everyName(): the last two are the 1-byte bad name and the
    // link's own 3 bytes, not the size of what it points to. Together they make 3150737.
    EXPECT_EQ(result.out, "7 files, " + std::to_string(5 + 0 + 2000 + 3000 + 3 * 1024 * 1024 + 1 + 3) + " bytes\n");
    result = runTool({"--count", "-e", "nothing", tree.root()});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "0 files, 0 bytes\n");
}

TEST_F(FerrowFindTree, BadUsageIsRefusedWithItsReason) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--bogus"}, "ferrow-find: unknown option '--bogus'\n"},
        {{"--modified-after", "2024-02-30"}, "ferrow-find: --modified-after '2024-02-30': no such date\n"},
        {{"--created-before", "01/02/2024"},
         "ferrow-find: --created-before '01/02/2024': expected YYYY-MM-DD, \"YYYY-MM-DD HH:MM:SS\" (UTC) or "
         "2026-12-24T00:00:00Z (with a zone)\n"},
        {{"-e", "txt,c"},
         "ferrow-find: -e 'txt,c': an extension cannot contain a comma: give one extension to each -e (-e txt -e c)\n"},
        {{"--tags", ".txt,.c"},
         "ferrow-find: --tags '.txt,.c': '.txt,.c': an extension cannot contain a comma; tags are separated by "
         "spaces\n"},
        {{"--regex", "a("},
         FERROW_FIND_HAVE_RE2 ? "ferrow-find: --regex 'a(': missing ): a(\n"
                              : "ferrow-find: --regex is not available: this ferrow-find was built without RE2\n"},
        {{"-j", "0"}, "ferrow-find: -j '0': expected a number of worker threads from 1 to 16\n"},
        {{"--workers", "17"}, "ferrow-find: --workers '17': expected a number of worker threads from 1 to 16\n"},
        {{"--ext", "a b"},
         "ferrow-find: --ext 'a b': a name tag cannot contain a space, since spaces separate the tags of the list\n"},
        {{"-g", "src/*.c"},
         "ferrow-find: -g 'src/*.c': a name never holds '/'; to match the path below each ROOT, add -p "
         "(--full-path)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(commandLine(c.arguments));
        const RunResult result = runTool(c.arguments);
        EXPECT_EQ(result.status, 2);
        // None of these cases names a ROOT, so a tool that accepted one by mistake would search
        // the current directory; the empty output shows that no search took place.
        EXPECT_EQ(result.out, "");
        // Only the first line is compared, so further text may follow the reason. If stderr has no
        // newline at all, npos + 1 wraps to 0 and the comparison is with an empty string, which
        // fails as it should.
        EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1), c.message);
    }
}

TEST_F(FerrowFindTree, AFailedWriteIsReported) {
    // On /dev/full each write fails with ENOSPC. The three runs cover separate kinds of output:
    // the listing, the count and the help text.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{tree.root()}, {"-c", tree.root()}, {"--help"}}) {
        SCOPED_TRACE(commandLine(arguments) + " >/dev/full");
        const RunResult result = runTool(arguments, launchWritingTo("/dev/full"));
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "ferrow-find: cannot write the output: No space left on device\n");
    }
}

TEST(FerrowFindCommand, HelpAndVersion) {
    RunResult result = runTool({"--help"});
    EXPECT_EQ(result.status, 0);
    // rfind with position 0 can match only at the start, so this tests for a prefix without
    // searching the rest of the text.
    EXPECT_EQ(result.out.rfind("Usage: ferrow-find [OPTIONS] [ROOT...]\n", 0), 0u);
    EXPECT_NE(result.out.find("Examples:"), std::string::npos);
    EXPECT_NE(result.out.find("exclusive"), std::string::npos);
    for (const std::string& line : splitRecords(result.out, '\n')) EXPECT_LE(line.size(), 79u) << line;
    // -h: the short help, about 30 lines.
    const RunResult shortHelp = runTool({"-h"});
    EXPECT_EQ(shortHelp.status, 0);
    const std::size_t lines = splitRecords(shortHelp.out, '\n').size();
    EXPECT_GE(lines, 20u);
    EXPECT_LE(lines, 36u);
    EXPECT_NE(shortHelp.out.find("--help"), std::string::npos);
    EXPECT_LT(shortHelp.out.size(), result.out.size() / 3);
    for (const std::string& line : splitRecords(shortHelp.out, '\n')) EXPECT_LE(line.size(), 79u) << line;
    result = runTool({"--version"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, std::string("ferrow-find ") + FERROW_FIND_VERSION + "\n");
}

// The option table drives the parser and --help; the man page is written by
// hand, so it must name exactly the options of the table.
TEST(FerrowFindCommand, ManPageAndHelpListTheOptionsOfTheTable) {
    std::size_t groupCount = 0;
    // The call fills groupCount, so it has to come before describeOptions reads the count.
    const ferrow_find::OptionGroup* groups = ferrow_find::optionGroups(groupCount);
    expectHelpAndManPageListTheTable(ferrow_tools::describeOptions(groups, groupCount), runTool({"--help"}).out,
                                     FERROW_FIND_MAN_PAGE, 50);
}

// Enough output (several MiB of JSON) that the tool cannot hold it all in its
// buffers: a reader that stops reading holds the search back.
class FerrowFindLargeTree : public ::testing::Test {
protected:
    // These two counts give 16000 files, the total that the tests below compare with. Lowering
    // them, or shortening the names, could let the output fit into the buffers or all paths into
    // one command, and the tests would no longer reach what they check.
    static constexpr int kDirectories = 40;
    static constexpr int kFilesPerDirectory = 400;

    void SetUp() override {
        // With up to three digits before it, the name stays below the 255 bytes that Linux file
        // systems commonly allow.
        const std::string longName(180, 'n');
        for (int directory = 0; directory < kDirectories; ++directory)
            for (int file = 0; file < kFilesPerDirectory; ++file)
                tree.addFile("d" + std::to_string(directory) + "/" + std::to_string(file) + longName);
    }

    FixtureTree tree;
};

TEST_F(FerrowFindLargeTree, ClosedPipeEndsTheSearchQuietly) {
    ToolProcess process({"--json", tree.root()});
    // Waiting for a full line proves that output has begun. Far more is still to come, so the tool
    // has to write into the pipe after its reader has gone, and it must take that as a normal end:
    // status 0 and no message.
    ASSERT_TRUE(process.pump(true, false, [&] { return process.out.find('\n') != std::string::npos; }));
    process.closeStdout();
    EXPECT_EQ(process.finish(), 0);
    EXPECT_EQ(process.err, "");
}

TEST_F(FerrowFindLargeTree, SignalStopsTheSearchAndKeepsWholeLines) {
    struct Case {
        int signal;
    } cases[] = {{SIGINT}, {SIGTERM}};
    for (const Case& c : cases) {
        // A reader that stops reading holds the tool back once about 6 MB
        // wait (the pipe's MiB, the blocks of the one formatting thread, the
        // queue of records before it), far less than the 9 MB of the whole
        // output, so the signal comes while the search runs, however slow
        // the machine.
        ToolProcess process({"--json", tree.root()});
        ASSERT_TRUE(process.pump(true, false, [&] { return !process.out.empty(); }));
        // The signal comes when the pipe is full and the tool held back.
        ASSERT_TRUE(process.waitForFullStdout(64 * 1024)) << "the tool never filled its stdout pipe";
        process.sendSignal(c.signal);
        // The tool ends by the signal itself, as a shell's loop expects.
        EXPECT_EQ(process.finish(), 1000 + c.signal) << c.signal;
        EXPECT_EQ(process.err, "");
        const Lines lines = splitRecords(process.out, '\n');
        // Fewer lines than files shows that the signal cut the search short; the loop below then
        // checks that no line was cut in the middle.
        EXPECT_LT(lines.size(), static_cast<std::size_t>(kDirectories * kFilesPerDirectory));
        for (const std::string& line : lines) {
            EXPECT_EQ(line.rfind("{\"fullPath\":", 0), 0u) << line;
            EXPECT_EQ(line.back(), '}') << line;
        }
    }
}

// About 3.5 MB of paths, more than one command's arguments may hold here:
// -X runs as many commands as needed, each as full as the limit allows.
TEST_F(FerrowFindLargeTree, ExecBatchSplitsAtTheArgumentLimit) {
    // The "sh" after the script becomes $0, so $# counts only the paths added to the command. The
    // ";" ends the command for -X and needs no quoting, as no shell reads these arguments.
    const RunResult result = runTool({"-X", "sh", "-c", "echo $#", "sh", ";", tree.root()});
    EXPECT_EQ(result.status, 0) << result.err;
    std::size_t commands = 0, paths = 0;
    for (const std::string& count : splitRecords(result.out, '\n')) {
        ++commands;
        paths += std::stoul(count);
    }
    // The counts of all commands must add up to 16000, so no path is lost or passed twice where
    // one batch ends and the next begins.
    EXPECT_EQ(paths, static_cast<std::size_t>(kDirectories * kFilesPerDirectory));
    EXPECT_GE(commands, 2u);
    EXPECT_LE(commands, 8u);
}

TEST_F(FerrowFindLargeTree, NoCommandStartsAfterSigint) {
    // The first of the several batches is running when SIGINT comes: it ends
    // by itself, no other starts, and the tool ends by the signal.
    ToolProcess process({"-X", "sh", "-c", "echo started; sleep 1", "sh", ";", tree.root()});
    ASSERT_TRUE(process.pump(true, false, [&] { return process.out.find("started") != std::string::npos; }));
    process.sendSignal(SIGINT);
    // An exit status is at most 255, so 1000 + 2 can only mean death by SIGINT and cannot be
    // confused with a tool that catches the signal and exits with 130.
    EXPECT_EQ(process.finish(), 1000 + SIGINT);
    // Each batch would print its own "started", so a single one shows that no second command ran.
    EXPECT_EQ(process.out, "started\n");
}

TEST_F(FerrowFindLargeTree, ASignalIgnoredOnEntryStaysIgnored) {
    Launch launch;
    // An ignored signal stays ignored across exec, as with a job started under nohup; the tool
    // must not replace that setting with a handler of its own.
    launch.ignoreInterrupt = true;
    ToolProcess process({"--json", tree.root()}, launch);
    ASSERT_TRUE(process.pump(true, false, [&] { return !process.out.empty(); }));
    process.sendSignal(SIGINT);
    // Nobody reads stdout during this pause, so the search is held back and cannot finish before
    // the signal has had time to act. finish() must then still deliver all the lines.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(process.finish(), 0);
    EXPECT_EQ(splitRecords(process.out, '\n').size(), static_cast<std::size_t>(kDirectories * kFilesPerDirectory));
}

TEST_F(FerrowFindLargeTree, ProgressLineOnlyOnATerminalAndErasedAtTheEnd) {
    // On a terminal, while the reader holds the search back.
    {
        ToolProcess process({"--json", tree.root()}, launchOnTerminal(true));
        // Only stderr is read here. The unread stdout fills up and stalls the search, which leaves
        // time for a progress line to be drawn on a fast machine too.
        ASSERT_TRUE(process.pump(false, true, [&] { return process.err.find("matched") != std::string::npos; }));
        EXPECT_EQ(process.finish(), 0);
        EXPECT_EQ(splitRecords(process.out, '\n').size(), static_cast<std::size_t>(kDirectories * kFilesPerDirectory));
        // A carriage return followed by the terminal sequence that clears to the end of the line.
        // As the last bytes on stderr, it leaves nothing of the progress line on the screen.
        const std::string erase = "\r\x1b[K";
        ASSERT_GE(process.err.size(), erase.size());
        EXPECT_EQ(process.err.substr(process.err.size() - erase.size()), erase);
        EXPECT_NE(process.err.find(tree.root()), std::string::npos) << "the directory being listed is shown";
        EXPECT_NE(process.err.find(" scanned ("), std::string::npos) << "entries scanned and their rate";
        // Every drawn line fits the 100 columns of the terminal, less one.
        std::size_t start = 0;
        // Each drawn line runs from a '\r' to the next clearing sequence: with '\r' at 10 and the
        // sequence at 110, it holds 99 bytes. The final erase counts as a line of length 0. Moving
        // start to the sequence, which is past the '\r', keeps the loop from finding the same one
        // again.
        while ((start = process.err.find('\r', start)) != std::string::npos) {
            const std::size_t end = process.err.find("\x1b[K", start);
            ASSERT_NE(end, std::string::npos);
            EXPECT_LE(end - start - 1, 99u);
            start = end;
        }
    }
    // With --quiet, with TERM=dumb, and without a terminal, nothing is
    // written to stderr.
    for (const char* quieting : {"--quiet", "TERM=dumb", ""}) {
        // The empty string stands for the run without a terminal; the other two runs have one, so
        // there it is the option or the variable that must silence the progress line.
        const bool onTerminal = *quieting != '\0';
        std::vector<std::string> arguments{"--json", tree.root()};
        Launch launch = launchOnTerminal(onTerminal);
        if (std::string(quieting) == "--quiet")
            arguments.insert(arguments.begin(), quieting);
        else if (onTerminal)
            launch.environment.push_back(quieting);
        ToolProcess process(arguments, launch);
        // Long enough for a progress line to appear if it were not suppressed, while the unread
        // stdout keeps the search from ending.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        EXPECT_EQ(process.finish(), 0);
        EXPECT_EQ(process.err, "") << (onTerminal ? quieting : "no terminal");
        EXPECT_EQ(splitRecords(process.out, '\n').size(), static_cast<std::size_t>(kDirectories * kFilesPerDirectory));
    }
}

}  // namespace
