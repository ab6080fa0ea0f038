// The one table of ferrow-du's options, in the tools' shared shape
// (common/cli/option_shapes.h): the parser, --help, the shell completions and the test
// that holds the man page in step all read it.
#ifndef FERROW_DU_CLI_DU_OPTION_TABLE_H
#define FERROW_DU_CLI_DU_OPTION_TABLE_H

#include <cstddef>
#include <string>
#include <vector>

#include "cli/du_command_line.h"
#include "common/cli/option_shapes.h"

namespace ferrow_du {

// The command line read so far; one per parse, used by one thread.
struct DuParseState {
    DuParseOutcome& outcome;

    // Refuses the command line; the first message given is the one told.
    bool fail(const std::string& message) {
        if (outcome.error.empty()) outcome.error = message;
        return false;
    }
};

using DuOptionDefinition = ferrow_tools::BasicOptionDefinition<DuParseState>;
using DuOptionGroup = ferrow_tools::BasicOptionGroup<DuParseState>;

const DuOptionGroup* duOptionGroups(std::size_t& groupCount);

// The table without its handlers, for --help and the completions.
std::vector<ferrow_tools::OptionTextGroup> duOptionTexts();

}  // namespace ferrow_du

#endif  // FERROW_DU_CLI_DU_OPTION_TABLE_H
