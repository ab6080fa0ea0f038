/*
 * Checks that the progress text stays within width - 1 columns by cutting the path from its front.
 */
#include "status_line.h"

#include <gtest/gtest.h>

namespace ferrow_find {
namespace {

TEST(FerrowFindStatusText, KeepsTheEndOfThePathWithinTheWidth) {
    // The fixed part takes 19 columns. Width 29 leaves 28 - 19 = 9 for the path: three dots and
    // 'efghij'.
    struct Case {
        std::string directory;
        std::size_t width;
        const char* text;
    } cases[] = {
        {"src/tag", 80, "12 matched  1.5 s  src/tag"},
        {"abcdefghij", 30, "12 matched  1.5 s  abcdefghij"},  // exactly width - 1 columns
        {"abcdefghij", 29, "12 matched  1.5 s  ...efghij"},
        {"caf\xC3\xA9/\xC3\xA9t\xC3\xA9", 27, "12 matched  1.5 s  .../\xC3\xA9t\xC3\xA9"},  // whole code points
        {"a\nb\xFF"
         "c",
         80, "12 matched  1.5 s  a?b?c"},
        {"anything", 21, "12 matched  1.5 s  "},
        {"anything", 10, "12 matche"},
        {"", 80, "12 matched  1.5 s  "},
    };
    for (const Case& c : cases) EXPECT_EQ(statusText(12, 1.5, c.directory, c.width), c.text) << c.width;
}

}  // namespace
}  // namespace ferrow_find
