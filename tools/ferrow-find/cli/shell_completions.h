// Completion scripts for bash, zsh and fish, written from the option table
// (option_table.h), so that they offer exactly the options --help shows.
// The build runs ferrow-find-completions to write them (write_completions.cpp).
#ifndef FERROW_FIND_CLI_SHELL_COMPLETIONS_H
#define FERROW_FIND_CLI_SHELL_COMPLETIONS_H

#include <string>
#include <vector>

#include "cli/option_shapes.h"

namespace ferrow_find {

// The scripts of any tool's table: `program` is the command completed.
std::string bashCompletion(const std::string& program, const std::vector<OptionTextGroup>& groups);
std::string zshCompletion(const std::string& program, const std::vector<OptionTextGroup>& groups);
std::string fishCompletion(const std::string& program, const std::vector<OptionTextGroup>& groups);

// The main of a tool's completion writer: "WRITER SHELL" writes the script of
// SHELL (bash, zsh or fish) to stdout; the exit status is 2 for bad usage.
int writeCompletionScript(int argc, char** argv, const std::string& program,
                          const std::vector<OptionTextGroup>& groups);

// ferrow-find's own:
// Options first, then, after a word that is no option, directories (ROOT);
// the values of -t and --color from their lists, and after -x or -X a
// command and then files.
std::string bashCompletion();
std::string zshCompletion();
std::string fishCompletion();

}  // namespace ferrow_find

#endif  // FERROW_FIND_CLI_SHELL_COMPLETIONS_H
