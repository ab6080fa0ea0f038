// The pieces of a row: sizes, the bar of eighth blocks and the percentage,
// as a table of cases, and the order of the rows over a small summed tree.
#include "output/usage_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ferrow_du {
namespace {

TEST(UsageRows, SizeBarAndPercentTexts) {
    // The width is in cells, and a bar always fills it, padded with spaces. Both halves that fall
    // between two tenths are written downwards here: 1 of 16 is 6.25 and reads 6.2%, 9 of 16 is
    // 56.25 and reads 56.2%.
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
    // The bar grows far more slowly than the argument: from 10 to 1000, a hundredfold, it goes
    // only from 5 to 30 cells.
    EXPECT_EQ(barWidthFor(40), 6u);
    EXPECT_EQ(barWidthFor(10), 5u);
    EXPECT_EQ(barWidthFor(1000), 30u);
}

// root (130) holds big (60, with deep 50 below it), small and twin (30 each)
// and a file of 40; equal sizes are ordered by name, or with a top count by
// path.
struct SmallTree {
    FileStore store;
    // The directories point at each other as parent and child, so a copied tree would still point
    // into the one it was copied from.
    DirectoryUsage root, big, small, deep, twin;
    SmallTree() {
        root.name = "r";
        // The child's depth is read from the parent, so a parent must be linked before its own
        // children: big comes before deep, which then lies one level further down.
        const auto link = [](DirectoryUsage& child, DirectoryUsage& parent, const char* name, std::uint64_t size,
                             std::uint64_t entries, std::int64_t latestWrite) {
            child.name = name;
            child.parent = &parent;
            child.depth = parent.depth + 1;
            child.diskBytes = size;
            child.entries = entries;
            child.latestWrite = latestWrite;
            parent.children.push_back(&child);
        };
        // small goes in ahead of big, so the size order the cases expect cannot come from the
        // order of insertion.
        link(small, root, "small", 30, 9, 300);
        link(big, root, "big", 60, 2, 100);
        link(twin, root, "twin", 30, 1, 200);
        link(deep, big, "deep", 50, 1, 100);
        // One record is changed and added again, so what is not set anew carries over: other-link
        // keeps the 40 bytes of file, and small-file its write time of 400.
        FileUsage file;
        file.name = "file";
        file.diskBytes = 40;
        file.counted = true;
        file.lastWriteSeconds = 400;
        store.add(root.files, file);
        file.name = "other-link";  // counted under another path: no row
        file.counted = false;
        store.add(root.files, file);
        file.name = "small-file";
        file.diskBytes = 5;
        file.counted = true;
        store.add(big.files, file);
        // Set by hand, not summed: the children and the counted file make 60 + 30 + 30 + 40 = 160,
        // and the other 10 show in no row. Shares are taken of this 170.
        root.diskBytes = 170;
        root.entries = 16;
    }
};

std::vector<std::string> paths(const std::vector<Row>& rows) {
    std::vector<std::string> shown;
    for (const Row& row : rows) shown.push_back(row.path);
    return shown;
}

TEST(UsageRows, TreeOrderTopCountFilesSortsAndThreshold) {
    SmallTree tree;
    using Paths = std::vector<std::string>;
    struct Case {
        const char* what;
        RowChoice choice;
        Paths rows;
    };
    const auto choose = [](int depth, bool files, RowOrder order = RowOrder::size, bool reverse = false) {
        RowChoice choice;
        choice.maxDepth = depth;
        choice.files = files;
        choice.order = order;
        choice.reverse = reverse;
        return choice;
    };
    // Depth 9 is deeper than the tree, so only the count or the kind of entry limits these
    // choices.
    RowChoice top3 = choose(9, false), top3Files = choose(9, true), filesOnly = choose(9, true);
    top3.top = top3Files.top = 3;
    filesOnly.directories = false;
    RowChoice atLeast40 = choose(2, true), atMost30 = choose(2, false);
    // A positive threshold is a minimum and a negative one a maximum, both inclusive: the file of
    // exactly 40 stays under 40, small and twin of exactly 30 under -30. A parent left out does
    // not take its children along.
    atLeast40.threshold = 40;
    atMost30.threshold = -30;
    // Reversing by size leaves ties in name order, so small still precedes twin. With files alone,
    // small-file (5) precedes file (40) because big, though it has no row, keeps its place in the
    // tree.
    const Case cases[] = {
        {"the root alone", choose(0, false), {"r"}},
        {"one level", choose(1, false), {"r", "r/big", "r/small", "r/twin"}},
        {"two levels", choose(2, false), {"r", "r/big", "r/big/deep", "r/small", "r/twin"}},
        {"files among directories", choose(1, true), {"r", "r/big", "r/file", "r/small", "r/twin"}},
        {"by name", choose(1, true, RowOrder::name), {"r", "r/big", "r/file", "r/small", "r/twin"}},
        {"by name reversed", choose(1, false, RowOrder::name, true), {"r", "r/twin", "r/small", "r/big"}},
        {"by entries", choose(1, false, RowOrder::entries), {"r", "r/small", "r/big", "r/twin"}},
        {"by time", choose(1, true, RowOrder::time), {"r", "r/file", "r/small", "r/twin", "r/big"}},
        {"smallest first", choose(1, false, RowOrder::size, true), {"r", "r/small", "r/twin", "r/big"}},
        {"top three directories", top3, {"r", "r/big", "r/big/deep"}},
        {"top three entries", top3Files, {"r", "r/big", "r/big/deep"}},
        {"files alone", filesOnly, {"r/big/small-file", "r/file"}},
        {"at least 40", atLeast40, {"r", "r/big", "r/big/deep", "r/file"}},
        {"at most 30", atMost30, {"r/small", "r/twin"}},
    };
    for (const Case& c : cases) EXPECT_EQ(paths(selectRows(tree.root, "r", c.choice)), c.rows) << c.what;

    // Ties in a top count fall to the path, and the share is of the root.
    RowChoice top = choose(1, false);
    // Depth 1 offers r 170, big 60, and small and twin at 30 each, so the third place is a tie.
    top.top = 3;
    const std::vector<Row> rows = selectRows(tree.root, "r", top);
    EXPECT_EQ(paths(rows), Paths({"r", "r/big", "r/small"}));
    for (const Row& row : rows) EXPECT_EQ(row.shareBase, 170u) << row.path;
}

TEST(UsageRows, RowFormsWithAndWithoutTheBar) {
    SmallTree tree;
    tree.big.entries = 7;
    // The name must change before the rows are selected, as their paths are built from it. It
    // holds an escape byte to show how each output treats control characters.
    tree.big.name = "b\x1b[2Jg";
    RowChoice choice;
    const std::vector<Row> rows = selectRows(tree.root, "r", choice);
    const Row& row = rows[1];
    ASSERT_EQ(row.path, "r/" + tree.big.name);
    RowStyle style;
    style.barWidth = 4;
    style.unit = SizeUnit{SizeUnit::Kind::blocks, 1, ""};
    style.showBar = true;
    // 60 of 170 over 4 cells is 32 × 60 / 170 = 11.29 eighths, drawn as 11: one full cell and
    // three eighths.
    EXPECT_EQ(rowText(row, style), "             60  █▍     35.3%          7  r/b\x1b[2Jg\n");
    style.toTerminal = true;
    EXPECT_EQ(rowText(row, style), "             60  █▍     35.3%          7  r/b?[2Jg\n");
    style.showBar = false;
    style.unit = SizeUnit{};
    EXPECT_EQ(rowText(row, style), "     60          7  r/b?[2Jg\n");
    style.tabSeparated = true;
    style.toTerminal = false;
    style.rowEnd = '\0';
    // The NUL is appended to a std::string, since one inside the literal would end the expected
    // text early.
    EXPECT_EQ(rowText(row, style), std::string("60\t7\tr/b\x1b[2Jg") + '\0');
}

}  // namespace
}  // namespace ferrow_du
