// Runs the ferrow-du binary as a user would and holds its figures against du
// and ncdu as oracles: the totals of the root, each directory's at every
// depth, hard links counted once or at each link, links followed, -x across
// a mount, a directory that cannot be read, and the export read back by
// ncdu; at 1, 2 and 16 workers wherever the walk decides the result.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/du_option_table.h"
#include "common/testing/man_page_check.h"
#include "common/testing/tool_process.h"
#include "fixture_tree.h"
#include "hostile_fixtures.h"
#include "output/usage_rows.h"
#include "shell_output.h"
#include "tally/linked_file_owners.h"

namespace {

using ferrow::testing::FixtureTree;
using namespace ferrow_du_testing;
using namespace ferrow_tools_testing;

using Sizes = std::map<std::string, std::uint64_t>;  // path -> bytes

const int kWorkerCounts[] = {1, 2, 16};

// du's "SIZE<TAB>PATH" lines.
Sizes duSizes(const std::string& flags, const std::string& root) {
    Sizes sizes;
    std::istringstream lines(commandOutput("du " + flags + " " + quoted(root) + " 2>/dev/null"));
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos) sizes[line.substr(tab + 1)] = std::stoull(line.substr(0, tab));
    }
    return sizes;
}

std::vector<std::string> lineList(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) lines.push_back(line);
    return lines;
}

using OrderedRows = std::vector<std::pair<std::string, std::uint64_t>>;  // (path, bytes) in order

// ferrow-du's rows with -B1 in their order: the size first, the path last.
OrderedRows orderedRows(const std::string& out) {
    OrderedRows rows;
    for (const std::string& line : lineList(out)) {
        std::istringstream words(line);
        std::string size, word, path;
        words >> size;
        while (words >> word) path = word;
        rows.emplace_back(path, std::stoull(size));
    }
    return rows;
}

Sizes rowSizes(const std::string& out) {
    const OrderedRows rows = orderedRows(out);
    return Sizes(rows.begin(), rows.end());
}

std::vector<std::string> duArguments(int workers, const std::vector<std::string>& more) {
    std::vector<std::string> arguments{"-B1", "--color=never", "-j", std::to_string(workers)};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

void makeHardLink(const FixtureTree& tree, const std::string& target, const std::string& link) {
    ASSERT_EQ(::link(tree.path(target).c_str(), tree.path(link).c_str()), 0) << link;
}

// Files of several sizes (a hole too) in three levels, dot names among them,
// a link, and hard links: two in one directory and one pair across two.
class FerrowDuTree : public ::testing::Test {
protected:
    void SetUp() override {
        tree.addFile("top.txt", std::string(5000, 't'));
        tree.addFile("a/one", std::string(70000, 'a'));
        tree.addFile("a/b/two", std::string(12345, 'b'));
        tree.addFile("a/b/c/three", std::string(1, 'c'));
        tree.addFile(".hidden/inside", std::string(9000, 'h'));
        tree.addSparseFile("sparse/hole", 1 << 20);
        tree.addDirectory("empty");
        tree.addLink("a/link", "one");
        tree.addFile("same/original", std::string(40000, 's'));
        makeHardLink(tree, "same/original", "same/again");
        tree.addFile("across/x/shared", std::string(30000, 'x'));
        tree.addDirectory("across/y");
        makeHardLink(tree, "across/x/shared", "across/y/shared");
    }

    FixtureTree tree;
};

TEST_F(FerrowDuTree, RootTotalsMatchDuSummaries) {
    const Sizes diskTotal = duSizes("-s -B1", tree.root());
    const Sizes apparentTotal = duSizes("-sb", tree.root());
    const Sizes linkedTotal = duSizes("-s -B1 -l", tree.root());
    ASSERT_EQ(diskTotal.size(), 1u) << "du gave no total";
    for (const int workers : kWorkerCounts) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        EXPECT_EQ(rowSizes(runTool(duArguments(workers, {"-d", "0", tree.root()})).out), diskTotal);
        EXPECT_EQ(rowSizes(runTool(duArguments(workers, {"-d", "0", "-A", tree.root()})).out), apparentTotal);
        EXPECT_EQ(rowSizes(runTool(duArguments(workers, {"-d", "0", "-l", tree.root()})).out), linkedTotal);
        const RunResult result = runTool(duArguments(workers, {tree.root()}));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
    }
}

// Which of across/x and across/y holds the shared file depends on the
// threads, so each directory is compared with -l (and without it, only where
// the links are in one directory).
TEST_F(FerrowDuTree, EachDirectoryMatchesDuAtEveryDepth) {
    for (const int depth : {1, 2, 4}) {
        const std::string d = std::to_string(depth);
        const Sizes disk = duSizes("-l -B1 -d " + d, tree.root());
        const Sizes apparent = duSizes("-l -b -d " + d, tree.root());
        for (const int workers : kWorkerCounts) {
            SCOPED_TRACE("depth " + d + ", workers " + std::to_string(workers));
            EXPECT_EQ(rowSizes(runTool(duArguments(workers, {"-l", "-d", d, tree.root()})).out), disk);
            EXPECT_EQ(rowSizes(runTool(duArguments(workers, {"-l", "-A", "-d", d, tree.root()})).out), apparent);
            // Without -l, same/ holds its file once, wherever it is met.
            Sizes once = rowSizes(runTool(duArguments(workers, {"-d", d, tree.root()})).out);
            EXPECT_EQ(once[tree.path("same")], duSizes("-s -B1", tree.path("same")).begin()->second);
        }
    }
}

