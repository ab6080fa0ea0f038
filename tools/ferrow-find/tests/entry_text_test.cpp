/*
 * Compares the text made for an entry's mode, size and kind with fixed strings. The records are
 * filled in memory, so no file has to exist.
 */
#include "output/entry_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace ferrow_find {
namespace {

// A special bit replaces an execute letter, in lower case where that execute bit is set as well
// and in upper case where it is not: 04755 gives rws for the owner, 02644 gives r-S for the group.
TEST(FerrowFindEntryText, ModeAsLsWritesIt) {
    struct Case {
        EntryKind kind;
        std::uint32_t mode;
        bool known;
        const char* text;
        const char* octal;
    } cases[] = {
        {EntryKind::regularFile, 0644, true, "-rw-r--r--", "0644"},
        {EntryKind::directory, 0755, true, "drwxr-xr-x", "0755"},
        {EntryKind::symbolicLink, 0777, true, "lrwxrwxrwx", "0777"},
        {EntryKind::regularFile, 04755, true, "-rwsr-xr-x", "4755"},
        {EntryKind::regularFile, 02644, true, "-rw-r-Sr--", "2644"},
        {EntryKind::directory, 01777, true, "drwxrwxrwt", "1777"},
        {EntryKind::directory, 01776, true, "drwxrwxrwT", "1776"},
        {EntryKind::fifo, 0600, true, "prw-------", "0600"},
        {EntryKind::socket, 0, true, "s---------", "0000"},
        {EntryKind::blockDevice, 0660, false, "b?????????", ""},
        {EntryKind::characterDevice, 0660, true, "crw-rw----", "0660"},
    };
    for (const Case& c : cases) {
        ResultRecord record;
        record.info.kind = c.kind;
        record.info.mode = c.mode;
        // Without kEntryMode the mode must not show: the block device carries 0660, yet only its
        // kind letter appears and the octal text is empty.
        record.info.details = c.known ? kEntryMode : 0;
        EXPECT_EQ(modeText(record), c.text) << c.text;
        EXPECT_EQ(permissionOctal(record), c.octal) << c.text;
    }
}

// One decimal is kept below ten units and none from there on, so 10241 bytes become 11K. Rounding
// up can reach the next unit: 1048575 bytes are just under 1024K and read 1.0M.
TEST(FerrowFindEntryText, HumanSizesRoundUpAsLsDoes) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0"},
        {1023, "1023"},
        {1024, "1.0K"},
        {1025, "1.1K"},
        {1536, "1.5K"},
        {10240, "10K"},
        {10241, "11K"},
        {1048575, "1.0M"},
        {1048576, "1.0M"},
        {5368709120, "5.0G"},
        {std::uint64_t{1} << 62, "4.0E"},
    };
    for (const Case& c : cases) EXPECT_EQ(humanSize(c.bytes), c.text) << c.bytes;
}

TEST(FerrowFindEntryText, KindWordsAreTheLongWordsOfMinusT) {
    EXPECT_STREQ(kindWord(EntryKind::regularFile), "file");
    EXPECT_STREQ(kindWord(EntryKind::symbolicLink), "symlink");
    EXPECT_STREQ(kindWord(EntryKind::characterDevice), "char-device");
    EXPECT_STREQ(kindWord(EntryKind::other), "other");
}

}  // namespace
}  // namespace ferrow_find
