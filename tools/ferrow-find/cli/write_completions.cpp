// ferrow-find-completions SHELL: writes the completion script of SHELL (bash,
// zsh or fish) to stdout; the build runs it to make the installed scripts.
#include <cstddef>

#include "cli/option_table.h"
#include "common/cli/shell_completions.h"

int main(int argc, char** argv) {
    using namespace ferrow_find;
    using namespace ferrow_tools;
    std::size_t groupCount = 0;
    const OptionGroup* groups = optionGroups(groupCount);
    return writeCompletionScript(argc, argv, "ferrow-find", describeOptions(groups, groupCount));
}
