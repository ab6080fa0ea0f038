/*
 * Defines every option of the tool as a table entry: its names, its value, its help text and the
 * handler that carries it out. parseCommandLine passes the groups to the shared word reader
 * together with a ParseState, and the handlers write their effect into the outcome held there or
 * report a refusal through state.fail. Handlers see one option at a time, so conflicts that depend
 * on the whole line are left to checkCombination, which runs after the last word. The same groups
 * feed the help texts and the completions.
 */
#include "cli/option_table.h"

#include <cstring>

#include "cli/find_value_parsers.h"
#include "common/cli/value_parsers.h"
#include "common/system/file_queries.h"

namespace ferrow_find {

using namespace ferrow_tools;
namespace {

using V = ValueKind;

// --- the handlers of the table's entries

bool refuse(ParseState& state, const OptionUse& use, const std::string& reason) {
    // Gives value refusals one shape, such as "--sort 'date': expected name, path, size or time".
    // The parsers' reasons are phrased to follow the colon.
    return state.fail(use.shownName + " '" + use.value + "': " + reason);
}

// Keeps the list in the form checkTagList accepts, with tags separated by a space: -e cpp followed
// by -e h gives ".cpp .h".
void appendTag(std::string& list, const std::string& tag) {
    if (!list.empty()) list += ' ';
    list += tag;
}

// Every bound given narrows the range: the latest "after", the earliest
// "before" ("" is earlier than any timestamp text).
void keepLater(std::string& bound, const std::string& candidate) {
    // The comparison is of texts, not times, so it relies on all moments being written in one form
    // whose alphabetical order is also their order in time. checkBounds relies on the same.
    if (bound.empty() || candidate > bound) bound = candidate;
}
// The empty test is essential here: no candidate sorts before "", so without it the first bound
// would never be stored.
void keepEarlier(std::string& bound, const std::string& candidate) {
    if (bound.empty() || candidate < bound) bound = candidate;
}

// The member to set is a template argument, so each switch gets its own function with the handler
// signature the table needs. Giving a switch twice changes nothing, and no handler sets one back
// to false.
template <bool Options::*flag>
bool setFlag(ParseState& state, const OptionUse&) {
    state.outcome.options.*flag = true;
    return true;
}

template <OutputForm form>
bool chooseOutputForm(ParseState& state, const OptionUse&) {
    // outputFormChosen is kept apart from outputForm because the form's value alone cannot tell a
    // default from a choice. Repeating one form is accepted (-l -l), while -l -c fails at the
    // second option. checkCombination reads the flag again to refuse a form beside -x or -X.
    Options& options = state.outcome.options;
    if (state.outputFormChosen && options.outputForm != form)
        return state.fail("-l, -0, --json, -c and --format choose the output form; give only one of them");
    options.outputForm = form;
    state.outputFormChosen = true;
    return true;
}

// -e, --prefix and --contains: one tag each, its marker before the text.
template <char marker>
bool addTag(ParseState& state, const OptionUse& use) {
    // The text is checked after its dot is removed and stored with the marker put back: "txt" and
    // ".txt" both become ".txt". Just one dot is taken off, and a refusal still quotes the value
    // as the user wrote it.
    std::string reason;
    // "txt" and ".txt" both mean the extension .txt.
    const std::string text =
        marker == '.' && !use.value.empty() && use.value[0] == '.' ? use.value.substr(1) : use.value;
    if (!checkTagText(text, marker == '.', reason)) return refuse(state, use, reason);
    appendTag(state.outcome.options.nameTags, marker + text);
    return true;
}

// The list joins the tags of -e, --prefix and --contains in the one nameTags text, with any extra
// spaces inside it left as they are.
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

// The pattern is only stored here, without a syntax check. Unlike addGlob this accepts an empty
// one, since an empty regular expression matches at any position.
bool addRegex(ParseState& state, const OptionUse& use) {
    state.outcome.options.regexes.push_back(use.value);
    return true;
}

// Kinds add up as bits, so -t f -t l asks for both, whereas e and x set separate flags that narrow
// the kinds.
bool addKind(ParseState& state, const OptionUse& use) {
    Options& options = state.outcome.options;
    // Not kinds but tests on the kinds given (see checkCombination).
    if (use.value == "e" || use.value == "empty") {
        // No kind is added here, because a later -t may still name one. checkCombination fills in
        // files and directories only if neither was given: -t e alone gets both, -t e -t d stays
        // with empty directories.
        options.emptyOnly = true;
        return true;
    }
    if (use.value == "x" || use.value == "executable") {
        options.executableOnly = true;
        // The file bit is set at once, so -t e -t x means empty executable files: checkCombination
        // finds a file kind present and adds no directories.
        options.kinds |= entryKindBit(EntryKind::regularFile);
        return true;
    }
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

// Only the name is recorded, in the order given; this handler does not open the file.
bool addIgnoreFile(ParseState& state, const OptionUse& use) {
    if (use.value.empty()) return refuse(state, use, "the file name is empty");
    state.outcome.options.ignoreFiles.push_back(use.value);
    return true;
}

// -u: everything, as -H -I.
bool setUnrestricted(ParseState& state, const OptionUse&) {
    // These are the same two fields that -H and -I set, so -u mixes freely with either and needs
    // no handling of its own later on.
    state.outcome.options.hidden = true;
    state.outcome.options.noIgnore = true;
    return true;
}

// maxDepth is optional and stays unset without this option, which checkCombination takes as no
// limit to compare with. The value goes through a local so that it is set only after a successful
// parse. A repeated option replaces the earlier depth.
bool setMaxDepth(ParseState& state, const OptionUse& use) {
    int depth = 0;
    std::string reason;
    if (!parseDepth(use.value, depth, reason)) return refuse(state, use, reason);
    state.outcome.options.maxDepth = depth;
    return true;
}

// minDepth is a plain number that the parser fills directly. It is compared with maxDepth only in
// checkCombination, so the two may come in either order: -d 2 --min-depth 2 passes, -d 2
// --min-depth 3 is refused.
bool setMinDepth(ParseState& state, const OptionUse& use) {
    std::string reason;
    if (!parseDepth(use.value, state.outcome.options.minDepth, reason)) return refuse(state, use, reason);
    return true;
}

// One handler serves four options: the first argument names the field, the second says whether it
// is a lower bound. The two must agree, since a lower bound passed through keepEarlier would widen
// the range with each repetition instead of narrowing it.
template <std::string Options::*bound, bool isLowerBound>
bool narrowTimestamp(ParseState& state, const OptionUse& use) {
    std::string reason, moment;
    if (!parseTimestampBound(use.value, moment, reason)) return refuse(state, use, reason);
    (isLowerBound ? keepLater : keepEarlier)(state.outcome.options.*bound, moment);
    return true;
}

// A moment as a bound on the last-write time.
template <bool isLowerBound>
void narrowLastWrite(ParseState& state, const std::string& moment) {
    // The --modified, --changed and --newer/--older options all end in these two fields, so they
    // narrow one another whatever their order, and a single checkBounds call covers every mix of
    // them.
    Options& options = state.outcome.options;
    if (isLowerBound)
        keepLater(options.modifiedAfter, moment);
    else
        keepEarlier(options.modifiedBefore, moment);
}

// --changed-within and --changed-before: a moment before now, as a bound on
// the last-write time.
template <bool isLowerBound>
bool narrowChangedTime(ParseState& state, const OptionUse& use) {
    // Durations count back from state.nowSeconds, which is fixed once per parse, so all options of
    // a line share the same instant. With now at 10:00, --changed-within 2h gives "after 08:00"
    // and --changed-before 1h gives "before 09:00", leaving the hour between. With the durations
    // swapped, checkBounds refuses the line.
    std::string reason, moment;
    if (!parseTimeBound(use.value, state.nowSeconds, moment, reason)) return refuse(state, use, reason);
    narrowLastWrite<isLowerBound>(state, moment);
    return true;
}

// Unlike the time bounds, a size bound is replaced and not narrowed: --min-size 5k --min-size 1k
// ends with the smaller one.
template <std::optional<std::uint64_t> Options::*bound>
bool setSizeBound(ParseState& state, const OptionUse& use) {
    std::uint64_t bytes = 0;
    std::string reason;
    if (!parseSizeBound(use.value, bytes, reason)) return refuse(state, use, reason);
    state.outcome.options.*bound = bytes;
    return true;
}

// --newer and --older: the last-write time of a FILE, or else a TIME as
// --changed-within takes it, as fd takes its --newer and --older.
template <bool isLowerBound>
bool compareWithFile(ParseState& state, const OptionUse& use) {
    // The file is tried first, so an existing file called "2h" is used for its time and not read
    // as a duration. Only when no time can be had from a file is the value parsed as a TIME, and
    // that parser's reason then completes the message.
    std::int64_t seconds = 0;
    std::string moment, reason;
    if (lastWriteSecondsOf(use.value, seconds))
        moment = utcTimestampText(seconds);
    else if (!parseTimeBound(use.value, state.nowSeconds, moment, reason))
        return refuse(state, use, "no such file, and not a TIME either: " + reason);
    narrowLastWrite<isLowerBound>(state, moment);
    return true;
}

// -S [+-]SIZE: at least, at most, or exactly SIZE.
bool setSize(ParseState& state, const OptionUse& use) {
    // The sign decides which bounds are written: +1M sets only the minimum, -10k only the maximum,
    // and a plain 5k sets both to the same number, which is how an exact size is expressed.
    const char sign = use.value.empty() ? '\0' : use.value[0];
    std::uint64_t bytes = 0;
    std::string reason;
    if (!parseSizeBound(sign == '+' || sign == '-' ? use.value.substr(1) : use.value, bytes, reason))
        return refuse(state, use, reason);
    Options& options = state.outcome.options;
    // The bound that is not named keeps its earlier value, so -S +1k -S -2k forms a range.
    // Reversed limits such as -S +2k -S -1k pass here and are refused in checkCombination.
    if (sign != '-') options.minSize = bytes;
    if (sign != '+') options.maxSize = bytes;
    return true;
}

// --owner [!]USER[:[!]GROUP], names or numbers, resolved through the
// system's user database now, before the search.
bool setOwner(ParseState& state, const OptionUse& use) {
    // Collects both sides in a local test and stores it only when the whole value is accepted. A
    // second --owner replaces the first entirely: --owner root --owner :staff keeps just the
    // group.
    OwnerTest test;
    // The split is at the first colon. Without one, substr(0, npos) takes the whole value as the
    // user and the group side is empty. "!root:staff" becomes "!root" and "staff", which means any
    // owner but root, within the group staff.
    const std::size_t colon = use.value.find(':');
    const std::string sides[] = {use.value.substr(0, colon),
                                 colon == std::string::npos ? std::string() : use.value.substr(colon + 1)};
    for (int side = 0; side < 2; ++side) {
        std::string name = sides[side];
        bool negated = false;
        if (!name.empty() && name[0] == '!') {
            negated = true;
            name.erase(0, 1);
        }
        // An empty side means no test on it, which lets ":staff" and "root:" through; a lone '!'
        // has nothing to negate and is refused.
        if (name.empty()) {
            if (negated) return refuse(state, use, "'!' needs a name after it");
            continue;
        }
        std::uint32_t id = 0;
        if (!(side == 0 ? lookUpUser(name, id) : lookUpGroup(name, id)))
            return refuse(state, use, std::string("no such ") + (side == 0 ? "user" : "group") + " '" + name + "'");
        (side == 0 ? test.user : test.group) = id;
        (side == 0 ? test.userNegated : test.groupNegated) = negated;
    }
    // Reached with both sides unset for an empty value or a bare ":", which would otherwise store
    // a test that tests nothing.
    if (!test.user && !test.group) return refuse(state, use, "expected USER, :GROUP or USER:GROUP");
    state.outcome.options.owner = test;
    return true;
}

// parsePermission may write to its argument before it refuses a value, so it works on a local and
// the option is assigned only on success.
bool setPermission(ParseState& state, const OptionUse& use) {
    PermissionTest test;
    std::string reason;
    if (!parsePermission(use.value, test, reason)) return refuse(state, use, reason);
    state.outcome.options.permission = test;
    return true;
}

bool setSort(ParseState& state, const OptionUse& use) {
    std::string reason;
    if (!parseSortKey(use.value, state.outcome.options.sortKey, reason)) return refuse(state, use, reason);
    return true;
}

// Each use overwrites the rule, so with -i -s the match is case-sensitive and with -s -i it is
// not.
template <CaseRule rule>
bool setCaseRule(ParseState& state, const OptionUse&) {
    state.outcome.options.caseRule = rule;
    return true;
}

// The form is claimed before the template is checked, so -l --format X reports the conflict and
// not a flaw in X. A second --format is allowed, being the same form, and its template replaces
// the first.
bool setFormat(ParseState& state, const OptionUse& use) {
    if (!chooseOutputForm<OutputForm::formatted>(state, use)) return false;
    std::string reason;
    // checkFormat is the function parseCommandLine placed in the state, which lets the template be
    // checked here without this table including the output code.
    if (!state.checkFormat(use.value, reason)) return refuse(state, use, reason);
    state.outcome.options.format = use.value;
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

// Writes the same field as --max-results, so the later of the two counts: -1 --max-results 5
// allows five results.
bool setFirstResult(ParseState& state, const OptionUse&) {
    state.outcome.options.maxResults = 1;
    return true;
}

// A second command is refused even in the same mode, where most other options let the last one
// count. The command is kept as separate words, not joined into one text. Whether an output form
// was chosen too is tested in checkCombination, because such an option may still follow.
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

// -h asks for the short help, --help for the whole one; the whole one wins.
bool requestHelp(ParseState& state, const OptionUse& use) {
    // -h and --help share one table entry, so the spelling used is what tells them apart. -h
    // --help and --help -h both end in the full help, and --version -h ends in the short one.
    Request& request = state.outcome.request;
    if (use.shownName == "-h") {
        if (request != Request::help) request = Request::shortHelp;
    } else {
        request = Request::help;
    }
    return true;
}

// Either help wins over --version, whichever comes first.
bool requestVersion(ParseState& state, const OptionUse&) {
    // The version is taken only while nothing else has been requested. As requestHelp overwrites a
    // version request, --help --version and --version --help give the same result.
    if (state.outcome.request == Request::search) state.outcome.request = Request::version;
    return true;
}

// --- the table

const OptionDefinition kNameOptions[] = {
    {"tags", '\0', "LIST", V::text, addTagList,
     "a space-separated list of tags:\n  .EXT     the name ends with .EXT\n  #TEXT    the name begins with TEXT\n"
     "  @TEXT    the name contains TEXT"},
    {"ext", 'e', "EXT", V::text, addTag<'.'>, "same as the tag .EXT (\"txt\" or \".txt\"; one extension each)",
     "the name ends with .EXT"},
    {"prefix", '\0', "TEXT", V::text, addTag<'#'>, "same as the tag #TEXT"},
    {"contains", '\0', "TEXT", V::text, addTag<'@'>,
     "same as the tag @TEXT\nAll four may be repeated; a file matches when any one tag accepts its name (ASCII case "
     "ignored)."},
    {"glob", 'g', "PATTERN", V::text, addGlob,
     "the name matches PATTERN (*, ?, [...], {a,b} alternatives, \\ quotes); repeatable: any one pattern may "
     "match",
     "the name matches a shell pattern"},
    {"regex", '\0', "PATTERN", V::text, addRegex,
     "the name contains a match of the regular expression PATTERN (RE2 syntax, linear time); repeatable",
     "the name contains a match of a regular expression"},
    {"full-path", 'p', nullptr, V::none, setFlag<&Options::fullPath>,
     "-g and --regex test the path below ROOT ('a/*.log'; '*' and '?' do not match '/', a component '**' "
     "matches any number of directories) instead of the name",
     "-g and --regex test the path below ROOT"},
    {"ignore-case", 'i', nullptr, V::none, setCaseRule<CaseRule::insensitive>,
     "-g and --regex ignore case.\nDefault (smart case): a pattern in lower case matches any case, one with an "
     "upper-case letter matches case exactly. The tags always ignore ASCII case.",
     "ignore case (default: smart case)"},
    {"case-sensitive", 's', nullptr, V::none, setCaseRule<CaseRule::sensitive>,
     "-g and --regex match case exactly; the last of -i and -s counts"},
};

// An on/off switch needs no handler of its own: a bool in Options and an entry with setFlag for
// that member are enough. In every entry '\0' stands for no short letter, and nullptr as the
// value's name goes with V::none.
const OptionDefinition kTreeOptions[] = {
    {"type", 't', "KIND", V::kind, addKind,
     "only entries of KIND: f (regular file), d (directory), l (symbolic link), p (FIFO), s (socket), "
     "b (block device), c (character device); repeatable.\nDefault: every kind but directories.\n"
     "Two tests narrow the kinds given: e (empty: a file of 0 bytes or a directory without any entry, dot "
     "names too; alone, both) and x (executable: a file with an execute bit set)",
     "f file, d dir, l link, e empty, x executable, ..."},
    {"exclude", 'E', "GLOB", V::text, addExclude,
     "a directory whose name matches GLOB is not searched, an entry whose name matches is not listed; "
     "repeatable. A GLOB with a '/' before its end is matched against the path below ROOT, anchored there as "
     "a .gitignore line is ('a/node_modules', '/build', '**/tmp/*.log'); one that ends in '/' matches "
     "directories only",
     "do not search or list names matching GLOB"},
    {"max-depth", 'd', "N", V::number, setMaxDepth,
     "only entries at most N levels below ROOT (1: the entries of ROOT itself); deeper ones are never opened",
     "at most N levels below ROOT"},
    {"min-depth", '\0', "N", V::number, setMinDepth, "only entries at least N levels below ROOT"},
    {"hidden", 'H', nullptr, V::none, setFlag<&Options::hidden>, "also names that begin with a dot",
     "also names that begin with a dot"},
    {"follow", 'L', nullptr, V::none, setFlag<&Options::followLinks>,
     "follow symbolic links: a link to a directory is searched as that directory, a link to anything else "
     "is listed as its target. A link that leads back to a directory above it is a loop: it is reported "
     "and not searched again",
     "follow symbolic links (loops are reported)"},
    {"one-file-system", '\0', nullptr, V::none, setFlag<&Options::oneFileSystem>,
     "do not descend into a directory on another file system than its ROOT"},
    {"no-ignore", 'I', nullptr, V::none, setFlag<&Options::noIgnore>,
     "do not leave out what ignore files ignore. By default .gitignore is read in every directory of a git "
     "work tree (a .git in the directory or above it), .ignore in every directory, and a work tree's "
     ".git/info/exclude and git's global excludes file (core.excludesFile, or $XDG_CONFIG_HOME/git/ignore) "
     "apply to it, with git's rules",
     "do not read .gitignore, .ignore or git's excludes"},
    {"no-ignore-vcs", '\0', nullptr, V::none, setFlag<&Options::noIgnoreVcs>,
     "do not read .gitignore or git's excludes; .ignore still applies"},
    {"ignore-file", '\0', "FILE", V::file, addIgnoreFile,
     "also leave out what the rules of FILE (written as a .gitignore is) ignore, below every ignore file of "
     "the tree, a rule with a / anchored at the working directory; repeatable, and read even with -I"},
    {"unrestricted", 'u', nullptr, V::none, setUnrestricted, "search everything: the same as -H -I",
     "search everything (-H -I)"},
};

// The true or false in each entry must match the direction of its option. --modified-after,
// --changed-within and --newer raise one lower bound, their counterparts lower one upper bound,
// and the two --created options have a pair of their own.
const OptionDefinition kTimeOptions[] = {
    {"modified-after", '\0', "DATE", V::text, narrowTimestamp<&Options::modifiedAfter, true>,
     "last written after DATE"},
    {"modified-before", '\0', "DATE", V::text, narrowTimestamp<&Options::modifiedBefore, false>,
     "last written before DATE"},
    {"created-after", '\0', "DATE", V::text, narrowTimestamp<&Options::createdAfter, true>, "created after DATE"},
    {"created-before", '\0', "DATE", V::text, narrowTimestamp<&Options::createdBefore, false>, "created before DATE"},
    {"changed-within", '\0', "TIME", V::text, narrowChangedTime<true>,
     "last written within TIME before now: a duration (10min, 2h, 3d, 2weeks, 1y, or several: 1h30min) or a DATE",
     "written within TIME (2h, 3d) or since a DATE"},
    {"changed-before", '\0', "TIME", V::text, narrowChangedTime<false>,
     "last written longer than TIME ago (or before DATE)"},
    {"newer", '\0', "FILE", V::file, compareWithFile<true>,
     "last written after FILE was (to the second; a link is followed); when no FILE has that name, a TIME"},
    {"older", '\0', "FILE", V::file, compareWithFile<false>,
     "last written before FILE was, or a TIME\nA file whose time the file system does not report never "
     "matches a criterion on that time."},
};

// All three write the same two bounds, and the last value for each bound counts: -S 5k --max-size
// 9k turns an exact size into a range from 5k to 9k.
const OptionDefinition kSizeOptions[] = {
    {"size", 'S', "[+-]SIZE", V::text, setSize, "at least (+), at most (-) or exactly SIZE",
     "at least (+1M), at most (-10k) or exactly SIZE"},
    {"min-size", '\0', "SIZE", V::text, setSizeBound<&Options::minSize>, "at least SIZE"},
    {"max-size", '\0', "SIZE", V::text, setSizeBound<&Options::maxSize>, "at most SIZE"},
};

// The two tests are stored in separate fields and can be given together; repeating either one
// replaces its earlier test.
const OptionDefinition kEntryOptions[] = {
    {"owner", 'o', "USER[:GROUP]", V::text, setOwner,
     "owned by USER and GROUP, each a name or a number and either one left out (:staff); '!' before one "
     "turns it around (!root)",
     "owned by USER and/or GROUP"},
    {"perm", '\0', "MODE", V::text, setPermission,
     "permission bits as find's -perm: MODE exactly these bits, -MODE at least all of them, /MODE any of them; "
     "MODE in octal (644) or symbols (u+x,g=w)"},
};

// Five entries claim the output form: four through chooseOutputForm directly and --format through
// setFormat. The others leave outputFormChosen alone, so checkCombination lets --sort, --color or
// --max-results stand beside -x and -X. A new form has to claim it too, or conflicts with it would
// go unnoticed.
const OptionDefinition kOutputOptions[] = {
    {"long", 'l', nullptr, V::none, chooseOutputForm<OutputForm::longListing>,
     "as ls -l: kind and permissions, owner, group, size, last-write time (UTC), the path, and for a link "
     "\"-> target\"",
     "as ls -l: mode, owner, group, size, time, path"},
    {"print0", '0', nullptr, V::none, chooseOutputForm<OutputForm::nulTerminated>,
     "paths ended by NUL instead of line feed (xargs -0)", "paths ended by NUL (for xargs -0)"},
    {"json", '\0', nullptr, V::none, chooseOutputForm<OutputForm::jsonLines>,
     "JSON Lines, one object per file with the keys fullPath, name, folder, size, creationTime, "
     "lastWriteTime (null when unknown), preFilterResult, kind (file, directory, symlink, pipe, socket, "
     "block-device, char-device, other), depth and mode (the permission bits in octal, \"0644\"; null when "
     "unknown).\nIn a path, name or folder that is not valid UTF-8, "
     "each bad byte is replaced by U+FFFD, and the exact bytes follow in base64 under fullPathBase64, "
     "nameBase64 or folderBase64.",
     "one JSON object per result"},
    {"count", 'c', nullptr, V::none, chooseOutputForm<OutputForm::count>,
     "only the number of matches (\"files\", or \"entries\" when directories are among them) and their total "
     "size"},
    {"format", '\0', "TEMPLATE", V::text, setFormat,
     "one line per result made from TEMPLATE: {} the path, {/} its name, {//} its folder, {.} the path "
     "without extension, {/.} the name without it, {size}, {time} (last write, UTC), {kind}, {mode} "
     "(as ls -l), {owner}, {group}, {depth}; {{ and }} are braces. Nothing in it reaches a shell",
     "a line per result from a template ({} {size} ...)"},
    {"human", '\0', nullptr, V::none, setFlag<&Options::human>,
     "sizes in -l, -c and {size} as ls -h writes them (1.5K, 12M: powers of 1024)"},
    {"sort", '\0', "KEY", V::sortKey, setSort,
     "write the results sorted by KEY: name, path, size (smallest first) or time (oldest first); ties by "
     "path. The results are then held until the search ends, and --max-results takes the first of the "
     "sorted ones",
     "results sorted by name, path, size or time"},
    {"reverse", '\0', nullptr, V::none, setFlag<&Options::reverse>, "the other way round (with --sort)"},
    {"color", '\0', "WHEN", V::colorMode, setColor,
     "colour paths by kind and extension from LS_COLORS:\nauto (default: stdout is a terminal, NO_COLOR is "
     "unset and TERM is not dumb), always or never"},
    {"max-results", '\0', "N", V::number, setMaxResults, "stop the search after N results"},
    {nullptr, '1', nullptr, V::none, setFirstResult, "same as --max-results 1"},
};

// V::command entries deliver their value as use.words, which setCommand reads, and not as
// use.value.
const OptionDefinition kCommandOptions[] = {
    {"exec", 'x', "CMD...", V::command, setCommand<CommandMode::eachResult>,
     "run CMD for each result, several at a time, each command's output kept whole. CMD is every word up "
     "to a word ';' or the end; run without a shell.\nIn CMD: {} the path, {/} its name, {//} its folder, "
     "{.} the path without extension, {/.} the name without extension; without any, the path is added",
     "run a command for each result"},
    {"exec-batch", 'X', "CMD...", V::command, setCommand<CommandMode::batch>,
     "run CMD once with all results (several times when they exceed the system's argument limit), after "
     "the search; the same placeholders, repeated for each path",
     "run a command once with all results"},
};

// requestHelp compares the spelling with the literal "-h", so a change of that letter here must be
// made there as well, or the short help could no longer be reached.
const OptionDefinition kOtherOptions[] = {
    {"workers", 'j', "N", V::number, setWorkers,
     "threads to search on, 1 to 16 (default: one per processor, at most 16, and while directories are slow to "
     "read, up to 128 threads reading them at once)"},
    {"quiet", 'q', nullptr, V::none, setFlag<&Options::quiet>,
     "no progress line (it is shown on stderr only when stderr is a terminal and TERM is not dumb)"},
    {"no-errors", '\0', nullptr, V::none, setFlag<&Options::noErrors>,
     "no messages about what could not be read (the exit status still says so)"},
    {"help", 'h', nullptr, V::none, requestHelp, "-h: a short help; --help: this text",
     "-h: this short help; --help: every option"},
    {"version", '\0', nullptr, V::none, requestVersion, "the version"},
};

// Takes the array by reference so that its length is deduced, and an added entry is counted
// without further change. The arrays passed live at namespace scope, as the groups go on referring
// to them for the whole run.
template <std::size_t N>
constexpr OptionGroup group(const char* heading, const OptionDefinition (&options)[N]) {
    return {heading, options, N};
}

// An option array takes effect only once it is listed here, since the parse, the help and the
// completions all start from these groups.
const OptionGroup kGroups[] = {
    group("Name criteria (a name made only of whitespace never matches one; other\n"
          "names are matched by tags with whitespace around them trimmed):",
          kNameOptions),
    group("Kinds and the tree:", kTreeOptions),
    group("Date criteria (UTC; DATE is YYYY-MM-DD or \"YYYY-MM-DD HH:MM:SS\", a date\n"
          "alone meaning its 00:00:00, or ISO 8601 with a zone, 2026-12-24T00:00:00Z\n"
          "or 2026-12-24T01:00:00+01:00; both bounds are exclusive):",
          kTimeOptions),
    group("Size criteria (SIZE in bytes, or with a unit, any case: k, M, G, T for\n"
          "powers of 1000, Ki, Mi, Gi, Ti for powers of 1024, a B after either\n"
          "allowed (1MB, 1MiB), a fraction too (1.5M); bounds inclusive):",
          kSizeOptions),
    group("Permissions and owner (Linux and other POSIX systems):", kEntryOptions),
    group("Output (one form at a time; default: one path per line):", kOutputOptions),
    group("Commands:", kCommandOptions),
    group("Other options:", kOtherOptions),
};

}  // namespace

// The pointer leads to the static table itself: the caller must not free it, and it stays valid
// for the whole run.
const OptionGroup* optionGroups(std::size_t& groupCount) {
    groupCount = sizeof kGroups / sizeof kGroups[0];
    return kGroups;
}

// This lookup and the one for short names bind the shared search to this tool's groups, so their
// callers need not fetch the table first.
const OptionDefinition* findLongOption(const char* name, std::size_t length) {
    return findLongOptionIn(kGroups, sizeof kGroups / sizeof kGroups[0], name, length);
}

const OptionDefinition* findShortOption(char name) {
    return findShortOptionIn(kGroups, sizeof kGroups / sizeof kGroups[0], name);
}

}  // namespace ferrow_find
