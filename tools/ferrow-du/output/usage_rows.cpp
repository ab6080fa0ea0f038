/*
 * Turns a summed tally into rows of text. RowWalker chooses and orders the rows and hands them one
 * at a time to a callback; selectRows is the same walk with the rows gathered in a vector.
 * appendRowText then formats a single row onto the end of the caller's string, so one buffer can
 * gather many rows. A row's amount feeds the size column and, set against its shareBase, both the
 * bar and the percentage.
 */
#include "output/usage_rows.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "common/output/display_width.h"
#include "common/output/path_colors.h"
#include "output/row_walker.h"
#include "output/size_format.h"

namespace ferrow_du {
namespace {

// `field` right-aligned in `width` bytes, as printf's %*s aligns it.
void appendRightAligned(std::string& text, const std::string& field, std::size_t width) {
    // A longer field is written whole and pushes the columns after it to the right; the test also
    // keeps the subtraction from wrapping.
    if (field.size() < width) text.append(width - field.size(), ' ');
    text += field;
}

}  // namespace

// countInodes wins over apparentSize when both are set.
std::uint64_t measuredAmount(const DirectoryUsage& directory, const Measure& measure) {
    if (measure.countInodes) return directory.inodes;
    return measure.apparentSize ? directory.apparentBytes : directory.diskBytes;
}

std::uint64_t measuredAmount(const FileUsage& file, const Measure& measure) {
    // A file stands for one entry, whatever its link count.
    if (measure.countInodes) return 1;
    return measure.apparentSize ? file.apparentBytes : file.diskBytes;
}

std::string barText(std::uint64_t part, std::uint64_t whole, std::size_t width) {
    static const char* const kEighths[] = {"", "▏", "▎", "▍", "▌", "▋", "▊", "▉"};
    // Capped at 1 so that a part larger than its whole cannot overrun the width; an empty whole
    // gives an empty bar.
    const double share = whole == 0 ? 0.0 : std::min(1.0, static_cast<double>(part) / static_cast<double>(whole));
    // Rounded to the nearest eighth: a share of 0.653 in 10 columns is 52.24 eighths, cut to 52
    // after the half is added, so six full blocks and a half block.
    const std::size_t eighths = static_cast<std::size_t>(share * static_cast<double>(width * 8) + 0.5);
    std::string bar;
    for (std::size_t i = 0; i < eighths / 8; ++i) bar += "█";
    bar += kEighths[eighths % 8];
    // Columns are counted apart from the string's length, since a block character takes three
    // bytes in UTF-8.
    const std::size_t used = eighths / 8 + (eighths % 8 != 0 ? 1 : 0);
    bar.append(width - std::min(width, used), ' ');
    return bar;
}

std::string percentText(std::uint64_t part, std::uint64_t whole) {
    // Not capped as the bar is: a part above its whole shows more than 100%.
    const double share = whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
    char text[16];
    std::snprintf(text, sizeof text, "%.1f%%", share);
    return text;
}

// 120 columns give 20, while 24 give 4, raised to 5, and 200 give 33, lowered to 30.
std::size_t barWidthFor(std::size_t columns) { return std::clamp<std::size_t>(columns / 6, 5, 30); }

void forEachRow(const DirectoryUsage& root, const std::string& rootPath, const RowChoice& choice,
                const std::function<void(const Row&)>& emit) {
    RowWalker(root, choice, emit).run(rootPath);
}

std::vector<Row> selectRows(const DirectoryUsage& root, const std::string& rootPath, const RowChoice& choice) {
    std::vector<Row> rows;
    // push_back copies the row, which is valid only during the call.
    forEachRow(root, rootPath, choice, [&rows](const Row& row) { rows.push_back(row); });
    return rows;
}

std::string rowText(const Row& row, const RowStyle& style) {
    std::string text;
    appendRowText(text, row, style);
    return text;
}

void appendRowText(std::string& text, const Row& row, const RowStyle& style) {
    const std::string size = sizeText(row.amount, style.unit);
    // With tabs a file gets "0", so that the column stays numeric for programs.
    const std::string entries = row.isFile ? (style.tabSeparated ? "0" : "-") : std::to_string(row.entries);
    if (style.tabSeparated) {
        text += size;
        text += '\t';
        text += entries;
        text += '\t';
        text += row.path;
        text += style.rowEnd;
        return;
    }
    appendRightAligned(text, size, style.unit.kind == SizeUnit::Kind::blocks ? 15 : 7);
    text += "  ";
    if (style.showBar) {
        text += barText(row.amount, row.shareBase, style.barWidth);
        text += "  ";
        appendRightAligned(text, percentText(row.amount, row.shareBase), 6);
        text += "  ";
    }
    appendRightAligned(text, entries, 9);
    text += "  ";
    // Written to a pipe or a file, the path goes as it is (the rows of -a
    // are most of what a large tree writes).
    if (!style.toTerminal && style.colors == nullptr) {
        text += row.path;
        text += style.rowEnd;
        return;
    }

    // The path: its folder and its last name, each shown as a terminal may
    // show it, and coloured as ferrow-find colours the entry.
    std::string folder = row.path.substr(0, row.nameStart), name = row.path.substr(row.nameStart);
    // The path is split before this step because nameStart is an offset into the raw path, and
    // escaping can change lengths.
    if (style.toTerminal) {
        std::string shown;
        if (ferrow_tools::appendForTerminal(shown, folder)) folder.swap(shown);
        shown.clear();
        if (ferrow_tools::appendForTerminal(shown, name)) name.swap(shown);
    }
    // Colours do not depend on toTerminal: they are also written to a pipe when the style carries
    // them.
    if (style.colors != nullptr)
        style.colors->append(text, folder, name, row.kind);
    else
        text += folder + name;
    text += style.rowEnd;
}

}  // namespace ferrow_du
