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

struct DuOptions {
    // Measured in turn; empty: the current directory, with relative paths.
    std::vector<std::string> roots;

    int maxDepth = 1;                  // rows down to this many levels below ROOT
    bool depthGiven = false;           // -d was given (with -n it then limits the rows too)
    std::optional<std::uint64_t> top;  // -n: only the N largest directories

    bool apparentSize = false;  // bytes of content instead of blocks allocated
    bool countLinks = false;    // a hard-linked file counts at each link
    bool exactBytes = false;    // sizes as byte counts instead of K, M, G
    bool oneFileSystem = false;
    bool followLinks = false;
    std::vector<std::string> excludes;  // name patterns not counted and not descended

    std::optional<std::string> jsonPath;  // --json: the export file, "-" for stdout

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