TEST_F(FerrowDuTree, AHardLinkedFileCountsOnceUnlessLinksAreCounted) {
    const std::uint64_t fileBlocks = duSizes("-s -B1", tree.path("same/original")).begin()->second;
    for (const int workers : kWorkerCounts) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        const Sizes once = rowSizes(runTool(duArguments(workers, {"-d", "0", tree.root()})).out);
        const Sizes each = rowSizes(runTool(duArguments(workers, {"-d", "0", "-l", tree.root()})).out);
        // Two files with two links each: counted at each link, both come twice.
        EXPECT_EQ(each.at(tree.root()) - once.at(tree.root()),
                  fileBlocks + duSizes("-s -B1", tree.path("across/x/shared")).begin()->second);
    }
}

TEST_F(FerrowDuTree, ExcludedNamesAreNeitherCountedNorDescended) {
    const Sizes expected = duSizes("-B1 -d 1 --exclude=b --exclude='*.txt'", tree.root());
    for (const int workers : kWorkerCounts)
        EXPECT_EQ(rowSizes(runTool(duArguments(workers, {"-l", "-E", "b", "-E", "*.txt", tree.root()})).out),
                  duSizes("-l -B1 -d 1 --exclude=b --exclude='*.txt'", tree.root()))
            << workers;
    EXPECT_FALSE(expected.empty());
}

// The export is read back by ncdu and written out again; the sizes in
// ncdu's own file, each hard-linked inode once, add up to du's totals.
struct ExportTotals {
    std::uint64_t apparent = 0, disk = 0;
};

ExportTotals addUpNcduExport(const std::string& text) {
    ExportTotals totals;
    std::set<std::string> linkedInodes;
    const std::regex object(R"(\{[^{}]*\})");
    const std::regex number("\"(asize|dsize|ino)\":([0-9]+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), object); it != std::sregex_iterator(); ++it) {
        const std::string info = it->str();
        std::map<std::string, std::string> fields;
        for (auto n = std::sregex_iterator(info.begin(), info.end(), number); n != std::sregex_iterator(); ++n)
            fields[(*n)[1]] = (*n)[2];
        if (info.find("\"hlnkc\":true") != std::string::npos && !linkedInodes.insert(fields["ino"]).second) continue;
        if (fields.count("asize")) totals.apparent += std::stoull(fields["asize"]);
        if (fields.count("dsize")) totals.disk += std::stoull(fields["dsize"]);
    }
    return totals;
}

std::string fileText(const std::string& path) {
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

TEST_F(FerrowDuTree, ExportRoundTripsThroughNcdu) {
    if (system("command -v ncdu >/dev/null 2>&1") != 0) GTEST_SKIP() << "ncdu is not installed (script/bootstrap)";
    FixtureTree scratch;
    const std::string exported = scratch.path("tree.json"), reread = scratch.path("again.json");
    for (const int workers : kWorkerCounts) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        const RunResult result = runTool({"-j", std::to_string(workers), "--json", exported, tree.root()});
        ASSERT_EQ(result.status, 0) << result.err;
        ASSERT_EQ(system(("ncdu -f " + quoted(exported) + " -o " + quoted(reread) + " 2>/dev/null").c_str()), 0);
        const ExportTotals totals = addUpNcduExport(fileText(reread));
        EXPECT_EQ(totals.disk, duSizes("-s -B1", tree.root()).begin()->second);
        EXPECT_EQ(totals.apparent, duSizes("-sb", tree.root()).begin()->second);
        // Standard output carries the export alone.
        const RunResult toStdout = runTool({"-j", std::to_string(workers), "--json", "-", tree.root()});
        EXPECT_EQ(addUpNcduExport(toStdout.out).disk, totals.disk);
    }
}

// A child that has given up root cannot read locked/: it is told as
// ferrow-find tells it, the status is 1, and the totals are what du counts
// as the same user.
TEST_F(FerrowDuTree, AnUnreadableDirectoryIsToldAndTheRestCounted) {
    constexpr uid_t kNobody = 65534;
    tree.addFile("locked/secret", std::string(20000, 'l'));
    ASSERT_EQ(chmod(tree.root().c_str(), 0755), 0);
    ASSERT_EQ(chmod(tree.path("locked").c_str(), 0), 0);
    const std::string asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    Sizes oracle;
    {
        std::istringstream line(commandOutput(asNobody + "du -s -B1 -l " + quoted(tree.root()) + " 2>/dev/null"));
        std::uint64_t size;
        std::string path;
        line >> size >> path;
        oracle[path] = size;
    }
    Launch launch;
    launch.user = kNobody;
    for (const int workers : kWorkerCounts) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        const RunResult result = runTool(duArguments(workers, {"-l", "-d", "0", tree.root()}), launch);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "ferrow-du: " + tree.path("locked") + ": Permission denied\n");
        EXPECT_EQ(rowSizes(result.out), oracle);
    }
    chmod(tree.path("locked").c_str(), 0700);
}

