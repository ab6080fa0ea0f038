// Completion scripts for bash, zsh and fish, written from the option table
// (option_table.h), so that they offer exactly the options --help shows.
// The build runs ferrow-find-completions to write them (write_completions.cpp).
#ifndef FERROW_FIND_CLI_SHELL_COMPLETIONS_H
#define FERROW_FIND_CLI_SHELL_COMPLETIONS_H

#include <string>

namespace ferrow_find {

// Options first, then, after a word that is no option, directories (ROOT);
// the values of -t and --color from their lists, and after -x or -X a
// command and then files.
std::string bashCompletion();
std::string zshCompletion();
std::string fishCompletion();

}  // namespace ferrow_find

#endif  // FERROW_FIND_CLI_SHELL_COMPLETIONS_H
