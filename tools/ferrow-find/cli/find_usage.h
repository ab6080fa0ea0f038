// What ferrow-find's option table shows the user beside the parse: -h,
// --help, --version and the completion scripts of its own name.
#ifndef FERROW_FIND_CLI_FIND_USAGE_H
#define FERROW_FIND_CLI_FIND_USAGE_H

#include <string>

namespace ferrow_find {

// -h: the options most used, a line each, in about 30 lines.
std::string shortHelpText();
// --help: every option of the table.
std::string helpText();
std::string versionText();

// Options first, then, after a word that is no option, directories (ROOT);
// the values of -t and --color from their lists, and after -x or -X a
// command and then files.
std::string bashCompletion();
std::string zshCompletion();
std::string fishCompletion();

}  // namespace ferrow_find

#endif  // FERROW_FIND_CLI_FIND_USAGE_H
