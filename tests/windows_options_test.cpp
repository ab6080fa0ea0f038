// The search options as Windows gives them their meaning: the kinds of
// directory links and mounted file systems (both reparse points, never
// descended), hidden files that are not dot names, errors as Win32 codes,
// and times the file system does not keep. At 1, 2 and 16 workers.
//
// Under Wine, the host's symbolic links to directories and the host's mount
// points are the reparse points; a FIFO, a socket or a device file is
// reported as a plain file, so the kind `other` is covered by the table of
// WindowsPaths.OnlyLinkingReparsePointsAreLinks only. The mounted file
// system is a tmpfs the test mounts through the host's mount(8), which needs
// root (CI runs as root); without it those cases are skipped with the reason.
// Built everywhere; the cases exist only in Windows builds.
#if defined(_WIN32)
#include <windows.h>
#endif

#include <ferrow/search_options.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixture_tree.h"
#include "platform/listing.h"
#include "search_runner.h"
#include "windows_fixtures.h"

#if defined(_WIN32)
namespace ferrow::testing {
namespace {

struct KindedSearch {
    std::map<std::string, EntryKind> kinds;  // by full path
    std::vector<FoundFile> records;
    std::vector<SearchError> errors;
};

// Searches `root` with the options `configure` sets, through the entry and
// error callbacks (both run under the delivery lock, one call at a time),
// and restores the defaults afterwards.
KindedSearch searchKinded(const std::string& root, int workers, const std::function<void()>& configure) {
    KindedSearch result;
    configure();
    FileSearch_SetFoundEntryCallback([&result](FoundFile file, const EntryInfo& info) {
        result.kinds[file.fullPath] = info.kind;
        result.records.push_back(std::move(file));
    });
    FileSearch_SetErrorCallback([&result](const SearchError& error) { result.errors.push_back(error); });
    try {
        searchTree(root, workers);
    } catch (...) {
        FileSearch_ResetOptions();
        throw;
    }
    FileSearch_ResetOptions();
    return result;
}

// A tmpfs mounted over the directory `path` of a fixture through the host's
// mount(8), and taken away again. Wine gives no handle to wait on for a host
// program, so the mount is seen by its effect: a marker inside the directory
// disappears under the new file system and is back after the unmount.
class HostMount {
public:
    explicit HostMount(const std::string& path) : path_(path), marker_(path + "\\unmounted") {
        const HANDLE file = CreateFileA(marker_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return;
        CloseHandle(file);
        mounted_ = runHostCommand("/bin/mount -t tmpfs ferrow-test \"" + hostPathOf(path_) + "\"",
                                  [this] { return GetFileAttributesA(marker_.c_str()) == INVALID_FILE_ATTRIBUTES; });
    }
    ~HostMount() {
        // Lazily: a Wine process of another test may hold the directory open
        // for a moment, and a busy mount must never stay behind.
        if (mounted_ && !runHostCommand("/bin/umount -l \"" + hostPathOf(path_) + "\"", [this] {
                return GetFileAttributesA(marker_.c_str()) != INVALID_FILE_ATTRIBUTES;
            })) {
            std::fprintf(stderr, "cannot unmount %s; stopping before the fixture is removed\n", path_.c_str());
            std::abort();
        }
        DeleteFileA(marker_.c_str());
    }
    bool mounted() const { return mounted_; }

private:
    std::string path_, marker_;
    bool mounted_ = false;
};

constexpr EntryKindMask kEveryKind = kAllEntryKinds;

TEST(WindowsOptions, DirectoryLinksAreLinksOfEveryKindMaskAndNeverDescended) {
    FixtureTree tree;
    tree.addFile("file.txt");
    tree.addFile("directory/inner.txt");
    const std::string up = tree.path("directory/up"), across = tree.path("across");
    LinkRemover remover{{up, across}};
    ASSERT_NO_FATAL_FAILURE(makeDirectoryLink(up, tree.root()));
    ASSERT_NO_FATAL_FAILURE(makeDirectoryLink(across, tree.path("directory")));
    const std::map<std::string, EntryKind> everything = {
        {tree.path("file.txt"), EntryKind::regularFile},
        {tree.path("directory"), EntryKind::directory},
        {tree.path("directory/inner.txt"), EntryKind::regularFile},
        {up, EntryKind::symbolicLink},
        {across, EntryKind::symbolicLink},
    };
    const EntryKindMask masks[] = {entryKindBit(EntryKind::regularFile),
                                   entryKindBit(EntryKind::directory),
                                   entryKindBit(EntryKind::symbolicLink),
                                   kSpecialEntryKinds,
                                   kNonDirectoryEntryKinds,
                                   kEveryKind};
    for (const EntryKindMask mask : masks) {
        std::map<std::string, EntryKind> expected;
        for (const auto& [path, kind] : everything)
            if (mask & entryKindBit(kind)) expected.emplace(path, kind);
        for (int workers : kWorkerCounts) {
            const KindedSearch found = searchKinded(tree.root(), workers, [mask] { FileSearch_SetEntryKinds(mask); });
            EXPECT_EQ(found.kinds, expected) << "mask " << mask << ", " << workers << " workers";
            EXPECT_EQ(found.records.size(), expected.size());
            EXPECT_TRUE(found.errors.empty());
        }
    }
}

// Following links (Wine only, as every case here): the link across is
// descended as the directory it names, the link up to the root is a loop,
// reported once and not listed, and the entry details carry the volume
// serial and file ID that tell the loop.
TEST(WindowsOptions, FollowedDirectoryLinksAreDescendedAndALoopIsReportedOnce) {
    FixtureTree tree;
    tree.addFile("file.txt", "12345");
    tree.addFile("directory/inner.txt", "abc");
    const std::string up = tree.path("directory/up"), across = tree.path("across");
    LinkRemover remover{{up, across}};
    ASSERT_NO_FATAL_FAILURE(makeDirectoryLink(up, tree.root()));
    ASSERT_NO_FATAL_FAILURE(makeDirectoryLink(across, tree.path("directory")));
    const std::map<std::string, EntryKind> expected = {
        {tree.path("file.txt"), EntryKind::regularFile},
        {tree.path("directory"), EntryKind::directory},
        {tree.path("directory/inner.txt"), EntryKind::regularFile},
        {up, EntryKind::directory},
        {across, EntryKind::directory},
        {tree.path("across/inner.txt"), EntryKind::regularFile},
        {tree.path("across/up"), EntryKind::directory},
    };
    for (int workers : kWorkerCounts) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        const OptionsSearch found = searchWithOptions(tree.root(), workers, [] {
            FileSearch_SetEntryKinds(kEveryKind);
            FileSearch_SetFollowLinks(true);
            FileSearch_SetEntryDetails(kEntryIdentity | kEntryLinkTarget);
        });
        EXPECT_EQ(found.kinds(), expected);
        std::multiset<std::string> loops;
        for (const SearchError& error : found.errors) {
            EXPECT_EQ(error.failure, SearchFailure::directoryLoop) << error.path;
            loops.insert(error.path);
        }
        EXPECT_EQ(loops, (std::multiset<std::string>{up, tree.path("across/up")}));
        std::map<std::string, std::uint64_t> inodes;
        for (const Delivery& delivery : found.deliveries) {
            EXPECT_EQ(delivery.info.details, kEntryIdentity | kEntryLinkTarget) << delivery.record.fullPath;
            EXPECT_NE(delivery.info.inode, 0u) << delivery.record.fullPath;
            inodes[delivery.record.fullPath] = delivery.info.inode;
        }
        EXPECT_EQ(inodes[across], inodes[tree.path("directory")]) << "a followed link carries its target's identity";
    }
}

// The link counts and the volume serial are the ones the system reports for
// the file itself (GetFileInformationByHandle), whichever call reads them,
// and staying on the root's volume keeps every directory of one volume.
TEST(WindowsOptions, LinkCountsAndVolumeSerialAreTheFilesOwn) {
    FixtureTree tree;
    tree.addFile("sub/single.txt", "1");
    tree.addFile("sub/linked.txt", "2");
    ASSERT_TRUE(CreateHardLinkA(tree.path("sub/second.txt").c_str(), tree.path("sub/linked.txt").c_str(), nullptr));
    BY_HANDLE_FILE_INFORMATION root;
    const HANDLE rootHandle = CreateFileA(tree.root().c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(rootHandle, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(GetFileInformationByHandle(rootHandle, &root));
    CloseHandle(rootHandle);
    const std::map<std::string, std::uint64_t> expectedLinks = {
        {tree.path("sub/single.txt"), 1}, {tree.path("sub/linked.txt"), 2}, {tree.path("sub/second.txt"), 2}};
    for (int workers : kWorkerCounts) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        const OptionsSearch found = searchWithOptions(tree.root(), workers, [] {
            FileSearch_SetOneFileSystem(true);
            FileSearch_SetEntryDetails(kEntryIdentity | kEntryLinkCount);
        });
        EXPECT_TRUE(found.errors.empty());
        std::map<std::string, std::uint64_t> links, inodes;
        for (const Delivery& delivery : found.deliveries) {
            EXPECT_EQ(delivery.info.details, kEntryIdentity | kEntryLinkCount) << delivery.record.fullPath;
            EXPECT_EQ(delivery.info.device, root.dwVolumeSerialNumber) << delivery.record.fullPath;
            links[delivery.record.fullPath] = delivery.info.linkCount;
            inodes[delivery.record.fullPath] = delivery.info.inode;
        }
        EXPECT_EQ(links, expectedLinks);
        EXPECT_EQ(inodes[tree.path("sub/linked.txt")], inodes[tree.path("sub/second.txt")]);
    }
}

// Hidden is a dot name to the option; a file with the system's hidden
// attribute and no dot is an ordinary file.
// A dot name the code page cannot hold stays a dot name (its short name has
// no dot).
TEST(WindowsOptions, HiddenNamesAreDotNamesNotTheHiddenAttribute) {
    WideTree tree;
    tree.addFile("visible.txt");
    tree.addFile("attribute-hidden.txt");
    const std::string attributeHidden = tree.root() + "\\attribute-hidden.txt";
    ASSERT_TRUE(SetFileAttributesA(attributeHidden.c_str(), FILE_ATTRIBUTE_HIDDEN));
    tree.addFile(".dot.txt");
    tree.addFile(".dot-directory/inner.txt");
    tree.addFile(".dot😀.txt");
    const std::set<std::string> always = {tree.root() + "\\visible.txt", attributeHidden};
    std::set<std::string> withDots = always;
    withDots.insert({tree.root() + "\\.dot.txt", tree.root() + "\\.dot-directory\\inner.txt"});
    for (const bool show : {false, true}) {
        for (int workers : kWorkerCounts) {
            std::set<std::string> paths;
            std::size_t substitutes = 0;
            for (const FoundFile& file :
                 searchKinded(tree.root(), workers, [show] { FileSearch_SetShowHidden(show); }).records) {
                if (file.name.compare(0, 4, ".dot") == 0 && file.name.find('?') != std::string::npos)
                    ++substitutes;
                else
                    paths.insert(file.fullPath);
            }
            EXPECT_EQ(paths, show ? withDots : always) << workers << " workers";
            EXPECT_EQ(substitutes, show ? 1u : 0u) << workers << " workers";
        }
    }
}

// A failure reaches the error callback with the Win32 code and its text,
// also when the test's fault seam injects it as an errno value.
TEST(WindowsOptions, ErrorsCarryWin32Codes) {
    FixtureTree tree;
    tree.addFile("a.txt");
    tree.addFile("refused/b.txt");
    struct Case {
        const char* what;
        std::string root;
        SearchFailure failure;
        std::set<int> systemErrors;  // any one of them
    } cases[] = {
        {"missing root", tree.path("missing"), SearchFailure::openRoot, {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND}},
        {"missing parent of the root", tree.path("missing/deeper"), SearchFailure::openRoot, {ERROR_PATH_NOT_FOUND}},
        {"root is a file", tree.path("a.txt"), SearchFailure::rootNotDirectory, {ERROR_DIRECTORY}},
        {"directory refused through the seam", tree.root(), SearchFailure::openDirectory, {ERROR_ACCESS_DENIED}},
    };
    useListingFault([](platform::ListingCall call, const std::string& path) {
        const std::string refused = "\\refused";
        const bool isRefused =
            path.size() > refused.size() && path.compare(path.size() - refused.size(), refused.size(), refused) == 0;
        return call == platform::ListingCall::openDirectory && isRefused ? EACCES : 0;
    });
    for (const Case& c : cases) {
        for (int workers : kWorkerCounts) {
            const KindedSearch found = searchKinded(c.root, workers, [] {});
            ASSERT_EQ(found.errors.size(), 1u) << c.what;
            const SearchError& error = found.errors[0];
            EXPECT_EQ(error.failure, c.failure) << c.what;
            EXPECT_EQ(c.systemErrors.count(error.systemError), 1u) << c.what << ": " << error.systemError;
            EXPECT_EQ(error.message, platform::systemErrorText(error.systemError)) << c.what;
            EXPECT_FALSE(error.message.empty()) << c.what;
        }
    }
    useListingFault(nullptr);
}

// A mounted file system is a reparse point to Windows (and to Wine): listed
// as a link, never descended, whether or not the search stays on one file
// system.
TEST(WindowsOptions, MountedFileSystemIsALinkAndNeverDescendedMountedByRootOnly) {
    FixtureTree tree;
    tree.addFile("top.txt");
    tree.addDirectory("mounted");
    HostMount mount(tree.path("mounted"));
    if (!mount.mounted()) GTEST_SKIP() << "the host's mount(8) did not mount a tmpfs (it needs root)";
    ASSERT_TRUE(CloseHandle(
        CreateFileA(tree.path("mounted\\inside.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr)));
    for (const bool stay : {false, true}) {
        for (int workers : kWorkerCounts) {
            const KindedSearch found = searchKinded(tree.root(), workers, [stay] {
                FileSearch_SetOneFileSystem(stay);
                FileSearch_SetEntryKinds(kAllEntryKinds);
            });
            EXPECT_EQ(found.kinds, (std::map<std::string, EntryKind>{{tree.path("top.txt"), EntryKind::regularFile},
                                                                     {tree.path("mounted"), EntryKind::symbolicLink}}))
                << (stay ? "one file system, " : "") << workers << " workers";
        }
    }
    DeleteFileA(tree.path("mounted\\inside.txt").c_str());
}

// A FILETIME of 0 means that the file system does not keep the time: its
// text is empty, as for a time the conversion refuses. A tmpfs keeps
// 1601-01-01 00:00:00 UTC, which is FILETIME 0, as a host's time stamp.
TEST(WindowsOptions, FileTimeZeroGivesTheEmptyTextMountedByRootOnly) {
    FixtureTree tree;
    tree.addDirectory("mounted");
    HostMount mount(tree.path("mounted"));
    if (!mount.mounted()) GTEST_SKIP() << "the host's mount(8) did not mount a tmpfs (it needs root)";
    const std::string zero = tree.path("mounted\\zero.txt");
    ASSERT_TRUE(CloseHandle(CreateFileA(zero.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr)));
    ASSERT_TRUE(setHostTimeToFileTimeZero(zero));
    for (int workers : kWorkerCounts) {
        const std::vector<FoundFile> found = searchTree(tree.path("mounted"), workers);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].fullPath, zero);
        EXPECT_EQ(found[0].lastWriteTime, "");
        EXPECT_EQ(found[0].creationTime, "");
    }
    DeleteFileA(zero.c_str());
}

}  // namespace
}  // namespace ferrow::testing
#endif  // _WIN32
