// The opt-in options of <ferrow/search_options.h>: entry kinds, hidden names,
// the directory filter, one file system and the error callback, each at 1, 2
// and 16 workers. Options are reset after every search, so each case starts
// from the defaults.
#include <ferrow/search_options.h>
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "fixture_tree.h"
#include "platform/listing.h"
#include "run/test_seam.h"
#include "search_runner.h"
#if !defined(_WIN32)
#include "hostile_fixtures.h"
#endif

namespace ferrow::testing {
namespace {

// Turns names relative to the tree into the full paths a search delivers. The result is a set, so
// a comparison with it checks which paths came, not how often each did.
std::set<std::string> pathsIn(const FixtureTree& tree, std::initializer_list<const char*> relative) {
    std::set<std::string> paths;
    for (const char* path : relative) paths.insert(tree.path(path));
    return paths;
}

// The directories the search opened, counted through the listing's fault
// seam (which lets every call through).
struct OpenedDirectories {
    // Several workers can open directories at the same moment, so recordOpen takes this lock
    // around each insertion.
    std::mutex lock;
    // A multiset keeps repeats: a directory opened twice would appear twice here and differ from
    // the expected list.
    std::multiset<std::string> paths;
} opened;

// The return value is the error to inject, and 0 injects none. Calls that read entries or details
// leave before the lock is taken, so only opens are serialised by the recording.
int recordOpen(platform::ListingCall call, const std::string& path) {
    if (call != platform::ListingCall::openDirectory) return 0;
    std::lock_guard<std::mutex> guard(opened.lock);
    opened.paths.insert(path);
    return 0;
}

// Records opens for the lifetime of the object. It must exist before the search starts, and only
// one may live at a time because all instances share the global `opened`. paths() reads without
// the lock, so call it only once the scan has returned and no worker can still be recording.
class RecordOpens {
public:
    RecordOpens() {
        // Cleared before the hook goes in, so opens from an earlier worker count cannot be counted
        // again in this one.
        opened.paths.clear();
        useListingFault(recordOpen);
    }
    ~RecordOpens() { useListingFault(nullptr); }
    std::multiset<std::string> paths() const { return opened.paths; }
};

std::string workersTrace(int workers) { return std::to_string(workers) + " workers"; }

TEST(EntryKinds, DirectoriesAreDeliveredWithTheirOwnRecordsBeforeAnythingBelowThem) {
    FixtureTree tree;
    tree.addFile("top.txt", "abc");
    tree.addFile("a.d/x.txt");
    tree.addFile("b/c.d/y.txt");
    tree.addFile("b/z.txt");
    for (const int workers : kWorkerCounts) {
        SCOPED_TRACE(workersTrace(workers));
        const OptionsSearch all =
            searchWithOptions(tree.root(), workers, [] { FileSearch_SetEntryKinds(kAllEntryKinds); });
        EXPECT_EQ(all.paths(), pathsIn(tree, {"top.txt", "a.d", "a.d/x.txt", "b", "b/c.d", "b/c.d/y.txt", "b/z.txt"}));
        // Holds the paths delivered so far. Because deliveries are kept in arrival order, looking
        // a parent up here tests that it came earlier, not merely that it came at some point.
        std::set<std::string> seen;
        for (const Delivery& delivery : all.deliveries) {
            const FoundFile& record = delivery.record;
            // A record's folder ends in a separator while a directory's own fullPath does not.
            // Dropping the last character makes them comparable: for b/c.d the folder "<root>/b/"
            // becomes "<root>/b".
            const std::string parent = record.folder.substr(0, record.folder.size() - 1);
            // The root itself is not delivered, as the expected paths above show, so entries
            // directly below it have no parent to look for.
            if (parent != tree.root()) {
                EXPECT_TRUE(seen.count(parent)) << record.fullPath << " before its directory";
            }
            seen.insert(record.fullPath);
            if (record.name == "c.d") {
                EXPECT_EQ(delivery.info.kind, EntryKind::directory);
                // Depth counts from the root's own entries, which are at 1: b is at 1 and b/c.d at
                // 2.
                EXPECT_EQ(delivery.info.depth, 2);
                EXPECT_EQ(record.folder, tree.path("b") + kSeparator);
                EXPECT_FALSE(record.lastWriteTime.empty());
            }
            if (record.name == "top.txt") {
                EXPECT_EQ(delivery.info.kind, EntryKind::regularFile);
                EXPECT_EQ(delivery.info.depth, 1);
                EXPECT_EQ(record.size, 3);
            }
        }

        // Directories pass the same tag as files; one the tag refuses is
        // still descended.
        FileTag tag = everyFileTag();
        // The tag matches a.d and b/c.d but not b. Finding b/c.d therefore proves that b was
        // entered although it was refused delivery itself.
        tag.nameTags = ".d";
        tag.nameTagsEnabled = true;
        const OptionsSearch tagged = searchWithOptions(
            tree.root(), workers, [] { FileSearch_SetEntryKinds(entryKindBit(EntryKind::directory)); }, tag);
        EXPECT_EQ(tagged.paths(), pathsIn(tree, {"a.d", "b/c.d"}));
    }
}

// In the default case .hid/inside is missing although its own name has no dot, because a hidden
// directory is not entered. The expected sets hold neither "." nor "..", so either one being
// delivered would fail the comparison, most directly in the case that shows directories.
TEST(HiddenNames, DotNamesAreListedOnlyWhenAskedForAndDotAndDotDotNever) {
    FixtureTree tree;
    tree.addFile(".dotfile");
    tree.addFile(".hid/inside");
    tree.addFile("vis/.inner");
    tree.addFile("vis/plain");
    const struct {
        const char* name;
        bool show;
        EntryKindMask kinds;
        std::set<std::string> expected;
    } cases[] = {
        {"default", false, kNonDirectoryEntryKinds, pathsIn(tree, {"vis/plain"})},
        {"shown", true, kNonDirectoryEntryKinds, pathsIn(tree, {".dotfile", ".hid/inside", "vis/.inner", "vis/plain"})},
        {"shown with directories", true, kAllEntryKinds,
         pathsIn(tree, {".dotfile", ".hid", ".hid/inside", "vis", "vis/.inner", "vis/plain"})},
    };
    for (const auto& c : cases) {
        for (const int workers : kWorkerCounts) {
            SCOPED_TRACE(std::string(c.name) + ", " + workersTrace(workers));
            const OptionsSearch found = searchWithOptions(tree.root(), workers, [&] {
                FileSearch_SetShowHidden(c.show);
                FileSearch_SetEntryKinds(c.kinds);
            });
            EXPECT_EQ(found.paths(), c.expected);
        }
    }
}

TEST(DirectoryFilter, SeesEachSubdirectoryWithItsPathNameAndDepthAndPrunedOnesAreNeverOpened) {
    FixtureTree tree;
    tree.addFile("keep/a");
    tree.addFile("keep/skip/b");
    tree.addFile("skip/c");
    tree.addFile("keep/deep/er/d");
    tree.addFile("top");
    using Call = std::tuple<std::string, std::string, int>;
    // The five subdirectories, each with the arguments the filter should receive. The root is
    // absent: it is opened without the filter being asked, which is why it still heads every list
    // of opened directories below.
    const std::set<Call> everyCall = {
        {tree.path("keep"), "keep", 1},      {tree.path("skip"), "skip", 1},       {tree.path("keep/skip"), "skip", 2},
        {tree.path("keep/deep"), "deep", 2}, {tree.path("keep/deep/er"), "er", 3},
    };
    const struct {
        const char* name;
        std::function<bool(const std::string&, const std::string&, int)> descend;
        std::set<std::string> files;
        // Compared with repeats, so this checks both that pruned directories stay closed and that
        // each of the others is opened exactly once.
        std::multiset<std::string> opened;
    } cases[] = {
        {"every directory",
         [](const std::string&, const std::string&, int) { return true; },
         pathsIn(tree, {"keep/a", "keep/skip/b", "skip/c", "keep/deep/er/d", "top"}),
         {tree.root(), tree.path("keep"), tree.path("skip"), tree.path("keep/skip"), tree.path("keep/deep"),
          tree.path("keep/deep/er")}},
        {"by name",
         [](const std::string&, const std::string& name, int) { return name != "skip"; },
         pathsIn(tree, {"keep/a", "keep/deep/er/d", "top"}),
         {tree.root(), tree.path("keep"), tree.path("keep/deep"), tree.path("keep/deep/er")}},
        {"by depth",
         [](const std::string&, const std::string&, int depth) { return depth < 2; },
         pathsIn(tree, {"keep/a", "skip/c", "top"}),
         {tree.root(), tree.path("keep"), tree.path("skip")}},
    };
    // In the "by depth" case keep and skip pass at depth 1, while keep/skip and keep/deep are
    // refused at depth 2. So keep/a and skip/c are found, keep/deep/er/d is not, and only three
    // directories are opened.
    for (const auto& c : cases) {
        for (const int workers : kWorkerCounts) {
            SCOPED_TRACE(std::string(c.name) + ", " + workersTrace(workers));
            // Held through shared pointers that the filter copies, so the set and its mutex live
            // as long as any copy of the filter does. The case `c` can be captured by reference
            // because it outlasts the search.
            auto calls = std::make_shared<std::set<Call>>();
            auto lock = std::make_shared<std::mutex>();
            const RecordOpens opens;
            const OptionsSearch found = searchWithOptions(tree.root(), workers, [&] {
                FileSearch_SetDirectoryFilter(
                    [&c, calls, lock](const std::string& path, const std::string& name, int depth) {
                        {
                            // The inner block ends before `descend` runs, so the lock covers only
                            // the shared set and filter calls on different workers do not wait for
                            // each other's decision.
                            std::lock_guard<std::mutex> guard(*lock);
                            calls->insert({path, name, depth});
                        }
                        return c.descend(path, name, depth);
                    });
            });
            EXPECT_EQ(found.paths(), c.files);
            EXPECT_EQ(opens.paths(), c.opened);
            // Only a filter that refuses nothing is sure to be asked about the whole tree. With
            // "by depth", for example, keep/deep/er is never reached, so its call would be
            // missing.
            if (std::string(c.name) == "every directory") {
                EXPECT_EQ(*calls, everyCall);
            }
        }
    }
}

TEST(DirectoryFilter, AnExceptionFromItStopsTheSearchAndIsRethrownByTheScan) {
    FixtureTree tree;
    // Twenty separate branches each hold a "sub", so with many workers the filter can throw on
    // more than one of them during the same search. The scan must still end with a single
    // exception for the caller.
    for (int i = 0; i < 20; ++i) tree.addFile("d" + std::to_string(i) + "/sub/f");
    for (const int workers : kWorkerCounts) {
        SCOPED_TRACE(workersTrace(workers));
        // The exception leaves searchWithOptions by unwinding, which also resets the options. The
        // throwing filter is therefore gone when the next search runs, and that search must find
        // all 20 files.
        EXPECT_THROW(searchWithOptions(tree.root(), workers,
                                       [] {
                                           FileSearch_SetDirectoryFilter(
                                               [](const std::string&, const std::string& name, int) -> bool {
                                                   if (name == "sub") throw std::runtime_error("filter failed");
                                                   return true;
                                               });
                                       }),
                     std::runtime_error);
        // The library is ready for the next search.
        EXPECT_EQ(searchWithOptions(tree.root(), workers, [] {}).paths().size(), 20u);
    }
}

// One error is expected at each worker count, so the failure belongs to the search as a whole and
// not to each worker that might have touched the root.
TEST(SearchErrors, TheRootThatCannotBeSearchedIsReportedOnce) {
    FixtureTree tree;
    tree.addFile("file");
    const struct {
        const char* name;
        std::string root;
        SearchFailure failure;
        PortableError portableError;
    } cases[] = {
        {"missing", tree.path("missing"), SearchFailure::openRoot, PortableError::notFound},
        {"a file", tree.path("file"), SearchFailure::rootNotDirectory, PortableError::notADirectory},
    };
    for (const auto& c : cases) {
        for (const int workers : kWorkerCounts) {
            SCOPED_TRACE(std::string(c.name) + ", " + workersTrace(workers));
            const OptionsSearch found = searchWithOptions(c.root, workers, [] {});
            EXPECT_TRUE(found.deliveries.empty());
            // An ASSERT, because the lines after it index errors[0], which does not exist if the
            // list is empty.
            ASSERT_EQ(found.errors.size(), 1u);
            EXPECT_EQ(found.errors[0].failure, c.failure);
            EXPECT_EQ(found.errors[0].path, c.root);
            EXPECT_NE(found.errors[0].systemError, 0);
            // The message is compared with the platform's text for the same error number, not with
            // a literal, so the check does not depend on the system's wording.
            EXPECT_EQ(found.errors[0].message, platform::systemErrorText(found.errors[0].systemError));
            EXPECT_EQ(found.errors[0].portableError, c.portableError);
        }
    }
}

// Fails every call of one kind on the directory "bad".
platform::ListingCall failedCall;
// The hook is a plain function pointer and cannot capture, so the call to fail is passed in the
// global `failedCall`. It may only be changed while no search runs, since workers read it without
// a lock.
int failInBad(platform::ListingCall call, const std::string& path) {
    // The leading separator makes the match cover a whole name: "<root>/bad" matches, while a
    // directory called "notbad" would not.
    const std::string bad = std::string(1, kSeparator) + "bad";
    return call == failedCall && path.size() > bad.size() &&
                   path.compare(path.size() - bad.size(), bad.size(), bad) == 0
               ? EACCES
               : 0;
}

TEST(SearchErrors, EachListingFailureIsReportedWithItsPathAndTheRestIsSearched) {
    FixtureTree tree;
    tree.addFile("good/g");
    tree.addFile("bad/one");
    tree.addFile("bad/two");
    // Failing to open or read "bad" gives one error for the directory itself. Failing to read
    // details gives one for each entry in it, so both bad/one and bad/two are expected even though
    // the hook matches on the directory's path.
    const struct {
        const char* name;
        platform::ListingCall call;
        SearchFailure failure;
        std::multiset<std::string> failedPaths;
        std::set<std::string> found;
    } cases[] = {
        {"open",
         platform::ListingCall::openDirectory,
         SearchFailure::openDirectory,
         {tree.path("bad")},
         pathsIn(tree, {"good/g"})},
        {"read",
         platform::ListingCall::readEntries,
         SearchFailure::readDirectory,
         {tree.path("bad")},
         pathsIn(tree, {"good/g"})},
        {"details",
         platform::ListingCall::readDetails,
         SearchFailure::readDetails,
         {tree.path("bad/one"), tree.path("bad/two")},
         pathsIn(tree, {"good/g"})},
    };
    for (const auto& c : cases) {
        for (const int workers : kWorkerCounts) {
            SCOPED_TRACE(std::string(c.name) + ", " + workersTrace(workers));
            // Set before the hook is installed, so the hook cannot run with the previous case's
            // call.
            failedCall = c.call;
            useListingFault(failInBad);
            const OptionsSearch found = searchWithOptions(tree.root(), workers, [] {});
            // Removed before the checks, so no later search meets the injected failure whatever
            // the expectations report.
            useListingFault(nullptr);
            EXPECT_EQ(found.paths(), c.found);
            // A multiset, so a failure reported twice for the same path does not pass as one.
            std::multiset<std::string> failedPaths;
            for (const SearchError& error : found.errors) {
                EXPECT_EQ(error.failure, c.failure);
                EXPECT_EQ(error.message, platform::systemErrorText(error.systemError));
                failedPaths.insert(error.path);
            }
            EXPECT_EQ(failedPaths, c.failedPaths);
        }
    }
}

// Attempts are numbered from 0 and the odd ones fail, so any run of 16 has exactly 8 failures,
// wherever the static counter stood when it began. The counter is atomic and is not reset between
// searches.
int failEveryOtherCreation(pthread_t* thread, void* (*start)(void*)) {
    static std::atomic<int> attempts{0};
    if (attempts.fetch_add(1) % 2 == 1) return EAGAIN;
    return pthread_create(thread, nullptr, start, nullptr);
}

TEST(SearchErrors, AWorkerThatCannotBeStartedIsReportedAndTheOthersSearch) {
    FixtureTree tree;
    tree.addFile("a/b/c");
    tree.addFile("d");
    useThreadCreator(failEveryOtherCreation);
    const OptionsSearch found = searchWithOptions(tree.root(), 16, [] {});
    useThreadCreator(nullptr);
    EXPECT_EQ(found.paths(), pathsIn(tree, {"a/b/c", "d"}));
    // Half of the 16 requested workers. The files must still all be found, so the eight that did
    // start have to share the whole tree.
    ASSERT_EQ(found.errors.size(), 8u);
    for (const SearchError& error : found.errors) {
        EXPECT_EQ(error.failure, SearchFailure::startWorker);
        EXPECT_EQ(error.systemError, EAGAIN);
        // EAGAIN has no portable counterpart of its own here, so callers have to look at
        // systemError to tell it apart.
        EXPECT_EQ(error.portableError, PortableError::other);
        // A worker that did not start was not handling any entry, so there is no path to report.
        EXPECT_TRUE(error.path.empty());
    }
}

// Calls the library directly, since searchWithOptions resets the options after each search and
// would hide whether they last. The option is set once before two rounds. The callback tries to
// undo it during both, so finding .hidden in round 1 shows that the attempts made in round 0 had
// no effect.
TEST(SearchOptions, AreIgnoredWhileASearchRunsAndLastUntilChanged) {
    FixtureTree tree;
    tree.addFile(".hidden");
    tree.addFile("plain");
    for (const int workers : kWorkerCounts) {
        SCOPED_TRACE(workersTrace(workers));
        FileSearch_SetShowHidden(true);
        std::set<std::string> paths;
        SearchConfig config;
        config.workerCount = workers;
        // Inserts without a lock, relying on the library to make one delivery at a time. `paths`
        // is captured by reference and must outlive every scan that uses this config.
        config.foundFileCallback = [&paths](FoundFile file) {
            paths.insert(file.fullPath);
            FileSearch_SetShowHidden(false);  // ignored: a search runs
            FileSearch_ResetOptions();        // ignored too
        };
        for (int round = 0; round < 2; ++round) {
            paths.clear();
            FileSearch_Init(config);
            FileSearch_SetScanPath(tree.root());
            FileSearch_SetFileTag(everyFileTag());
            FileSearch_Scan();
            EXPECT_EQ(paths, pathsIn(tree, {".hidden", "plain"})) << "round " << round;
        }
        // The same call that was ignored inside the callback takes effect here, between searches,
        // so the next scan finds only "plain".
        FileSearch_ResetOptions();
        paths.clear();
        FileSearch_Init(config);
        FileSearch_SetScanPath(tree.root());
        FileSearch_Scan();
        EXPECT_EQ(paths, pathsIn(tree, {"plain"}));
    }
}

#if !defined(_WIN32)

TEST(EntryKinds, EachKindAloneAndTogether) {
    HostileTree tree;
    // Making a device node can be refused, so the fixture reports whether it succeeded. The device
    // is expected only if it exists, and the other kinds are tested either way.
    bool madeDevice = false;
    buildSpecial(tree, "special", &madeDevice);
    tree.addLink("special/link", "plain");
    tree.addDirectory("special/dir");
    std::map<std::string, EntryKind> made = {
        {tree.path("special"), EntryKind::directory},         {tree.path("special/fifo"), EntryKind::fifo},
        {tree.path("special/socket"), EntryKind::socket},     {tree.path("special/plain"), EntryKind::regularFile},
        {tree.path("special/link"), EntryKind::symbolicLink}, {tree.path("special/dir"), EntryKind::directory},
    };
    if (madeDevice) made[tree.path("special/device")] = EntryKind::characterDevice;
    const struct {
        const char* name;
        EntryKindMask kinds;
    } cases[] = {
        {"default", kNonDirectoryEntryKinds},
        {"regular files", entryKindBit(EntryKind::regularFile)},
        {"links", entryKindBit(EntryKind::symbolicLink)},
        {"FIFOs", entryKindBit(EntryKind::fifo)},
        {"sockets", entryKindBit(EntryKind::socket)},
        {"character devices", entryKindBit(EntryKind::characterDevice)},
        {"directories", entryKindBit(EntryKind::directory)},
        {"special files", kSpecialEntryKinds},
        {"files and links", entryKindBit(EntryKind::regularFile) | entryKindBit(EntryKind::symbolicLink)},
        {"everything", kAllEntryKinds},
        {"nothing", 0},
    };
    for (const auto& c : cases) {
        // Derived from the mask instead of listed per case. For "directories" only special and
        // special/dir remain, and for "nothing" the map is empty. With "links" the link is
        // expected although its parent is filtered out, so the kinds select what is delivered and
        // not what is descended.
        std::map<std::string, EntryKind> expected;
        for (const auto& [path, kind] : made)
            if (c.kinds & entryKindBit(kind)) expected[path] = kind;
        for (const int workers : kWorkerCounts) {
            SCOPED_TRACE(std::string(c.name) + ", " + workersTrace(workers));
            const OptionsSearch found =
                searchWithOptions(tree.root(), workers, [&] { FileSearch_SetEntryKinds(c.kinds); });
            EXPECT_EQ(found.kinds(), expected);
            // kinds() is keyed by path and would merge a repeated delivery, so the raw number of
            // deliveries is compared as well.
            EXPECT_EQ(found.deliveries.size(), expected.size()) << "an entry delivered twice";
        }
    }
    if (!madeDevice) std::printf("note: no device node could be made here, so none was searched\n");
}

// A child that has given up root meets real permission errors: a directory
// it may not read, one it may not enter (its entries' details cannot be read
// and its subdirectory cannot be opened), and one it may do neither with.
// Asked for directories too, it cannot read the details of no-search/sub
// either: that path is still told once, not once more when it fails to open.
using ErrorSet = std::set<std::tuple<SearchFailure, std::string, int>>;

// Gives up root for good, so it may run only in a child process. The result becomes the child's
// exit status: 0 for success, 1 for wrong errors, 2 for wrong paths and 3 if the privileges could
// not be dropped.
int checkErrorsWithoutPrivileges(const FixtureTree& tree, int workers, EntryKindMask kinds, const ErrorSet& expected,
                                 const std::set<std::string>& expectedPaths) {
    constexpr uid_t kNobody = 65534;
    // The user id must go last: once it is no longer root, the process may not change its groups
    // or group id. The supplementary groups are emptied so that none of them grants access.
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) return 3;
    const OptionsSearch found = searchWithOptions(tree.root(), workers, [kinds] { FileSearch_SetEntryKinds(kinds); });
    ErrorSet errors;
    bool portable = true;
    for (const SearchError& error : found.errors) {
        errors.insert({error.failure, error.path, error.systemError});
        portable = portable && error.portableError == PortableError::permissionDenied;
    }
    // The set comparison ignores repeats, so the count is checked too: four distinct errors with
    // one told twice would match the set but give a size of 5.
    if (errors != expected || found.errors.size() != expected.size() || !portable) {
        for (const SearchError& error : found.errors)
            std::fprintf(stderr, "met: %d %s %d (portable %d)\n", static_cast<int>(error.failure), error.path.c_str(),
                         error.systemError, static_cast<int>(error.portableError));
        return 1;
    }
    return found.paths() == expectedPaths ? 0 : 2;
}

TEST(SearchErrors, RealPermissionErrorsAreReportedOnceInAChildThatGaveUpRoot) {
    HostileTree tree;
    // The child runs as another user and must be able to list and enter the root. Otherwise the
    // search would fail there and never reach the locked directories.
    ASSERT_EQ(chmod(tree.root().c_str(), 0755), 0);
    tree.addFile("readable/file.txt");
    // The child is neither owner nor group member, so the last octal digit decides. 0311 leaves it
    // 1, enter but not list; 0644 leaves it 4, list but not enter; 0000 leaves it nothing.
    const struct {
        const char* directory;
        mode_t mode;
    } locked[] = {{"no-read", 0311}, {"no-search", 0644}, {"neither", 0000}};
    for (const auto& [directory, mode] : locked) {
        tree.addFile(std::string(directory) + "/hidden.txt");
        tree.addFile(std::string(directory) + "/sub/hidden.txt");
        ASSERT_EQ(chmod(tree.path(directory).c_str(), mode), 0);
    }
    // In no-search the names can be listed, so its two entries fail separately: hidden.txt when
    // its details are read, and sub when it is opened. The other two directories fail at once, and
    // nothing below them is reported.
    const ErrorSet filesOnly = {
        {SearchFailure::openDirectory, tree.path("no-read"), EACCES},
        {SearchFailure::openDirectory, tree.path("neither"), EACCES},
        {SearchFailure::readDetails, tree.path("no-search/hidden.txt"), EACCES},
        {SearchFailure::openDirectory, tree.path("no-search/sub"), EACCES},
    };
    // When directories are delivered too, the details of sub are needed first, so its one error
    // moves from openDirectory to readDetails and the total stays at four.
    ErrorSet everyKind = filesOnly;
    everyKind.erase({SearchFailure::openDirectory, tree.path("no-search/sub"), EACCES});
    everyKind.insert({SearchFailure::readDetails, tree.path("no-search/sub"), EACCES});
    const struct {
        const char* name;
        EntryKindMask kinds;
        const ErrorSet& errors;
        // With every kind asked for, the three locked directories are still delivered. Reading
        // their details needs access only to the root that holds them, not to the directories
        // themselves.
        std::set<std::string> paths;
    } cases[] = {
        {"files", kNonDirectoryEntryKinds, filesOnly, pathsIn(tree, {"readable/file.txt"})},
        {"every kind", kAllEntryKinds, everyKind,
         pathsIn(tree, {"readable", "readable/file.txt", "no-read", "no-search", "neither"})},
    };
    for (const auto& c : cases) {
        for (const int workers : kWorkerCounts) {
            SCOPED_TRACE(std::string(c.name) + ", " + workersTrace(workers));
            // A fresh child for each case and worker count, because one that has dropped root
            // cannot regain it for the next.
            const int status = exitStatusInChild("errors without privileges", [&] {
                return checkErrorsWithoutPrivileges(tree, workers, c.kinds, c.errors, c.paths);
            });
            EXPECT_EQ(status, 0) << "1: other errors or one told twice (listed above), 2: other files, "
                                    "3: could not drop privileges";
        }
    }
}

// In a child with a mount namespace of its own, a tmpfs is mounted inside the
// tree; only the child ever sees it. Returns 77 where the namespace or the
// mount is refused.
int checkOneFileSystem(const FixtureTree& tree, int workers) {
    if (unshare(CLONE_NEWNS) != 0) return 77;
    // Makes every mount private to this namespace. Where mounts are shared by default, the tmpfs
    // would otherwise propagate back to the parent's namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
    if (mount("ferrow-test", tree.path("mnt").c_str(), "tmpfs", 0, nullptr) != 0) return 77;
    // Created after the mount, so the file lives on the tmpfs. The directory mnt underneath stays
    // empty in the parent's view.
    std::FILE* inside = std::fopen(tree.path("mnt/inside").c_str(), "w");
    if (!inside) return 3;
    std::fclose(inside);
    const std::set<std::string> outside = pathsIn(tree, {"top", "mnt", "sub", "sub/f"});
    const auto search = [&](bool stay) {
        return searchWithOptions(tree.root(), workers,
                                 [stay] {
                                     FileSearch_SetOneFileSystem(stay);
                                     FileSearch_SetEntryKinds(kAllEntryKinds);
                                 })
            .paths();
    };
    std::set<std::string> everything = outside;
    everything.insert(tree.path("mnt/inside"));
    // The second search is the control: it must find mnt/inside without the option, which shows
    // that its absence from the first result is the option's doing.
    if (search(true) != outside) return 1;
    return search(false) == everything ? 0 : 2;
}

TEST(OneFileSystem, ADirectoryOnAnotherFileSystemIsListedButNotDescended) {
    HostileTree tree;
    tree.addFile("top");
    tree.addFile("sub/f");
    tree.addDirectory("mnt");
    for (const int workers : kWorkerCounts) {
        SCOPED_TRACE(workersTrace(workers));
        const int status = exitStatusInChild("one file system", [&] { return checkOneFileSystem(tree, workers); });
        // The status 77 comes only from the setup, before anything is searched, so skipping hides
        // no search failure. No unmount is needed, as the mount goes away with the child's
        // namespace.
        if (status == 77) GTEST_SKIP() << "this machine refuses a mount namespace or a tmpfs mount to the test";
        EXPECT_EQ(status, 0) << "1: the other file system was descended, 2: not found without the option, "
                                "3: no file could be made on it";
    }
}

#endif  // !_WIN32

}  // namespace
}  // namespace ferrow::testing
