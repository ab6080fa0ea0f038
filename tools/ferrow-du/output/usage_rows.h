// The rows of ferrow-du's view: one per directory (and with -a per file), as
//
//   SIZE  BAR  PERCENT  ENTRIES  PATH
//   4.2G  ██████▌     65.3%   120311  /usr/lib
//
// where the bar and the percentage are the entry's share of its parent (the
// root's: 100%; with a top count, of the root), and the entries are all
// those below a directory ("-" for a file). Without the bar the row is
// SIZE  ENTRIES  PATH, or with tabs SIZE<TAB>ENTRIES<TAB>PATH. The rows run
// as a tree, each directory's entries after it in the chosen order; or, with
// a top count, the largest entries at any depth.
#ifndef FERROW_DU_OUTPUT_USAGE_ROWS_H
#define FERROW_DU_OUTPUT_USAGE_ROWS_H

#include <ferrow/search_options.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/du_command_line.h"
#include "tally/usage_tally.h"

namespace ferrow_tools {
class PathColors;
}

namespace ferrow_du {

// What a row measures: its size in apparent bytes, in bytes on the device,
// or in entries counted (du --inodes).
struct Measure {
    bool apparentSize = false;
    bool countInodes = false;
};

std::uint64_t measuredAmount(const DirectoryUsage& directory, const Measure& measure);
std::uint64_t measuredAmount(const FileUsage& file, const Measure& measure);

// Which rows, in which order.
struct RowChoice {
    int maxDepth = 1;
    std::optional<std::uint64_t> top;
    bool files = false;
    bool directories = true;
    RowOrder order = RowOrder::size;
    bool reverse = false;
    std::optional<std::int64_t> threshold;  // as du -t
    Measure measure;
};

struct Row {
    std::string path;
    std::size_t nameStart = 0;  // where the last name begins in `path`
    std::uint64_t amount = 0;
    std::uint64_t shareBase = 0;  // the amount the bar and the percentage are a share of
    bool isFile = false;
    std::uint64_t entries = 0;  // below a directory
    EntryKind kind = EntryKind::directory;
};

// Hands each row of a summed tally (UsageTally::sumTotals) to `emit` in the
// order shown, as it is made; the row is valid during the call only. Holds
// no more than the path at hand, and with a top count the N largest.
void forEachRow(const DirectoryUsage& root, const std::string& rootPath, const RowChoice& choice,
                const std::function<void(const Row&)>& emit);

// The rows of forEachRow, kept.
std::vector<Row> selectRows(const DirectoryUsage& root, const std::string& rootPath, const RowChoice& choice);

struct RowStyle {
    SizeUnit unit;
    bool showBar = false;                              // the bar and the percentage
    std::size_t barWidth = 10;                         // columns of the bar
    bool tabSeparated = false;                         // SIZE, ENTRIES and PATH between tabs, nothing padded
    char rowEnd = '\n';                                // '\0' for -0
    bool toTerminal = false;                           // names escaped as a terminal may show them
    const ferrow_tools::PathColors* colors = nullptr;  // null: no colour
};

// `part` of `whole` as `width` columns of eighth blocks, padded with spaces.
std::string barText(std::uint64_t part, std::uint64_t whole, std::size_t width);

// "45.3%", one decimal; "0.0%" of an empty whole.
std::string percentText(std::uint64_t part, std::uint64_t whole);

// The bar's width for a terminal of `columns`: a sixth of it, 5 to 30.
std::size_t barWidthFor(std::size_t columns);

// One row's text, ended by style.rowEnd: appended to `text`, or made.
void appendRowText(std::string& text, const Row& row, const RowStyle& style);
std::string rowText(const Row& row, const RowStyle& style);

}  // namespace ferrow_du

#endif  // FERROW_DU_OUTPUT_USAGE_ROWS_H
