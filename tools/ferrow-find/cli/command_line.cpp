// A small option parser in the usual style: "--name VALUE", "--name=VALUE",
// "-x VALUE", "-xVALUE", clustered flags ("-lq"), and "--" to end the options
// so that a ROOT may begin with a dash. -x and -X take every later word up to
// a word ";" as their command. What an option does to the outcome is its
// table entry's handler (option_table.cpp); this file only splits words.
#include "cli/command_line.h"

#include <cstddef>
#include <ctime>

#include "cli/option_table.h"

namespace ferrow_find {
namespace {

// How an option is named in messages: as the user wrote it.
std::string displayName(const OptionDefinition& definition, bool asLong) {
    return asLong ? std::string("--") + definition.longName : std::string("-") + definition.shortName;
}

// -x/-X: `firstWord` (the rest of a short cluster or after "=", may be
// empty) and every later word up to ";" are the command. Leaves `index` at
// the last word taken.
std::vector<std::string> takeCommand(const std::string& firstWord, const std::vector<std::string>& arguments,
                                     std::size_t& index) {
    std::vector<std::string> words;
    if (!firstWord.empty()) words.push_back(firstWord);
    while (index + 1 < arguments.size()) {
        const std::string& word = arguments[++index];
        if (word == ";") break;
        words.push_back(word);
    }
    return words;
}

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
    ParseState state{outcome, nowSeconds};
    bool optionsEnded = false;

    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& word = arguments[index];
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            outcome.options.roots.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        if (word[1] == '-') {
            const std::size_t equals = word.find('=');
            const std::size_t nameLength = equals == std::string::npos ? word.size() - 2 : equals - 2;
            const OptionDefinition* definition = findLongOption(word.c_str() + 2, nameLength);
            if (definition == nullptr) {
                state.fail("unknown option '--" + word.substr(2, nameLength) + "'");
                return outcome;
            }
            OptionUse use{displayName(*definition, true), {}, {}};
            if (definition->valueKind == ValueKind::command) {
                use.words = takeCommand(equals == std::string::npos ? "" : word.substr(equals + 1), arguments, index);
            } else if (definition->valueName != nullptr) {
                if (equals != std::string::npos) {
                    use.value = word.substr(equals + 1);
                } else if (index + 1 < arguments.size()) {
                    use.value = arguments[++index];
                } else {
                    state.fail(use.shownName + " needs a value");
                    return outcome;
                }
            } else if (equals != std::string::npos) {
                state.fail(use.shownName + " takes no value");
                return outcome;
            }
            if (!definition->apply(state, use)) return outcome;
            continue;
        }
        // A cluster of short options; one that takes a value takes the rest of
        // the word, or else the next word.
        for (std::size_t position = 1; position < word.size(); ++position) {
            const OptionDefinition* definition = findShortOption(word[position]);
            if (definition == nullptr) {
                state.fail(std::string("unknown option '-") + word[position] + "'");
                return outcome;
            }
            OptionUse use{displayName(*definition, false), {}, {}};
            if (definition->valueKind == ValueKind::command) {
                use.words = takeCommand(word.substr(position + 1), arguments, index);
                position = word.size();
            } else if (definition->valueName != nullptr) {
                if (position + 1 < word.size()) {
                    use.value = word.substr(position + 1);
                } else if (index + 1 < arguments.size()) {
                    use.value = arguments[++index];
                } else {
                    state.fail(use.shownName + " needs a value");
                    return outcome;
                }
                position = word.size();
            }
            if (!definition->apply(state, use)) return outcome;
        }
    }
    checkCombination(state);
    return outcome;
}

ParseOutcome parseCommandLine(const std::vector<std::string>& arguments) {
    return parseCommandLine(arguments, static_cast<std::int64_t>(std::time(nullptr)));
}

}  // namespace ferrow_find
