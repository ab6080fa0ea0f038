// The owner of a hard-linked file where the walk reads no link counts (as
// ferrow-du does on Windows): the tally is fed the entries of a real tree
// once with their counts and once without, in several delivery orders, and
// must give the same sizes, the same owner and the same marks each time.
// The files are real, so that the counts read from the paths of an
// identity met twice are the system's own.
#include "tally/linked_file_owners.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "fixture_tree.h"
#include "tally/usage_tally.h"

namespace ferrow_du {
namespace {

struct FedEntry {
    std::string relative;
    EntryKind kind = EntryKind::regularFile;
    std::uint64_t device = 0, inode = 0, linkCount = 0, allocated = 0;
    std::int64_t size = 0;
};

// Each entry as the library would deliver it, read with lstat.
FedEntry fedEntry(const ferrow::testing::FixtureTree& tree, const std::string& relative) {
    struct stat details {};
    EXPECT_EQ(lstat(tree.path(relative).c_str(), &details), 0) << relative;
    FedEntry entry;
    entry.relative = relative;
    entry.kind = S_ISDIR(details.st_mode)   ? EntryKind::directory
                 : S_ISLNK(details.st_mode) ? EntryKind::symbolicLink
                                            : EntryKind::regularFile;
    entry.device = details.st_dev;
    entry.inode = details.st_ino;
    entry.linkCount = details.st_nlink;
    entry.allocated = static_cast<std::uint64_t>(details.st_blocks) * 512;
    entry.size = details.st_size;
    return entry;
}

struct FileOutcome {
    std::string path;
    bool counted;
    std::uint32_t linkCount;
    bool operator==(const FileOutcome& other) const {
        return path == other.path && counted == other.counted && linkCount == other.linkCount;
    }
};

std::ostream& operator<<(std::ostream& out, const FileOutcome& file) {
    return out << file.path << (file.counted ? " counted" : " not counted") << ", links " << file.linkCount;
}

struct TallyOutcome {
    std::uint64_t diskBytes = 0, apparentBytes = 0, inodes = 0;
    std::vector<std::pair<std::string, std::uint64_t>> directoryBytes;
    std::vector<FileOutcome> files;
};

void collect(const DirectoryUsage& directory, const std::string& path, TallyOutcome& outcome) {
    outcome.directoryBytes.emplace_back(path, directory.diskBytes);
    for (const FileUsage& file : directory.files)
        outcome.files.push_back({path + "/" + std::string(file.name), file.counted, file.linkCount});
    for (const DirectoryUsage* child : directory.children) collect(*child, path + "/" + child->name, outcome);
}

TallyOutcome tallyOf(const ferrow::testing::FixtureTree& tree, const std::vector<FedEntry>& entries,
                     bool linkCountsRead) {
    TallySettings settings;
    settings.keepFiles = true;
    settings.linkCountsRead = linkCountsRead;
    struct stat rootDetails {};
    EXPECT_EQ(stat(tree.root().c_str(), &rootDetails), 0);
    RootStatus rootStatus;
    rootStatus.found = rootStatus.isDirectory = rootStatus.hasIdentity = true;
    rootStatus.device = rootDetails.st_dev;
    rootStatus.inode = rootDetails.st_ino;
    LinkedInodes linkedInodes(true);
    UsageTally tally(tree.root(), rootStatus, settings, linkedInodes);
    for (const FedEntry& fed : entries) {
        const std::string fullPath = tree.path(fed.relative);
        const std::size_t cut = fullPath.rfind('/') + 1;
        EntryView view;
        view.fullPath = fullPath;
        view.folder = std::string_view(fullPath).substr(0, cut);
        view.name = std::string_view(fullPath).substr(cut);
        view.size = fed.size;
        view.info.kind = fed.kind;
        view.info.depth = static_cast<int>(std::count(fed.relative.begin(), fed.relative.end(), '/')) + 1;
        view.info.details = kEntryIdentity | kEntryAllocated | (linkCountsRead ? kEntryLinkCount : 0);
        view.info.device = fed.device;
        view.info.inode = fed.inode;
        view.info.linkCount = linkCountsRead ? fed.linkCount : 0;
        view.info.allocatedSize = fed.allocated;
        tally.add(view);
    }
    const DirectoryUsage& root = tally.sumTotals();
    TallyOutcome outcome;
    outcome.diskBytes = root.diskBytes;
    outcome.apparentBytes = root.apparentBytes;
    outcome.inodes = root.inodes;
    collect(root, ".", outcome);
    std::sort(outcome.directoryBytes.begin(), outcome.directoryBytes.end());
    std::sort(outcome.files.begin(), outcome.files.end(),
              [](const FileOutcome& a, const FileOutcome& b) { return a.path < b.path; });
    return outcome;
}

TEST(LinkedFileOwners, WithoutLinkCountsTheSameOwnersSizesAndMarks) {
    ferrow::testing::FixtureTree tree;
    tree.addFile("a/f", std::string(50000, 'f'));
    tree.addDirectory("b");
    tree.addDirectory("a-x");
    for (const char* link : {"b/f", "a-x/f"})
        ASSERT_EQ(::link(tree.path("a/f").c_str(), tree.path(link).c_str()), 0) << link;
    tree.addFile("c/one", std::string(9000, '1'));
    tree.addFile("c/two", std::string(9000, '2'));
    tree.addFile("c/plain", std::string(7000, 'p'));
    tree.addFile("c/unknown-a", std::string(5000, 'u'));
    tree.addFile("c/unknown-b", std::string(5000, 'v'));
    tree.addLink("a/link", "f");

    std::vector<FedEntry> directories, files;
    for (const char* directory : {"a", "a-x", "b", "c"}) directories.push_back(fedEntry(tree, directory));
    for (const char* file :
         {"a/f", "b/f", "a-x/f", "c/one", "c/two", "c/plain", "c/unknown-a", "c/unknown-b", "a/link"})
        files.push_back(fedEntry(tree, file));
    // c/two is listed with the identity of c/one, as Wine lists a link to a
    // file with the identity of the file; the unknown ones with a file ID of
    // 0, which a volume without file IDs gives every file.
    files[4].inode = files[3].inode;
    files[6].inode = files[7].inode = 0;

    const auto fed = [&](std::vector<FedEntry> inOrder) {
        inOrder.insert(inOrder.begin(), directories.begin(), directories.end());
        return inOrder;
    };
    const TallyOutcome counted = tallyOf(tree, fed(files), true);
    // The first path in name order owns the file: "a/f" before "a-x/f" (a
    // separator sorts before every byte of a name) and "b/f"; every link is
    // marked with the file's three links, the two files of one identity and
    // one link each are two files.
    const std::vector<FileOutcome> expectedFiles = {
        {"./a-x/f", false, 3}, {"./a/f", true, 3},         {"./a/link", true, 1},
        {"./b/f", false, 3},   {"./c/one", true, 1},       {"./c/plain", true, 1},
        {"./c/two", true, 1},  {"./c/unknown-a", true, 1}, {"./c/unknown-b", true, 1},
    };
    EXPECT_EQ(counted.files, expectedFiles);

    std::mt19937 random(27);
    for (int order = 0; order < 6; ++order) {
        SCOPED_TRACE("order " + std::to_string(order));
        std::vector<FedEntry> inOrder = files;
        if (order == 1) std::reverse(inOrder.begin(), inOrder.end());
        if (order > 1) std::shuffle(inOrder.begin(), inOrder.end(), random);
        const TallyOutcome uncounted = tallyOf(tree, fed(inOrder), false);
        EXPECT_EQ(uncounted.files, expectedFiles);
        EXPECT_EQ(uncounted.diskBytes, counted.diskBytes);
        EXPECT_EQ(uncounted.apparentBytes, counted.apparentBytes);
        EXPECT_EQ(uncounted.inodes, counted.inodes);
        EXPECT_EQ(uncounted.directoryBytes, counted.directoryBytes);
    }
}

}  // namespace
}  // namespace ferrow_du