// Following links, a directory met through two links and a link back to
// the root are counted once, as du -L counts them: the totals match, and of
// the three paths to real/ exactly one is shown, holding all of it. Which
// one depends on the threads; du shows the first in its own order.
TEST(FerrowDuLinks, ADirectoryMetThroughSeveralLinksCountsOnceAndShowsOnce) {
    FixtureTree tree;
    tree.addFile("real/sub/file", std::string(50000, 'r'));
    tree.addLink("one", "real");
    tree.addLink("two", "real");
    tree.addLink("real/sub/up", "../..");
    const Sizes total = duSizes("-L -s -B1", tree.root());
    Sizes duRows = duSizes("-L -B1 -d 1", tree.root());
    duRows.erase(tree.root());
    ASSERT_EQ(duRows.size(), 1u) << "du shows real/ more than once";
    const std::uint64_t realSize = duRows.begin()->second;
    for (const int workers : kWorkerCounts) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        for (int round = 0; round < 5; ++round) {
            EXPECT_EQ(rowSizes(runTool(duArguments(workers, {"-L", "-d", "0", tree.root()})).out), total);
            const RunResult result = runTool(duArguments(workers, {"-L", "-d", "1", tree.root()}));
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.err, "");
            Sizes rows = rowSizes(result.out);
            rows.erase(tree.root());
            ASSERT_EQ(rows.size(), 1u) << result.out;
            const std::string shown = rows.begin()->first;
            EXPECT_TRUE(shown == tree.path("real") || shown == tree.path("one") || shown == tree.path("two")) << shown;
            EXPECT_EQ(rows.begin()->second, realSize);
        }
    }
}

// A ROOT that is a link is measured as the link unless -L, as du measures
// an argument, and followed with -L.
TEST(FerrowDuLinks, ARootThatIsALinkIsTheLinkUnlessFollowed) {
    FixtureTree tree;
    tree.addFile("real/file", std::string(30000, 'r'));
    tree.addLink("link", "real");
    for (const bool follow : {false, true}) {
        SCOPED_TRACE(follow ? "-L" : "links not followed");
        const std::string flags = follow ? "-L -s -B1" : "-s -B1";
        std::vector<std::string> arguments{"-d", "0", tree.path("link")};
        if (follow) arguments.insert(arguments.begin(), "-L");
        for (const int workers : kWorkerCounts) {
            const RunResult result = runTool(duArguments(workers, arguments));
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(rowSizes(result.out), duSizes(flags, tree.path("link")));
        }
    }
}

// In a mount namespace of its own, the child mounts a tmpfs on mnt/ with a
// file in it; -x leaves mnt/ out as du -x does, and without -x it counts.
int checkOneFileSystem(const FixtureTree& tree, int workers) {
    if (unshare(CLONE_NEWNS) != 0) return 77;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
    if (mount("ferrow-du-test", tree.path("mnt").c_str(), "tmpfs", 0, nullptr) != 0) return 77;
    std::FILE* inside = std::fopen(tree.path("mnt/inside").c_str(), "w");
    if (!inside) return 3;
    std::fputs(std::string(50000, 'm').c_str(), inside);
    std::fclose(inside);
    for (const bool stay : {true, false}) {
        std::vector<std::string> arguments{"-l", "-d", "1", tree.root()};
        if (stay) arguments.insert(arguments.begin(), "-x");
        const Sizes found = rowSizes(runTool(duArguments(workers, arguments)).out);
        const Sizes expected = duSizes(std::string(stay ? "-x " : "") + "-l -B1 -d 1", tree.root());
        if (found != expected) return stay ? 1 : 2;
    }
    return 0;
}

TEST_F(FerrowDuTree, OneFileSystemLeavesOutAMountAsDuDoes) {
    tree.addDirectory("mnt");
    for (const int workers : kWorkerCounts) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        const int status =
            ferrow::testing::exitStatusInChild("one file system", [&] { return checkOneFileSystem(tree, workers); });
        if (status == 77) GTEST_SKIP() << "this machine refuses a mount namespace or a tmpfs mount to the test";
        EXPECT_EQ(status, 0) << "1: -x differs from du -x, 2: the mount differs from du, 3: no file on the tmpfs";
    }
}

// One run of du in `directory`: its rows as (path, size) in order, its
// messages and its status.
struct DuRun {
    OrderedRows rows;
    std::vector<std::string> messages;
    int status = 0;
};

// A message without the program's name and, for "cannot access 'PATH'",
// without the reason, which du leaves out for a dangling link.
std::string messageShape(const std::string& line) {
    std::string message = line.substr(line.find(": ") + 2);
    const std::string access = "cannot access '";
    if (message.rfind(access, 0) == 0) message = message.substr(0, message.find('\'', access.size()) + 1);
    return message;
}

std::vector<std::string> messageShapes(const std::string& err) {
    std::vector<std::string> shapes;
    for (const std::string& line : lineList(err)) shapes.push_back(messageShape(line));
    std::sort(shapes.begin(), shapes.end());
    return shapes;
}

