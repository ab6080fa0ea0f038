// The selections of ferrow-find's tests on entries (-t e, -t x, --owner,
// --perm, --newer, --older) and of -L, compared with what GNU find selects
// with the matching predicates on the same fixture tree, at 1, 2 and 16
// workers. The tree lies in "t" of a temporary directory, the reference
// file of --newer and --older beside it, so no entry has its time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/testing/tool_process.h"
#include "find_oracle.h"
#include "fixture_tree.h"

namespace {

using ferrow::testing::FixtureTree;
using ferrow::testing::runFind;
using namespace ferrow_tools_testing;

constexpr uid_t kNobody = 65534;

class FerrowFindOracle : public ::testing::Test {
protected:
    void SetUp() override {
        struct File {
            const char* name;
            const char* content;
            mode_t mode;
            std::int64_t lastWrite;
        } files[] = {
            {"t/empty.txt", "", 0644, kMid2020},         {"t/run.sh", "echo", 0755, kStartOf2023},
            {"t/group-x", "x", 0610, kMarch2024},        {"t/setuid", "x", 04711, kMarch2024},
            {"t/secret", "s", 0600, kStartOf2023},       {"t/shared", "w", 0666, kMid2020},
            {"t/sub/empty-x", "", 0700, kStartOf2023},   {"t/sub/note.md", "n", 0640, kMarch2024},
            {"t/sub/deep/a.c", "int", 0644, kMarch2024},
        };
        for (const File& file : files) {
            tree.addFile(file.name, file.content);
            ASSERT_EQ(chmod(tree.path(file.name).c_str(), file.mode), 0);
            tree.setLastWriteTime(file.name, file.lastWrite);
        }
        tree.addDirectory("t/void");
        tree.addDirectory("t/sub/also-void");
        tree.addFile("t/hidden-holder/.keep");  // not empty, though its only entry is a dot name
        ASSERT_EQ(chown(tree.path("t/secret").c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(chown(tree.path("t/sub/note.md").c_str(), 0, kNobody), 0);
        ASSERT_EQ(chown(tree.path("t/sub/deep").c_str(), kNobody, 0), 0);
        tree.addLink("t/to-sub", "sub");
        tree.addLink("t/dangling", "nowhere");
        tree.addLink("t/sub/deep/up", "../..");  // a loop when links are followed
        tree.addFile("reference");
        tree.setLastWriteTime("reference", kStartOf2023 + 60);
    }

    // What find lists, relative to the search root, for `predicates`; dot
    // names are skipped, as ferrow-find skips them without -H.
    Lines found(const std::vector<std::string>& predicates, bool follow = false) {
        std::vector<std::string> arguments;
        if (follow) arguments.push_back("-L");
        arguments.insert(arguments.end(), {tree.path("t"), "-mindepth", "1", "-name", ".*", "-prune", "-o", "("});
        arguments.insert(arguments.end(), predicates.begin(), predicates.end());
        arguments.insert(arguments.end(), {")", "-print"});
        Lines lines;
        const std::string prefix = tree.path("t") + "/";
        for (const std::string& line : runFind(arguments).lines) lines.insert(line.substr(prefix.size()));
        return lines;
    }

    Lines listed(std::vector<std::string> arguments, const char* workers, int status = 0) {
        arguments.insert(arguments.begin(), {"-j", workers});
        const RunResult result = runTool(arguments, launchIn(tree.path("t")));
        EXPECT_EQ(result.status, status) << result.err;
        return splitRecords(result.out, '\n');
    }

    FixtureTree tree;
};

TEST_F(FerrowFindOracle, EntryTestsSelectWhatFindSelects) {
    const std::string reference = tree.path("reference");
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> predicates;
    } cases[] = {
        {{"-t", "e"}, {"-empty", "(", "-type", "f", "-o", "-type", "d", ")"}},
        {{"-t", "e", "-t", "d"}, {"-empty", "-type", "d"}},
        {{"-t", "e", "-t", "f"}, {"-empty", "-type", "f"}},
        {{"-t", "x"}, {"-type", "f", "-perm", "/111"}},
        {{"-t", "x", "-t", "e"}, {"-type", "f", "-perm", "/111", "-empty"}},
        {{"--owner", "nobody"}, {"!", "-type", "d", "-user", "nobody"}},
        {{"--owner", ":65534", "-t", "f", "-t", "d"}, {"-group", "65534", "(", "-type", "f", "-o", "-type", "d", ")"}},
        {{"--owner", "!root"}, {"!", "-type", "d", "!", "-user", "root"}},
        {{"--owner", "root:!0"}, {"!", "-type", "d", "-user", "root", "!", "-group", "0"}},
        {{"--perm", "644"}, {"!", "-type", "d", "-perm", "644"}},
        {{"--perm", "-u+x"}, {"!", "-type", "d", "-perm", "-u+x"}},
        {{"--perm", "/g+x,o+w", "-t", "f"}, {"-type", "f", "-perm", "/g+x,o+w"}},
        {{"--perm", "-4000"}, {"!", "-type", "d", "-perm", "-4000"}},
        {{"--perm", "/000", "-t", "d"}, {"-type", "d", "-perm", "/000"}},
        {{"--newer", reference}, {"!", "-type", "d", "-newer", reference}},
        {{"--older", reference, "-t", "f"}, {"-type", "f", "!", "-newer", reference}},
        {{"-L", "-t", "f"}, {"-type", "f"}},
        {{"-L", "-t", "l"}, {"-type", "l"}},  // followed, only a dangling link stays a link
    };
    for (const char* workers : {"1", "2", "16"})
        for (const Case& c : cases) {
            SCOPED_TRACE(commandLine(c.arguments) + " -j " + workers);
            const bool follow = c.arguments.front() == "-L";
            // Following, the loop is reported (status 1), as find does.
            EXPECT_EQ(listed(c.arguments, workers, follow ? 1 : 0), found(c.predicates, follow));
        }
}

// find leaves the link that closes a loop out; ferrow-find lists it, as an
// entry of its parent, and reports it as a failure.
TEST_F(FerrowFindOracle, FollowingReportsEachLoopAndSearchesTheRest) {
    for (const char* workers : {"1", "2", "16"}) {
        const RunResult result = runTool({"-j", workers, "-L", "-t", "d"}, launchIn(tree.path("t")));
        EXPECT_EQ(result.status, 1);
        const std::string told =
            ": file system loop: the link leads to a directory above it, which is not searched again";
        EXPECT_EQ(splitRecords(result.err, '\n'),
                  Lines({"ferrow-find: sub/deep/up" + told, "ferrow-find: to-sub/deep/up" + told}));
        Lines expected = found({"-type", "d"}, true);
        expected.insert({"sub/deep/up", "to-sub/deep/up"});
        EXPECT_EQ(splitRecords(result.out, '\n'), expected);
    }
}

}  // namespace
