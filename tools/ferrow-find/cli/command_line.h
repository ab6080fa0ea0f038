// The command line of ferrow-find, read into one Options record
// (config/options.h). Parsing never prints and never exits: main decides
// what to do with the outcome.
#ifndef FERROW_FIND_CLI_COMMAND_LINE_H
#define FERROW_FIND_CLI_COMMAND_LINE_H

#include <cstdint>
#include <string>
#include <vector>

#include "common/cli/option_shapes.h"
#include "config/options.h"

namespace ferrow_find {

using ferrow_tools::Request;

struct ParseOutcome {
    Request request = Request::search;
    Options options;
    std::string error;  // set when the command line is refused
};

// `arguments` are the command-line words after the program's name;
// `nowSeconds` (seconds since 1970, UTC) is the "now" of --changed-within
// and --changed-before.
ParseOutcome parseCommandLine(const std::vector<std::string>& arguments, std::int64_t nowSeconds);
ParseOutcome parseCommandLine(const std::vector<std::string>& arguments);

}  // namespace ferrow_find

#endif  // FERROW_FIND_CLI_COMMAND_LINE_H
