// The command line of ferrow-find: the words are split by option_words.h,
// and what an option does to the outcome is its table entry's handler
// (option_table.cpp); this file adds the checks across options and hands
// the table the output's check of --format.
#include "cli/command_line.h"

#include <cstddef>
#include <ctime>

#include "cli/option_table.h"
#include "common/cli/option_words.h"
#include "output/format_template.h"

namespace ferrow_find {

using namespace ferrow_tools;
namespace {

// Both bounds exclusive: "after" must lie before "before" or no time fits.
bool checkBounds(ParseState& state, const char* afterName, const std::string& after, const char* beforeName,
                 const std::string& before) {
    if (after.empty() || before.empty() || after < before) return true;
    return state.fail(std::string(afterName) + " (or --changed-within) must be earlier than " + beforeName +
                      " (or --changed-before), or no file could match");
}

// Cross-option checks once every word has been read.
void checkCombination(ParseState& state) {
    Options& options = state.outcome.options;
    // -t e alone asks for empty files and empty directories.
    if (options.emptyOnly &&
        (options.kinds & (entryKindBit(EntryKind::regularFile) | entryKindBit(EntryKind::directory))) == 0)
        options.kinds |= entryKindBit(EntryKind::regularFile) | entryKindBit(EntryKind::directory);
    if (!checkBounds(state, "--modified-after", options.modifiedAfter, "--modified-before", options.modifiedBefore))
        return;
    if (!checkBounds(state, "--created-after", options.createdAfter, "--created-before", options.createdBefore)) return;
    if (options.minSize && options.maxSize && *options.minSize > *options.maxSize) {
        state.fail("--min-size is larger than --max-size, so no file could match");
        return;
    }
    if (options.maxDepth && options.minDepth > *options.maxDepth) {
        state.fail("--min-depth is larger than --max-depth, so no entry could match");
        return;
    }
    if (options.commandMode != CommandMode::none && state.outputFormChosen)
        state.fail("-x and -X run a command instead of printing: -l, -0, --json, -c and --format do not apply");
}

}  // namespace

ParseOutcome parseCommandLine(const std::vector<std::string>& arguments, std::int64_t nowSeconds) {
    ParseOutcome outcome;
    ParseState state{outcome, nowSeconds, checkFormatTemplate};
    std::size_t groupCount = 0;
    const OptionGroup* groups = optionGroups(groupCount);
    if (!readOptionWords(arguments, groups, groupCount, state, outcome.options.roots)) return outcome;
    checkCombination(state);
    return outcome;
}

ParseOutcome parseCommandLine(const std::vector<std::string>& arguments) {
    return parseCommandLine(arguments, static_cast<std::int64_t>(std::time(nullptr)));
}

}  // namespace ferrow_find
