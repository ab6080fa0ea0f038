/*
 * Turns the words into one outcome: the table's handlers write options through the state, while
 * the splitter is handed the list of roots directly.
 */
#include "cli/du_command_line.h"

#include "cli/du_option_table.h"
#include "common/cli/option_words.h"

namespace ferrow_du {

DuParseOutcome parseDuCommandLine(const std::vector<std::string>& arguments) {
    DuParseOutcome outcome;
    DuParseState state{outcome};
    std::size_t groupCount = 0;
    const DuOptionGroup* groups = duOptionGroups(groupCount);
    ferrow_tools::readOptionWords(arguments, groups, groupCount, state, outcome.options.roots);
    return outcome;
}

}  // namespace ferrow_du
