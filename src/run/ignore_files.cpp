// Where the work tree begins and ends, as git sees it: the top is the
// nearest repository at or above the root (platform::findWorkTreeAbove); a
// root that the rules above it ignore, or that lies in a directory they
// ignore, lists nothing; below the root, a directory that holds a
// repository of its own starts afresh, without the .gitignore files and
// the excludes around it. With repository excludes, each work tree's chain
// begins with its own excludes, so the chain of a directory reads, nearest
// first:
//
//   its ignore files ... the top's ignore files, info/exclude, global list,
//   then what lies outside the work tree (.ignore files), then the host's
//
// Every stop of the search ends the reading and the reports here.
#include "run/ignore_files.h"

#include <utility>
#include <vector>

#include "shared/search_failure.h"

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
bool stopped(const SearchState& state) { return state.traversal.stopRequested(); }

// Tells the host about the lines of `rules` that can never match.
void reportMalformedLines(SearchState& state, const std::string& path, const ignore::IgnoreRules& rules) {
    for (const int line : rules.malformedLines()) {
        if (!state.options.errorCallback || stopped(state)) return;
        reportIgnoreFileFailure(state, path, 0, "line " + std::to_string(line) + " can never match");
    }
}

// Reads the ignore file at `path` with `read`, and adds its rules (for the
// directory whose path below the top is `base`) in front of `chain`,
// marked as the repository's own when `ofRepository`. A file that is there
// and cannot be read is reported.
template <typename ReadFile>
void readIgnoreFile(SearchState& state, bool ofRepository, const std::string& path, std::string base,
                    std::shared_ptr<const ignore::IgnoreChain>& chain, ReadFile read) {
    std::string text;
    platform::SystemError error = 0;
    bool missing = false;
    if (!read(text, error, missing)) {
        if (!missing) reportIgnoreFileFailure(state, path, error, platform::systemErrorText(error, state.nameEncoding));
        return;
    }
    std::shared_ptr<const ignore::IgnoreRules> rules =
        ignore::IgnoreRules::parse(text, std::move(base), letterCaseOf(state.options));
    reportMalformedLines(state, path, *rules);
    if (!rules->empty())
        chain = std::make_shared<const ignore::IgnoreChain>(ignore::IgnoreChain{rules, chain, ofRepository});
}

// With repository excludes, puts those of the work tree whose top is `base`
// in front of `chain`: the host's global list, then the info/exclude that
// `read` reads (shown to the host as `path`) above it.
template <typename ReadExclude>
void addRepositoryExcludes(SearchState& state, const std::string& path, const std::string& base,
                           std::shared_ptr<const ignore::IgnoreChain>& chain, ReadExclude read) {
    const SearchOptions& options = state.options;
    if (!options.repositoryExcludes || stopped(state)) return;
    std::shared_ptr<const ignore::IgnoreRules> global =
        ignore::IgnoreRules::parse(options.globalExcludeRules, base, letterCaseOf(options));
    if (!global->empty())
        chain = std::make_shared<const ignore::IgnoreChain>(ignore::IgnoreChain{std::move(global), chain, true});
    readIgnoreFile(state, true, path, base, chain, read);
}

// Where git keeps a repository's info/exclude, below a directory prefix:
// what the host is shown, though a ".git" file may lead elsewhere.
std::string infoExcludeBelow(std::string prefix) {
    for (const char* name : {".git", "info"}) prefix.append(name).push_back(platform::kPathSeparator);
    return prefix + "exclude";
}

// `relative` without its trailing '/', as a rule list's base.
std::string baseOf(const std::string& relative) {
    return relative.empty() ? std::string() : relative.substr(0, relative.size() - 1);
}

