// Ignore files in a search: which names are read where, what is never
// opened or examined, and what is reported. The rules themselves are
// checked against git in ignore_git_oracle_test.
#include <ferrow/search_options.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>

#include "fixture_tree.h"
#include "search_runner.h"

#if !defined(_WIN32)
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hostile_fixtures.h"
#endif

namespace ferrow::testing {
namespace {

std::set<std::string> relativePaths(const FixtureTree& tree, const OptionsSearch& found) {
    std::set<std::string> paths;
    for (const Delivery& delivery : found.deliveries) {
        std::string relative = delivery.record.fullPath.substr(tree.root().size() + 1);
        for (char& c : relative)
            if (c == kSeparator) c = '/';
        paths.insert(relative);
    }
    return paths;
}

TEST(IgnoreFiles, GitIgnoreOnlyInAWorkTreeAndOtherNamesEverywhere) {
    FixtureTree tree;
    tree.addFile("plain/.gitignore", "*.log\n");
    tree.addFile("plain/.ignore", "*.tmp\n");
    tree.addFile("plain/a.log");
    tree.addFile("plain/a.tmp");
    tree.addFile("plain/a.txt");
    tree.addDirectory("repo/.git");
    tree.addFile("repo/.gitignore", "*.log\n");
    tree.addFile("repo/b.log");
    tree.addFile("repo/b.txt");
    const struct {
        const char* name;
        bool onlyInWorkTree;
        std::set<std::string> kept;
    } cases[] = {
        {"everywhere", false, {"plain/a.txt", "repo/b.txt"}},
        {"only in a work tree", true, {"plain/a.log", "plain/a.txt", "repo/b.txt"}},
    };
    for (const auto& c : cases) {
        for (const int workers : kWorkerCounts) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(workers) + " workers");
            const bool only = c.onlyInWorkTree;
            const OptionsSearch found = searchWithOptions(tree.root(), workers, [only] {
                FileSearch_SetIgnoreFiles(".gitignore .ignore");
                FileSearch_SetGitIgnoreOnlyInWorkTree(only);
            });
            EXPECT_EQ(relativePaths(tree, found), c.kept);
            EXPECT_TRUE(found.errors.empty());
        }
    }
}

// The directories the search opened, and how many details it read.
struct Reads {
    std::mutex lock;
    std::set<std::string> opened;
    std::atomic<int> details{0};
} reads;

int recordReads(platform::ListingCall call, const std::string& path) {
    if (call == platform::ListingCall::readDetails) ++reads.details;
    if (call != platform::ListingCall::openDirectory) return 0;
    std::lock_guard<std::mutex> guard(reads.lock);
    reads.opened.insert(path);
    return 0;
}

TEST(IgnoreFiles, AnIgnoredDirectoryIsNeverOpenedAndAnIgnoredFileNeverExamined) {
    FixtureTree tree;
    tree.addFile(".ignore", "build/\n*.o\n");
    tree.addFile("build/deep/x.txt");
    tree.addFile("src/main.o");
    tree.addFile("src/main.c");
    useListingFault(recordReads);
    const OptionsSearch found = searchWithOptions(tree.root(), 2, [] { FileSearch_SetIgnoreFiles(".ignore"); });
    useListingFault(nullptr);
    EXPECT_EQ(relativePaths(tree, found), (std::set<std::string>{"src/main.c"}));
    EXPECT_EQ(reads.opened, (std::set<std::string>{tree.root(), tree.path("src")}));
    EXPECT_EQ(reads.details.load(), 1) << "only main.c's details are read";
}

TEST(IgnoreFiles, ALineThatCanNeverMatchIsReportedAndTheRestApplies) {
    FixtureTree tree;
    tree.addFile("sub/.ignore", "[abc\n*.log\n");
    tree.addFile("sub/a.log");
    tree.addFile("sub/a.txt");
    const OptionsSearch found = searchWithOptions(tree.root(), 2, [] { FileSearch_SetIgnoreFiles(".ignore"); });
    EXPECT_EQ(relativePaths(tree, found), (std::set<std::string>{"sub/a.txt"}));
    ASSERT_EQ(found.errors.size(), 1u);
    EXPECT_EQ(found.errors[0].failure, SearchFailure::readIgnoreFile);
    EXPECT_EQ(found.errors[0].path, tree.path("sub/.ignore"));
    EXPECT_EQ(found.errors[0].message, "line 1 can never match");
}

TEST(IgnoreFiles, HostListsApplyBelowTheFilesAndWithoutThem) {
    FixtureTree tree;
    tree.addFile(".ignore", "!keep.log\n");
    tree.addFile("keep.log");
    tree.addFile("drop.log");
    tree.addFile("sub/drop.log");
    const OptionsSearch found = searchWithOptions(tree.root(), 2, [] {
        FileSearch_SetIgnoreFiles(".ignore");
        FileSearch_AddIgnoreRules("*.log\n");
    });
    EXPECT_EQ(relativePaths(tree, found), (std::set<std::string>{"keep.log"}));
    const OptionsSearch listsOnly = searchWithOptions(tree.root(), 2, [] { FileSearch_AddIgnoreRules("/sub\n"); });
    EXPECT_EQ(relativePaths(tree, listsOnly), (std::set<std::string>{"keep.log", "drop.log"}));
}

#if !defined(_WIN32)
// A child that has given up root cannot read an ignore file of mode 0: it
// is reported with the system's error, and the search goes on.
int checkUnreadableIgnoreFile(const FixtureTree& tree) {
    constexpr uid_t kNobody = 65534;
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) return 3;
    const OptionsSearch found = searchWithOptions(tree.root(), 2, [] { FileSearch_SetIgnoreFiles(".ignore"); });
    if (found.errors.size() != 1 || found.errors[0].failure != SearchFailure::readIgnoreFile ||
        found.errors[0].portableError != PortableError::permissionDenied)
        return 1;
    return relativePaths(tree, found) == std::set<std::string>{"sub/a.log"} ? 0 : 2;
}

TEST(IgnoreFiles, AnUnreadableIgnoreFileIsReportedInAChildThatGaveUpRoot) {
    HostileTree tree;
    ASSERT_EQ(chmod(tree.root().c_str(), 0755), 0);
    tree.addFile("sub/.ignore", "*.log\n");
    tree.addFile("sub/a.log");
    ASSERT_EQ(chmod(tree.path("sub/.ignore").c_str(), 0), 0);
    const int status = exitStatusInChild("unreadable ignore file", [&] { return checkUnreadableIgnoreFile(tree); });
    EXPECT_EQ(status, 0) << "1: not reported as it should be, 2: other files, 3: could not drop privileges";
}
#endif

}  // namespace
}  // namespace ferrow::testing
