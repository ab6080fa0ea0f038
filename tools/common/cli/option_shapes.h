// The shape of a tool's option table, shared by the tools built on ferrow
// (ferrow-find, ferrow-du): each tool fills a table of these with its own
// handlers and its own parse state, and the parser (option_words.h), --help
// (usage_text.h) and the completion scripts (shell_completions.h) read it.
#ifndef FERROW_TOOLS_CLI_OPTION_SHAPES_H
#define FERROW_TOOLS_CLI_OPTION_SHAPES_H

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace ferrow_tools {

// What a command line asks of a tool: to run, or one of its texts.
enum class Request { search, shortHelp, help, version };

// What a value is, so that a shell can offer fitting words.
enum class ValueKind {
    none,       // a flag
    text,       // free text: nothing to offer
    number,     // a whole number
    kind,       // one of kEntryKindWords
    colorMode,  // one of kColorModeWords
    sortKey,    // one of kSortKeyWords
    command,    // a command and its arguments, up to a word ";" or the end
    file,       // a file name
};

// One option as the user gave it.
struct OptionUse {
    std::string shownName;           // as written: "-t" or "--type"
    std::string value;               // empty for a flag
    std::vector<std::string> words;  // ValueKind::command: the words up to ";"
};

// One entry of a table whose handlers write into a `State`, which must offer
// `bool fail(const std::string& message)` (see option_words.h).
template <class State>
struct BasicOptionDefinition {
    const char* longName;   // nullptr for an option that has only the short form
    char shortName;         // '\0' for an option that has only the long form
    const char* valueName;  // shown after the name in --help; nullptr for a flag
    ValueKind valueKind;
    // Writes the option into the state; false, with the state's error set,
    // when the option or its value is refused.
    bool (*apply)(State& state, const OptionUse& use);
    // The option's text in --help, wrapped there to the width of the column;
    // '\n' starts a new line, and a line that begins with spaces keeps them
    // on the lines it wraps to.
    const char* help;
    // The option's one line in -h, the short help; nullptr leaves it out.
    const char* shortHelp = nullptr;
};

// The options in the order --help shows them, with a heading before the
// first option of each group.
template <class State>
struct BasicOptionGroup {
    const char* heading;  // a paragraph, lines separated by '\n'
    const BasicOptionDefinition<State>* options;
    std::size_t optionCount;
};

template <class State, std::size_t N>
constexpr BasicOptionGroup<State> optionGroup(const char* heading, const BasicOptionDefinition<State> (&options)[N]) {
    return {heading, options, N};
}

template <class State>
const BasicOptionDefinition<State>* findLongOptionIn(const BasicOptionGroup<State>* groups, std::size_t groupCount,
                                                     const char* name, std::size_t length) {
    for (std::size_t g = 0; g < groupCount; ++g)
        for (std::size_t i = 0; i < groups[g].optionCount; ++i) {
            const char* longName = groups[g].options[i].longName;
            if (longName != nullptr && std::strlen(longName) == length && std::strncmp(longName, name, length) == 0)
                return &groups[g].options[i];
        }
    return nullptr;
}

template <class State>
const BasicOptionDefinition<State>* findShortOptionIn(const BasicOptionGroup<State>* groups, std::size_t groupCount,
                                                      char name) {
    if (name == '\0') return nullptr;
    for (std::size_t g = 0; g < groupCount; ++g)
        for (std::size_t i = 0; i < groups[g].optionCount; ++i)
            if (groups[g].options[i].shortName == name) return &groups[g].options[i];
    return nullptr;
}

// What --help, the completions and the man-page check need of an option:
// the table without its handlers, the same for every tool.
struct OptionText {
    const char* longName;
    char shortName;
    const char* valueName;
    ValueKind valueKind;
    const char* help;
    const char* shortHelp;
};

struct OptionTextGroup {
    const char* heading;
    std::vector<OptionText> options;
};

template <class State>
std::vector<OptionTextGroup> describeOptions(const BasicOptionGroup<State>* groups, std::size_t groupCount) {
    std::vector<OptionTextGroup> described;
    for (std::size_t g = 0; g < groupCount; ++g) {
        OptionTextGroup group{groups[g].heading, {}};
        for (std::size_t i = 0; i < groups[g].optionCount; ++i) {
            const BasicOptionDefinition<State>& option = groups[g].options[i];
            group.options.push_back(
                {option.longName, option.shortName, option.valueName, option.valueKind, option.help, option.shortHelp});
        }
        described.push_back(std::move(group));
    }
    return described;
}

}  // namespace ferrow_tools

#endif  // FERROW_TOOLS_CLI_OPTION_SHAPES_H
