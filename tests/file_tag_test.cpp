// The file tag record and the whole-tag test: the record's layout and
// defaults, the master switch, each test's own switch, and the split of the
// test into the name part and the rest that the workers use.
#include "tag/file_tag.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>

namespace ferrow {
namespace {

// The host is built against these exact types.
static_assert(std::is_same_v<decltype(FileTag::nameTags), std::string>);
static_assert(std::is_same_v<decltype(FileTag::nameTagsEnabled), bool>);
static_assert(std::is_same_v<decltype(FileTag::active), bool>);
static_assert(std::is_same_v<decltype(FileTag::DateRange::mode), std::int32_t>);
static_assert(std::is_same_v<decltype(FileTag::DateRange::limit), std::string>);
static_assert(std::is_same_v<decltype(FileTag::DateRange::upperLimit), std::string>);
static_assert(std::is_same_v<decltype(FileTag::DateRange::enabled), bool>);
static_assert(std::is_same_v<decltype(FileTag::SizeRange::mode), std::int32_t>);
static_assert(std::is_same_v<decltype(FileTag::SizeRange::limit), std::uint32_t>);
static_assert(std::is_same_v<decltype(FileTag::SizeRange::upperLimit), std::uint32_t>);
static_assert(std::is_same_v<decltype(FileTag::SizeRange::enabled), bool>);

TEST(FileTag, DefaultsMatchNothingAndEnableNoTest) {
    const FileTag tag;
    EXPECT_EQ(tag.nameTags, "");
    EXPECT_FALSE(tag.nameTagsEnabled);
    EXPECT_FALSE(tag.active);
    for (const FileTag::DateRange* range : {&tag.lastWriteRange, &tag.creationRange}) {
        EXPECT_EQ(range->mode, 0);
        EXPECT_EQ(range->limit, "");
        EXPECT_EQ(range->upperLimit, "");
        EXPECT_FALSE(range->enabled);
    }
    EXPECT_EQ(tag.sizeRange.mode, 0);
    EXPECT_EQ(tag.sizeRange.limit, 0u);
    EXPECT_EQ(tag.sizeRange.upperLimit, 4294967295u);
    EXPECT_FALSE(tag.sizeRange.enabled);
    EXPECT_FALSE(matchesFileTag(tag, "a.txt", 1, "2024-01-01 00:00:00", "2024-01-01 00:00:00"));
}

// Hosts fill the record in declared order; brace initialisation pins it.
TEST(FileTag, FieldsAreInDeclaredOrder) {
    const FileTag tag{"#a", true, {1, "b", "c", true}, {-2, "d", "e", false}, {3, 4u, 5u, true}, true};
    EXPECT_EQ(tag.nameTags, "#a");
    EXPECT_TRUE(tag.nameTagsEnabled);
    EXPECT_EQ(tag.lastWriteRange.mode, 1);
    EXPECT_EQ(tag.lastWriteRange.limit, "b");
    EXPECT_EQ(tag.lastWriteRange.upperLimit, "c");
    EXPECT_TRUE(tag.lastWriteRange.enabled);
    EXPECT_EQ(tag.creationRange.mode, -2);
    EXPECT_EQ(tag.creationRange.limit, "d");
    EXPECT_EQ(tag.creationRange.upperLimit, "e");
    EXPECT_FALSE(tag.creationRange.enabled);
    EXPECT_EQ(tag.sizeRange.mode, 3);
    EXPECT_EQ(tag.sizeRange.limit, 4u);
    EXPECT_EQ(tag.sizeRange.upperLimit, 5u);
    EXPECT_TRUE(tag.sizeRange.enabled);
    EXPECT_TRUE(tag.active);
}

// The file every case is asked about. Its two times differ, so a range
// tested against the wrong time gives the wrong answer.
const char* const kName = "report.txt";
constexpr std::int64_t kSize = 1000;
const char* const kLastWrite = "2001-02-03 04:05:06";
const char* const kCreation = "2026-01-01 00:00:00";

struct Case {
    const char* what;
    void (*adjust)(FileTag&);  // applied to an active tag with every test off
    bool admitsName;           // fileTagAdmitsName
    bool matches;              // matchesFileTag
};

void acceptName(FileTag& tag) {
    tag.nameTagsEnabled = true;
    tag.nameTags = ".txt";
}
void refuseName(FileTag& tag) {
    tag.nameTagsEnabled = true;
    tag.nameTags = ".doc";
}
void acceptLastWrite(FileTag& tag) { tag.lastWriteRange = {-1, "2010", "", true}; }
void refuseLastWrite(FileTag& tag) { tag.lastWriteRange = {1, "2010", "", true}; }
void acceptCreation(FileTag& tag) { tag.creationRange = {1, "2020", "", true}; }
void refuseCreation(FileTag& tag) { tag.creationRange = {-1, "2020", "", true}; }
void acceptSize(FileTag& tag) { tag.sizeRange = {0, kSize, kSize, true}; }
void refuseSize(FileTag& tag) { tag.sizeRange = {1, kSize + 1, 0, true}; }
void acceptAll(FileTag& tag) {
    acceptName(tag);
    acceptLastWrite(tag);
    acceptCreation(tag);
    acceptSize(tag);
}

const Case kCases[] = {
    {"every test off", [](FileTag&) {}, true, true},
    {"name accepted", acceptName, true, true},
    {"name refused", refuseName, false, false},
    {"last write accepted", acceptLastWrite, true, true},
    {"last write refused", refuseLastWrite, true, false},
    {"creation accepted", acceptCreation, true, true},
    {"creation refused", refuseCreation, true, false},
    {"size accepted", acceptSize, true, true},
    {"size refused", refuseSize, true, false},
    {"every test on and accepting", acceptAll, true, true},
    {"only the name refused",
     [](FileTag& tag) {
         acceptAll(tag);
         refuseName(tag);
     },
     false, false},
    {"only the size refused",
     [](FileTag& tag) {
         acceptAll(tag);
         refuseSize(tag);
     },
     true, false},
    {"inactive, every test accepting",
     [](FileTag& tag) {
         acceptAll(tag);
         tag.active = false;
     },
     false, false},
    {"inactive, every test off", [](FileTag& tag) { tag.active = false; }, false, false},
    // Switched off, a test passes whatever its fields say.
    {"every test off with refusing fields",
     [](FileTag& tag) {
         refuseName(tag);
         refuseLastWrite(tag);
         refuseCreation(tag);
         refuseSize(tag);
         tag.nameTagsEnabled = tag.lastWriteRange.enabled = tag.creationRange.enabled = tag.sizeRange.enabled = false;
     },
     true, true},
};

TEST(FileTag, MatchesTheTable) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        FileTag tag;
        tag.active = true;
        c.adjust(tag);
        EXPECT_EQ(matchesFileTag(tag, kName, kSize, kLastWrite, kCreation), c.matches);
        EXPECT_EQ(fileTagAdmitsName(tag, kName), c.admitsName);
        // The workers ask the two halves in turn; together they must give the
        // same answer as the whole test.
        EXPECT_EQ(fileTagAdmitsName(tag, kName) && matchesFileTagDetails(tag, kSize, kLastWrite, kCreation), c.matches);
    }
}

}  // namespace
}  // namespace ferrow
