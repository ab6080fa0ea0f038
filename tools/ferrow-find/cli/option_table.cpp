#include "cli/option_table.h"

#include <cstring>

namespace ferrow_find {
namespace {

using V = ValueKind;
using K = OptionKey;

const OptionDefinition kNameOptions[] = {
    {"tags", '\0', "LIST", V::text, K::tags,
     "a space-separated list of tags:\n  .EXT     the name ends with .EXT\n  #TEXT    the name begins with TEXT\n"
     "  @TEXT    the name contains TEXT"},
    {"ext", 'e', "EXT", V::text, K::extension, "same as the tag .EXT (\"txt\" or \".txt\"; one extension each)"},
    {"prefix", '\0', "TEXT", V::text, K::prefix, "same as the tag #TEXT"},
    {"contains", '\0', "TEXT", V::text, K::contains,
     "same as the tag @TEXT\nAll four may be repeated; a file matches when any one tag accepts its name (ASCII case "
     "ignored)."},
    {"glob", 'g', "PATTERN", V::text, K::glob,
     "the name matches PATTERN (*, ?, [...], \\ quotes); repeatable: any one pattern may match"},
    {"regex", '\0', "PATTERN", V::text, K::regex,
     "the name contains a match of the regular expression PATTERN (RE2 syntax, linear time); repeatable"},
    {"ignore-case", 'i', nullptr, V::none, K::ignoreCase, "-g and --regex ignore case"},
};

const OptionDefinition kTreeOptions[] = {
    {"type", 't', "KIND", V::kind, K::type,
     "only entries of KIND: f (regular file), d (directory), l (symbolic link), p (FIFO), s (socket), "
     "b (block device), c (character device); repeatable.\nDefault: every kind but directories"},
    {"exclude", 'E', "GLOB", V::text, K::exclude,
     "a directory whose name matches GLOB is not searched, an entry whose name matches is not listed; repeatable"},
    {"max-depth", 'd', "N", V::number, K::maxDepth,
     "only entries at most N levels below ROOT (1: the entries of ROOT itself); deeper ones are never opened"},
    {"min-depth", '\0', "N", V::number, K::minDepth, "only entries at least N levels below ROOT"},
    {"hidden", 'H', nullptr, V::none, K::hidden, "also names that begin with a dot"},
    {"one-file-system", '\0', nullptr, V::none, K::oneFileSystem,
     "do not descend into a directory on another file system than its ROOT"},
};

const OptionDefinition kTimeOptions[] = {
    {"modified-after", '\0', "DATE", V::text, K::modifiedAfter, "last written after DATE"},
    {"modified-before", '\0', "DATE", V::text, K::modifiedBefore, "last written before DATE"},
    {"created-after", '\0', "DATE", V::text, K::createdAfter, "created after DATE"},
    {"created-before", '\0', "DATE", V::text, K::createdBefore, "created before DATE"},
    {"changed-within", '\0', "TIME", V::text, K::changedWithin,
     "last written within TIME before now: a duration (10min, 2h, 3d, 2weeks, 1y, or several: 1h30min) or a DATE"},
    {"changed-before", '\0', "TIME", V::text, K::changedBefore,
     "last written longer than TIME ago (or before DATE)\nA file whose time the file system does not report "
     "never matches a criterion on that time."},
};

const OptionDefinition kSizeOptions[] = {
    {"min-size", '\0', "SIZE", V::text, K::minSize, "at least SIZE"},
    {"max-size", '\0', "SIZE", V::text, K::maxSize, "at most SIZE"},
};

const OptionDefinition kOutputOptions[] = {
    {"long", 'l', nullptr, V::none, K::longListing,
     "size, last-write time and creation time (UTC, \"-\" when unknown) in columns, then the path"},
    {"print0", '0', nullptr, V::none, K::print0, "paths ended by NUL instead of line feed (xargs -0)"},
    {"json", '\0', nullptr, V::none, K::json,
     "JSON Lines, one object per file with the keys fullPath, name, folder, size, creationTime, "
     "lastWriteTime (null when unknown), preFilterResult.\nIn a path, name or folder that is not valid UTF-8, "
     "each bad byte is replaced by U+FFFD, and the exact bytes follow in base64 under fullPathBase64, "
     "nameBase64 or folderBase64."},
    {"count", 'c', nullptr, V::none, K::count, "only the number of matches and their total size"},
    {"color", '\0', "WHEN", V::colorMode, K::color,
     "colour paths by kind and extension from LS_COLORS:\nauto (default: stdout is a terminal, NO_COLOR is "
     "unset and TERM is not dumb), always or never"},
    {"max-results", '\0', "N", V::number, K::maxResults, "stop the search after N results"},
    {nullptr, '1', nullptr, V::none, K::firstResult, "same as --max-results 1"},
};

const OptionDefinition kCommandOptions[] = {
    {"exec", 'x', "CMD...", V::command, K::exec,
     "run CMD for each result, several at a time, each command's output kept whole. CMD is every word up "
     "to a word ';' or the end; run without a shell.\nIn CMD: {} the path, {/} its name, {//} its folder, "
     "{.} the path without extension, {/.} the name without extension; without any, the path is added"},
    {"exec-batch", 'X', "CMD...", V::command, K::execBatch,
     "run CMD once with all results (several times when they exceed the system's argument limit), after "
     "the search; the same placeholders, repeated for each path"},
};

const OptionDefinition kOtherOptions[] = {
    {"workers", 'j', "N", V::number, K::workers,
     "threads to search on, 1 to 16 (default: one per processor, at most 16, and while directories are slow to "
     "read, up to 64 threads reading them at once)"},
    {"quiet", 'q', nullptr, V::none, K::quiet,
     "no progress line (it is shown on stderr only when stderr is a terminal and TERM is not dumb)"},
    {"no-errors", '\0', nullptr, V::none, K::noErrors,
     "no messages about what could not be read (the exit status still says so)"},
    {"help", 'h', nullptr, V::none, K::help, "this text"},
    {"version", '\0', nullptr, V::none, K::version, "the version"},
};

template <std::size_t N>
constexpr OptionGroup group(const char* heading, const OptionDefinition (&options)[N]) {
    return {heading, options, N};
}

const OptionGroup kGroups[] = {
    group("Name criteria (a name made only of whitespace never matches one; other\n"
          "names are matched by tags with whitespace around them trimmed):",
          kNameOptions),
    group("Kinds and the tree:", kTreeOptions),
    group("Date criteria (UTC; DATE is YYYY-MM-DD or \"YYYY-MM-DD HH:MM:SS\", a date\n"
          "alone meaning its 00:00:00; both bounds are exclusive):",
          kTimeOptions),
    group("Size criteria (SIZE in bytes, or with k, M, G or T for powers of 1024;\nboth bounds inclusive):",
          kSizeOptions),
    group("Output (one form at a time; default: one path per line):", kOutputOptions),
    group("Commands:", kCommandOptions),
    group("Other options:", kOtherOptions),
};

}  // namespace

const char* const kEntryKindWords[] = {"f", "d", "l", "p", "s", "b", "c", nullptr};
const char* const kColorModeWords[] = {"auto", "always", "never", nullptr};

const OptionGroup* optionGroups(std::size_t& groupCount) {
    groupCount = sizeof kGroups / sizeof kGroups[0];
    return kGroups;
}

const OptionDefinition* findLongOption(const char* name, std::size_t length) {
    for (const OptionGroup& g : kGroups)
        for (std::size_t i = 0; i < g.optionCount; ++i) {
            const char* longName = g.options[i].longName;
            if (longName != nullptr && std::strlen(longName) == length && std::strncmp(longName, name, length) == 0)
                return &g.options[i];
        }
    return nullptr;
}

const OptionDefinition* findShortOption(char name) {
    if (name == '\0') return nullptr;
    for (const OptionGroup& g : kGroups)
        for (std::size_t i = 0; i < g.optionCount; ++i)
            if (g.options[i].shortName == name) return &g.options[i];
    return nullptr;
}

}  // namespace ferrow_find
