// Runs the ferrow-du binary as a user would and holds its figures against du
// and ncdu as oracles: the totals of the root, each directory's at every
// depth, hard links counted once or at each link, links followed, -x across
// a mount, a directory that cannot be read, and the export read back by
// ncdu; at 1, 2 and 16 workers wherever the walk decides the result.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "fixture_tree.h"
#include "hostile_fixtures.h"
#include "man_page_check.h"
#include "tool_process.h"

namespace {

using ferrow::testing::FixtureTree;
using namespace ferrow_find_testing;

using Sizes = std::map<std::string, std::uint64_t>;  // path -> bytes

const int kWorkerCounts[] = {1, 2, 16};

// The stdout of a shell command (a du run); stderr is left alone.
std::string commandOutput(const std::string& command) {
    std::string out;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    std::size_t length;
    while ((length = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, length);
    pclose(pipe);
    return out;
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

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

// ferrow-du's rows with --bytes: the size first, the path last.
Sizes rowSizes(const std::string& out) {
    Sizes sizes;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string size, word, path;
        words >> size;
        while (words >> word) path = word;
        sizes[path] = std::stoull(size);
    }
    return sizes;
}

std::vector<std::string> duArguments(int workers, const std::vector<std::string>& more) {
    std::vector<std::string> arguments{"--bytes", "--color=never", "-j", std::to_string(workers)};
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
    };
    for (const Case& c : cases) {
        const RunResult result = runTool(c.words);
        EXPECT_EQ(result.status, 2) << commandLine(c.words);
        EXPECT_EQ(result.err.rfind(c.message, 0), 0u) << result.err;
    }
}

}  // namespace
