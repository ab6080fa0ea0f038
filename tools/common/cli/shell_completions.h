// Completion scripts for bash, zsh and fish, written from the option table
// of a tool, so that they offer exactly the options its --help shows. The
// build runs each tool's completion writer to write them.
#ifndef FERROW_TOOLS_CLI_SHELL_COMPLETIONS_H
#define FERROW_TOOLS_CLI_SHELL_COMPLETIONS_H

#include <string>
#include <vector>

#include "common/cli/option_shapes.h"

namespace ferrow_tools {

// The scripts of any tool's table: `program` is the command completed.
std::string bashCompletion(const std::string& program, const std::vector<OptionTextGroup>& groups);
std::string zshCompletion(const std::string& program, const std::vector<OptionTextGroup>& groups);
std::string fishCompletion(const std::string& program, const std::vector<OptionTextGroup>& groups);

// The main of a tool's completion writer: "WRITER SHELL" writes the script of
// SHELL (bash, zsh or fish) to stdout; the exit status is 2 for bad usage.
int writeCompletionScript(int argc, char** argv, const std::string& program,
                          const std::vector<OptionTextGroup>& groups);

}  // namespace ferrow_tools

#endif  // FERROW_TOOLS_CLI_SHELL_COMPLETIONS_H
