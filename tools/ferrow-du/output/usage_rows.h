// The rows of ferrow-du's view: one per directory, as
//
//   SIZE  BAR  PERCENT  ENTRIES  PATH
//   4.2 GiB  ██████▌     65.3%   120311  /usr/lib
//
// where the bar and the percentage are the directory's share of its parent
// (the root's: 100%), and the entries are all those below it. The rows run
// as a tree, each directory's children after it, largest first; or, with a
// top count, the largest directories at any depth.
#ifndef FERROW_DU_OUTPUT_USAGE_ROWS_H
#define FERROW_DU_OUTPUT_USAGE_ROWS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tally/usage_tally.h"

namespace ferrow_tools {
class PathColors;
}

namespace ferrow_du {

struct RowStyle {
    bool apparentSize = false;                         // the sizes shown: apparent bytes, else disk usage
    bool exactBytes = false;                           // byte counts instead of KiB, MiB, ...
    std::size_t barWidth = 10;                         // columns of the bar
    bool toTerminal = false;                           // names escaped as a terminal may show them
    const ferrow_tools::PathColors* colors = nullptr;  // null: no colour
};

// "512 B", "4.0 KiB", "12 MiB" (powers of 1024, one decimal below 10), or the
// exact count.
std::string sizeText(std::uint64_t bytes, bool exactBytes);

// `part` of `whole` as `width` columns of eighth blocks, padded with spaces.
std::string barText(std::uint64_t part, std::uint64_t whole, std::size_t width);

// "45.3%", one decimal; "0.0%" of an empty whole.
std::string percentText(std::uint64_t part, std::uint64_t whole);

// The bar's width for a terminal of `columns`: a sixth of it, 5 to 30.
std::size_t barWidthFor(std::size_t columns);

struct Row {
    const DirectoryUsage* directory;
    std::string path;
};

// The rows of a summed tally (UsageTally::sumTotals), in the order shown.
std::vector<Row> selectRows(const DirectoryUsage& root, const std::string& rootPath, int maxDepth,
                            std::optional<std::uint64_t> top, bool apparentSize);

// One row's text, ended by a line feed.
std::string rowText(const Row& row, const RowStyle& style);

}  // namespace ferrow_du

#endif  // FERROW_DU_OUTPUT_USAGE_ROWS_H
