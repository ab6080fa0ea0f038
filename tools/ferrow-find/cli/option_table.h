// The one table of ferrow-find's options. The parser, --help, the shell
// completions and the test that holds the man page in step all read it, so
// an option exists everywhere or nowhere.
#ifndef FERROW_FIND_CLI_OPTION_TABLE_H
#define FERROW_FIND_CLI_OPTION_TABLE_H

#include <cstddef>

namespace ferrow_find {

enum class OptionKey {
    tags,
    extension,
    prefix,
    contains,
    glob,
    regex,
    ignoreCase,
    type,
    exclude,
    maxDepth,
    minDepth,
    hidden,
    oneFileSystem,
    modifiedAfter,
    modifiedBefore,
    createdAfter,
    createdBefore,
    changedWithin,
    changedBefore,
    minSize,
    maxSize,
    longListing,
    print0,
    json,
    count,
    color,
    maxResults,
    firstResult,
    exec,
    execBatch,
    workers,
    quiet,
    noErrors,
    help,
    version
};

// What a value is, so that a shell can offer fitting words.
enum class ValueKind {
    none,       // a flag
    text,       // free text: nothing to offer
    number,     // a whole number
    kind,       // one of kEntryKindWords
    colorMode,  // one of kColorModeWords
    command,    // a command and its arguments, up to a word ";" or the end
};

struct OptionDefinition {
    const char* longName;   // nullptr for an option that has only the short form
    char shortName;         // '\0' for an option that has only the long form
    const char* valueName;  // shown after the name in --help; nullptr for a flag
    ValueKind valueKind;
    OptionKey key;
    // The option's text in --help, wrapped there to the width of the column;
    // '\n' starts a new line, and a line that begins with spaces keeps them
    // on the lines it wraps to.
    const char* help;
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

// The words -t and --color accept, ended by nullptr.
extern const char* const kEntryKindWords[];
extern const char* const kColorModeWords[];

}  // namespace ferrow_find

#endif  // FERROW_FIND_CLI_OPTION_TABLE_H
