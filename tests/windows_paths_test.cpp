// The Windows path forms: roots with a drive letter, with and without their
// trailing backslash, a drive root, the empty root, the details taken from
// the listing, and directory links (junctions, symbolic links) that are
// listed as files and never descended. Built everywhere; the cases exist
// only in Windows builds (under Wine in CI).
#if defined(_WIN32)
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "fixture_tree.h"
#include "platform/listing.h"
#include "search_runner.h"
#include "windows_fixtures.h"

#if defined(_WIN32)
namespace ferrow {
namespace {

using testing::FixtureTree;
using testing::fullPaths;
using testing::kWorkerCounts;
using testing::LinkRemover;
using testing::makeDirectoryLink;
using testing::searchTree;
using testing::useListingFault;

// The directories a search opened, recorded by a fault hook that also
// refuses the ones `refuse` names.
struct OpenedDirectories {
    // The hook can be entered by several search workers at once, so pushes to `paths` are made
    // under this lock.
    std::mutex lock;
    std::vector<std::string> paths;
    // Null means nothing is refused.
    bool (*refuse)(const std::string& path) = nullptr;
} opened;

// The return value is the error the listing is to see, with 0 for no fault. A path is recorded
// before the refusal is decided, so refused directories appear in `paths` too.
int recordOpened(platform::ListingCall call, const std::string& path) {
    if (call != platform::ListingCall::openDirectory) return 0;
    std::lock_guard<std::mutex> guard(opened.lock);
    opened.paths.push_back(path);
    return opened.refuse && opened.refuse(path) ? EACCES : 0;
}

// Installs recordOpened for one scope.
class RecordOpened {
public:
    // The recorder works through the one global `opened`, so only one may be alive at a time. The
    // list and the refusal are set before the hook goes in, so the first recorded open already
    // sees them.
    explicit RecordOpened(bool (*refuse)(const std::string&) = nullptr) {
        opened.paths.clear();
        opened.refuse = refuse;
        useListingFault(recordOpened);
    }
    ~RecordOpened() { useListingFault(nullptr); }
    // Takes no lock, so call it only after the search has returned. The multiset drops the order,
    // which varies with the workers, but keeps duplicates, so a directory opened twice fails a
    // comparison.
    std::multiset<std::string> paths() const { return {opened.paths.begin(), opened.paths.end()}; }
};

// One file at each of three depths, with distinct names so that a test can look them up by name
// alone.
void addSampleTree(FixtureTree& tree) {
    tree.addFile("a.txt", "12345");
    tree.addFile("sub/b.txt");
    tree.addFile("sub/deeper/c.txt");
}

TEST(WindowsPaths, DriveLetterRootWithOrWithoutBackslashGivesTheSamePaths) {
    FixtureTree tree;
    addSampleTree(tree);
    const std::string& root = tree.root();
    // The root is expected in a form such as C:\dir: characters 1 and 2 are the colon and the
    // backslash.
    ASSERT_EQ(root.substr(1, 2), ":\\") << root;
    for (const std::string& given : {root, root + "\\"}) {
        for (int workers : kWorkerCounts) {
            // A fresh recorder for each search empties the list, so the comparison below covers
            // this search alone. The root itself is recorded exactly as given, with its backslash
            // if it had one.
            RecordOpened recorder;
            const std::vector<FoundFile> found = searchTree(given, workers);
            std::map<std::string, FoundFile> byName;
            for (const FoundFile& file : found) byName[file.name] = file;
            // Must stop the test on failure, since operator[] below would insert an empty entry
            // for a missing name.
            ASSERT_EQ(byName.size(), 3u) << given;
            EXPECT_EQ(byName["a.txt"].folder, root + "\\");
            EXPECT_EQ(byName["a.txt"].fullPath, root + "\\a.txt");
            EXPECT_EQ(byName["b.txt"].folder, root + "\\sub\\");
            EXPECT_EQ(byName["b.txt"].fullPath, root + "\\sub\\b.txt");
            EXPECT_EQ(byName["c.txt"].fullPath, root + "\\sub\\deeper\\c.txt");
            // Subdirectory paths never end in a backslash, whatever the root.
            EXPECT_EQ(recorder.paths(), (std::multiset<std::string>{given, root + "\\sub", root + "\\sub\\deeper"}))
                << given << ", " << workers << " workers";
        }
    }
}

TEST(WindowsPaths, EmptyRootListsTheCurrentDirectoryWithRelativePaths) {
    FixtureTree tree;
    addSampleTree(tree);
    char saved[MAX_PATH + 1];
    ASSERT_GT(GetCurrentDirectoryA(sizeof saved, saved), 0u);
    ASSERT_TRUE(SetCurrentDirectoryA(tree.root().c_str()));
    const std::vector<FoundFile> found = searchTree("", 2);
    // The current directory belongs to the whole process, so it is put back before the results are
    // checked and before the tree is destroyed; Windows does not remove a directory that is in use
    // as a current directory.
    ASSERT_TRUE(SetCurrentDirectoryA(saved));
    std::map<std::string, std::string> folderOf;
    for (const FoundFile& file : found) folderOf[file.fullPath] = file.folder;
    EXPECT_EQ(folderOf, (std::map<std::string, std::string>{
                            {"a.txt", ""}, {"sub\\b.txt", "sub\\"}, {"sub\\deeper\\c.txt", "sub\\deeper\\"}}));
}

bool belowTheDriveRoot(const std::string& path) { return path.size() > 3; }

// The drive root of the fixture (C:\ on Windows and in Wine's prefix) is
// listed for real; every directory below it is refused, so the search stays
// one level deep.
TEST(WindowsPaths, DriveRootGetsNoSecondBackslash) {
    FixtureTree tree;
    const std::string driveRoot = tree.root().substr(0, 3);
    ASSERT_EQ(driveRoot.substr(1), ":\\");
    // The search for a backslash starts after the drive's own: C:\Temp\x gives C:\Temp. With no
    // further backslash, find returns npos and the whole root is kept.
    const std::string firstComponent = tree.root().substr(0, tree.root().find('\\', 3));

    RecordOpened recorder(belowTheDriveRoot);
    for (const FoundFile& file : searchTree(driveRoot, 4)) {
        EXPECT_EQ(file.folder, driveRoot);
        EXPECT_EQ(file.fullPath, driveRoot + file.name);
    }
    const std::multiset<std::string> paths = recorder.paths();
    EXPECT_EQ(paths.count(driveRoot), 1u);
    // Found although it was refused, because the hook records first. A doubled backslash would
    // make it a different string and the count 0.
    EXPECT_EQ(paths.count(firstComponent), 1u) << firstComponent;
    for (const std::string& path : paths) {
        if (path == driveRoot) continue;
        // Index 3 is the first character after the drive root, so this fails both for a second
        // backslash there and for a directory more than one level down.
        EXPECT_EQ(path.find('\\', 3), std::string::npos) << path;
        EXPECT_EQ(path.compare(0, 3, driveRoot), 0) << path;
    }
}

TEST(WindowsPaths, DetailsComeFromTheListingEntry) {
    FixtureTree tree;
    tree.addFile("dated.txt", "12345");
    tree.setLastWriteTime("dated.txt", 1'730'794'029);  // 2024-11-05 08:07:09 UTC
    const std::vector<FoundFile> found = searchTree(tree.root(), 1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].size, 5);
    EXPECT_EQ(found[0].lastWriteTime, "2024-11-05 08:07:09");
    // The creation time is whatever the system gave the new file, so only its length is checked:
    // 10 for the date, 1 for the space, 8 for the time.
    EXPECT_EQ(found[0].creationTime.size(), 19u) << found[0].creationTime;
}

TEST(WindowsPaths, OnlyLinkingReparsePointsAreLinks) {
    constexpr std::uint32_t kReparse = FILE_ATTRIBUTE_REPARSE_POINT;
    constexpr std::uint32_t kDirectory = FILE_ATTRIBUTE_DIRECTORY;
    // The table fixes the rule: with the reparse attribute, a symbolic link tag, a mount point tag
    // or a zero tag makes a link, whether or not the directory attribute is set. Other tags leave
    // the entry the directory or file its attributes say.
    struct Case {
        const char* what;
        std::uint32_t attributes;
        std::uint32_t tag;
        EntryKind kind;
    } cases[] = {
        {"plain directory", kDirectory, 0, EntryKind::directory},
        {"plain file", FILE_ATTRIBUTE_ARCHIVE, 0, EntryKind::regularFile},
        {"hidden directory", kDirectory | FILE_ATTRIBUTE_HIDDEN, 0, EntryKind::directory},
        {"directory symbolic link", kDirectory | kReparse, IO_REPARSE_TAG_SYMLINK, EntryKind::symbolicLink},
        {"junction", kDirectory | kReparse, IO_REPARSE_TAG_MOUNT_POINT, EntryKind::symbolicLink},
        {"link without a tag", kDirectory | kReparse, 0, EntryKind::symbolicLink},
        {"cloud placeholder directory", kDirectory | kReparse, 0x9000001A, EntryKind::directory},
        {"file symbolic link", kReparse, IO_REPARSE_TAG_SYMLINK, EntryKind::symbolicLink},
        {"file link without a tag", kReparse, 0, EntryKind::symbolicLink},
        {"deduplicated file", kReparse, IO_REPARSE_TAG_DEDUP, EntryKind::regularFile},
        {"device", FILE_ATTRIBUTE_DEVICE, 0, EntryKind::other},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::entryKindOf(c.attributes, c.tag), c.kind) << c.what;
}

TEST(WindowsPaths, DirectoryLinksAreListedAsFilesAndNeverDescended) {
    FixtureTree tree;
    tree.addFile("real/file.txt");
    const std::string up = tree.path("real/up"), across = tree.path("across");
    // Declared after the tree, so it is destroyed before it, and ahead of the links, so it is
    // already in place if making the second one ends the test.
    LinkRemover remover{{up, across}};
    ASSERT_NO_FATAL_FAILURE(makeDirectoryLink(up, tree.root()));  // a loop back to an ancestor
    ASSERT_NO_FATAL_FAILURE(makeDirectoryLink(across, tree.path("real")));
    // Following `across` would add a second path to file.txt, and following `up` would list the
    // tree again beneath itself; the exact multiset rules out both.
    for (int workers : kWorkerCounts)
        EXPECT_EQ(fullPaths(searchTree(tree.root(), workers)),
                  (std::multiset<std::string>{tree.path("real/file.txt"), up, across}))
            << workers << " workers";
}

}  // namespace
}  // namespace ferrow
#endif  // _WIN32
