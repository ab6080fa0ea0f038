#include "cli/du_option_table.h"

#include "common/cli/value_parsers.h"

namespace ferrow_du {
namespace {

using V = ferrow_tools::ValueKind;
using ferrow_tools::OptionUse;

bool refuse(DuParseState& state, const OptionUse& use, const std::string& reason) {
    return state.fail(use.shownName + " '" + use.value + "': " + reason);
}

template <bool DuOptions::*flag>
bool setFlag(DuParseState& state, const OptionUse&) {
    state.outcome.options.*flag = true;
    return true;
}

bool setMaxDepth(DuParseState& state, const OptionUse& use) {
    std::string reason;
    if (!ferrow_tools::parseDepth(use.value, state.outcome.options.maxDepth, reason)) return refuse(state, use, reason);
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

bool addExclude(DuParseState& state, const OptionUse& use) {
    if (use.value.empty()) return refuse(state, use, "the pattern is empty");
    state.outcome.options.excludes.push_back(use.value);
    return true;
}

bool setJson(DuParseState& state, const OptionUse& use) {
    if (use.value.empty()) return refuse(state, use, "give a file, or - for standard output");
    state.outcome.options.jsonPath = use.value;
    return true;
}

bool setColor(DuParseState& state, const OptionUse& use) {
    std::string reason;
    if (!ferrow_tools::parseColorMode(use.value, state.outcome.options.color, reason))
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
    state.outcome.request = Request::help;
    return true;
}

// --help wins over --version, whichever comes first.
bool requestVersion(DuParseState& state, const OptionUse&) {
    if (state.outcome.request != Request::help) state.outcome.request = Request::version;
    return true;
}

const DuOptionDefinition kViewOptions[] = {
    {"max-depth", 'd', "N", V::number, setMaxDepth,
     "rows for the directories down to N levels below ROOT (default 1; 0: ROOT alone)"},
    {"top", 'n', "N", V::number, setTop,
     "rows for the N largest directories at any depth (within -d when given), largest first"},
    {"bytes", '\0', nullptr, V::none, setFlag<&DuOptions::exactBytes>,
     "sizes as exact byte counts instead of KiB, MiB, GiB"},
    {"color", '\0', "WHEN", V::colorMode, setColor,
     "colour paths from LS_COLORS:\nauto (default: stdout is a terminal, NO_COLOR is unset and TERM is not "
     "dumb), always or never"},
};

const DuOptionDefinition kSizeOptions[] = {
    {"apparent-size", 'A', nullptr, V::none, setFlag<&DuOptions::apparentSize>,
     "bytes of content (as du -b) instead of the blocks allocated on the device (as du)"},
    {"count-links", 'l', nullptr, V::none, setFlag<&DuOptions::countLinks>,
     "a file with several hard links counts at each of them, not once"},
};

const DuOptionDefinition kTreeOptions[] = {
    {"one-file-system", 'x', nullptr, V::none, setFlag<&DuOptions::oneFileSystem>,
     "leave out directories on another file system than their ROOT"},
    {"exclude", 'E', "GLOB", V::text, addExclude,
     "an entry whose name matches GLOB is not counted, and a directory not descended; repeatable"},
    {"follow-links", 'L', nullptr, V::none, setFlag<&DuOptions::followLinks>,
     "follow symbolic links: count what they point to; a directory reached again, through another link or "
     "a link back above it, counts and shows once, where it is met first"},
};

const DuOptionDefinition kExportOptions[] = {
    {"json", '\0', "FILE", V::file, setJson,
     "also write the whole tree to FILE (- for standard output, instead of the rows) in ncdu's export "
     "format, which ncdu -f FILE browses"},
};

const DuOptionDefinition kOtherOptions[] = {
    {"workers", 'j', "N", V::number, setWorkers,
     "threads to walk on, 1 to 16 (default: one per processor, at most 16, and while directories are slow to "
     "read, up to 64 threads reading them at once)"},
    {"quiet", 'q', nullptr, V::none, setFlag<&DuOptions::quiet>,
     "no progress line (it is shown on stderr only when stderr is a terminal and TERM is not dumb)"},
    {"no-errors", '\0', nullptr, V::none, setFlag<&DuOptions::noErrors>,
     "no messages about what could not be read (the exit status still says so)"},
    {"help", 'h', nullptr, V::none, requestHelp, "this text"},
    {"version", '\0', nullptr, V::none, requestVersion, "the version"},
};

using ferrow_tools::optionGroup;

const DuOptionGroup kGroups[] = {
    optionGroup("The rows:", kViewOptions),
    optionGroup("Sizes:", kSizeOptions),
    optionGroup("The walk (names that begin with a dot are counted, as du counts them):", kTreeOptions),
    optionGroup("Export:", kExportOptions),
    optionGroup("Other options:", kOtherOptions),
};

}  // namespace

const DuOptionGroup* duOptionGroups(std::size_t& groupCount) {
    groupCount = sizeof kGroups / sizeof kGroups[0];
    return kGroups;
}

std::vector<ferrow_tools::OptionTextGroup> duOptionTexts() {
    return ferrow_tools::describeOptions(kGroups, sizeof kGroups / sizeof kGroups[0]);
}

}  // namespace ferrow_du
