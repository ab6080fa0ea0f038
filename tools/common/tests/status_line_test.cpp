/*
 * Checks the text helpers behind the status line and other terminal output. statusText puts
 * counters before a directory and shortens the directory from the left, counting screen columns
 * rather than bytes. That rests on codePointWidth for the columns and on isControlCodePoint for
 * what must not reach a terminal, which are tested here on their own together with
 * appendForTerminal.
 */
#include "common/output/status_line.h"

#include <gtest/gtest.h>

#include "common/output/display_width.h"

namespace ferrow_tools {
namespace {

TEST(FerrowFindStatusText, KeepsTheEndOfThePathWithinTheWidth) {
    struct Case {
        std::string directory;
        // The text uses at most width - 1 columns, and the counters here take 19. Width 29 leaves
        // 28 - 19 = 9 columns: three for "..." and six for "efghij". Width 21 leaves one column,
        // too few for the dots, so the directory is dropped; at width 10 the counters themselves
        // are cut to nine.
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
        // C1 controls (CSI, OSC) and bidirectional overrides are shown as '?'.
        {"x\xC2\x9B"
         "2J\xC2\x9D"
         "0;t\xE2\x80\xAEy",
         80, "12 matched  1.5 s  x?2J?0;t?y"},
        {"\x1B[31m\x7F", 80, "12 matched  1.5 s  ?[31m?"},
        // Wide characters take two columns each: 7 columns are left, so two
        // of the six fit after "...".
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE6\x96\x87\xE5\xAD\x97\xE5\x88\x97", 27,
         "12 matched  1.5 s  ...\xE5\xAD\x97\xE5\x88\x97"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", 24, "12 matched  1.5 s  \xE6\x97\xA5\xE6\x9C\xAC"},
        // A combining mark takes none, and never starts the shown part.
        {"abcde\xCC\x81", 26, "12 matched  1.5 s  abcde\xCC\x81"},
        {"anything", 21, "12 matched  1.5 s  "},
        {"anything", 10, "12 matche"},
        {"", 80, "12 matched  1.5 s  "},
    };
    for (const Case& c : cases) EXPECT_EQ(statusText(12, 1.5, c.directory, c.width), c.text) << c.width;
}

TEST(FerrowFindDisplayWidth, TextForATerminalHasNoControls) {
    struct Case {
        const char* text;
        const char* shown;  // nullptr: unchanged
    } cases[] = {
        {"plain.txt", nullptr},
        {"caf\xC3\xA9 \xE6\x97\xA5", nullptr},
        {"a\nb\tc", "a?b?c"},
        {"\x1b[2J\x7F", "?[2J?"},
        {"\xC2\x9B"
         "31m",
         "?31m"},
        {"l\xE2\x80\xAEr", "l?r"},
        {"bad\xFF\xC3", "bad??"},
    };
    for (const Case& c : cases) {
        // The ">" shows that text is appended and not assigned. When nothing needs replacing the
        // function returns false and adds nothing, so a caller must then use its own text.
        std::string out = ">";
        EXPECT_EQ(appendForTerminal(out, c.text), c.shown != nullptr) << c.text;
        EXPECT_EQ(out, std::string(">") + (c.shown != nullptr ? c.shown : "")) << c.text;
    }
}

// Combining marks, joiners and variation selectors take no column, East Asian wide characters and
// emoji two. U+FF21 and U+FF61 lie in the same block but differ: fullwidth takes two, halfwidth
// one.
TEST(FerrowFindDisplayWidth, ColumnsOfCodePoints) {
    struct Case {
        std::uint32_t point;
        int width;
    } cases[] = {
        {'a', 1},    {0xE9, 1},   {0x0301, 0},  {0x200D, 0},  {0xFE0F, 0}, {0x1100, 2}, {0x3042, 2}, {0x65E5, 2},
        {0xAC00, 2}, {0xFF21, 2}, {0x1F600, 2}, {0x20000, 2}, {0x2500, 1}, {0xFF61, 1}, {0x0410, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(codePointWidth(c.point), c.width) << std::hex << c.point;
    // C0 controls, DEL, C1 controls and bidirectional formatting characters.
    for (std::uint32_t control : {0x00u, 0x1Bu, 0x7Fu, 0x85u, 0x9Bu, 0x9Fu, 0x202Eu, 0x2066u})
        EXPECT_TRUE(isControlCodePoint(control)) << std::hex << control;
    // Close neighbours of those ranges: 0x20 follows the C0 controls, 0x7E comes before DEL, and
    // 0xA0 follows the last C1 control.
    for (std::uint32_t printable : {0x20u, 0x7Eu, 0xA0u, 0x2010u})
        EXPECT_FALSE(isControlCodePoint(printable)) << std::hex << printable;
}

}  // namespace
}  // namespace ferrow_tools
