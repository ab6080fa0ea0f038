// The options of ferrow-find end to end, each against a small fixture tree at
// 1, 2 and 16 workers: roots, kinds, pruning, names, times and sizes, errors,
// the result limit, commands and colour.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/testing/tool_process.h"
#include "fixture_tree.h"

namespace {

using ferrow::testing::FixtureTree;
using namespace ferrow_tools_testing;

constexpr uid_t kNobody = 65534;
const char* const kWorkerCounts[] = {"1", "2", "16"};

class FerrowFindOptions : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name :
             {"a.txt", "b.c", "notes.md", "src/main.cpp", "src/util.h", "src/.cache/obj.o", "build/out.o",
              "build/deep/gen.c", "docs/guide/intro.md", ".env", " ", "\t", "  pad.txt ", "-rf", "docs/README"})
            tree.addFile(name);
        tree.addFile("fresh.txt");
        tree.addLink("to-src", "src");
        ASSERT_EQ(mkfifo(tree.path("pipe").c_str(), 0600), 0);
        for (const std::string& name : regularFiles()) tree.setLastWriteTime(name, kStartOf2023);
        tree.setLastWriteTime(".env", kStartOf2023);
        tree.setLastWriteTime("src/.cache/obj.o", kStartOf2023);
        tree.setLastWriteTime("fresh.txt", static_cast<std::int64_t>(std::time(nullptr)) - 3600);
    }

    // The regular files that a search without -H lists, fresh.txt aside.
    static Lines regularFiles() {
        return {"a.txt",      "b.c",         "notes.md",         "src/main.cpp",
                "src/util.h", "build/out.o", "build/deep/gen.c", "docs/guide/intro.md",
                " ",          "\t",          "  pad.txt ",       "-rf",
                "docs/README"};
    }
    static Lines everyEntry() {
        Lines entries = regularFiles();
        entries.insert({"fresh.txt", "to-src", "pipe"});
        return entries;
    }

    // Runs in the tree's root, so paths are relative; checks the exit status
    // and that stderr is empty.
    Lines listed(std::vector<std::string> arguments, const char* workers, int status = 0) {
        arguments.insert(arguments.begin(), {"-j", workers});
        SCOPED_TRACE(commandLine(arguments));
        const RunResult result = runTool(arguments, inTree());
        EXPECT_EQ(result.status, status) << result.err;
        EXPECT_EQ(result.err, "");
        return splitRecords(result.out, '\n');
    }
    Launch inTree() const { return launchIn(tree.root()); }
    static std::vector<std::string> withWorkers(const char* workers, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"-j", workers});
        return arguments;
    }

    FixtureTree tree;
};

