// Ignore files in a search: which names are read where, what is never
// opened or examined, and what is reported. The rules themselves are
// checked against git in ignore_git_oracle_test.
#include <ferrow/search_options.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

#include "fixture_tree.h"
#include "scan/test_seam.h"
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

// A name is looked up in each directory, so a path would be read in some
// directories and not in others: a name holding a separator is refused,
// read nowhere, and reported once per search.
TEST(IgnoreFiles, ANameHoldingASeparatorIsRefusedAndReadNowhere) {
    FixtureTree tree;
    std::set<std::string> kept;
    for (const std::string directory : {"small", "large"}) {
        tree.addFile(directory + "/conf/rules", "*.txt\n");
        tree.addFile(directory + "/.ignore", "*.log\n");
        tree.addFile(directory + "/a.txt");
        tree.addFile(directory + "/a.log");
        kept.insert({directory + "/conf/rules", directory + "/a.txt"});
    }
    // More entries than one read of the listing returns.
    for (int file = 0; file < 3000; ++file) {
        const std::string path = "large/a-name-long-enough-to-fill-several-batches-" + std::to_string(file) + ".txt";
        tree.addFile(path);
        kept.insert(path);
    }
    const std::string separator(1, kSeparator);
    for (const std::string& refused : {"conf" + separator + "rules", tree.path("small") + separator + "conf/rules"}) {
        SCOPED_TRACE(refused);
        const OptionsSearch found =
            searchWithOptions(tree.root(), 2, [&refused] { FileSearch_SetIgnoreFiles(refused + " .ignore"); });
        EXPECT_EQ(relativePaths(tree, found), kept);
        ASSERT_EQ(found.errors.size(), 1u);
        EXPECT_EQ(found.errors[0].failure, SearchFailure::readIgnoreFile);
        EXPECT_EQ(found.errors[0].path, refused);
        EXPECT_EQ(found.errors[0].message, "an ignore file name cannot hold a path separator");
    }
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
// Two directories of 3,000 entries, with long names so that a listing
// takes several batches: `wide/`, whose `.ignore` lies among its files, and
// the work tree `repo/`, whose `.git` does (its `sub/.gitignore` is read only
// once `.git` has been seen). `under` is where both go. Returns what a search
// that reads ".gitignore .ignore", ".gitignore" only in a work tree, must
// deliver of them.
std::set<std::string> buildWideIgnoreTrees(FixtureTree& tree, const std::string& under) {
    const std::string name = "an-entry-name-long-enough-to-need-several-batches-";
    std::set<std::string> kept{"wide/keep.c", "repo/sub/b.c"};
    for (int file = 0; file < 3000; ++file) {
        if (file == 1500) {
            tree.addFile(under + "wide/.ignore", "*.txt\n");
            tree.addDirectory(under + "repo/.git");
        }
        const std::string number = std::to_string(file);
        tree.addFile(under + "wide/" + name + number + ".txt");
        tree.addFile(under + "repo/" + name + number + ".c");
        kept.insert("repo/" + name + number + ".c");
    }
    tree.addFile(under + "wide/keep.c");
    tree.addFile(under + "repo/sub/.gitignore", "*.txt\n");
    tree.addFile(under + "repo/sub/a.txt");
    tree.addFile(under + "repo/sub/b.c");
    return kept;
}

OptionsSearch searchWideIgnoreTrees(const std::string& root) {
    return searchWithOptions(root, 2, [] {
        FileSearch_SetIgnoreFiles(".gitignore .ignore");
        FileSearch_SetGitIgnoreOnlyInWorkTree(true);
    });
}

void useListingBatchBytes(std::size_t bytes) {
    TestSeam seam = installedTestSeam();
    seam.listingBatchBytes = bytes;
    installTestSeam(seam);
}

// FUSE and NFS return short batches of entries while more follow, so a
// batch smaller than the buffer is no sign that the directory has been read
// whole: an ignore file and ".git" are found however the entries come.
TEST(IgnoreFiles, AreReadInDirectoriesListedInShortBatches) {
    FixtureTree tree;
    const std::set<std::string> kept = buildWideIgnoreTrees(tree, "");
    for (const std::size_t batchBytes : {0, 512, 8192}) {
        SCOPED_TRACE("batches of " + std::to_string(batchBytes) + " bytes");
        useListingBatchBytes(batchBytes);
        const OptionsSearch found = searchWideIgnoreTrees(tree.root());
        useListingBatchBytes(0);
        EXPECT_EQ(relativePaths(tree, found), kept);
        EXPECT_TRUE(found.errors.empty());
    }
}

// The same through a real FUSE file system: bindfs shows `source` read-only
// at `mountPoint` for the guard's lifetime.
class BindMount {
public:
    BindMount(const std::string& source, const std::string& mountPoint) : mountPoint_(mountPoint) {
        if (access("/dev/fuse", R_OK | W_OK) != 0 || std::system("command -v bindfs > /dev/null") != 0) return;
        mounted_ = std::system(("bindfs -r '" + source + "' '" + mountPoint + "' 2> /dev/null").c_str()) == 0;
    }
    ~BindMount() {
        if (mounted_ && std::system(("fusermount -u '" + mountPoint_ + "'").c_str()) != 0)
            std::system(("umount -l '" + mountPoint_ + "'").c_str());
    }
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;
    bool mounted() const { return mounted_; }

private:
    std::string mountPoint_;
    bool mounted_ = false;
};

TEST(IgnoreFiles, AreReadThroughFuse) {
    FixtureTree tree;
    std::set<std::string> kept;
    for (const std::string& path : buildWideIgnoreTrees(tree, "source/")) kept.insert("mounted/" + path);
    tree.addDirectory("mounted");
    const BindMount mount(tree.path("source"), tree.path("mounted"));
    if (!mount.mounted())
        GTEST_SKIP() << "FUSE is not available (bindfs, or /dev/fuse): only the batch seam is checked";
    const OptionsSearch found = searchWideIgnoreTrees(tree.path("mounted"));
    EXPECT_EQ(relativePaths(tree, found), kept);
    EXPECT_TRUE(found.errors.empty());
}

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
