// The command line of ferrow-du, read into one DuOptions record through the
// option table (du_option_table.h) and the shared word splitter. Parsing
// never prints and never exits: main decides what to do with the outcome.
#ifndef FERROW_DU_CLI_DU_COMMAND_LINE_H
#define FERROW_DU_CLI_DU_COMMAND_LINE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/cli/option_shapes.h"
#include "common/output/terminal_choice.h"

namespace ferrow_du {

using ferrow_tools::ColorMode;
using ferrow_tools::Request;

// How sizes are written, as du's -h, --si, -k, -m and -B choose.
struct SizeUnit {
    enum class Kind { human, humanSi, blocks };
    Kind kind = Kind::human;
    std::uint64_t blockSize = 1024;  // Kind::blocks: each size in these, rounded up
    std::string suffix;              // Kind::blocks: written after each count ("K" of -BK)
};

// The order of the rows among their siblings (with --top: among all).
enum class RowOrder { size, name, entries, time };

struct DuOptions {
    // Measured in turn; empty: the current directory, with relative paths.
    std::vector<std::string> roots;

    int maxDepth = 1;                  // rows down to this many levels below ROOT
    bool depthGiven = false;           // -d or -s was given (with -n it then limits the rows too)
    std::optional<std::uint64_t> top;  // -n: only the N largest entries
    bool showFiles = false;            // -a: rows for files too
    bool filesOnly = false;            // rows for files alone
    bool dirsOnly = false;             // rows for directories alone, whatever -a says
    bool grandTotal = false;           // -c: a last row with the total of every ROOT
    RowOrder order = RowOrder::size;
    bool reverse = false;
    // -t: rows only for entries of at least this size; negative: at most
    // its magnitude.
    std::optional<std::int64_t> threshold;

    SizeUnit unit;
    bool unitGiven = false;     // -h, --si, -b, -k, -m or -B was given
    bool apparentSize = false;  // bytes of content instead of blocks allocated
    bool countInodes = false;   // --inodes: entries counted instead of bytes
    bool countLinks = false;    // a hard-linked file counts at each link
    bool oneFileSystem = false;
    bool followLinks = false;
    bool followRootLinks = false;           // -H: a ROOT that is a link is followed
    std::vector<std::string> excludes;      // -E: name patterns not counted and not descended
    std::vector<std::string> pathExcludes;  // --exclude, -X: du's patterns, matched on the path

    ColorMode bars = ColorMode::automatic;  // the bar and the percentage
    bool tabSeparated = false;              // size, entries and path separated by tabs
    bool nulTerminated = false;             // -0: rows end with NUL instead of a line feed

    std::optional<std::string> jsonPath;    // --json: the export file, "-" for stdout
    bool interactive = false;               // -i: the browser
    std::optional<std::string> importPath;  // -f: browse an export instead of walking

    int workers = 0;  // 0: one per processor, at most 16
    ColorMode color = ColorMode::automatic;
    bool quiet = false;
    bool noErrors = false;
};

struct DuParseOutcome {
    Request request = Request::search;
    DuOptions options;
    std::string error;  // set when the command line is refused
};

// `arguments` are the command-line words after the program's name.
DuParseOutcome parseDuCommandLine(const std::vector<std::string>& arguments);

}  // namespace ferrow_du

#endif  // FERROW_DU_CLI_DU_COMMAND_LINE_H
