// Sizes as du writes them, with the figures du itself gives for the same
// byte counts, and du's SIZE words of -B and -t.
#include "output/size_format.h"

#include <gtest/gtest.h>

#include <string>

#include "cli/du_size_words.h"

namespace ferrow_du {
namespace {

TEST(SizeFormat, HumanAndBlockSizesAsDuWritesThem) {
    const SizeUnit human{}, si{SizeUnit::Kind::humanSi, 1, ""};
    struct Case {
        std::uint64_t bytes;
        const char *human, *si;
    } cases[] = {
        // du -b -h and du -b --si of files of these sizes.
        {0, "0", "0"},
        {999, "999", "999"},
        {1023, "1023", "1.1k"},
        {1024, "1.0K", "1.1k"},
        {5000, "4.9K", "5.0k"},
        {10188, "10K", "11k"},
        {1048575, "1.0M", "1.1M"},
        {5ull << 30, "5.0G", "5.4G"},
        {UINT64_MAX, "16E", "19E"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sizeText(c.bytes, human), c.human) << c.bytes;
        EXPECT_EQ(sizeText(c.bytes, si), c.si) << c.bytes;
    }
}

TEST(SizeFormat, BlockSizeWordsOfMinusB) {
    struct Case {
        const char* word;
        std::uint64_t bytes;
        const char* text5000;  // 5000 bytes as du -b -B WORD writes them; null: refused
    } cases[] = {
        {"1", 5000, "5000"},   {"K", 5000, "5K"},   {"1K", 5000, "5"},   {"2K", 5000, "3"},
        {"KiB", 5000, "5KiB"}, {"KB", 5000, "5kB"}, {"MB", 5000, "1MB"}, {"k", 5000, "5K"},
        {"0", 0, nullptr},     {"", 0, nullptr},    {"4X", 0, nullptr},  {"99999999999E", 0, nullptr},
    };
    for (const Case& c : cases) {
        SizeUnit unit;
        std::string reason;
        const bool read = parseBlockSize(c.word, unit, reason);
        EXPECT_EQ(read, c.text5000 != nullptr) << c.word << ": " << reason;
        if (read) {
            EXPECT_EQ(sizeText(c.bytes, unit), c.text5000) << c.word;
        }
    }
    std::int64_t threshold = 0;
    std::string reason;
    ASSERT_TRUE(parseThreshold("-4K", threshold, reason));
    EXPECT_EQ(threshold, -4096);
    ASSERT_TRUE(parseThreshold("1MB", threshold, reason));
    EXPECT_EQ(threshold, 1000000);
    EXPECT_FALSE(parseThreshold("-0", threshold, reason));
}

}  // namespace
}  // namespace ferrow_du
