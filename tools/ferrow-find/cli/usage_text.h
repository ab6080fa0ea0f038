// The texts of --help and --version, and the option part of any tool's
// --help.
#ifndef FERROW_FIND_CLI_USAGE_TEXT_H
#define FERROW_FIND_CLI_USAGE_TEXT_H

#include <string>
#include <vector>

#include "cli/option_shapes.h"

namespace ferrow_find {

// The groups of an option table as --help shows them: before each group a
// blank line and its heading, then each option's names and its text wrapped
// from column 30, within 79 columns.
std::string optionsHelpText(const std::vector<OptionTextGroup>& groups);
// The options that have a short help, a line each, as -h shows them.
std::string shortOptionsHelpText(const std::vector<OptionTextGroup>& groups);

// -h: the options most used, a line each, in about 30 lines.
std::string shortHelpText();
// --help: every option of the table.
std::string helpText();
std::string versionText();

}  // namespace ferrow_find

#endif  // FERROW_FIND_CLI_USAGE_TEXT_H
