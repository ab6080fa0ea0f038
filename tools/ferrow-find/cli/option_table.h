// The one table of ferrow-find's options. The parser, --help, the shell
// completions and the test that holds the man page in step all read it, so
// an option exists everywhere or nowhere. Each entry also carries the
// handler that writes the option into Options, so a new option is one entry
// here, its man-page paragraph, and the code where it takes effect.
#ifndef FERROW_FIND_CLI_OPTION_TABLE_H
#define FERROW_FIND_CLI_OPTION_TABLE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "common/cli/option_shapes.h"

namespace ferrow_find {

// The command line read so far, as an option's handler sees it; one per
// parse, used by one thread.
struct ParseState {
    ParseOutcome& outcome;
    const std::int64_t nowSeconds;  // the "now" of --changed-within and --changed-before
    // Checks a --format TEMPLATE: the output's own check, handed in by the
    // caller so that the table needs nothing of the output.
    bool (*const checkFormat)(const std::string& formatTemplate, std::string& reason);
    bool outputFormChosen = false;  // -l, -0, --json, -c or --format was given

    // Refuses the command line; the first message given is the one told.
    // Returns false, for the handler to return.
    bool fail(const std::string& message) {
        if (outcome.error.empty()) outcome.error = message;
        return false;
    }
};

using OptionDefinition = ferrow_tools::BasicOptionDefinition<ParseState>;
using OptionGroup = ferrow_tools::BasicOptionGroup<ParseState>;

const OptionGroup* optionGroups(std::size_t& groupCount);

const OptionDefinition* findLongOption(const char* name, std::size_t length);
const OptionDefinition* findShortOption(char name);

}  // namespace ferrow_find

#endif  // FERROW_FIND_CLI_OPTION_TABLE_H