// `chain` without the lists of the work tree around a directory that holds
// a repository of its own: git reads none of them there. The other ignore
// files still apply, as fd reads them.
std::shared_ptr<const ignore::IgnoreChain> withoutRepositoryLists(std::shared_ptr<const ignore::IgnoreChain> chain) {
    std::vector<const ignore::IgnoreChain*> kept;  // deepest first
    bool dropsOne = false;
    for (const ignore::IgnoreChain* link = chain.get(); link != nullptr; link = link->parent.get()) {
        if (link->ofRepository)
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

bool holdsRepositoryLists(const ignore::IgnoreChain* chain) {
    for (; chain != nullptr; chain = chain->parent.get())
        if (chain->ofRepository) return true;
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
    setup.active = !options.ignoreFileNames.empty() || !options.ignoreRuleTexts.empty() || options.repositoryExcludes;
    if (!setup.active) return;
    for (const std::string& text : options.ignoreRuleTexts)
        setup.hostLists.push_back(ignore::IgnoreRules::parse(text, std::string(), letterCaseOf(options)));
    // The host's lists read paths from the top as the ignore files do,
    // whether any ignore file is read or not.
    const platform::WorkTreeAbove tree = platform::findWorkTreeAbove(state.anchor);
    setup.rootInWorkTree = tree.found;
    if (!tree.found) return;
    // Shown to the host as paths from the root up ("src/../.gitignore").
    const auto upFromRoot = [&](std::size_t levels) {
        std::string up = state.anchor.rootPrefix;
        for (std::size_t step = 0; step < levels; ++step) up.append("..").push_back(platform::kPathSeparator);
        return up;
    };
    addRepositoryExcludes(state, infoExcludeBelow(upFromRoot(tree.parents.size())), std::string(), setup.rootChain,
                          [&](std::string& text, platform::SystemError& error, bool& missing) {
                              return platform::readRepositoryExcludeOfWorkTree(state.anchor, tree, text, error,
                                                                               missing);
                          });
    // From the top down to the root's parent, each file below the one
    // before it.
    std::string below;
    for (std::size_t level = tree.parents.size(); level-- > 0;) {
        const std::string up = upFromRoot(level + 1);
        for (const std::string& name : options.ignoreFileNames) {
            if (stopped(state)) return;
            readIgnoreFile(state, name == kGitIgnoreName, up + name, baseOf(below), setup.rootChain,
                           [&](std::string& text, platform::SystemError& error, bool& missing) {
                               return platform::readFileInParent(state.anchor, tree.parents[level], name.c_str(), text,
                                                                 error, missing);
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
                              const PendingDirectory& directory, const std::string& directoryPrefix,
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
    if ((options.ignoreFileNames.empty() && !options.repositoryExcludes) || setup.rootIgnored) return;

    // The root's repository is known from the search above it; below it, a
    // directory that holds one is the top of another work tree. Its being
    // one changes nothing unless the chain holds lists of the work tree
    // around it, .gitignore waits for a work tree, or it has excludes of
    // its own.
    const std::string base = baseOf(relative);
    const bool asksForRepository = options.repositoryExcludes || holdsRepositoryLists(rules.chain.get()) ||
                                   (!rules.inWorkTree && options.gitIgnoreOnlyInWorkTree);
    if (!isRoot && asksForRepository && platform::listedDirectoryHoldsRepository(listing)) {
        rules.inWorkTree = true;
        rules.chain = withoutRepositoryLists(std::move(rules.chain));
        addRepositoryExcludes(state, infoExcludeBelow(directoryPrefix), base, rules.chain,
                              [&](std::string& text, platform::SystemError& error, bool& missing) {
                                  return platform::readRepositoryExcludeInListedDirectory(listing, text, error,
                                                                                          missing);
                              });
    }
    for (const std::string& name : options.ignoreFileNames) {
        if (stopped(state)) return;
        if (!readsHere(options, name, rules.inWorkTree)) continue;
        readIgnoreFile(state, name == kGitIgnoreName, directoryPrefix + name, base, rules.chain,
                       [&](std::string& text, platform::SystemError& error, bool& missing) {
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
