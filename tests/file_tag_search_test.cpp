// The file tag through the exported functions: what a host sees when it sets
// a tag, sets another, sets none, and selects by the two file times and by
// size on a real tree.
#include <gtest/gtest.h>

#include <ctime>
#include <iostream>
#include <set>
#include <string>

#include "fixture_tree.h"
#include "search_runner.h"

namespace ferrow::testing {
namespace {

// A small tree with one file per name tag kind worth telling apart.
struct TaggedTree {
    FixtureTree tree;
    TaggedTree() {
        tree.addFile("notes.txt", "notes");
        tree.addFile("readme.md", "read me");
        tree.addFile("sub/report.doc", "report");
        tree.addFile("sub/deep/data.bin", "data");
    }
    std::multiset<std::string> paths(std::initializer_list<const char*> relatives) const {
        std::multiset<std::string> result;
        for (const char* relative : relatives) result.insert(tree.path(relative));
        return result;
    }
    std::multiset<std::string> allPaths() const {
        return paths({"notes.txt", "readme.md", "sub/report.doc", "sub/deep/data.bin"});
    }
};

FileTag nameTagsOnly(const std::string& tags) {
    FileTag tag = everyFileTag();
    tag.nameTags = tags;
    tag.nameTagsEnabled = true;
    return tag;
}

// The timestamp text of a time in seconds since 1970, as the library writes it.
std::string timestampText(std::time_t seconds) {
    std::tm fields{};
#if defined(_WIN32)
    gmtime_s(&fields, &seconds);
#else
    gmtime_r(&seconds, &fields);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields);
    return text;
}

// Runs first on purpose: it needs a process in which no tag was ever set,
// which CTest gives every test and a plain run of this program gives only the
// first.
TEST(FileTagSearch, NoTagEverSetDeliversNothing) {
    TaggedTree fixture;
    for (int workers : kWorkerCounts)
        EXPECT_TRUE(searchTreeWithCurrentTag(fixture.tree.root(), workers).empty()) << workers << " workers";
}

TEST(FileTagSearch, ActiveTagWithEverySwitchOffDeliversEveryFile) {
    TaggedTree fixture;
    // Every field would refuse every file, were its switch on.
    FileTag tag = everyFileTag();
    tag.nameTags = ".none";
    tag.lastWriteRange = {0, "9999", "0000", false};
    tag.creationRange = {0, "9999", "0000", false};
    tag.sizeRange = {0, 2, 1, false};
    for (int workers : kWorkerCounts) {
        const auto found = searchTree(fixture.tree.root(), workers, tag);
        EXPECT_EQ(fullPaths(found), fixture.allPaths()) << workers << " workers";
        EXPECT_TRUE(duplicatePaths(found).empty());
    }
}

TEST(FileTagSearch, InactiveTagDeliversNothingWhateverItsTestsSay) {
    TaggedTree fixture;
    FileTag tag = nameTagsOnly(".txt .md .doc .bin");
    tag.sizeRange.enabled = true;
    tag.active = false;
    for (int workers : kWorkerCounts) EXPECT_TRUE(searchTree(fixture.tree.root(), workers, tag).empty());
}

TEST(FileTagSearch, NameTagsSelectThroughTheSearch) {
    TaggedTree fixture;
    EXPECT_EQ(fullPaths(searchTree(fixture.tree.root(), 2, nameTagsOnly(".TXT #READ @port"))),
              fixture.paths({"notes.txt", "readme.md", "sub/report.doc"}));
}

TEST(FileTagSearch, SecondTagReplacesTheFirstWhole) {
    TaggedTree fixture;
    FileTag first = nameTagsOnly(".txt");
    first.sizeRange = {1, 1, 0, true};
    EXPECT_EQ(fullPaths(searchTree(fixture.tree.root(), 2, first)), fixture.paths({"notes.txt"}));
    // A default-made tag with only the master switch on: the name tags and
    // their switch are gone, and so is the size range.
    EXPECT_EQ(fullPaths(searchTree(fixture.tree.root(), 2, everyFileTag())), fixture.allPaths());
}

TEST(FileTagSearch, TagAppliesUnchangedToTheNextSearch) {
    TaggedTree fixture;
    const auto expected = fixture.paths({"notes.txt", "readme.md"});
    EXPECT_EQ(fullPaths(searchTree(fixture.tree.root(), 2, nameTagsOnly(".txt #read"))), expected);
    for (int workers : kWorkerCounts)
        EXPECT_EQ(fullPaths(searchTreeWithCurrentTag(fixture.tree.root(), workers)), expected) << workers;
}

// The 32-bit size bounds leave every file of 4 GiB or more outside an
// enabled range with the default bounds. Sparse files cost no disk space.
TEST(FileTagSearch, DefaultSizeRangeStopsBelowFourGiB) {
    FixtureTree tree;
    tree.addSparseFile("below.bin", 4294967295);
    tree.addSparseFile("at.bin", 4294967296);
    FileTag tag = everyFileTag();
    tag.sizeRange.enabled = true;
    EXPECT_EQ(fullPaths(searchTree(tree.root(), 2, tag)), std::multiset<std::string>{tree.path("below.bin")});
}

// The creation range reads the creation time and the last-write range the
// last-write time. A fresh file was created now; its last-write time is set
// back to 2001.
TEST(FileTagSearch, CreationAndLastWriteRangesReadTheirOwnTimes) {
    FixtureTree tree;
    tree.addFile("fresh.txt", "x");
    tree.setLastWriteTime("fresh.txt", 978307200);  // 2001-01-01 00:00:00
    const std::time_t now = std::time(nullptr);
    const FileTag::DateRange aroundNow{0, timestampText(now - 86400), timestampText(now + 86400), true};
    const FileTag::DateRange around2001{0, "2000-12-31 00:00:00", "2001-01-02 00:00:00", true};
    const std::multiset<std::string> fresh{tree.path("fresh.txt")};

    const auto listed = searchTree(tree.root(), 1);
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_EQ(listed[0].lastWriteTime, "2001-01-01 00:00:00");

    FileTag lastWriteOnly = everyFileTag();
    lastWriteOnly.lastWriteRange = aroundNow;
    EXPECT_TRUE(searchTree(tree.root(), 2, lastWriteOnly).empty());
    lastWriteOnly.lastWriteRange = around2001;
    EXPECT_EQ(fullPaths(searchTree(tree.root(), 2, lastWriteOnly)), fresh);

    FileTag creationOnly = everyFileTag();
    creationOnly.creationRange = aroundNow;
#if defined(_WIN32)
    // Wine on a Linux host has no birth time and reports the last-write time
    // as the creation time; Windows itself keeps the two apart.
    if (listed[0].creationTime == listed[0].lastWriteTime) {
        std::cout << "[   NOTE   ] the creation time equals the last-write time here (Wine); not checked\n";
        return;
    }
#endif
    if (!listed[0].creationTime.empty()) {
        EXPECT_EQ(fullPaths(searchTree(tree.root(), 2, creationOnly)), fresh);
        creationOnly.creationRange = around2001;
        EXPECT_TRUE(searchTree(tree.root(), 2, creationOnly).empty());
        return;
    }
    // Without a birth time the creation text is empty: a bounded range
    // refuses it, and only "before a non-empty limit" lets it through.
    std::cout << "[   NOTE   ] this filesystem reports no birth time; checking the empty creation text instead\n";
    EXPECT_TRUE(searchTree(tree.root(), 2, creationOnly).empty());
    creationOnly.creationRange = {1, timestampText(now - 86400), "", true};
    EXPECT_TRUE(searchTree(tree.root(), 2, creationOnly).empty());
    creationOnly.creationRange = {-1, timestampText(now - 86400), "", true};
    EXPECT_EQ(fullPaths(searchTree(tree.root(), 2, creationOnly)), fresh);
}

}  // namespace
}  // namespace ferrow::testing