DuRun runDu(const std::string& directory, const std::vector<std::string>& words) {
    FixtureTree scratch;
    std::string command = "cd " + quoted(directory) + " && du -B1";
    for (const std::string& word : words) command += " " + quoted(word);
    command += " 2>" + quoted(scratch.path("err"));
    DuRun run;
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    std::size_t length;
    while (pipe != nullptr && (length = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, length);
    const int status = pipe != nullptr ? pclose(pipe) : -1;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    for (const std::string& line : lineList(out)) {
        const std::size_t tab = line.find('\t');
        run.rows.emplace_back(line.substr(tab + 1), std::stoull(line.substr(0, tab)));
    }
    run.messages = messageShapes(fileText(scratch.path("err")));
    return run;
}

// Makes a chain of 17 directories of 255-byte names below `under`, longer
// as a path than PATH_MAX, and returns a descriptor of its bottom (-1 on
// failure); built relative to descriptors, as no path can name its bottom.
int makeChainLongerThanPathMax(const FixtureTree& tree, const std::string& under) {
    int fd = open(tree.path(under).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string component(255, 'L');
    for (int level = 0; fd >= 0 && level < 17; ++level) {
        const int child = mkdirat(fd, component.c_str(), 0755) == 0
                              ? openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                              : -1;
        close(fd);
        fd = child;
    }
    return fd;
}

// Several ROOTs, overlapping or repeated, a file ROOT that is a link of a
// file below another, links followed to nowhere and round in a loop, and an
// empty ROOT: the rows, their order, the messages and the status are du's, as
// one set of (device, inode) over the whole run gives them.
TEST(FerrowDuRoots, RowsMessagesAndStatusMatchDu) {
    FixtureTree tree;
    tree.addFile("a/f", std::string(100000, 'f'));
    makeHardLink(tree, "a/f", "f2");
    tree.addFile("a/b/g", std::string(5000, 'g'));
    tree.addFile("a/b/c/h", std::string(3000, 'h'));
    tree.addFile("L/file", std::string(100000, 'l'));
    tree.addLink("L/link", "file");
    tree.addLink("L/dangling", "nowhere");
    tree.addLink("L/loop", "loop");
    tree.addLink("L/loop2", "loop2a");
    tree.addLink("L/loop2a", "loop2");
    struct Case {
        std::vector<std::string> words;
        bool deeper;  // also with -d 1, compared as a set
    } cases[] = {
        {{"a", "a"}, true},    {{"a", "a/b"}, true},   {{"a/b", "a"}, true},      {{"f2", "a"}, true},
        {{"a", "a/f"}, false}, {{"a/b/g", "a"}, true}, {{"-l", "a", "a"}, false}, {{""}, false},
        {{"", "a"}, false},    {{"-L", "L"}, false},   {{"-L", "L", "L"}, false},
    };
    for (const Case& c : cases) {
        for (const std::string depth : {"0", "1"}) {
            if (depth == "1" && !c.deeper) continue;
            std::vector<std::string> words{"-d", depth};
            words.insert(words.end(), c.words.begin(), c.words.end());
            const DuRun oracle = runDu(tree.root(), words);
            for (const int workers : kWorkerCounts) {
                SCOPED_TRACE(commandLine(words) + ", workers " + std::to_string(workers));
                const RunResult result = runTool(duArguments(workers, words), launchIn(tree.root()));
                auto rows = orderedRows(result.out);
                auto expected = oracle.rows;
                if (depth == "1") {
                    std::sort(rows.begin(), rows.end());
                    std::sort(expected.begin(), expected.end());
                }
                EXPECT_EQ(rows, expected);
                EXPECT_EQ(messageShapes(result.err), oracle.messages) << result.err;
                EXPECT_EQ(result.status, oracle.status);
            }
        }
    }
}

// Following links, a directory reached again through a link whose path is
// longer than PATH_MAX counts once. du -L cannot stat so long a path, so
// the oracle is du without -L before the link is made: the link adds
// nothing, and is not counted itself.
TEST(FerrowDuLinks, ADirectoryReachedAgainByAPathLongerThanPathMaxCountsOnce) {
    FixtureTree tree;
    tree.addFile("top/A/file", std::string(100000, 'A'));
    tree.addDirectory("top/chain");
    const int bottom = makeChainLongerThanPathMax(tree, "top/chain");
    ASSERT_GE(bottom, 0);
    const Sizes expected = duSizes("-s -B1", tree.path("top"));
    ASSERT_EQ(symlinkat(tree.path("top/A").c_str(), bottom, "back"), 0);
    close(bottom);
    for (const int workers : kWorkerCounts) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        const RunResult result = runTool(duArguments(workers, {"-L", "-d", "0", tree.path("top")}));
        EXPECT_EQ(rowSizes(result.out), expected);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

// In a mount namespace of its own, the child bind-mounts a/ (a file with
// two links) on m/: the walk meets each link twice, and du counts the file
// once.
int checkFileSystemSeenTwice(const FixtureTree& tree) {
    if (unshare(CLONE_NEWNS) != 0) return 77;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
    if (mount(tree.path("a").c_str(), tree.path("m").c_str(), nullptr, MS_BIND, nullptr) != 0) return 77;
    const Sizes expected = duSizes("-s -B1", tree.root());
    for (const int workers : kWorkerCounts)
        if (rowSizes(runTool(duArguments(workers, {"-d", "0", tree.root()})).out) != expected) return 1;
    return 0;
}

TEST(FerrowDuMounts, AFileSystemSeenTwiceCountsAHardLinkedFileOnce) {
    FixtureTree tree;
    tree.addFile("a/file", std::string(500000, 'f'));
    makeHardLink(tree, "a/file", "a/again");
    tree.addDirectory("m");
    const int status = ferrow::testing::exitStatusInChild("seen twice", [&] { return checkFileSystemSeenTwice(tree); });
    if (status == 77) GTEST_SKIP() << "this machine refuses a mount namespace or a bind mount to the test";
    EXPECT_EQ(status, 0) << "the totals differ from du's";
}

// The names of an export as ncdu writes it out again, raw bytes and all.
std::multiset<std::string> exportedNames(const std::string& text) {
    std::multiset<std::string> names;
    const std::regex name(R"re("name":"((?:[^"\\]|\\.)*)")re");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), name); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

bool haveNcdu() { return system("command -v ncdu >/dev/null 2>&1") == 0; }

// ncdu's own export of the tree and ours, each read back by ncdu and written
// out again: the same names, byte for byte.
TEST(FerrowDuExport, NamesComeBackAsNcdusOwnExportHasThem) {
    if (!haveNcdu()) GTEST_SKIP() << "ncdu is not installed (script/bootstrap)";
    FixtureTree tree, scratch;
    const std::string names[] = {
        "a\x7f"
        "b",         // DEL
        "a\xff",     // not UTF-8
        "a\xfe",     // not UTF-8 either, and not the same name
        "cut \xc3",  // a sequence cut short
        "new\nline",
        "c\x01",
        "quote\"back\\",
        "caf\xc3\xa9",
    };
    for (const std::string& name : names) tree.addFile("names/" + name, "x");
    const std::string ours = scratch.path("ours.json");
    const RunResult result = runTool({"--json", ours, tree.path("names")});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string reread = commandOutput("ncdu -f " + quoted(ours) + " -o - 2>&1");
    const std::string own = commandOutput("ncdu -o - " + quoted(tree.path("names")) + " 2>&1");
    EXPECT_EQ(exportedNames(reread), exportedNames(own)) << reread;
    EXPECT_EQ(exportedNames(reread).size(), std::size(names) + 1);
}

// Links followed, a file met through a link is one file in the export as in
// the rows: ncdu's totals are the rows'.
TEST(FerrowDuExport, LinksFollowedTheExportSumsToTheRows) {
    if (!haveNcdu()) GTEST_SKIP() << "ncdu is not installed (script/bootstrap)";
    FixtureTree tree, scratch;
    tree.addFile("dir/file", std::string(100000, 'f'));
    tree.addLink("dir/link", "file");
    tree.addFile("other/far", std::string(20000, 'o'));
    tree.addLink("dir/across", "../other/far");
    const std::string exported = scratch.path("tree.json"), reread = scratch.path("again.json");
    for (const int workers : kWorkerCounts) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        const RunResult result = runTool(duArguments(workers, {"-L", "-d", "0", "--json", exported, tree.path("dir")}));
        ASSERT_EQ(result.status, 0) << result.err;
        ASSERT_EQ(system(("ncdu -f " + quoted(exported) + " -o " + quoted(reread) + " 2>/dev/null").c_str()), 0);
        EXPECT_EQ(addUpNcduExport(fileText(reread)).disk, rowSizes(result.out).at(tree.path("dir")));
        EXPECT_EQ(addUpNcduExport(fileText(reread)).disk, duSizes("-L -s -B1", tree.path("dir")).begin()->second);
    }
}

std::set<std::string> namesWithReadError(const std::string& text) {
    std::set<std::string> names;
    const std::regex object(R"re(\{"name":"([^"]*)"[^{}]*"read_error":true[^{}]*\})re");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), object); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

// Run as nobody (CI is root), a directory that can be listed but whose
// entries cannot be examined (r--) is flagged, as ncdu flags it.
TEST(FerrowDuExport, ADirectoryWhoseEntriesCannotBeExaminedIsFlaggedAsNcduFlagsIt) {
    if (!haveNcdu()) GTEST_SKIP() << "ncdu is not installed (script/bootstrap)";
    constexpr uid_t kNobody = 65534;
    FixtureTree tree;
    tree.addFile("pub/listed/x", "x");
    tree.addFile("pub/listed/sub/y", "y");
    tree.addFile("pub/fine/z", "z");
    ASSERT_EQ(chmod(tree.root().c_str(), 0755), 0);
    ASSERT_EQ(chmod(tree.path("pub").c_str(), 0755), 0);
    ASSERT_EQ(chmod(tree.path("pub/listed").c_str(), 0444), 0);
    const std::string own = commandOutput(
        "HOME=/nonexistent setpriv --reuid=65534 --regid=65534 --clear-groups ncdu --ignore-config -o - " +
        quoted(tree.path("pub")) + " 2>/dev/null");
    ASSERT_EQ(namesWithReadError(own), std::set<std::string>{"listed"}) << own;
    Launch launch;
    launch.user = kNobody;
    for (const int workers : kWorkerCounts) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        const RunResult result = runTool(duArguments(workers, {"--json", "-", tree.path("pub")}), launch);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(namesWithReadError(result.out), namesWithReadError(own)) << result.out;
    }
    chmod(tree.path("pub/listed").c_str(), 0755);
}

// A signal during the walk: no rows, no export that ncdu could take as the
// whole tree (the file removed, standard output left without one), and the
// process ends by the signal. The signal is sent once ferrow-du has opened
// the root (inotify tells), and the tree is large enough that the walk is
// still under way; whenever it comes before the end, the outcome is the same.
// A walk that still ends first (status 0, on a machine that stalls this
// process between the open and the signal) proves nothing either way: the
// case runs again, up to kSignalAttempts times, and says so.
TEST(FerrowDuSignals, ASignalDuringTheWalkLeavesNoRowsNoExportAndEndsByIt) {
    FixtureTree tree, scratch;
    for (int directory = 0; directory < 400; ++directory) {
        const std::string name = "d" + std::to_string(directory);
        tree.addDirectory(name);
        for (int file = 0; file < 50; ++file) tree.addFile(name + "/f" + std::to_string(file));
    }
    struct Case {
        int signal;
        bool exportToFile;
    } cases[] = {{SIGINT, true}, {SIGTERM, true}, {SIGINT, false}, {SIGTERM, false}};
    const std::string exported = scratch.path("tree.json");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.exportToFile ? ", --json FILE" : ", --json -"));
        constexpr int kSignalAttempts = 3;
        int status = 0;
        std::string out;
        for (int attempt = 1; attempt <= kSignalAttempts; ++attempt) {
            const int watch = inotify_init1(IN_CLOEXEC);
            ASSERT_GE(watch, 0);
            ASSERT_GE(inotify_add_watch(watch, tree.root().c_str(), IN_OPEN), 0);
            ToolProcess process({"-j", "1", "--json", c.exportToFile ? exported : "-", tree.root()});
            pollfd opened{watch, POLLIN, 0};
            ASSERT_EQ(poll(&opened, 1, 60000), 1) << "ferrow-du never opened the root";
            process.sendSignal(c.signal);
            close(watch);
            status = process.finish();
            out = process.out;
            if (status != 0) break;
            std::fprintf(stderr, "attempt %d: the walk ended before the signal came; running the case again\n",
                         attempt);
            std::remove(exported.c_str());
        }
        EXPECT_EQ(status, 1000 + c.signal);
        EXPECT_EQ(out, "");
        if (c.exportToFile) {
            struct stat details;
            EXPECT_NE(lstat(exported.c_str(), &details), 0) << "the export of a partial walk is left";
        }
    }
}

// The records of an output, split at line feeds or at NULs.
std::vector<std::string> recordList(const std::string& text, char end) {
    std::vector<std::string> records;
    std::size_t start = 0;
    for (std::size_t at = text.find(end); at != std::string::npos; start = at + 1, at = text.find(end, start))
        records.push_back(text.substr(start, at - start));
    return records;
}

// ferrow-du's --tsv records as du writes its rows, SIZE<TAB>PATH: the
// entries column taken out.
std::vector<std::string> withoutEntries(const std::vector<std::string>& records) {
    std::vector<std::string> rows;
    for (const std::string& record : records) {
        const std::size_t first = record.find('\t'), second = record.find('\t', first + 1);
        rows.push_back(record.substr(0, first) + record.substr(second));
    }
    return rows;
}

// Files and directories of many sizes, a hole, an empty directory, dot
// names and a link to a directory, without hard links (where du's choice of
// the path that counts one follows the order the system lists names in).
class FerrowDuWords : public ::testing::Test {
protected:
    void SetUp() override {
        tree.addFile("a/f", std::string(5000, 'f'));
        tree.addFile("a/b/g", std::string(70000, 'g'));
        tree.addFile("a/b/c/h", "h");
        tree.addFile("top.txt", std::string(12345, 't'));
        tree.addFile(".hid/x", std::string(9000, 'x'));
        tree.addSparseFile("sparse/hole", 3 << 20);
        tree.addDirectory("empty");
        tree.addLink("lnk", "a");
        tree.addFile("patterns", "b\n*.txt\n");
    }
    FixtureTree tree;
};

TEST_F(FerrowDuWords, DuOptionsGiveDusRows) {
    using Words = std::vector<std::string>;
    const Words cases[] = {
        {"-s", "-h", "."},
        {"-a", "-h", "-d", "9", "."},
        {"--si", "-a", "-d", "9"},
        {"-c", "-k", "-s", "a", "top.txt"},
        {"-0", "-c", "-m", "-s", "a", "sparse"},
        {"-b", "-d", "2", "."},
        {"-BK", "-d", "9", "."},
        {"-B", "1MB", "-a", "-d", "9", "."},
        {"-a", "-B1", "-t", "10K", "-d", "9", "."},
        {"-a", "-B1", "-t", "-10K", "-d", "9", "."},
        {"--inodes", "-d", "9", "."},
        {"--inodes", "-a", "-d", "9", "-h", "."},
        {"-B1", "--exclude=b", "--exclude=*.txt", "-d", "9", "."},
        {"-B1", "--exclude=./a/b/*", "-a", "-d", "9"},
        {"-B1", "--exclude=a/b", "-a", "-d", "9", "a"},
        {"-B1", "-X", "patterns", "-a", "-d", "9", "."},
        {"-H", "-s", "-B1", "lnk"},
        {"-D", "-a", "-d", "9", "-B1", "lnk"},
        {"-s", "-B1", "lnk"},
    };
    for (const Words& words : cases) {
        const bool nul = words.front() == "-0";
        std::string command = "cd " + quoted(tree.root()) + " && du";
        for (const std::string& word : words) command += " " + quoted(word);
        std::vector<std::string> expected = recordList(commandOutput(command + " 2>/dev/null"), nul ? '\0' : '\n');
        ASSERT_FALSE(expected.empty()) << command;
        for (const int workers : kWorkerCounts) {
            SCOPED_TRACE(commandLine(words) + ", workers " + std::to_string(workers));
            Words arguments{"--tsv", "-j", std::to_string(workers)};
            arguments.insert(arguments.end(), words.begin(), words.end());
            const RunResult result = runTool(arguments, launchIn(tree.root()));
            EXPECT_EQ(result.status, 0) << result.err;
            std::vector<std::string> rows = withoutEntries(recordList(result.out, nul ? '\0' : '\n'));
            // du writes a directory after its entries, ferrow-du before.
            std::sort(rows.begin(), rows.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(rows, expected);
        }
    }
}

// The largest entries of du -a, equal sizes in path order, are those of
// --top -a, with the percentage of the root's size on every row.
TEST_F(FerrowDuWords, TopEntriesOfAnyKindAreDusLargestInPathOrder) {
    for (const char* name : {"t1/same", "t2/same", "t-x", "t1/samf"}) tree.addFile(name, std::string(777, 's'));
    struct SizedPath {
        std::uint64_t size;
        std::string path;
    };
    std::vector<SizedPath> entries;
    for (const std::string& line : lineList(commandOutput("cd " + quoted(tree.root()) + " && du -ab ."))) {
        const std::size_t tab = line.find('\t');
        entries.push_back({std::stoull(line.substr(0, tab)), line.substr(tab + 1)});
    }
    std::sort(entries.begin(), entries.end(), [](const SizedPath& a, const SizedPath& b) {
        return a.size != b.size ? a.size > b.size : ferrow_du::comesFirstInNameOrder(a.path, b.path);
    });
    const std::uint64_t rootSize = entries.front().size;
    for (const std::size_t count : {std::size_t{3}, std::size_t{12}, entries.size()}) {
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < count; ++i)
            expected.push_back(std::to_string(entries[i].size) + "\t" + entries[i].path);
        for (const int workers : kWorkerCounts) {
            SCOPED_TRACE("top " + std::to_string(count) + ", workers " + std::to_string(workers));
            const RunResult tsv =
                runTool({"--tsv", "-ab", "-n", std::to_string(count), "-j", std::to_string(workers), "."},
                        launchIn(tree.root()));
            EXPECT_EQ(withoutEntries(lineList(tsv.out)), expected);
            const RunResult barred = runTool({"--bar", "always", "-ab", "-n", "3", "-j", std::to_string(workers), "."},
                                             launchIn(tree.root()));
            const std::vector<std::string> rows = lineList(barred.out);
            ASSERT_EQ(rows.size(), 3u);
            EXPECT_NE(rows[0].find("100.0%"), std::string::npos) << rows[0];
            EXPECT_NE(rows[1].find(ferrow_du::percentText(entries[1].size, rootSize)), std::string::npos) << rows[1];
        }
    }
}

// Without a terminal the rows have no bar and no percentage unless asked,
// and sizes have no space before their unit, so that sort -h reads them.
TEST_F(FerrowDuWords, RowsThroughAPipeSortAndHaveNoBarUnlessAsked) {
    const std::vector<std::string> plain = lineList(runTool({"-d", "9", "."}, launchIn(tree.root())).out);
    const std::vector<std::string> barred = lineList(runTool({"--bar=always", "."}, launchIn(tree.root())).out);
    ASSERT_FALSE(plain.empty());
    for (const std::string& row : plain) {
        EXPECT_EQ(row.find('%'), std::string::npos) << row;
        EXPECT_TRUE(std::regex_search(row, std::regex(R"(^ *[0-9.]+[KMG]?  +[0-9]+  )"))) << row;
    }
    for (const std::string& row : barred) EXPECT_NE(row.find('%'), std::string::npos) << row;
    const std::string sorted = commandOutput("cd " + quoted(tree.root()) + " && " + quoted(FERROW_TOOL_BINARY) +
                                             " -a -d 9 . | sort -h | tail -n 1");
    EXPECT_TRUE(std::regex_search(sorted, std::regex(R"(  \.\n$)"))) << sorted;
}

// -E leaves a name out of the entries column as well as the sizes: the
// entries are those find lists with the same names pruned.
TEST_F(FerrowDuTree, ExcludedNamesAreLeftOutOfTheEntries) {
    const std::string found = commandOutput("find " + quoted(tree.root()) +
                                            " -mindepth 1 \\( -name b -o -name '*.txt' \\) -prune -o -print | wc -l");
    for (const int workers : kWorkerCounts) {
        const RunResult result =
            runTool({"--tsv", "-s", "-E", "b", "-E", "*.txt", "-j", std::to_string(workers), tree.root()});
        const std::vector<std::string> rows = lineList(result.out);
        ASSERT_EQ(rows.size(), 1u) << result.err;
        EXPECT_EQ(rows[0].substr(rows[0].find('\t') + 1, rows[0].rfind('\t') - rows[0].find('\t') - 1),
                  std::to_string(std::stoull(found)));
    }
}

// A file with four links counts under the first of its paths in name order
// (b/file, before b-x/file: a separator sorts before every byte of a name),
// at every thread count and on every run; du -l, which counts it at each
// link, is the oracle once the other links are taken off.
TEST(FerrowDuLinks, AHardLinkedFileCountsUnderItsFirstPathInNameOrder) {
    FixtureTree tree;
    tree.addFile("m/file", std::string(50000, 'l'));
    for (const char* link : {"b-x/file", "z/q/file", "b/file"}) {
        tree.addDirectory(std::string(link).substr(0, std::string(link).rfind('/')));
        makeHardLink(tree, "m/file", link);
    }
    tree.addFile("b/other", std::string(3000, 'o'));
    const std::uint64_t fileBlocks = duSizes("-s -B1", tree.path("m/file")).begin()->second;
    Sizes expected = duSizes("-l -B1 -d 9", tree.root());
    const std::pair<const char*, int> othersBelow[] = {{"", 3}, {"m", 1}, {"b-x", 1}, {"z", 1}, {"z/q", 1}};
    for (const auto& [directory, others] : othersBelow)
        expected[*directory != '\0' ? tree.path(directory) : tree.root()] -= others * fileBlocks;
    for (const int workers : kWorkerCounts)
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE("workers " + std::to_string(workers) + ", run " + std::to_string(run));
            EXPECT_EQ(rowSizes(runTool(duArguments(workers, {"-d", "9", tree.root()})).out), expected);
            const RunResult files =
                runTool({"--tsv", "--files-only", "-B1", "-d", "9", "-j", std::to_string(workers), tree.root()});
            const std::vector<std::string> rows = withoutEntries(lineList(files.out));
            EXPECT_EQ(std::count(rows.begin(), rows.end(), std::to_string(fileBlocks) + "\t" + tree.path("b/file")), 1)
                << files.out;
            EXPECT_EQ(rows.size(), 2u) << files.out;
        }
}

TEST(FerrowDuCommand, ALoneMinusHIsDusHumanSizesWithAHintAtTheHelp) {
    FixtureTree tree;
    tree.addFile("f", std::string(5000, 'f'));
    const RunResult lone = runTool({"-h"}, launchIn(tree.root()));
    EXPECT_EQ(lone.status, 0);
    EXPECT_EQ(lone.err, "ferrow-du: -h gives du's human-readable sizes; --help shows the help\n");
    EXPECT_TRUE(std::regex_search(lone.out, std::regex(R"(^ *[0-9.]+K  +1  \.\n$)"))) << lone.out;
    const RunResult summed = runTool({"-sh", "."}, launchIn(tree.root()));
    EXPECT_EQ(summed.err, "");
    EXPECT_EQ(runTool({"--help"}).out.rfind("Usage: ferrow-du", 0), 0u);
}

TEST(FerrowDuCommand, ManPageAndHelpListTheOptionsOfTheTable) {
    expectHelpAndManPageListTheTable(ferrow_du::duOptionTexts(), runTool({"--help"}).out, FERROW_DU_MAN_PAGE, 15);
}

TEST(FerrowDuCommand, BadUsageIsStatusTwo) {
    struct Case {
        std::vector<std::string> words;
        std::string message;
    } cases[] = {
        {{"-d", "x"}, "ferrow-du: -d 'x': "},
        {{"--json", "a", "r1", "r2"}, "ferrow-du: --json writes one tree: give one ROOT\n"},
        {{"--frobnicate"}, "ferrow-du: unknown option '--frobnicate'\n"},
        {{"-B", "0"}, "ferrow-du: -B '0': "},
        {{"-t", "-0"}, "ferrow-du: -t '-0': "},
        {{"--sort", "age"}, "ferrow-du: --sort 'age': "},
        {{"--files-only", "--dirs-only"}, "ferrow-du: --files-only and --dirs-only leave no rows"},
        {{"-f", "tree.json", "/srv"}, "ferrow-du: -f browses the tree of its FILE: give no ROOT\n"},
        {{"-i", "--json", "t.json"}, "ferrow-du: -i browses the tree; write the export without -i\n"},
    };
    for (const Case& c : cases) {
        const RunResult result = runTool(c.words);
        EXPECT_EQ(result.status, 2) << commandLine(c.words);
        EXPECT_EQ(result.err.rfind(c.message, 0), 0u) << result.err;
    }
}

}  // namespace
