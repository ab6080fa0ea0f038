/*
 * Defines the command line as tables, where each row ties an option's names and kind of value to a
 * handler and a help text. A handler checks the value, writes the result into state.outcome and
 * returns true, or returns what refuse gives for a reason. kGroups joins the tables;
 * duOptionGroups hands it to the parser and duOptionTexts describes it for the help, so both work
 * from the same rows. Options that share a field overwrite each other, so the order of the calls
 * decides.
 */
#include "cli/du_option_table.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "cli/du_size_words.h"
#include "common/cli/value_parsers.h"

namespace ferrow_du {
namespace {

using V = ferrow_tools::ValueKind;
using ferrow_tools::OptionUse;

// Builds the message from the option as shown, the value and the reason, in the form --sort 'big':
// expected size, name, entries or time. It hands on the result of fail, so a handler can simply
// return refuse(...).
bool refuse(DuParseState& state, const OptionUse& use, const std::string& reason) {
    return state.fail(use.shownName + " '" + use.value + "': " + reason);
}

// The flag is a template argument, so each bool gets a plain function of its own that fits the
// handler column of the tables. It can only set the flag; giving the option twice changes nothing.
template <bool DuOptions::*flag>
bool setFlag(DuParseState& state, const OptionUse&) {
    state.outcome.options.*flag = true;
    return true;
}

bool setMaxDepth(DuParseState& state, const OptionUse& use) {
    std::string reason;
    // The parser writes to maxDepth itself. depthGiven, set only after it succeeds, tells a depth
    // the user chose from the default, even for -d 1.
    if (!ferrow_tools::parseDepth(use.value, state.outcome.options.maxDepth, reason)) return refuse(state, use, reason);
    state.outcome.options.depthGiven = true;
    return true;
}

// Sets the same two fields as setMaxDepth with 0, so of -s and -d the one handled last holds.
bool summarize(DuParseState& state, const OptionUse&) {
    state.outcome.options.maxDepth = 0;
    state.outcome.options.depthGiven = true;
    return true;
}

bool setTop(DuParseState& state, const OptionUse& use) {
    std::uint64_t count = 0;
    std::string reason;
    if (!ferrow_tools::parseResultCount(use.value, count, reason)) return refuse(state, use, reason);
    state.outcome.options.top = count;
    return true;
}

bool setOrder(DuParseState& state, const OptionUse& use) {
    // Words are matched whole and case counts, so Size is refused. A new RowOrder needs a row
    // here, and its word in the message below and in the help of --sort.
    static const struct {
        const char* word;
        RowOrder order;
    } kOrders[] = {
        {"size", RowOrder::size}, {"name", RowOrder::name}, {"entries", RowOrder::entries}, {"time", RowOrder::time}};
    for (const auto& known : kOrders)
        if (use.value == known.word) {
            state.outcome.options.order = known.order;
            return true;
        }
    return refuse(state, use, "expected size, name, entries or time");
}

bool setThreshold(DuParseState& state, const OptionUse& use) {
    // Signed, as the sign chooses the direction: a positive size is a lower bound, a negative one
    // an upper bound. The optional it goes into keeps a threshold of 0 apart from none given.
    std::int64_t threshold = 0;
    std::string reason;
    if (!parseThreshold(use.value, threshold, reason)) return refuse(state, use, reason);
    state.outcome.options.threshold = threshold;
    return true;
}

// du's -b, -k, -m, -h, --si and -B each set the unit; the last one given wins.
template <SizeUnit::Kind kind, std::uint64_t blockSize>
bool setUnit(DuParseState& state, const OptionUse&) {
    // The whole unit is replaced, suffix included: after -BK and then -k the K is gone, and counts
    // are written bare.
    state.outcome.options.unit = SizeUnit{kind, blockSize, ""};
    state.outcome.options.unitGiven = true;
    return true;
}

bool setApparentBytes(DuParseState& state, const OptionUse& use) {
    // Later unit options do not undo this flag: -b followed by -k gives bytes of content, counted
    // in blocks of 1024.
    state.outcome.options.apparentSize = true;
    return setUnit<SizeUnit::Kind::blocks, 1>(state, use);
}

bool setBlockSize(DuParseState& state, const OptionUse& use) {
    std::string reason;
    if (!parseBlockSize(use.value, state.outcome.options.unit, reason)) return refuse(state, use, reason);
    state.outcome.options.unitGiven = true;
    return true;
}

bool addExclude(DuParseState& state, const OptionUse& use) {
    if (use.value.empty()) return refuse(state, use, "the pattern is empty");
    state.outcome.options.excludes.push_back(use.value);
    return true;
}

bool addPathExclude(DuParseState& state, const OptionUse& use) {
    if (use.value.empty()) return refuse(state, use, "the pattern is empty");
    state.outcome.options.pathExcludes.push_back(use.value);
    return true;
}

// du -X: one pattern a line, empty lines left out.
bool addExcludesFrom(DuParseState& state, const OptionUse& use) {
    std::ifstream file(use.value, std::ios::binary);
    if (!file) return refuse(state, use, std::strerror(errno));
    std::string line;
    while (std::getline(file, line)) {
        // The file is opened as binary, so a line ending in CR LF still has its CR after getline.
        // Left in place, it would become part of the pattern. A line with nothing but the CR
        // becomes empty here and is skipped.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) state.outcome.options.pathExcludes.push_back(line);
    }
    // getline stops the loop both at the end of the file and on a read error. bad() tells them
    // apart, so a list cut short is refused, not used in part.
    if (file.bad()) return refuse(state, use, "cannot be read");
    return true;
}

bool setJson(DuParseState& state, const OptionUse& use) {
    if (use.value.empty()) return refuse(state, use, "give a file, or - for standard output");
    state.outcome.options.jsonPath = use.value;
    return true;
}

bool setImport(DuParseState& state, const OptionUse& use) {
    if (use.value.empty()) return refuse(state, use, "give the export file");
    state.outcome.options.importPath = use.value;
    // An export is browsed instead of walked, so -f turns on the browser without -i.
    state.outcome.options.interactive = true;
    return true;
}

template <ColorMode DuOptions::*mode>
bool setMode(DuParseState& state, const OptionUse& use) {
    std::string reason;
    if (!ferrow_tools::parseColorMode(use.value, state.outcome.options.*mode, reason))
        return refuse(state, use, reason);
    return true;
}

bool setWorkers(DuParseState& state, const OptionUse& use) {
    std::string reason;
    if (!ferrow_tools::parseWorkerCount(use.value, state.outcome.options.workers, reason))
        return refuse(state, use, reason);
    return true;
}

bool requestHelp(DuParseState& state, const OptionUse&) {
    // Set whatever was requested before, so --version --help gives help; with --help --version the
    // test in requestVersion leaves help in place.
    state.outcome.request = Request::help;
    return true;
}

// --help wins over --version, whichever comes first.
bool requestVersion(DuParseState& state, const OptionUse&) {
    if (state.outcome.request != Request::help) state.outcome.request = Request::version;
    return true;
}

using Kind = SizeUnit::Kind;

// Columns: long name, letter, the value's name in the help, kind of value, handler, help text. A
// null long name or a '\0' letter means the option lacks that form, and the value's name is null
// where the kind is V::none.
const DuOptionDefinition kViewOptions[] = {
    {"max-depth", 'd', "N", V::number, setMaxDepth, "rows down to N levels below ROOT (default 1; 0: ROOT alone)"},
    {"summarize", 's', nullptr, V::none, summarize, "one row for each ROOT, as -d 0"},
    {"all", 'a', nullptr, V::none, setFlag<&DuOptions::showFiles>, "rows for files as well as directories"},
    {"files-only", '\0', nullptr, V::none, setFlag<&DuOptions::filesOnly>,
     "rows for files alone (as -a without the directories)"},
    {"dirs-only", '\0', nullptr, V::none, setFlag<&DuOptions::dirsOnly>, "rows for directories alone, even with -a"},
    {"top", 'n', "N", V::number, setTop,
     "rows for the N largest entries at any depth (within -d when given; files too with -a), the bar and the "
     "percentage of ROOT's size, equal sizes in path order"},
    {"sort", '\0', "KEY", V::text, setOrder,
     "the order of the rows among their siblings: size (default, largest first), name, entries (most first) or "
     "time (latest change below first)"},
    {"reverse", 'r', nullptr, V::none, setFlag<&DuOptions::reverse>, "the order of --sort the other way round"},
    {"threshold", 't', "SIZE", V::text, setThreshold,
     "rows only for entries of SIZE or more (as du -t, a negative SIZE: of at most its magnitude); the sizes "
     "below are counted all the same"},
    {"total", 'c', nullptr, V::none, setFlag<&DuOptions::grandTotal>, "a last row, 'total', of all ROOTs together"},
};

// The letter h is taken by human sizes, so --help has none. The 1 given to the two human kinds has
// no effect on them, since blockSize applies to Kind::blocks alone. -A changes what is measured
// and leaves the unit as it is.
const DuOptionDefinition kSizeOptions[] = {
    {"human-readable", 'h', nullptr, V::none, setUnit<Kind::human, 1>,
     "sizes as du -h writes them: 4.0K, 12M, 1.5G (powers of 1024, rounded up; the default)"},
    {"si", '\0', nullptr, V::none, setUnit<Kind::humanSi, 1>, "as -h, in powers of 1000: 4.1k, 13M"},
    {"block-size", 'B', "SIZE", V::text, setBlockSize,
     "sizes as a count of SIZE blocks, rounded up: -B1 bytes, -BK counts with K after them, -B1MB megabytes"},
    {nullptr, 'k', nullptr, V::none, setUnit<Kind::blocks, 1024>, "as -B 1K"},
    {nullptr, 'm', nullptr, V::none, setUnit<Kind::blocks, 1024 * 1024>, "as -B 1M"},
    {"apparent-size", 'A', nullptr, V::none, setFlag<&DuOptions::apparentSize>,
     "bytes of content instead of the blocks allocated on the device (as du --apparent-size)"},
    {"bytes", 'b', nullptr, V::none, setApparentBytes, "as -A -B1: exact counts of bytes of content, as du -b"},
    {"inodes", '\0', nullptr, V::none, setFlag<&DuOptions::countInodes>,
     "counts of entries in place of sizes, as du --inodes: each directory with itself, a hard-linked file once"},
    {"count-links", 'l', nullptr, V::none, setFlag<&DuOptions::countLinks>,
     "a file with several hard links counts at each of them, not once"},
};

const DuOptionDefinition kFormOptions[] = {
    {"bar", '\0', "WHEN", V::colorMode, setMode<&DuOptions::bars>,
     "the bar and the percentage: auto (default: when stdout is a terminal), always or never"},
    {"tsv", '\0', nullptr, V::none, setFlag<&DuOptions::tabSeparated>,
     "rows as SIZE<TAB>ENTRIES<TAB>PATH, for scripts: never a bar, a percentage or an escaped name"},
    {"null", '0', nullptr, V::none, setFlag<&DuOptions::nulTerminated>, "end each row with NUL, not a line feed"},
    {"color", '\0', "WHEN", V::colorMode, setMode<&DuOptions::color>,
     "colour paths from LS_COLORS:\nauto (default: stdout is a terminal, NO_COLOR is unset and TERM is not "
     "dumb), always or never"},
};

// --exclude and -X fill the same list, so their patterns add up, while -E has a list of its own.
// -D sets the same flag as -H.
const DuOptionDefinition kTreeOptions[] = {
    {"one-file-system", 'x', nullptr, V::none, setFlag<&DuOptions::oneFileSystem>,
     "leave out directories on another file system than their ROOT"},
    {"exclude-name", 'E', "GLOB", V::text, addExclude,
     "an entry whose name matches GLOB is not counted, nor listed among the entries, and a directory not "
     "descended; repeatable"},
    {"exclude", '\0', "PATTERN", V::text, addPathExclude,
     "as du --exclude: leave out an entry when PATTERN matches its path or a tail of it after a /, * and ? "
     "matching / too; repeatable"},
    {"exclude-from", 'X', "FILE", V::file, addExcludesFrom, "the patterns of --exclude, one a line of FILE"},
    {"follow-links", 'L', nullptr, V::none, setFlag<&DuOptions::followLinks>,
     "follow symbolic links: count what they point to; a directory reached again, through another link or "
     "a link back above it, counts and shows once, where it is met first"},
    {"dereference-args", 'H', nullptr, V::none, setFlag<&DuOptions::followRootLinks>,
     "follow a ROOT that is a symbolic link, and no link below it"},
    {nullptr, 'D', nullptr, V::none, setFlag<&DuOptions::followRootLinks>, "as -H"},
};

const DuOptionDefinition kExportOptions[] = {
    {"json", '\0', "FILE", V::file, setJson,
     "also write the whole tree to FILE (- for standard output, instead of the rows) in ncdu's export "
     "format, which ncdu -f FILE and ferrow-du -f FILE browse"},
    {"interactive", 'i', nullptr, V::none, setFlag<&DuOptions::interactive>,
     "browse the tree in the terminal while it is walked, one directory at a time"},
    {"file", 'f', "FILE", V::file, setImport, "browse the tree of an export written by --json (- : stdin)"},
};

const DuOptionDefinition kOtherOptions[] = {
    {"workers", 'j', "N", V::number, setWorkers,
     "threads to walk on, 1 to 16 (default: one per processor, at most 16, and while directories are slow to "
     "read, up to 128 threads reading them at once)"},
    {"quiet", 'q', nullptr, V::none, setFlag<&DuOptions::quiet>,
     "no progress line (it is shown on stderr only when stderr is a terminal and TERM is not dumb)"},
    {"no-errors", '\0', nullptr, V::none, setFlag<&DuOptions::noErrors>,
     "no messages about what could not be read (the exit status still says so)"},
    {"help", '\0', nullptr, V::none, requestHelp, "this text (-h is du's human sizes)"},
    {"version", '\0', nullptr, V::none, requestVersion, "the version"},
};

using ferrow_tools::optionGroup;

// The one list that parser and help share: a table left out here would have its options neither
// recognised nor described.
const DuOptionGroup kGroups[] = {
    optionGroup("The rows:", kViewOptions),
    optionGroup("Sizes (as du gives them):", kSizeOptions),
    optionGroup("The form of the rows:", kFormOptions),
    optionGroup("The walk (names that begin with a dot are counted, as du counts them):", kTreeOptions),
    optionGroup("Export and browsing:", kExportOptions),
    optionGroup("Other options:", kOtherOptions),
};

}  // namespace

const DuOptionGroup* duOptionGroups(std::size_t& groupCount) {
    // kGroups is still an array here, so the division gives its 6 entries. The caller gets a bare
    // pointer and needs the count to know where to stop.
    groupCount = sizeof kGroups / sizeof kGroups[0];
    return kGroups;
}

std::vector<ferrow_tools::OptionTextGroup> duOptionTexts() {
    return ferrow_tools::describeOptions(kGroups, sizeof kGroups / sizeof kGroups[0]);
}

}  // namespace ferrow_du
