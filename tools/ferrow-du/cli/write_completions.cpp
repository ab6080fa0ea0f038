// ferrow-du-completions SHELL: writes the completion script of SHELL (bash,
// zsh or fish) to stdout; the build runs it to make the installed scripts.
#include "cli/du_option_table.h"
#include "common/cli/shell_completions.h"

int main(int argc, char** argv) {
    return ferrow_tools::writeCompletionScript(argc, argv, "ferrow-du", ferrow_du::duOptionTexts());
}