TEST_F(FerrowFindOptions, KindsPruningAndNames) {
    struct Case {
        std::vector<std::string> arguments;
        Lines paths;
    } cases[] = {
        {{}, everyEntry()},
        {{"-t", "f", "--max-depth", "1", "-g", "*.*"}, {"a.txt", "b.c", "notes.md", "fresh.txt", "  pad.txt "}},
        {{"-t", "d"}, {"src", "build", "build/deep", "docs", "docs/guide"}},
        {{"-t", "l"}, {"to-src"}},
        {{"-t", "p"}, {"pipe"}},
        {{"--type=symlink", "-tp"}, {"to-src", "pipe"}},
        {{"-t", "s"}, {}},
        {{"-t", "d", "-d", "1"}, {"src", "build", "docs"}},
        {{"-d", "1", "-g", "*.c"}, {"b.c"}},
        {{"--min-depth", "3"}, {"build/deep/gen.c", "docs/guide/intro.md"}},
        {{"--min-depth", "2", "--max-depth", "2", "-t", "d"}, {"build/deep", "docs/guide"}},
        {{"-E", "build", "-g", "*.c"}, {"b.c"}},
        {{"-E", "*.md", "-E", "src", "-t", "f", "-d", "1", "-g", "*.*"}, {"a.txt", "b.c", "fresh.txt", "  pad.txt "}},
        {{"-E", "guide", "-t", "d"}, {"src", "build", "build/deep", "docs"}},
        {{"-H", "-g", ".*"}, {".env"}},
        {{"-H", "-e", "o"}, {"src/.cache/obj.o", "build/out.o"}},
        {{"-H", "-t", "d", "-E", "build", "-E", "docs"}, {"src", "src/.cache"}},
        {{"-g", "*.c"}, {"b.c", "build/deep/gen.c"}},
        {{"-g", "*.C"}, {}},  // an upper-case letter: case matches exactly
        {{"-g", "*.C", "-i"}, {"b.c", "build/deep/gen.c"}},
        // Smart case: a pattern in lower case matches any case; -s overrides.
        {{"-g", "readme*"}, {"docs/README"}},
        {{"-g", "readme*", "-s"}, {}},
        {{"-g", "README*", "-i", "-s"}, {"docs/README"}},
        {{"--regex", "^read"}, {"docs/README"}},
        {{"--regex", "^Read"}, {}},
        {{"--regex", "\\Sead"}, {"docs/README"}},  // \S is no upper-case letter
        // -p: the path below the ROOT; '*' stops at '/', "**" crosses it.
        {{"-p", "-g", "build/*.o"}, {"build/out.o"}},
        {{"-p", "-g", "*.c"}, {"b.c"}},
        {{"-p", "-g", "**/*.c"}, {"b.c", "build/deep/gen.c"}},
        {{"-p", "-g", "build/**"}, {"build/out.o", "build/deep/gen.c"}},
        {{"-p", "--regex", "^docs/.*md$"}, {"docs/guide/intro.md"}},
        {{"-p", "-g", "src/*", "src"}, {}},  // the path below each ROOT, not from it
        {{"-p", "-g", "*.cpp", "src"}, {"src/main.cpp"}},
        {{"-g", "[ab].*"}, {"a.txt", "b.c"}},
        {{"-g", "*.md", "-g", "*.h"}, {"notes.md", "docs/guide/intro.md", "src/util.h"}},
        {{"-g", "*", "-d", "1", "-t", "f"}, {"a.txt", "b.c", "notes.md", "fresh.txt", "  pad.txt ", "-rf"}},
        {{"--regex", "^ma.*\\.cpp$"}, {"src/main.cpp"}},
        {{"--regex", "\\.(md|c)$"}, {"notes.md", "docs/guide/intro.md", "b.c", "build/deep/gen.c"}},
        {{"--regex", "^[A-Z]", "-i", "-d", "1", "-t", "f"}, {"a.txt", "b.c", "notes.md", "fresh.txt"}},
        {{"-e", "txt", "-g", "*a*"}, {"a.txt", "  pad.txt "}},
        // Blank names pass every tag in the library; the tool drops them.
        {{"--prefix", "zzz"}, {}},
        {{"--contains", "rf"}, {"-rf"}},
        // Whitespace around a name is trimmed for the tags.
        {{"--contains", "pad"}, {"  pad.txt "}},
        {{"--prefix", "pad"}, {"  pad.txt "}},
        {{"--max-size", "0", "-t", "l"}, {}},
        {{"--changed-within", "1d", "-t", "f"}, {"fresh.txt"}},
        {{"--changed-before", "1d", "-t", "f", "-d", "1", "-e", "txt"}, {"a.txt", "  pad.txt "}},
        {{"src", "docs"}, {"src/main.cpp", "src/util.h", "docs/guide/intro.md", "docs/README"}},
        {{"-H", "src", "src/.cache"}, {"src/main.cpp", "src/util.h", "src/.cache/obj.o", "src/.cache/obj.o"}},
    };
    for (const char* workers : kWorkerCounts)
        for (const Case& c : cases) {
            if (std::find(c.arguments.begin(), c.arguments.end(), "--regex") != c.arguments.end() &&
                !FERROW_FIND_HAVE_RE2)
                continue;  // refused in such a build
            SCOPED_TRACE(commandLine(withWorkers(workers, c.arguments)));
            EXPECT_EQ(listed(c.arguments, workers), c.paths);
        }
}

