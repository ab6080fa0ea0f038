// A small option parser in the usual style, for any table of option_shapes.h:
// "--name VALUE", "--name=VALUE", "-x VALUE", "-xVALUE", clustered flags
// ("-lq"), and "--" to end the options so that an operand may begin with a
// dash. An option of ValueKind::command takes every later word up to a word
// ";" as its command. What an option does is its table entry's handler; this
// file only splits words.
#ifndef FERROW_TOOLS_CLI_OPTION_WORDS_H
#define FERROW_TOOLS_CLI_OPTION_WORDS_H

#include <cstddef>
#include <string>
#include <vector>

#include "common/cli/option_shapes.h"

namespace ferrow_tools {
namespace option_words_detail {

// How an option is named in messages: as the user wrote it.
template <class State>
std::string displayName(const BasicOptionDefinition<State>& definition, bool asLong) {
    return asLong ? std::string("--") + definition.longName : std::string("-") + definition.shortName;
}

// A command option: `firstWord` (the rest of a short cluster or after "=",
// may be empty) and every later word up to ";" are the command. Leaves
// `index` at the last word taken.
inline std::vector<std::string> takeCommand(const std::string& firstWord, const std::vector<std::string>& arguments,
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

}  // namespace option_words_detail

// Reads `arguments` (the words after the program's name) against the table,
// running each option's handler on `state` and appending every other word to
// `operands`. Stops at the first word refused, with state.fail called;
// returns false then.
template <class State>
bool readOptionWords(const std::vector<std::string>& arguments, const BasicOptionGroup<State>* groups,
                     std::size_t groupCount, State& state, std::vector<std::string>& operands) {
    using namespace option_words_detail;
    bool optionsEnded = false;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& word = arguments[index];
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            operands.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        if (word[1] == '-') {
            const std::size_t equals = word.find('=');
            const std::size_t nameLength = equals == std::string::npos ? word.size() - 2 : equals - 2;
            const BasicOptionDefinition<State>* definition =
                findLongOptionIn(groups, groupCount, word.c_str() + 2, nameLength);
            if (definition == nullptr) return state.fail("unknown option '--" + word.substr(2, nameLength) + "'");
            OptionUse use{displayName(*definition, true), {}, {}};
            if (definition->valueKind == ValueKind::command) {
                use.words = takeCommand(equals == std::string::npos ? "" : word.substr(equals + 1), arguments, index);
            } else if (definition->valueName != nullptr) {
                if (equals != std::string::npos)
                    use.value = word.substr(equals + 1);
                else if (index + 1 < arguments.size())
                    use.value = arguments[++index];
                else
                    return state.fail(use.shownName + " needs a value");
            } else if (equals != std::string::npos) {
                return state.fail(use.shownName + " takes no value");
            }
            if (!definition->apply(state, use)) return false;
            continue;
        }
        // A cluster of short options; one that takes a value takes the rest of
        // the word, or else the next word.
        for (std::size_t position = 1; position < word.size(); ++position) {
            const BasicOptionDefinition<State>* definition = findShortOptionIn(groups, groupCount, word[position]);
            if (definition == nullptr) return state.fail(std::string("unknown option '-") + word[position] + "'");
            OptionUse use{displayName(*definition, false), {}, {}};
            if (definition->valueKind == ValueKind::command) {
                use.words = takeCommand(word.substr(position + 1), arguments, index);
                position = word.size();
            } else if (definition->valueName != nullptr) {
                if (position + 1 < word.size())
                    use.value = word.substr(position + 1);
                else if (index + 1 < arguments.size())
                    use.value = arguments[++index];
                else
                    return state.fail(use.shownName + " needs a value");
                position = word.size();
            }
            if (!definition->apply(state, use)) return false;
        }
    }
    return true;
}

}  // namespace ferrow_tools

#endif  // FERROW_TOOLS_CLI_OPTION_WORDS_H
