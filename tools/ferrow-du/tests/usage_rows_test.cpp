// The pieces of a row: sizes, the bar of eighth blocks and the percentage,
// as a table of cases, and the order of the rows over a small summed tree.
#include "output/usage_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ferrow_du {
namespace {

TEST(UsageRows, SizeBarAndPercentTexts) {
    struct Case {
        std::uint64_t part, whole;
        std::size_t width;
        std::string bar, percent;
    } cases[] = {
        {0, 100, 4, "    ", "0.0%"},   {100, 100, 4, "████", "100.0%"},
        {50, 100, 4, "██  ", "50.0%"}, {1, 16, 2, "▏ ", "6.2%"},  // one eighth of two cells
        {9, 16, 2, "█▏", "56.2%"},                                // nine eighths
        {5, 0, 3, "   ", "0.0%"},                                 // an empty parent
        {200, 100, 2, "██", "200.0%"},                            // never wider than the bar
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.part) + " of " + std::to_string(c.whole));
        EXPECT_EQ(barText(c.part, c.whole, c.width), c.bar);
        EXPECT_EQ(percentText(c.part, c.whole), c.percent);
    }
    struct SizeCase {
        std::uint64_t bytes;
        bool exact;
        std::string text;
    } sizes[] = {
        {0, false, "0 B"},
        {1023, false, "1023 B"},
        {1024, false, "1.0 KiB"},
        {10 * 1024, false, "10 KiB"},
        {1048575, false, "1.0 MiB"},
        {5ull << 30, false, "5.0 GiB"},
        {123456789, true, "123456789"},
    };
    for (const SizeCase& c : sizes) EXPECT_EQ(sizeText(c.bytes, c.exact), c.text) << c.bytes;
    EXPECT_EQ(barWidthFor(40), 6u);
    EXPECT_EQ(barWidthFor(10), 5u);
    EXPECT_EQ(barWidthFor(1000), 30u);
}

// root (100) holds big (60, with deep 50 below it) and small (30); equal
// sizes are ordered by name.
struct SmallTree {
    DirectoryUsage root, big, small, deep, twin;
    SmallTree() {
        root.name = "r";
        const auto link = [](DirectoryUsage& child, DirectoryUsage& parent, const char* name, std::uint64_t size) {
            child.name = name;
            child.parent = &parent;
            child.depth = parent.depth + 1;
            child.diskBytes = size;
            parent.children.push_back(&child);
        };
        link(small, root, "small", 30);
        link(big, root, "big", 60);
        link(twin, root, "twin", 30);
        link(deep, big, "deep", 50);
        root.diskBytes = 130;
    }
};

std::vector<std::string> paths(const std::vector<Row>& rows) {
    std::vector<std::string> shown;
    for (const Row& row : rows) shown.push_back(row.path);
    return shown;
}

TEST(UsageRows, TreeOrderLargestFirstToTheDepthOrTheTopCount) {
    SmallTree tree;
    using Paths = std::vector<std::string>;
    EXPECT_EQ(paths(selectRows(tree.root, "r", 0, {}, false)), Paths({"r"}));
    EXPECT_EQ(paths(selectRows(tree.root, "r", 1, {}, false)), Paths({"r", "r/big", "r/small", "r/twin"}));
    EXPECT_EQ(paths(selectRows(tree.root, "r", 2, {}, false)),
              Paths({"r", "r/big", "r/big/deep", "r/small", "r/twin"}));
    EXPECT_EQ(paths(selectRows(tree.root, "r", 9, 3, false)), Paths({"r", "r/big", "r/big/deep"}));
    EXPECT_EQ(paths(selectRows(tree.root, "r", 1, 3, false)), Paths({"r", "r/big", "r/small"}));
}

TEST(UsageRows, RowShowsShareOfTheParentAndEscapesNamesOnATerminal) {
    SmallTree tree;
    tree.big.entries = 7;
    tree.big.name = "b\x1b[2Jg";
    RowStyle style;
    style.barWidth = 4;
    style.exactBytes = true;
    const Row row{&tree.big, "r/" + tree.big.name};
    EXPECT_EQ(rowText(row, style), "             60  █▉     46.2%          7  r/b\x1b[2Jg\n");
    style.toTerminal = true;
    EXPECT_EQ(rowText(row, style), "             60  █▉     46.2%          7  r/b?[2Jg\n");
}

}  // namespace
}  // namespace ferrow_du
