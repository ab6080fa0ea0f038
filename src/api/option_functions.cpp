// The exported option functions. Like the configuring calls, each is ignored
// while a search runs, since the workers read the options without a lock.
#include <ferrow/search_options.h>

#include <algorithm>
#include <utility>

#include "platform/listing.h"
#include "shared/search_state.h"

using ferrow::SearchState;
using ferrow::searchState;

namespace {

// What an ignore file's name may not hold: each directory is asked for the
// name, so a path would be read in some directories and not in others, and
// an absolute one would be one file read everywhere.
#if defined(_WIN32)
constexpr const char* kIgnoreNameSeparators = "/\\";
#else
// On POSIX systems a backslash is an ordinary character of a file name, so only the slash is
// looked for there.
constexpr const char* kIgnoreNameSeparators = "/";
#endif

// The options, writable only when no search runs.
ferrow::SearchOptions* optionsOutsideASearch() {
    // The gate of the setters below: while a search runs it yields null, the caller's if fails and
    // the call is dropped with no sign to the host. The pointer is meant for immediate use, since
    // a search started later would read the options it leads to.
    SearchState& state = searchState();
    return state.traversal.searchRunning() ? nullptr : &state.options;
}

}  // namespace

void FileSearch_SetEntryKinds(EntryKindMask kinds) {
    // Bits outside kAllEntryKinds are dropped rather than refused, so a mask made up of unknown
    // bits alone is stored as 0.
    if (ferrow::SearchOptions* options = optionsOutsideASearch()) options->entryKinds = kinds & kAllEntryKinds;
}

void FileSearch_SetShowHidden(bool show) {
    if (ferrow::SearchOptions* options = optionsOutsideASearch()) options->showHidden = show;
}

void FileSearch_SetOneFileSystem(bool stay) {
    if (ferrow::SearchOptions* options = optionsOutsideASearch()) options->oneFileSystem = stay;
}

void FileSearch_SetDirectoryFilter(DirectoryFilter filter) {
    if (ferrow::SearchOptions* options = optionsOutsideASearch()) options->directoryFilter = std::move(filter);
}

void FileSearch_SetFoundEntryCallback(FoundEntryCallback callback) {
    if (ferrow::SearchOptions* options = optionsOutsideASearch()) options->foundEntryCallback = std::move(callback);
}

void FileSearch_SetErrorCallback(SearchErrorCallback callback) {
    if (ferrow::SearchOptions* options = optionsOutsideASearch()) options->errorCallback = std::move(callback);
}

void FileSearch_SetDirectoriesInFlight(int directories) {
    // Out-of-range values are pulled to the nearest bound instead of being refused: -5 is stored
    // as 0, and a value above kMaxDirectoriesInFlight as that maximum.
    if (ferrow::SearchOptions* options = optionsOutsideASearch())
        options->directoriesInFlight = std::clamp(directories, 0, kMaxDirectoriesInFlight);
}

void FileSearch_SetEntryDetails(EntryDetailMask details) {
    if (ferrow::SearchOptions* options = optionsOutsideASearch()) options->entryDetails = details & kAllEntryDetails;
}

void FileSearch_SetFollowLinks(bool follow) {
    if (ferrow::SearchOptions* options = optionsOutsideASearch()) options->followLinks = follow;
}

void FileSearch_SetBreadthFirst(bool breadthFirst) {
    if (ferrow::SearchOptions* options = optionsOutsideASearch()) options->breadthFirst = breadthFirst;
}

void FileSearch_SetEntryViewCallback(EntryViewCallback callback, bool withTimeTexts) {
    // The callback and its time-text setting change together or not at all, as one check covers
    // both.
    if (ferrow::SearchOptions* options = optionsOutsideASearch()) {
        options->entryViewCallback = std::move(callback);
        options->entryViewTimeTexts = withTimeTexts;
    }
}

void FileSearch_SetIgnoreFiles(const std::string& names) {
    ferrow::SearchOptions* options = optionsOutsideASearch();
    if (!options) return;
    // Each call replaces both lists, so an empty string leaves no ignore files. Names set earlier
    // are not kept.
    options->ignoreFileNames.clear();
    options->refusedIgnoreFileNames.clear();
    std::size_t start = 0;
    while (start < names.size()) {
        // The last name has no space after it: find then gives npos, which min turns into the
        // text's size. For "a  b" the passes take [0,1) as "a", skip the empty [2,2), and take
        // [3,4) as "b"; start becomes 5 and the loop ends.
        const std::size_t end = std::min(names.find(' ', start), names.size());
        if (end > start) {
            std::string name = names.substr(start, end - start);
            // Decided before the name is moved into a list. A refused name is kept in
            // refusedIgnoreFileNames instead of vanishing, and the names after it are still read.
            const bool holdsSeparator = name.find_first_of(kIgnoreNameSeparators) != std::string::npos;
            (holdsSeparator ? options->refusedIgnoreFileNames : options->ignoreFileNames).push_back(std::move(name));
        }
        start = end + 1;
    }
}

void FileSearch_SetGitIgnoreOnlyInWorkTree(bool onlyInWorkTree) {
    if (ferrow::SearchOptions* options = optionsOutsideASearch()) options->gitIgnoreOnlyInWorkTree = onlyInWorkTree;
}

void FileSearch_SetIgnoreCase(bool ignoreCase) {
    if (ferrow::SearchOptions* options = optionsOutsideASearch()) options->ignoreCase = ignoreCase;
}

void FileSearch_AddIgnoreRules(const std::string& rules) {
    // Texts add up over calls, in call order, unlike the setters that replace their value;
    // FileSearch_ResetOptions empties the list. Each text is converted once here, before it is
    // stored.
    if (ferrow::SearchOptions* options = optionsOutsideASearch())
        options->ignoreRuleTexts.push_back(ferrow::platform::hostRulesInRuleEncoding(rules));
}

void FileSearch_SetRepositoryExcludes(bool apply, const std::string& globalRules) {
    if (ferrow::SearchOptions* options = optionsOutsideASearch()) {
        options->repositoryExcludes = apply;
        // Turning the excludes off also drops the global rules, so text from an earlier call
        // cannot linger beside a false flag.
        options->globalExcludeRules = apply ? globalRules : std::string();
    }
}

void FileSearch_ResetOptions() {
    // Assigning a fresh value also drops the callbacks, the directory filter and the added ignore
    // rules. The scan root, file tag and worker count lie outside the options and stay as they
    // are.
    if (ferrow::SearchOptions* options = optionsOutsideASearch()) *options = ferrow::SearchOptions{};
}