// A tmpfs mounted inside the tree; the test unmounts it before the tree is
// removed. Where the test may not mount (no root, a container without the
// right), it says so and is skipped.
TEST_F(FerrowFindOptions, OneFileSystemDoesNotDescendIntoAnotherMount) {
    tree.addDirectory("mnt");
    if (mount("tmpfs", tree.path("mnt").c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{tree.path("mnt")};
    tree.addFile("mnt/inside.txt");
    for (const char* workers : kWorkerCounts) {
        EXPECT_EQ(listed({"-e", "txt", "-d", "2"}, workers),
                  Lines({"a.txt", "fresh.txt", "  pad.txt ", "mnt/inside.txt"}));
        EXPECT_EQ(listed({"-e", "txt", "-d", "2", "--one-file-system"}, workers),
                  Lines({"a.txt", "fresh.txt", "  pad.txt "}));
        // The mount point itself is still an entry of its parent.
        EXPECT_EQ(listed({"--one-file-system", "-t", "d", "-g", "mnt"}, workers), Lines({"mnt"}));
    }
}

TEST_F(FerrowFindOptions, SizesBeyondThirtyTwoBits) {
    tree.addSparseFile("huge.bin", std::int64_t{5} << 30);
    tree.addSparseFile("four.bin", std::int64_t{4} << 30);
    struct Case {
        std::vector<std::string> arguments;
        Lines paths;
    } cases[] = {
        {{"--min-size", "5G"}, {"huge.bin"}},
        {{"--min-size", "4G"}, {"huge.bin", "four.bin"}},
        {{"--min-size", "4294967296", "--max-size", "4Gi"}, {"four.bin"}},
        {{"--min-size", "1k", "--max-size", "4608Mi"}, {"four.bin"}},
        {{"--min-size", "4.5G"}, {"huge.bin"}},
        {{"-S", "+4.1G", "-S", "-4.3G"}, {"four.bin"}},
        {{"--max-size", "5T", "-g", "*.bin"}, {"huge.bin", "four.bin"}},
    };
    for (const char* workers : kWorkerCounts)
        for (const Case& c : cases) {
            SCOPED_TRACE(commandLine(withWorkers(workers, c.arguments)));
            EXPECT_EQ(listed(c.arguments, workers), c.paths);
        }
    EXPECT_EQ(runTool({"--max-size", "4.5X"}, inTree()).status, 2);
}

TEST_F(FerrowFindOptions, ReportsWhatCouldNotBeReadAndSearchesTheRest) {
    for (const char* workers : kWorkerCounts) {
        RunResult result = runTool({"-j", workers, "missing", "a.txt", "src"}, inTree());
        EXPECT_EQ(result.status, 1);
        // A missing ROOT without a separator was most likely meant as a name.
        EXPECT_EQ(splitRecords(result.err, '\n'),
                  Lines({"ferrow-find: missing: No such file or directory",
                         "ferrow-find: to match names, use -g 'missing*' or --contains missing",
                         "ferrow-find: a.txt: Not a directory"}));
        EXPECT_EQ(splitRecords(result.out, '\n'), Lines({"src/main.cpp", "src/util.h"}));

        result = runTool({"-j", workers, "--no-errors", "missing", "src"}, inTree());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(splitRecords(result.out, '\n'), Lines({"src/main.cpp", "src/util.h"}));
    }
}

TEST_F(FerrowFindOptions, PermissionDeniedAsAUserWithoutRoot) {
    // The tree must be open to that user, but for one directory.
    ASSERT_EQ(chmod(tree.root().c_str(), 0755), 0);
    for (const char* directory : {"src", "build", "build/deep", "docs", "docs/guide"})
        ASSERT_EQ(chmod(tree.path(directory).c_str(), 0755), 0);
    ASSERT_EQ(chmod(tree.path("build").c_str(), 0), 0);
    Launch launch = inTree();
    launch.user = kNobody;
    for (const char* workers : kWorkerCounts) {
        const RunResult result = runTool({"-j", workers, "-t", "f", "-e", "c"}, launch);
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_EQ(result.err, "ferrow-find: build: Permission denied\n");
        EXPECT_EQ(splitRecords(result.out, '\n'), Lines({"b.c"}));
    }
    chmod(tree.path("build").c_str(), 0755);
}

// ThreadSanitizer runs a thread of its own in every process it watches.
#if defined(__SANITIZE_THREAD__)
constexpr long kSanitizerThreads = 1;
#else
constexpr long kSanitizerThreads = 0;
#endif

// RLIMIT_NPROC counts every thread of a user, so each case runs as a user
// of its own that nothing else runs as: 1 lets no thread of the tool start,
// 3 lets the tool's own two start and no search worker.
TEST_F(FerrowFindOptions, ThreadsThatCannotStartAreAnErrorNotAnAbort) {
    ASSERT_EQ(chmod(tree.root().c_str(), 0755), 0);
    struct Case {
        uid_t user;
        long processLimit;
        const char* message;
    } cases[] = {
        {40001, 1, "ferrow-find: cannot start a thread: Resource temporarily unavailable\n"},
        {40002, 3, "ferrow-find: cannot start a search thread: Resource temporarily unavailable\n"},
    };
    for (const Case& c : cases) {
        Launch launch = inTree();
        launch.user = c.user;
        launch.processLimit = c.processLimit + kSanitizerThreads;
        // LeakSanitizer's check at exit needs a thread of its own, which the
        // limit refuses as well; every other check of a sanitizer build stays.
        const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
        launch.environment.push_back(std::string("ASAN_OPTIONS=") + (sanitizerOptions ? sanitizerOptions : "") +
                                     ":detect_leaks=0");
        const RunResult result = runTool({"-j", "16", "-q"}, launch);
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_EQ(result.err, c.message);
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(FerrowFindOptions, MaxResultsStopsAfterThatMany) {
    for (const char* workers : kWorkerCounts)
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"-1"}, {"--max-results", "3"}, {"--max-results=100"}}) {
            SCOPED_TRACE(commandLine(withWorkers(workers, arguments)));
            const Lines paths = listed(arguments, workers);
            const std::size_t expected = arguments[0] == "-1"              ? 1
                                         : arguments[0] == "--max-results" ? 3
                                                                           : everyEntry().size();
            EXPECT_EQ(paths.size(), expected);
            for (const std::string& path : paths) EXPECT_EQ(everyEntry().count(path), 1u) << path;
        }
}

TEST_F(FerrowFindOptions, ExecRunsEachCommandWithoutAShellAndKeepsItsOutputWhole) {
    for (const char* workers : kWorkerCounts) {
        // Each command writes two lines; they must stay together.
        RunResult result =
            runTool({"-j", workers, "-e", "md", "-e", "h", "-x", "printf", "%s\\n%s\\n", "{}", "{/.}"}, inTree());
        EXPECT_EQ(result.status, 0) << result.err;
        const std::vector<std::string> expectedPairs[] = {
            {"notes.md", "notes"}, {"docs/guide/intro.md", "intro"}, {"src/util.h", "util"}};
        std::size_t pairs = 0;
        for (std::size_t at = 0; at < result.out.size();) {
            const std::size_t first = result.out.find('\n', at);
            const std::size_t second = result.out.find('\n', first + 1);
            ASSERT_NE(second, std::string::npos) << result.out;
            const std::string path = result.out.substr(at, first - at);
            const std::string stem = result.out.substr(first + 1, second - first - 1);
            bool known = false;
            for (const auto& pair : expectedPairs) known = known || (pair[0] == path && pair[1] == stem);
            EXPECT_TRUE(known) << path << " / " << stem;
            ++pairs;
            at = second + 1;
        }
        EXPECT_EQ(pairs, 3u);

        // Placeholders, and a name that begins with '-' given as "./-rf",
        // by itself as well as within its path.
        result = runTool({"-j", workers, "-g", "-rf", "-g", "gen.c", "-x", "echo", "{}", "{/}", "{//}", "{.}", ";"},
                         inTree());
        EXPECT_EQ(splitRecords(result.out, '\n'),
                  Lines({"./-rf ./-rf . ./-rf", "build/deep/gen.c gen.c build/deep build/deep/gen"}));
    }
}

TEST_F(FerrowFindOptions, ExecStatusIsTheFirstFailureOfACommand) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* message;
    } cases[] = {
        {{"-g", "*.c", "-x", "true"}, 0, ""},
        {{"-g", "*.c", "-x", "false"}, 1, ""},
        {{"-g", "b.c", "-x", "sh", "-c", "exit 7"}, 7, ""},
        {{"-g", "*.c", "-x", "ferrow-find-no-such-program"},
         127,
         "ferrow-find: ferrow-find-no-such-program: No such file or directory\n"},
        {{"-g", "*.c", "-X", "false"}, 1, ""},
    };
    for (const char* workers : kWorkerCounts)
        for (const Case& c : cases) {
            const std::vector<std::string> arguments = withWorkers(workers, c.arguments);
            SCOPED_TRACE(commandLine(arguments));
            const RunResult result = runTool(arguments, inTree());
            EXPECT_EQ(result.status, c.status);
            EXPECT_EQ(result.err, c.message);
        }
}

