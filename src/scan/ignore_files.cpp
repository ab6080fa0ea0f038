#include "scan/ignore_files.h"

#include <utility>

#include "search/search_failure.h"

namespace ferrow {
namespace {

constexpr const char* kGitIgnoreName = ".gitignore";

bool readsHere(const SearchOptions& options, const std::string& name, bool inWorkTree) {
    return inWorkTree || !options.gitIgnoreOnlyInWorkTree || name != kGitIgnoreName;
}

// Tells the host about the lines of `rules` that can never match.
void reportMalformedLines(SearchState& state, const std::string& path, const ignore::IgnoreRules& rules) {
    for (const int line : rules.malformedLines()) {
        if (!state.options.errorCallback) return;
        reportIgnoreFileFailure(state, path, 0, "line " + std::to_string(line) + " can never match");
    }
}

// Adds the rules of `text`, read at `path` in the directory whose path below
// the top is `base`, in front of `chain`.
void addRules(SearchState& state, const std::string& path, const std::string& text, std::string base,
              std::shared_ptr<const ignore::IgnoreChain>& chain) {
    std::shared_ptr<const ignore::IgnoreRules> rules = ignore::IgnoreRules::parse(text, std::move(base));
    reportMalformedLines(state, path, *rules);
    if (!rules->empty()) chain = std::make_shared<const ignore::IgnoreChain>(ignore::IgnoreChain{rules, chain});
}

// `relative` without its trailing '/', as a rule list's base.
std::string baseOf(const std::string& relative) {
    return relative.empty() ? std::string() : relative.substr(0, relative.size() - 1);
}

}  // namespace

void prepareIgnoreSetup(SearchState& state) {
    IgnoreSetup& setup = state.ignoreSetup;
    setup = IgnoreSetup{};
    const SearchOptions& options = state.options;
    setup.active = !options.ignoreFileNames.empty() || !options.ignoreRuleLists.empty();
    if (options.ignoreFileNames.empty()) return;
    const platform::WorkTreeAbove tree = platform::findWorkTreeAbove(state.anchor);
    setup.rootInWorkTree = tree.found;
    if (!tree.found) return;
    // From the top down to the root's parent, each file below the one
    // before it.
    std::string below;
    for (std::size_t level = tree.parents.size(); level-- > 0;) {
        // Shown to the host as a path from the root up ("src/../.gitignore").
        std::string up = state.anchor.rootPrefix;
        for (std::size_t step = 0; step <= level; ++step) up.append("..").push_back(platform::kPathSeparator);
        for (const std::string& name : options.ignoreFileNames) {
            std::string text;
            platform::SystemError error = 0;
            bool missing = false;
            const std::string path = up + name;
            if (platform::readFileInParent(tree.parents[level], name.c_str(), text, error, missing))
                addRules(state, path, text, baseOf(below), setup.rootChain);
            else if (!missing)
                reportIgnoreFileFailure(state, path, error, platform::systemErrorText(error));
        }
        below += tree.namesBelowTop[tree.parents.size() - 1 - level];
        below += '/';
    }
    setup.rootBelowTop = below;
}

void readDirectoryIgnoreRules(SearchState& state, const platform::DirectoryListing& listing,
                              const platform::PendingDirectory& directory, const std::string& directoryPrefix,
                              DirectoryIgnoreRules& rules) {
    const IgnoreSetup& setup = state.ignoreSetup;
    const SearchOptions& options = state.options;
    const bool isRoot = directory.depth == 0;
    rules.chain = isRoot ? setup.rootChain : directory.ignoreChain;
    rules.inWorkTree = isRoot ? setup.rootInWorkTree : directory.inWorkTree;

    // The directory's path below the top, as its parent's rules read its
    // name: not the host's path, which on Windows may hold a stand-in.
    std::string& relative = rules.relativePath;
    relative = isRoot ? setup.rootBelowTop : directory.rulePath;
    rules.directoryLength = relative.size();
    if (options.ignoreFileNames.empty()) return;

    if (!rules.inWorkTree && options.gitIgnoreOnlyInWorkTree)
        rules.inWorkTree = platform::listedDirectoryHolds(listing, ".git");
    for (const std::string& name : options.ignoreFileNames) {
        if (!readsHere(options, name, rules.inWorkTree)) continue;
        std::string text;
        platform::SystemError error = 0;
        bool missing = false;
        const std::string path = directoryPrefix + name;
        if (platform::readFileInListedDirectory(listing, name.c_str(), text, error, missing))
            addRules(state, path, text, baseOf(relative.substr(0, rules.directoryLength)), rules.chain);
        else if (!missing)
            reportIgnoreFileFailure(state, path, error, platform::systemErrorText(error));
    }
}

std::string subdirectoryRulePath(const DirectoryIgnoreRules& rules, std::string_view name) {
    std::string path(rules.relativePath, 0, rules.directoryLength);
    path.append(name);
    path += '/';
    return path;
}

bool ignoresEntry(const SearchState& state, DirectoryIgnoreRules& rules, std::string_view name, bool isDirectory) {
    std::string& relative = rules.relativePath;
    relative.resize(rules.directoryLength);
    relative.append(name);
    return ignore::isIgnored(rules.chain.get(), state.options.ignoreRuleLists, relative, isDirectory);
}

}  // namespace ferrow
