// Entry details: what a host asks for with FileSearch_SetEntryDetails is
// read, what it does not ask for is not, and each detail agrees with GNU
// find's view of the same entry (device, inode, link count, permission bits,
// owner, allocated blocks, a link's target kind), with and without following
// links.
#include <ferrow/search_options.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>

#include "find_oracle.h"
#include "fixture_tree.h"
#include "search_runner.h"

namespace ferrow::testing {
namespace {

// One line of find's output. The defaults are what stays in a field when find gives nothing for
// it, and findTypeLetter returns the same '?' for a kind it has no letter for.
struct FindDetails {
    std::uint64_t device = 0, inode = 0, linkCount = 0, blocks = 0;
    unsigned permissions = 0, owner = 0, group = 0;
    char targetKind = '?';
};

// One run of find covers the whole tree, and the result is keyed by path because the search may
// deliver its entries in another order.
std::map<std::string, FindDetails> findDetails(const std::string& root, bool follow) {
    std::vector<std::string> arguments;
    if (follow) arguments.push_back("-L");
    // -mindepth 1 leaves out the root itself, which the search does not deliver. The path comes
    // last because it may hold spaces, and find itself turns the \n into a line end.
    for (const char* argument : {"-mindepth", "1", "-printf", "%D %i %n %m %U %G %b %Y %p\\n"})
        arguments.push_back(argument);
    // find takes -L before the starting point and its tests after it, so the root goes in at index
    // 1 when following and at index 0 otherwise.
    arguments.insert(arguments.begin() + (follow ? 1 : 0), root);
    std::map<std::string, FindDetails> details;
    for (const std::string& line : runFind(arguments).lines) {
        std::istringstream fields(line);
        FindDetails entry;
        std::string path;
        // %m prints octal digits and the other numbers are decimal. Without the switch back to
        // std::dec an owner of 1000 would be read as 512.
        fields >> entry.device >> entry.inode >> entry.linkCount >> std::oct >> entry.permissions >> std::dec >>
            entry.owner >> entry.group >> entry.blocks >> entry.targetKind;
        std::getline(fields >> std::ws, path);
        details[path] = entry;
    }
    return details;
}

void buildTree(FixtureTree& tree) {
    tree.addFile("data.txt", std::string(10000, 'x'));
    tree.addSparseFile("sparse.img", 1 << 24);
    tree.addFile("dir/inner.txt", "inner");
    // link() makes no parent directories, so this must follow the line that creates dir. Both
    // names then report a link count of 2.
    ASSERT_EQ(link(tree.path("data.txt").c_str(), tree.path("dir/hard.txt").c_str()), 0);
    ASSERT_EQ(chmod(tree.path("dir/inner.txt").c_str(), 0640), 0);
    ASSERT_EQ(mkfifo(tree.path("pipe").c_str(), 0600), 0);
    tree.addLink("to-data", "data.txt");
    tree.addLink("to-dir", "dir");
    tree.addLink("dangling", "missing");
}

TEST(EntryDetails, EveryDetailAgreesWithFind) {
    FixtureTree tree;
    buildTree(tree);
    for (const bool follow : {false, true}) {
        // Following changes both the set of paths and the details, as to-dir gains children, so
        // each mode needs its own run of find.
        const std::map<std::string, FindDetails> expected = findDetails(tree.root(), follow);
        for (const int workers : kWorkerCounts) {
            SCOPED_TRACE(std::string(follow ? "following, " : "") + std::to_string(workers) + " workers");
            const OptionsSearch found = searchWithOptions(tree.root(), workers, [follow] {
                FileSearch_SetEntryKinds(kAllEntryKinds);
                FileSearch_SetEntryDetails(kAllEntryDetails);
                FileSearch_SetFollowLinks(follow);
            });
            // Every delivered path must be known to find, so equal counts at the end mean that
            // both saw the same set.
            std::set<std::string> seen;
            for (const Delivery& delivery : found.deliveries) {
                const std::string& path = delivery.record.fullPath;
                SCOPED_TRACE(path);
                seen.insert(path);
                ASSERT_EQ(expected.count(path), 1u);
                const FindDetails& find = expected.at(path);
                const EntryInfo& info = delivery.info;
                EXPECT_EQ(info.details, kAllEntryDetails);
                EXPECT_EQ(info.device, find.device);
                EXPECT_EQ(info.inode, find.inode);
                EXPECT_EQ(info.linkCount, find.linkCount);
                // The mode also carries the file type bits, which %m does not print.
                EXPECT_EQ(info.mode & 07777u, find.permissions);
                EXPECT_EQ(info.ownerId, find.owner);
                EXPECT_EQ(info.groupId, find.group);
                // %b counts units of 512 bytes: 24 blocks are 12288 allocated bytes, for a file of
                // 10000 bytes.
                EXPECT_EQ(info.allocatedSize, find.blocks * 512);
                // %Y looks through a link even when find does not follow it, so a link is compared
                // by its target's kind.
                const EntryKind target = info.kind == EntryKind::symbolicLink ? info.linkTargetKind : info.kind;
                // %Y says N for a link that points nowhere.
                EXPECT_EQ(target == EntryKind::symbolicLink ? 'N' : findTypeLetter(target), find.targetKind);
            }
            EXPECT_EQ(seen.size(), expected.size());
        }
    }
}

TEST(EntryDetails, OnlyWhatWasAskedForIsRead) {
    FixtureTree tree;
    buildTree(tree);
    const struct {
        const char* name;
        EntryDetailMask asked;
    } cases[] = {
        {"nothing", 0},
        {"link count", kEntryLinkCount},
        {"identity and owner", kEntryIdentity | kEntryOwner},
        {"link target", kEntryLinkTarget},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const OptionsSearch found = searchWithOptions(tree.root(), 2, [&c] { FileSearch_SetEntryDetails(c.asked); });
        // With no deliveries the loop below would pass without checking anything.
        ASSERT_FALSE(found.deliveries.empty());
        for (const Delivery& delivery : found.deliveries) {
            const EntryInfo& info = delivery.info;
            EXPECT_EQ(info.details, c.asked) << delivery.record.fullPath;
            // Real inodes, link counts and modes are not zero, so zero stands for "not read".
            // Comparing the two truth values catches a detail that is missing as well as one that
            // was read unasked.
            EXPECT_EQ(info.inode != 0, (c.asked & kEntryIdentity) != 0);
            EXPECT_EQ(info.linkCount != 0, (c.asked & kEntryLinkCount) != 0);
            EXPECT_EQ(info.mode != 0, (c.asked & kEntryMode) != 0);
            if ((c.asked & kEntryLinkCount) && delivery.record.name == "hard.txt") {
                EXPECT_EQ(info.linkCount, 2u);
            }
        }
    }
}

}  // namespace
}  // namespace ferrow::testing
