// The one table of ferrow-find's options. The parser, --help, the shell
// completions and the test that holds the man page in step all read it, so
// an option exists everywhere or nowhere. Each entry also carries the
// handler that writes the option into Options, so a new option is one entry
// here, its man-page paragraph, and the code where it takes effect.
#ifndef FERROW_FIND_CLI_OPTION_TABLE_H
#define FERROW_FIND_CLI_OPTION_TABLE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/command_line.h"

namespace ferrow_find {

// What a value is, so that a shell can offer fitting words.
enum class ValueKind {
    none,       // a flag
    text,       // free text: nothing to offer
    number,     // a whole number
    kind,       // one of kEntryKindWords
    colorMode,  // one of kColorModeWords
    sortKey,    // one of kSortKeyWords
    file,       // a path
    command,    // a command and its arguments, up to a word ";" or the end
};

// The command line read so far, as an option's handler sees it; one per
// parse, used by one thread.
struct ParseState {
    ParseOutcome& outcome;
    const std::int64_t nowSeconds;  // the "now" of --changed-within and --changed-before
    bool outputFormChosen = false;  // -l, -0, --json, -c or --format was given

    // Refuses the command line; the first message given is the one told.
    // Returns false, for the handler to return.
    bool fail(const std::string& message) {
        if (outcome.error.empty()) outcome.error = message;
        return false;
    }
};

// One option as the user gave it.
struct OptionUse {
    std::string shownName;           // as written: "-t" or "--type"
    std::string value;               // empty for a flag
    std::vector<std::string> words;  // ValueKind::command: the words up to ";"
};

// Writes one option into the outcome; false, with the outcome's error set,
// when the option or its value is refused.
using OptionHandler = bool (*)(ParseState& state, const OptionUse& use);

struct OptionDefinition {
    const char* longName;   // nullptr for an option that has only the short form
    char shortName;         // '\0' for an option that has only the long form
    const char* valueName;  // shown after the name in --help; nullptr for a flag
    ValueKind valueKind;
    OptionHandler apply;
    // The option's text in --help, wrapped there to the width of the column;
    // '\n' starts a new line, and a line that begins with spaces keeps them
    // on the lines it wraps to.
    const char* help;
    // The option's one line in -h, the short help; nullptr leaves it out.
    const char* shortHelp = nullptr;
};

// The options in the order --help shows them, with a heading before the
// first option of each group.
struct OptionGroup {
    const char* heading;  // a paragraph, lines separated by '\n'
    const OptionDefinition* options;
    std::size_t optionCount;
};

const OptionGroup* optionGroups(std::size_t& groupCount);

const OptionDefinition* findLongOption(const char* name, std::size_t length);
const OptionDefinition* findShortOption(char name);

// A word an option's value may be, and what it means, for the completions.
struct ValueWord {
    const char* word;
    const char* meaning;
};

// The words -t, --color and --sort accept, ended by {nullptr, nullptr}.
extern const ValueWord kEntryKindWords[];
extern const ValueWord kColorModeWords[];
extern const ValueWord kSortKeyWords[];

}  // namespace ferrow_find

#endif  // FERROW_FIND_CLI_OPTION_TABLE_H
