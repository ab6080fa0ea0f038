#include "cli/option_table.h"

#include <cstring>

#include "cli/value_parsers.h"

namespace ferrow_find {
namespace {

using V = ValueKind;

// --- the handlers of the table's entries

bool refuse(ParseState& state, const OptionUse& use, const std::string& reason) {
    return state.fail(use.shownName + " '" + use.value + "': " + reason);
}

void appendTag(std::string& list, const std::string& tag) {
    if (!list.empty()) list += ' ';
    list += tag;
}

// Every bound given narrows the range: the latest "after", the earliest
// "before" ("" is earlier than any timestamp text).
void keepLater(std::string& bound, const std::string& candidate) {
    if (bound.empty() || candidate > bound) bound = candidate;
}
void keepEarlier(std::string& bound, const std::string& candidate) {
    if (bound.empty() || candidate < bound) bound = candidate;
}

template <bool Options::*flag>
bool setFlag(ParseState& state, const OptionUse&) {
    state.outcome.options.*flag = true;
    return true;
}

template <OutputForm form>
bool chooseOutputForm(ParseState& state, const OptionUse&) {
    Options& options = state.outcome.options;
    if (state.outputFormChosen && options.outputForm != form)
        return state.fail("-l, -0, --json and -c choose the output form; give only one of them");
    options.outputForm = form;
    state.outputFormChosen = true;
    return true;
}

// -e, --prefix and --contains: one tag each, its marker before the text.
template <char marker>
bool addTag(ParseState& state, const OptionUse& use) {
    std::string reason;
    // "txt" and ".txt" both mean the extension .txt.
    const std::string text =
        marker == '.' && !use.value.empty() && use.value[0] == '.' ? use.value.substr(1) : use.value;
    if (!checkTagText(text, marker == '.', reason)) return refuse(state, use, reason);
    appendTag(state.outcome.options.nameTags, marker + text);
    return true;
}

bool addTagList(ParseState& state, const OptionUse& use) {
    std::string reason;
    if (!checkTagList(use.value, reason)) return refuse(state, use, reason);
    appendTag(state.outcome.options.nameTags, use.value);
    return true;
}

bool addGlob(ParseState& state, const OptionUse& use) {
    if (use.value.empty()) return refuse(state, use, "the pattern is empty, so no name could match");
    state.outcome.options.globs.push_back(use.value);
    return true;
}

bool addRegex(ParseState& state, const OptionUse& use) {
    state.outcome.options.regexes.push_back(use.value);
    return true;
}

bool addKind(ParseState& state, const OptionUse& use) {
    EntryKindMask kind = 0;
    std::string reason;
    if (!parseEntryKind(use.value, kind, reason)) return refuse(state, use, reason);
    state.outcome.options.kinds |= kind;
    return true;
}

bool addExclude(ParseState& state, const OptionUse& use) {
    if (use.value.empty()) return refuse(state, use, "the pattern is empty");
    state.outcome.options.excludes.push_back(use.value);
    return true;
}

bool setMaxDepth(ParseState& state, const OptionUse& use) {
    int depth = 0;
    std::string reason;
    if (!parseDepth(use.value, depth, reason)) return refuse(state, use, reason);
    state.outcome.options.maxDepth = depth;
    return true;
}

bool setMinDepth(ParseState& state, const OptionUse& use) {
    std::string reason;
    if (!parseDepth(use.value, state.outcome.options.minDepth, reason)) return refuse(state, use, reason);
    return true;
}

template <std::string Options::*bound, bool isLowerBound>
bool narrowTimestamp(ParseState& state, const OptionUse& use) {
    std::string reason, moment;
    if (!parseTimestampBound(use.value, moment, reason)) return refuse(state, use, reason);
    (isLowerBound ? keepLater : keepEarlier)(state.outcome.options.*bound, moment);
    return true;
}

// --changed-within and --changed-before: a moment before now, as a bound on
// the last-write time.
template <bool isLowerBound>
bool narrowChangedTime(ParseState& state, const OptionUse& use) {
    std::string reason, moment;
    if (!parseTimeBound(use.value, state.nowSeconds, moment, reason)) return refuse(state, use, reason);
    Options& options = state.outcome.options;
    if (isLowerBound)
        keepLater(options.modifiedAfter, moment);
    else
        keepEarlier(options.modifiedBefore, moment);
    return true;
}

template <std::optional<std::uint64_t> Options::*bound>
bool setSizeBound(ParseState& state, const OptionUse& use) {
    std::uint64_t bytes = 0;
    std::string reason;
    if (!parseSizeBound(use.value, bytes, reason)) return refuse(state, use, reason);
    state.outcome.options.*bound = bytes;
    return true;
}

bool setColor(ParseState& state, const OptionUse& use) {
    std::string reason;
    if (!parseColorMode(use.value, state.outcome.options.color, reason)) return refuse(state, use, reason);
    return true;
}

bool setMaxResults(ParseState& state, const OptionUse& use) {
    std::uint64_t count = 0;
    std::string reason;
    if (!parseResultCount(use.value, count, reason)) return refuse(state, use, reason);
    state.outcome.options.maxResults = count;
    return true;
}

bool setFirstResult(ParseState& state, const OptionUse&) {
    state.outcome.options.maxResults = 1;
    return true;
}

template <CommandMode mode>
bool setCommand(ParseState& state, const OptionUse& use) {
    Options& options = state.outcome.options;
    if (options.commandMode != CommandMode::none) return state.fail("give only one of -x and -X, once");
    if (use.words.empty()) return state.fail(use.shownName + " needs a command");
    options.commandMode = mode;
    options.command = use.words;
    return true;
}

bool setWorkers(ParseState& state, const OptionUse& use) {
    std::string reason;
    if (!parseWorkerCount(use.value, state.outcome.options.workers, reason)) return refuse(state, use, reason);
    return true;
}

bool requestHelp(ParseState& state, const OptionUse&) {
    state.outcome.request = Request::help;
    return true;
}

// --help wins over --version, whichever comes first.
bool requestVersion(ParseState& state, const OptionUse&) {
    if (state.outcome.request != Request::help) state.outcome.request = Request::version;
    return true;
}

// --- the table

const OptionDefinition kNameOptions[] = {
    {"tags", '\0', "LIST", V::text, addTagList,
     "a space-separated list of tags:\n  .EXT     the name ends with .EXT\n  #TEXT    the name begins with TEXT\n"
     "  @TEXT    the name contains TEXT"},
    {"ext", 'e', "EXT", V::text, addTag<'.'>, "same as the tag .EXT (\"txt\" or \".txt\"; one extension each)"},
    {"prefix", '\0', "TEXT", V::text, addTag<'#'>, "same as the tag #TEXT"},
    {"contains", '\0', "TEXT", V::text, addTag<'@'>,
     "same as the tag @TEXT\nAll four may be repeated; a file matches when any one tag accepts its name (ASCII case "
     "ignored)."},
    {"glob", 'g', "PATTERN", V::text, addGlob,
     "the name matches PATTERN (*, ?, [...], \\ quotes); repeatable: any one pattern may match"},
    {"regex", '\0', "PATTERN", V::text, addRegex,
     "the name contains a match of the regular expression PATTERN (RE2 syntax, linear time); repeatable"},
    {"ignore-case", 'i', nullptr, V::none, setFlag<&Options::ignoreCase>, "-g and --regex ignore case"},
};

const OptionDefinition kTreeOptions[] = {
    {"type", 't', "KIND", V::kind, addKind,
     "only entries of KIND: f (regular file), d (directory), l (symbolic link), p (FIFO), s (socket), "
     "b (block device), c (character device); repeatable.\nDefault: every kind but directories"},
    {"exclude", 'E', "GLOB", V::text, addExclude,
     "a directory whose name matches GLOB is not searched, an entry whose name matches is not listed; repeatable"},
    {"max-depth", 'd', "N", V::number, setMaxDepth,
     "only entries at most N levels below ROOT (1: the entries of ROOT itself); deeper ones are never opened"},
    {"min-depth", '\0', "N", V::number, setMinDepth, "only entries at least N levels below ROOT"},
    {"hidden", 'H', nullptr, V::none, setFlag<&Options::hidden>, "also names that begin with a dot"},
    {"one-file-system", '\0', nullptr, V::none, setFlag<&Options::oneFileSystem>,
     "do not descend into a directory on another file system than its ROOT"},
};

const OptionDefinition kTimeOptions[] = {
    {"modified-after", '\0', "DATE", V::text, narrowTimestamp<&Options::modifiedAfter, true>,
     "last written after DATE"},
    {"modified-before", '\0', "DATE", V::text, narrowTimestamp<&Options::modifiedBefore, false>,
     "last written before DATE"},
    {"created-after", '\0', "DATE", V::text, narrowTimestamp<&Options::createdAfter, true>, "created after DATE"},
    {"created-before", '\0', "DATE", V::text, narrowTimestamp<&Options::createdBefore, false>, "created before DATE"},
    {"changed-within", '\0', "TIME", V::text, narrowChangedTime<true>,
     "last written within TIME before now: a duration (10min, 2h, 3d, 2weeks, 1y, or several: 1h30min) or a DATE"},
    {"changed-before", '\0', "TIME", V::text, narrowChangedTime<false>,
     "last written longer than TIME ago (or before DATE)\nA file whose time the file system does not report "
     "never matches a criterion on that time."},
};

const OptionDefinition kSizeOptions[] = {
    {"min-size", '\0', "SIZE", V::text, setSizeBound<&Options::minSize>, "at least SIZE"},
    {"max-size", '\0', "SIZE", V::text, setSizeBound<&Options::maxSize>, "at most SIZE"},
};

const OptionDefinition kOutputOptions[] = {
    {"long", 'l', nullptr, V::none, chooseOutputForm<OutputForm::longListing>,
     "size, last-write time and creation time (UTC, \"-\" when unknown) in columns, then the path"},
    {"print0", '0', nullptr, V::none, chooseOutputForm<OutputForm::nulTerminated>,
     "paths ended by NUL instead of line feed (xargs -0)"},
    {"json", '\0', nullptr, V::none, chooseOutputForm<OutputForm::jsonLines>,
     "JSON Lines, one object per file with the keys fullPath, name, folder, size, creationTime, "
     "lastWriteTime (null when unknown), preFilterResult.\nIn a path, name or folder that is not valid UTF-8, "
     "each bad byte is replaced by U+FFFD, and the exact bytes follow in base64 under fullPathBase64, "
     "nameBase64 or folderBase64."},
    {"count", 'c', nullptr, V::none, chooseOutputForm<OutputForm::count>,
     "only the number of matches and their total size"},
    {"color", '\0', "WHEN", V::colorMode, setColor,
     "colour paths by kind and extension from LS_COLORS:\nauto (default: stdout is a terminal, NO_COLOR is "
     "unset and TERM is not dumb), always or never"},
    {"max-results", '\0', "N", V::number, setMaxResults, "stop the search after N results"},
    {nullptr, '1', nullptr, V::none, setFirstResult, "same as --max-results 1"},
};

const OptionDefinition kCommandOptions[] = {
    {"exec", 'x', "CMD...", V::command, setCommand<CommandMode::eachResult>,
     "run CMD for each result, several at a time, each command's output kept whole. CMD is every word up "
     "to a word ';' or the end; run without a shell.\nIn CMD: {} the path, {/} its name, {//} its folder, "
     "{.} the path without extension, {/.} the name without extension; without any, the path is added"},
    {"exec-batch", 'X', "CMD...", V::command, setCommand<CommandMode::batch>,
     "run CMD once with all results (several times when they exceed the system's argument limit), after "
     "the search; the same placeholders, repeated for each path"},
};

const OptionDefinition kOtherOptions[] = {
    {"workers", 'j', "N", V::number, setWorkers,
     "threads to search on, 1 to 16 (default: one per processor, at most 16, and while directories are slow to "
     "read, up to 64 threads reading them at once)"},
    {"quiet", 'q', nullptr, V::none, setFlag<&Options::quiet>,
     "no progress line (it is shown on stderr only when stderr is a terminal and TERM is not dumb)"},
    {"no-errors", '\0', nullptr, V::none, setFlag<&Options::noErrors>,
     "no messages about what could not be read (the exit status still says so)"},
    {"help", 'h', nullptr, V::none, requestHelp, "this text"},
    {"version", '\0', nullptr, V::none, requestVersion, "the version"},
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
    return findLongOptionIn(kGroups, sizeof kGroups / sizeof kGroups[0], name, length);
}

const OptionDefinition* findShortOption(char name) {
    return findShortOptionIn(kGroups, sizeof kGroups / sizeof kGroups[0], name);
}

}  // namespace ferrow_find
