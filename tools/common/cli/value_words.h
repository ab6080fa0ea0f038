// The words a shell may offer for a value of each ValueKind that has a
// fixed list, with what each means, as the completion scripts show them.
#ifndef FERROW_TOOLS_CLI_VALUE_WORDS_H
#define FERROW_TOOLS_CLI_VALUE_WORDS_H

namespace ferrow_tools {

// A word an option's value may be, and what it means, for the completions.
struct ValueWord {
    const char* word;
    const char* meaning;
};

// The words of ValueKind::kind, colorMode and sortKey, ended by
// {nullptr, nullptr}.
extern const ValueWord kEntryKindWords[];
extern const ValueWord kColorModeWords[];
extern const ValueWord kSortKeyWords[];

}  // namespace ferrow_tools

#endif  // FERROW_TOOLS_CLI_VALUE_WORDS_H