// The reader of the output is gone before any command runs: a batch command
// writes to the tool's stdout itself and dies of SIGPIPE on it, and the
// output of an -x command cannot be written; neither is a failure. A command
// that ends by SIGPIPE while the output is still read keeps its status.
TEST_F(FerrowFindOptions, ExecAfterTheReaderWentAwayEndsWithoutFailure) {
    struct Case {
        std::vector<std::string> arguments;
        bool readerGone;
        int status;
    } cases[] = {
        {{"-x", "echo"}, true, 0},
        {{"-X", "echo"}, true, 0},
        {{"-x", "sh", "-c", "kill -PIPE $$"}, false, 128 + SIGPIPE},
        {{"-X", "sh", "-c", "kill -PIPE $$"}, false, 128 + SIGPIPE},
    };
    for (const char* workers : kWorkerCounts)
        for (const Case& c : cases) {
            std::vector<std::string> arguments = c.arguments;
            arguments.insert(arguments.begin(), {"-j", workers, "-g", "*.c"});
            SCOPED_TRACE(commandLine(arguments) + (c.readerGone ? " (reader gone)" : ""));
            ToolProcess process(arguments, inTree());
            if (c.readerGone) process.closeStdout();
            EXPECT_EQ(process.finish(), c.status);
            EXPECT_EQ(process.err, "");
        }
}

