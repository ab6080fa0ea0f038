// The named hostile trees, each searched at 1, 2 and 16 workers and compared
// with the set of entries the fixture made: loops, weirdnames, deep, wide,
// special and sparse. The trees that depend on how directories are opened
// are searched twice: with the kernel's confined open and with the
// component-by-component walk used where the kernel refuses it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <functional>

#include "hostile_fixtures.h"
#include "search_runner.h"

namespace ferrow::testing {
namespace {

enum class Resolution { confinedOpen, componentWalk };

struct NamedTree {
    const char* name;
    std::function<std::set<std::string>(FixtureTree&)> build;
    // Further checks of one search's records.
    std::function<void(const std::vector<FoundFile>&, const std::set<std::string>&)> check;
};

void checkPathsArePrefixPlusName(const std::vector<FoundFile>& found, const std::set<std::string>&) {
    for (const FoundFile& file : found) {
        ASSERT_EQ(file.fullPath, file.folder + file.name);
        ASSERT_EQ(file.folder.back(), '/');
        ASSERT_EQ(file.name.find('/'), std::string::npos);
    }
}

const NamedTree kTrees[] = {
    {"loops", [](FixtureTree& tree) { return buildLoops(tree, "loops"); },
     [](const std::vector<FoundFile>& found, const std::set<std::string>&) {
         // Each link arrives as an entry of its own: its size is that of the
         // link, never the size of what it points to.
         for (const FoundFile& file : found) {
             if (file.name == "top.txt" || file.name == "inner.txt") continue;
             EXPECT_LT(file.size, PATH_MAX) << file.fullPath;
         }
     }},
    {"weirdnames", [](FixtureTree& tree) { return buildWeirdNames(tree, "weird"); }, checkPathsArePrefixPlusName},
    {"deep",
     [](FixtureTree& tree) {
         std::set<std::string> expected = buildDeep(tree, "deep");
         EXPECT_GE(longestPath(expected), 4358u);
         return expected;
     },
     checkPathsArePrefixPlusName},
    {"wide", [](FixtureTree& tree) { return buildWide(tree, "wide", 100'000); }, nullptr},
    {"special",
     [](FixtureTree& tree) {
         bool madeDevice = false;
         std::set<std::string> expected = buildSpecial(tree, "special", &madeDevice);
         if (!madeDevice) std::printf("special: mknod refused here, no device node in the tree\n");
         return expected;
     },
     nullptr},
    {"sparse", [](FixtureTree& tree) { return buildSparse(tree, "sparse"); },
     [](const std::vector<FoundFile>& found, const std::set<std::string>& expected) {
         ASSERT_EQ(found.size(), 1u);
         EXPECT_EQ(found[0].size, (std::int64_t{1} << 32) + 1);
         struct stat details {};
         ASSERT_EQ(stat(expected.begin()->c_str(), &details), 0);
         EXPECT_LT(details.st_blocks * 512, 1 << 20) << "the fixture was meant to take no disk space";
     }},
};

struct HostileTreeCase {
    const NamedTree* tree;
    Resolution resolution;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const HostileTreeCase& value, std::ostream* out) {
    *out << std::string(value.tree->name) + (value.resolution == Resolution::componentWalk ? " walk" : "");
}

class HostileTreeTest : public ::testing::TestWithParam<HostileTreeCase> {};

TEST_P(HostileTreeTest, DeliversExactlyTheEntriesTheFixtureMade) {
    const NamedTree& named = *GetParam().tree;
    HostileTree tree;
    const std::set<std::string> expected = named.build(tree);
    ASSERT_FALSE(expected.empty());
    const ComponentWalkScope walk(GetParam().resolution == Resolution::componentWalk);
    for (const int workers : kWorkerCounts) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        const Watchdog watchdog(std::string(named.name) + " search", std::chrono::seconds(100));
        const std::vector<FoundFile> found = searchTree(tree.root(), workers);
        EXPECT_TRUE(duplicatePaths(found).empty());
        const std::multiset<std::string> paths = fullPaths(found);
        const std::set<std::string> delivered(paths.begin(), paths.end());
        EXPECT_EQ(delivered, expected);
        if (named.check) named.check(found, expected);
        reportFigure(
            std::string("tree ") + named.name + (GetParam().resolution == Resolution::componentWalk ? " walk" : ""),
            {{"workers", workers},
             {"made", static_cast<long long>(expected.size())},
             {"delivered", static_cast<long long>(found.size())},
             {"lost", static_cast<long long>(expected.size()) -
                          static_cast<long long>(
                              std::count_if(expected.begin(), expected.end(),
                                            [&](const std::string& path) { return delivered.count(path) > 0; }))},
             {"longest_path", static_cast<long long>(longestPath(expected))}});
    }
}

std::vector<HostileTreeCase> allCases() {
    std::vector<HostileTreeCase> cases;
    for (const NamedTree& tree : kTrees) {
        cases.push_back({&tree, Resolution::confinedOpen});
        const std::string name = tree.name;
        if (name == "loops" || name == "weirdnames" || name == "deep")
            cases.push_back({&tree, Resolution::componentWalk});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Trees, HostileTreeTest, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<HostileTreeCase>& info) {
                             return std::string(info.param.tree->name) +
                                    (info.param.resolution == Resolution::componentWalk ? "_walk" : "");
                         });

// A root that is no directory ends the search at once with no delivery:
// nothing is opened that could block (a FIFO without a writer would), and
// nothing is followed out of a loop.
TEST(HostileRoots, ARootThatIsNoDirectoryEndsTheSearchAtOnce) {
    HostileTree tree;
    bool madeDevice = false;
    buildSpecial(tree, "special", &madeDevice);
    tree.addLink("loop", "loop");
    tree.addLink("dangling", "no-such-entry");
    tree.addLink("to-fifo", tree.path("special/fifo"));
    std::vector<std::string> roots = {"special/fifo", "special/socket", "special/plain", "loop", "dangling", "to-fifo"};
    if (madeDevice) roots.push_back("special/device");
    for (const std::string& root : roots) {
        for (const int workers : kWorkerCounts) {
            SCOPED_TRACE(root + ", " + std::to_string(workers) + " workers");
            const Watchdog watchdog("search of the root " + root, std::chrono::seconds(30));
            EXPECT_TRUE(searchTree(tree.path(root), workers).empty());
        }
    }
}

}  // namespace
}  // namespace ferrow::testing
