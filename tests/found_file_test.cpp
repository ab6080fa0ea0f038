// The found-file record: how it is built from a listing entry, the path forms
// it carries, and its delivery through the pre-filter to the host.
#include "run/found_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fixture_tree.h"
#include "search_runner.h"

namespace ferrow {
namespace {

using testing::FixtureTree;
using testing::searchTree;
using testing::useListingFault;

// Each row becomes a listing entry, and the record built from it is compared field by field. The
// prefix is joined as it stands: "/data/" and "report.txt" give "/data/report.txt", and an empty
// prefix leaves the bare name.
TEST(MakeFoundFile, JoinsPrefixAndNameAndKeepsTheSize) {
    // The rows around 4294967296 (2^32) catch a size cut to 32 bits, which would turn 4294967297
    // into 1. INT64_MAX is the largest value the signed size can hold, while the listed size is
    // unsigned.
    struct Case {
        const char* prefix;
        const char* name;
        std::uint64_t listedSize;
        const char* fullPath;
        std::int64_t size;
    } cases[] = {
        {"/data/", "report.txt", 5, "/data/report.txt", 5},
        {"", "report.txt", 0, "report.txt", 0},  // the empty root: relative paths
        {"sub/", "a b", 4294967296, "sub/a b", 4294967296},
        {"/", "x", 4294967297, "/x", 4294967297},
        {"/d/", "big", INT64_MAX, "/d/big", INT64_MAX},
    };
    for (const Case& c : cases) {
        platform::ListingEntry entry;
        // Kept in a local because c_str() points into it: the string must outlive the
        // makeFoundFile call that reads the entry.
        const std::string name = c.name;
        entry.name = name.c_str();
        entry.nameLength = name.size();
        entry.size = c.listedSize;
        // One known and one unknown time, so the checks below cover both text forms: a full date
        // and time, and an empty string.
        entry.lastWriteTime = platform::FileTime{platform::kEarliestShownSecond, 0};
        entry.creationTime = platform::kUnknownFileTime;
        const FoundFile record = makeFoundFile(c.prefix, entry);
        EXPECT_EQ(record.folder, c.prefix);
        EXPECT_EQ(record.name, c.name);
        EXPECT_EQ(record.fullPath, c.fullPath);
        EXPECT_EQ(record.size, c.size);
        EXPECT_EQ(record.lastWriteTime, "1601-01-01 00:00:00");
        EXPECT_EQ(record.creationTime, "");
        EXPECT_EQ(record.preFilterResult, 0);
    }
}

// The folder must end in exactly one separator whichever way the root was written, and the full
// path must be that folder plus the name.
TEST(FoundFileSearch, RootWithAndWithoutTrailingSeparatorGiveTheSamePaths) {
    FixtureTree tree;
    tree.addFile("a.txt");
    tree.addFile("sub/b.txt");
    for (const std::string& root : {tree.root(), tree.root() + testing::kSeparator}) {
        std::map<std::string, FoundFile> byName;
        for (FoundFile& file : searchTree(root, 1)) byName[file.name] = file;
        // Has to come before the lookups: operator[] adds a blank record for a missing name, and
        // the failures would then speak of empty strings.
        ASSERT_EQ(byName.size(), 2u) << root;
        EXPECT_EQ(byName["a.txt"].folder, tree.root() + testing::kSeparator);
        EXPECT_EQ(byName["a.txt"].fullPath, tree.path("a.txt"));
        EXPECT_EQ(byName["b.txt"].folder, tree.path("sub/"));
        EXPECT_EQ(byName["b.txt"].fullPath, tree.path("sub/b.txt"));
    }
}

// The working directory belongs to the whole process, so both workers of the search resolve their
// relative paths against the one set here.
TEST(FoundFileSearch, EmptyRootListsTheCurrentDirectoryWithRelativePaths) {
    FixtureTree tree;
    tree.addFile("a.txt");
    tree.addFile("sub/b.txt");
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(tree.root().c_str()), 0);
    std::map<std::string, FoundFile> byName;
    for (FoundFile& file : searchTree("", 2)) byName[file.name] = file;
    // Restored before the remaining assertions, because a failed ASSERT leaves the test at once
    // and would keep later tests in a directory the fixture has removed.
    ASSERT_EQ(chdir(saved), 0);
    ASSERT_EQ(byName.size(), 2u);
    EXPECT_EQ(byName["a.txt"].folder, "");
    EXPECT_EQ(byName["a.txt"].fullPath, "a.txt");
    EXPECT_EQ(byName["b.txt"].folder, std::string("sub") + testing::kSeparator);
    EXPECT_EQ(byName["b.txt"].fullPath, std::string("sub") + testing::kSeparator + "b.txt");
}

#if !defined(_WIN32)  // Windows drive roots: windows_paths_test.cpp
// The system root gets no second separator. Only "/" itself is listed (the
// fault hook refuses every other directory), so the test reads nothing of
// the machine's own files beyond the names of the top-level directories.
std::vector<std::string>* openedDirectories = nullptr;
// Returning 0 lets a call go on, an errno value makes it fail. The path is noted before it is
// refused, so the list holds attempts, not successes. The list has no lock, which suits a search
// with one worker.
int onlyTheSystemRoot(platform::ListingCall call, const std::string& path) {
    if (call != platform::ListingCall::openDirectory) return 0;
    openedDirectories->push_back(path);
    return path == "/" ? 0 : EACCES;
}

TEST(FoundFileSearch, SystemRootGetsNoSecondSeparator) {
    std::vector<std::string> opened;
    openedDirectories = &opened;
    useListingFault(onlyTheSystemRoot);
    const std::vector<FoundFile> found = searchTree("/", 1);
    // Cleared before the assertions, so that a failed one cannot leave the hook in place to write
    // into a vector that is gone.
    useListingFault(nullptr);
    ASSERT_GE(opened.size(), 2u) << "the system root has subdirectories";
    EXPECT_EQ(opened[0], "/");
    // Entry 0 is the root itself. For the others the last slash must also be the first character:
    // "/usr" gives 0 and passes, "//usr" gives 1 and fails.
    for (size_t i = 1; i < opened.size(); ++i) {
        EXPECT_EQ(opened[i].rfind('/'), 0u) << opened[i];
        EXPECT_GT(opened[i].size(), 1u);
    }
    for (const FoundFile& file : found) EXPECT_EQ(file.folder, "/") << file.fullPath;
}
#endif

TEST(FoundFileSearch, SizesAreWholeSixtyFourBitCounts) {
    FixtureTree tree;
    const std::map<std::string, std::int64_t> sizes = {
        {"empty", 0}, {"five", 5}, {"four-gib", 4294967296}, {"four-gib-and-one", 4294967297}};
    for (const auto& [name, size] : sizes) tree.addSparseFile(name, size);
    std::map<std::string, std::int64_t> found;
    for (const FoundFile& file : searchTree(tree.root(), 2)) found[file.name] = file.size;
    // Comparing whole maps also fails on a missing or an extra file.
    EXPECT_EQ(found, sizes);
}

// What the pre-filter does to one file, and what foundFileCallback then sees.
struct PreFilterCase {
    const char* what;
    // Empty means that the search gets no pre-filter.
    boost::function<int(FoundFile&)> preFilter;
    bool delivered;
    // This and deliveredName are not looked at when delivered is false.
    int deliveredResult;
    const char* deliveredName;
};

TEST(FoundFileDelivery, PreFilterDecidesAndItsResultTravelsWithTheRecord) {
    FixtureTree tree;
    tree.addFile("a.txt");
    const PreFilterCase cases[] = {
        {"no pre-filter", {}, true, 0, "a.txt"},
        {"returns 0", [](FoundFile&) { return 0; }, false, 0, ""},
        {"returns 7", [](FoundFile&) { return 7; }, true, 7, "a.txt"},
        {"returns -1", [](FoundFile&) { return -1; }, true, -1, "a.txt"},
        {"writes 5, returns 9",
         [](FoundFile& f) {
             // The return value replaces what the pre-filter wrote: 5 is stored here, 9 is
             // delivered.
             f.preFilterResult = 5;
             return 9;
         },
         true, 9, "a.txt"},
        {"writes 5, returns 0",
         [](FoundFile& f) {
             f.preFilterResult = 5;
             return 0;
         },
         false, 0, ""},
        {"sees the record as built", [](FoundFile& f) { return f.preFilterResult == 0 ? 3 : 0; }, true, 3, "a.txt"},
        {"renames",
         [](FoundFile& f) {
             // The new name reaches the host, but fullPath is not rebuilt from it: the check below
             // still expects the path of a.txt.
             f.name = "renamed";
             return 1;
         },
         true, 1, "renamed"},
    };
    for (const PreFilterCase& c : cases) {
        int preFilterCalls = 0;
        boost::function<int(FoundFile&)> counted;
        // An absent pre-filter has to stay absent. Wrapping it would hand the search a callable
        // one, and calling the empty boost::function inside it would throw.
        if (c.preFilter)
            counted = [&](FoundFile& f) {
                ++preFilterCalls;
                return c.preFilter(f);
            };
        const std::vector<FoundFile> found = searchTree(tree.root(), 1, testing::everyFileTag(), counted);
        // The tree holds one file, so one call is the exact number, also when that file is then
        // dropped.
        EXPECT_EQ(preFilterCalls, c.preFilter ? 1 : 0) << c.what;
        ASSERT_EQ(found.size(), c.delivered ? 1u : 0u) << c.what;
        if (!c.delivered) continue;
        EXPECT_EQ(found[0].preFilterResult, c.deliveredResult) << c.what;
        EXPECT_EQ(found[0].name, c.deliveredName) << c.what;
        EXPECT_EQ(found[0].fullPath, tree.path("a.txt")) << c.what;
    }
}

TEST(FoundFileDelivery, FileRefusedByTheTagReachesNeitherCallback) {
    FixtureTree tree;
    tree.addFile("keep.txt");
    tree.addFile("drop.dat");
    FileTag tag = testing::everyFileTag();
    tag.nameTagsEnabled = true;
    tag.nameTags = ".txt";
    std::vector<std::string> preFiltered;
    const std::vector<FoundFile> found = searchTree(tree.root(), 2, tag, [&](FoundFile& f) {
        preFiltered.push_back(f.name);
        // Accepts whatever gets here, so a file missing from the result cannot be the pre-filter's
        // doing.
        return 1;
    });
    EXPECT_EQ(preFiltered, std::vector<std::string>{"keep.txt"});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "keep.txt");
}

}  // namespace
}  // namespace ferrow