TEST_F(FerrowFindOptions, ExecBatchGivesEveryPathToOneCommand) {
    for (const char* workers : kWorkerCounts) {
        RunResult result = runTool({"-j", workers, "-g", "*.c", "-g", "*.md", "-X", "echo", "first"}, inTree());
        EXPECT_EQ(result.status, 0) << result.err;
        ASSERT_EQ(splitRecords(result.out, '\n').size(), 1u) << result.out;
        Lines words;
        std::string line = result.out.substr(0, result.out.size() - 1);
        for (std::size_t at = 0; at <= line.size();) {
            const std::size_t end = std::min(line.find(' ', at), line.size());
            words.insert(line.substr(at, end - at));
            at = end + 1;
        }
        EXPECT_EQ(words, Lines({"first", "b.c", "build/deep/gen.c", "notes.md", "docs/guide/intro.md"}));

        // The words with placeholders are repeated for each path.
        result = runTool({"-j", workers, "-g", "*.h", "-g", "b.c", "-X", "printf", "[%s]", "{/}", ";"}, inTree());
        EXPECT_TRUE(result.out == "[b.c][util.h]" || result.out == "[util.h][b.c]") << result.out;
    }
}

TEST_F(FerrowFindOptions, ColorFromLsColorsOnlyWhenAsked) {
    Launch launch = inTree();
    launch.environment = {"LS_COLORS=di=01;34:ln=01;36:*.md=35:*.guide.md=36", "NO_COLOR"};
    struct Case {
        std::vector<std::string> arguments;
        Lines lines;
    } cases[] = {
        {{"--color=always", "-t", "d", "-d", "1"},
         {"\x1b[01;34msrc\x1b[0m", "\x1b[01;34mbuild\x1b[0m", "\x1b[01;34mdocs\x1b[0m"}},
        {{"--color", "always", "-e", "md"},
         {"\x1b[35mnotes.md\x1b[0m", "\x1b[01;34mdocs/guide/\x1b[0m\x1b[35mintro.md\x1b[0m"}},
        {{"--color=always", "-t", "l", "-t", "p"}, {"\x1b[01;36mto-src\x1b[0m", "pipe"}},
        // auto: stdout is a pipe here.
        {{"--color=auto", "-t", "l"}, {"to-src"}},
        {{"--color=never", "-t", "l"}, {"to-src"}},
    };
    for (const char* workers : kWorkerCounts)
        for (const Case& c : cases) {
            const std::vector<std::string> arguments = withWorkers(workers, c.arguments);
            SCOPED_TRACE(commandLine(arguments));
            const RunResult result = runTool(arguments, launch);
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(splitRecords(result.out, '\n'), c.lines);
        }
}

// On a terminal a name cannot act on it: its controls, and bytes that are
// not UTF-8, are shown as '?'. Into a pipe every byte stays as it is.
TEST_F(FerrowFindOptions, NamesOnATerminalShowNoControls) {
    const std::string hostile =
        "x\x1b]0;title\x07y\xC2\x9B"
        "2Jz\xFF";
    tree.addFile("tty/" + hostile);
    Launch launch = launchOnTerminal(true);
    launch.stdoutOnTerminal = true;
    launch.workingDirectory = tree.root();
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-q", "tty"}, {"-q", "--color=always", "tty"}, {"-q", "-l", "tty"}}) {
        SCOPED_TRACE(commandLine(arguments));
        const RunResult shown = runTool(arguments, launch);
        EXPECT_EQ(shown.status, 0);
        EXPECT_EQ(shown.err.find('\x07'), std::string::npos);
        EXPECT_EQ(shown.err.find("\xC2\x9B"), std::string::npos);
        EXPECT_NE(shown.err.find("x?]0;title?y?2Jz?"), std::string::npos) << shown.err;
    }
    EXPECT_EQ(listed({"tty"}, "2"), Lines({"tty/" + hostile}));
}

}  // namespace
