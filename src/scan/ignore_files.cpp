// Where the work tree begins and ends, as git sees it: the top is the
// nearest repository at or above the root (platform::findWorkTreeAbove); a
// root that the rules above it ignore, or that lies in a directory they
// ignore, lists nothing; below the root, a directory that holds a
// repository of its own starts afresh, without the .gitignore files around
// it. Every stop of the search ends the reading and the reports here.
#include "scan/ignore_files.h"

#include <utility>
#include <vector>

#include "search/search_failure.h"

namespace ferrow {
namespace {

constexpr const char* kGitIgnoreName = ".gitignore";

bool readsHere(const SearchOptions& options, const std::string& name, bool inWorkTree) {
    return inWorkTree || !options.gitIgnoreOnlyInWorkTree || name != kGitIgnoreName;
}

ignore::LetterCase letterCaseOf(const SearchOptions& options) {
    return options.ignoreCase ? ignore::LetterCase::ignored : ignore::LetterCase::exact;
}

// Once the host stopped the search (FileSearch_Abort, or a callback that
// threw), it hears nothing more, and nothing more is read.
bool stopped(const SearchState& state) { return state.directories.stopRequested(); }

// Tells the host about the lines of `rules` that can never match.
void reportMalformedLines(SearchState& state, const std::string& path, const ignore::IgnoreRules& rules) {
    for (const int line : rules.malformedLines()) {
        if (!state.options.errorCallback || stopped(state)) return;
        reportIgnoreFileFailure(state, path, 0, "line " + std::to_string(line) + " can never match");
    }
}

// Reads the ignore file `name`, at `path`, with `read`, and adds its rules
// (for the directory whose path below the top is `base`) in front of
// `chain`. A file that is there and cannot be read is reported.
template <typename ReadFile>
void readIgnoreFile(SearchState& state, const std::string& name, const std::string& path, std::string base,
                    std::shared_ptr<const ignore::IgnoreChain>& chain, ReadFile read) {
    std::string text;
    platform::SystemError error = 0;
    bool missing = false;
    if (!read(text, error, missing)) {
        if (!missing) reportIgnoreFileFailure(state, path, error, platform::systemErrorText(error));
        return;
    }
    std::shared_ptr<const ignore::IgnoreRules> rules =
        ignore::IgnoreRules::parse(text, std::move(base), letterCaseOf(state.options));
    reportMalformedLines(state, path, *rules);
    if (!rules->empty())
        chain = std::make_shared<const ignore::IgnoreChain>(ignore::IgnoreChain{rules, chain, name == kGitIgnoreName});
}

// `relative` without its trailing '/', as a rule list's base.
std::string baseOf(const std::string& relative) {
    return relative.empty() ? std::string() : relative.substr(0, relative.size() - 1);
}

// `chain` without the lists read from .gitignore files, for a directory
// that holds a repository of its own: git reads none of the work tree
// around it there. The other ignore files still apply, as fd reads them.
std::shared_ptr<const ignore::IgnoreChain> withoutGitIgnoreLists(std::shared_ptr<const ignore::IgnoreChain> chain) {
    std::vector<const ignore::IgnoreChain*> kept;  // deepest first
    bool dropsOne = false;
    for (const ignore::IgnoreChain* link = chain.get(); link != nullptr; link = link->parent.get()) {
        if (link->fromGitIgnore)
            dropsOne = true;
        else
            kept.push_back(link);
    }
    if (!dropsOne) return chain;
    std::shared_ptr<const ignore::IgnoreChain> rebuilt;
    for (auto link = kept.rbegin(); link != kept.rend(); ++link)
        rebuilt = std::make_shared<const ignore::IgnoreChain>(ignore::IgnoreChain{(*link)->rules, rebuilt, false});
    return rebuilt;
}

bool holdsGitIgnoreLists(const ignore::IgnoreChain* chain) {
    for (; chain != nullptr; chain = chain->parent.get())
        if (chain->fromGitIgnore) return true;
    return false;
}

}  // namespace

void prepareIgnoreSetup(SearchState& state) {
    IgnoreSetup& setup = state.ignoreSetup;
    setup = IgnoreSetup{};
    const SearchOptions& options = state.options;
    for (const std::string& name : options.refusedIgnoreFileNames) {
        if (stopped(state)) return;
        reportIgnoreFileFailure(state, name, 0, "an ignore file name cannot hold a path separator");
    }
    setup.active = !options.ignoreFileNames.empty() || !options.ignoreRuleTexts.empty();
    if (!setup.active) return;
    for (const std::string& text : options.ignoreRuleTexts)
        setup.hostLists.push_back(ignore::IgnoreRules::parse(text, std::string(), letterCaseOf(options)));
    // The host's lists read paths from the top as the ignore files do,
    // whether any ignore file is read or not.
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
            if (stopped(state)) return;
            readIgnoreFile(state, name, up + name, baseOf(below), setup.rootChain,
                           [&](std::string& text, platform::SystemError& error, bool& missing) {
                               return platform::readFileInParent(tree.parents[level], name.c_str(), text, error,
                                                                 missing);
                           });
        }
        // git lists nothing inside an ignored directory, whichever line
        // ignores it ("build/" or "build/**").
        below += tree.namesBelowTop[tree.parents.size() - 1 - level];
        if (ignore::verdictOf(setup.rootChain.get(), setup.hostLists, below, true) == ignore::Verdict::ignored) {
            setup.rootIgnored = true;
            return;
        }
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
    if (options.ignoreFileNames.empty() || setup.rootIgnored) return;

    // The root's repository is known from the search above it; below it, a
    // directory that holds one is the top of another work tree.
    const bool asksForRepository =
        holdsGitIgnoreLists(rules.chain.get()) || (!rules.inWorkTree && options.gitIgnoreOnlyInWorkTree);
    if (!isRoot && asksForRepository && platform::listedDirectoryHoldsRepository(listing)) {
        rules.inWorkTree = true;
        rules.chain = withoutGitIgnoreLists(std::move(rules.chain));
    }
    for (const std::string& name : options.ignoreFileNames) {
        if (stopped(state)) return;
        if (!readsHere(options, name, rules.inWorkTree)) continue;
        readIgnoreFile(state, name, directoryPrefix + name, baseOf(relative.substr(0, rules.directoryLength)),
                       rules.chain, [&](std::string& text, platform::SystemError& error, bool& missing) {
                           return platform::readFileInListedDirectory(listing, name.c_str(), text, error, missing);
                       });
    }
}

std::string subdirectoryRulePath(const DirectoryIgnoreRules& rules, std::string_view name) {
    std::string path(rules.relativePath, 0, rules.directoryLength);
    path.append(name);
    path += '/';
    return path;
}

bool ignoresEntry(const SearchState& state, DirectoryIgnoreRules& rules, std::string_view name, bool isDirectory) {
    if (state.ignoreSetup.rootIgnored) return true;
    std::string& relative = rules.relativePath;
    relative.resize(rules.directoryLength);
    relative.append(name);
    return ignore::isIgnored(rules.chain.get(), state.ignoreSetup.hostLists, relative, isDirectory);
}

}  // namespace ferrow
