// The option part of a tool's --help and -h, drawn from its table.
#ifndef FERROW_TOOLS_CLI_USAGE_TEXT_H
#define FERROW_TOOLS_CLI_USAGE_TEXT_H

#include <string>
#include <vector>

#include "common/cli/option_shapes.h"

namespace ferrow_tools {

// The groups of an option table as --help shows them: before each group a
// blank line and its heading, then each option's names and its text wrapped
// from column 30, within 79 columns.
std::string optionsHelpText(const std::vector<OptionTextGroup>& groups);
// The options that have a short help, a line each, as -h shows them.
std::string shortOptionsHelpText(const std::vector<OptionTextGroup>& groups);

}  // namespace ferrow_tools

#endif  // FERROW_TOOLS_CLI_USAGE_TEXT_H
