// The texts of --help and --version.
#ifndef FERROW_FIND_CLI_USAGE_TEXT_H
#define FERROW_FIND_CLI_USAGE_TEXT_H

#include <string>

namespace ferrow_find {

// -h: the options most used, a line each, in about 30 lines.
std::string shortHelpText();
// --help: every option of the table.
std::string helpText();
std::string versionText();

}  // namespace ferrow_find

#endif  // FERROW_FIND_CLI_USAGE_TEXT_H
