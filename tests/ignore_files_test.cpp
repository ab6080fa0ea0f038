// Ignore files in a search: which names are read where, what is never
// opened or examined, and what is reported. The rules themselves are
// checked against git in ignore_git_oracle_test.
#include <ferrow/search_options.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>

#include "fixture_tree.h"
#include "run/test_seam.h"
#include "search_runner.h"

#if !defined(_WIN32)
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "hostile_fixtures.h"
#endif

#if defined(__linux__)
#include <sched.h>
#include <sys/mount.h>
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

// A directory git takes for a repository: ".git" with HEAD, objects and
// refs in it.
void addRepository(FixtureTree& tree, const std::string& directory) {
    tree.addFile(directory + "/.git/HEAD", "ref: refs/heads/main\n");
    tree.addDirectory(directory + "/.git/objects");
    tree.addDirectory(directory + "/.git/refs");
}

TEST(IgnoreFiles, GitIgnoreOnlyInAWorkTreeAndOtherNamesEverywhere) {
    FixtureTree tree;
    tree.addFile("plain/.gitignore", "*.log\n");
    tree.addFile("plain/.ignore", "*.tmp\n");
    tree.addFile("plain/a.log");
    tree.addFile("plain/a.tmp");
    tree.addFile("plain/a.txt");
    addRepository(tree, "repo");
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

// The host's lists read paths from the top of the work tree the root lies
// in, whether ignore files are read or not, and from the root outside one.
TEST(IgnoreFiles, HostListsReadPathsFromTheWorkTreesTopWithOrWithoutIgnoreFiles) {
    FixtureTree tree;
    addRepository(tree, "top");
    for (const char* file : {"top/sub/x", "top/sub/sub/x", "plain/sub/x", "plain/sub/sub/x"}) tree.addFile(file);
    const struct {
        const char* root;
        const char* ignoreFiles;
        std::set<std::string> kept;
    } cases[] = {
        {"top/sub", ".gitignore", {"top/sub/sub/x"}},
        {"top/sub", "", {"top/sub/sub/x"}},
        {"plain", ".gitignore", {"plain/sub/sub/x"}},
        {"plain", "", {"plain/sub/sub/x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.root) + " with \"" + c.ignoreFiles + "\"");
        const std::string names = c.ignoreFiles;
        const OptionsSearch found = searchWithOptions(tree.path(c.root), 2, [&names] {
            FileSearch_SetIgnoreFiles(names);
            FileSearch_AddIgnoreRules("/sub/x\n");
        });
        EXPECT_EQ(relativePaths(tree, found), c.kept);
    }
}

// How a host's error callback stops the search.
enum class StopBy { throwing, aborting };

// Counts the failures the error callback hears when it stops the search
// at the first one, with ignore files read at `root`.
int failuresHeardWhenStopped(const std::string& root, StopBy stop) {
    int heard = 0;
    FileSearch_SetIgnoreFiles(".gitignore");
    FileSearch_SetErrorCallback([&heard, stop](const SearchError&) {
        ++heard;
        if (stop == StopBy::throwing) throw std::runtime_error("stop");
        FileSearch_Abort();
    });
    FileSearch_SetFoundEntryCallback([](FoundFile, const EntryInfo&) {});
    SearchConfig config;
    config.workerCount = 2;
    FileSearch_Init(config);
    FileSearch_SetScanPath(root);
    FileSearch_SetFileTag(everyFileTag());
    try {
        FileSearch_Scan();
    } catch (const std::runtime_error&) {
    }
    FileSearch_ResetOptions();
    return heard;
}

TEST(IgnoreFiles, TheErrorCallbackHearsNothingAfterItStopsTheSearch) {
    FixtureTree tree;
    addRepository(tree, "repo");
    std::string unmatchable;
    for (int line = 0; line < 50; ++line) unmatchable += "[\n";
    tree.addFile("repo/.gitignore", unmatchable);
    tree.addFile("repo/sub/a");
    // The root's own file is read by a worker, the one above the root by
    // the thread in FileSearch_Scan.
    for (const char* root : {"repo", "repo/sub"})
        for (const StopBy stop : {StopBy::throwing, StopBy::aborting}) {
            SCOPED_TRACE(std::string(root) + (stop == StopBy::throwing ? ", throwing" : ", aborting"));
            EXPECT_EQ(failuresHeardWhenStopped(tree.path(root), stop), 1);
        }
}

// A second FileSearch_Scan without FileSearch_Init does nothing: it opens
// nothing and reads no ignore file again, so the host hears nothing more.
TEST(IgnoreFiles, ScanningAgainWithoutInitReportsNothingMore) {
    FixtureTree tree;
    addRepository(tree, "repo");
    tree.addFile("repo/.gitignore", "[\n");
    tree.addFile("repo/sub/a");
    for (const char* root : {"missing", "repo/sub"}) {
        SCOPED_TRACE(root);
        int heard = 0;
        FileSearch_SetIgnoreFiles(".gitignore");
        FileSearch_SetErrorCallback([&heard](const SearchError&) { ++heard; });
        FileSearch_SetFoundEntryCallback([](FoundFile, const EntryInfo&) {});
        FileSearch_Init(SearchConfig{});
        FileSearch_SetScanPath(tree.path(root));
        FileSearch_SetFileTag(everyFileTag());
        for (int scan = 0; scan < 3; ++scan) FileSearch_Scan();
        FileSearch_ResetOptions();
        EXPECT_EQ(heard, 1);
    }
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
            // A repository as git tells one, not an empty .git.
            tree.addFile(under + "repo/.git/HEAD", "ref: refs/heads/main\n");
            tree.addDirectory(under + "repo/.git/objects");
            tree.addDirectory(under + "repo/.git/refs");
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

// Following links, a link descended as a directory meets the rules for
// directories, as the directory it leads to would; not following, it is a
// link, which a directory-only rule leaves alone.
TEST(IgnoreFiles, AFollowedLinkToADirectoryMeetsDirectoryOnlyRules) {
    FixtureTree tree;
    tree.addFile("real/x");
    tree.addLink("lnk", "real");
    const struct {
        const char* rules;
        bool follow;
        std::set<std::string> kept;
    } cases[] = {
        {"lnk/\n", true, {"real/x"}},
        {"lnk\n", true, {"real/x"}},
        {"*\n!*/\n!x\n", true, {"lnk/x", "real/x"}},
        {"lnk/\n", false, {"lnk", "real/x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rules) + (c.follow ? ", following" : ""));
        tree.addFile(".ignore", c.rules);
        const bool follow = c.follow;
        const OptionsSearch found = searchWithOptions(tree.root(), 2, [follow] {
            FileSearch_SetIgnoreFiles(".ignore");
            FileSearch_SetFollowLinks(follow);
        });
        EXPECT_EQ(relativePaths(tree, found), c.kept);
    }
}

// git reads no ignore file through a link and warns of it; the search
// reports it and leaves its rules out, in the root and above it.
TEST(IgnoreFiles, ALinkedIgnoreFileIsReportedAndNotRead) {
    FixtureTree tree;
    addRepository(tree, "repo");
    tree.addFile("rules", "*.log\n");
    tree.addLink("repo/.gitignore", "../rules");
    tree.addFile("repo/sub/a.log");
    for (const char* root : {"repo", "repo/sub"}) {
        SCOPED_TRACE(root);
        const OptionsSearch found =
            searchWithOptions(tree.path(root), 2, [] { FileSearch_SetIgnoreFiles(".gitignore"); });
        ASSERT_EQ(found.errors.size(), 1u);
        EXPECT_EQ(found.errors[0].failure, SearchFailure::readIgnoreFile);
        EXPECT_EQ(found.errors[0].systemError, ELOOP);
        EXPECT_EQ(found.paths().size(), 1u) << "a.log is kept";
    }
}
#endif

#if defined(__linux__)
// In a child with a mount namespace of its own, a tmpfs mounted inside a
// work tree whose .gitignore ignores everything: git does not look for a
// work tree across the mount point, so nothing ignores the mount's files.
int checkWorkTreeEndsAtAMountPoint(FixtureTree& tree) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 3;
    if (mount("tmpfs", tree.path("repo/mounted").c_str(), "tmpfs", 0, "size=1m") != 0) return 3;
    tree.addFile("repo/mounted/a.txt");
    const OptionsSearch found = searchWithOptions(tree.path("repo/mounted"), 2, [] {
        FileSearch_SetIgnoreFiles(".gitignore");
        FileSearch_SetGitIgnoreOnlyInWorkTree(true);
    });
    const OptionsSearch below = searchWithOptions(tree.path("repo/plain"), 2, [] {
        FileSearch_SetIgnoreFiles(".gitignore");
        FileSearch_SetGitIgnoreOnlyInWorkTree(true);
    });
    umount(tree.path("repo/mounted").c_str());
    if (!below.deliveries.empty()) return 2;
    return found.deliveries.size() == 1 ? 0 : 1;
}

TEST(IgnoreFiles, TheWorkTreeAboveTheRootEndsAtAMountPoint) {
    FixtureTree tree;
    addRepository(tree, "repo");
    tree.addFile("repo/.gitignore", "*\n");
    tree.addDirectory("repo/mounted");
    tree.addFile("repo/plain/b.txt");
    const int status =
        exitStatusInChild("a mount below a work tree", [&] { return checkWorkTreeEndsAtAMountPoint(tree); });
    EXPECT_EQ(status, 0) << "1: the mount's file was ignored, 2: the plain directory's was kept, 3: cannot mount";
}
#endif

}  // namespace
}  // namespace ferrow::testing
