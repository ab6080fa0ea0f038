// Which ignore files and rule lists a search of one ROOT reads, as git and
// fd's users expect by default: .gitignore inside a git work tree, .ignore
// everywhere, each repository's .git/info/exclude and git's global excludes
// file, and the lists of --ignore-file, whose anchored rules are written for
// the working directory. The library reads the files where it lists and
// each repository's info/exclude where it meets the repository; this finds
// the lists that live elsewhere and moves their anchors to the directory
// the library reads them from.
#ifndef FERROW_FIND_FILTER_IGNORE_SOURCES_H
#define FERROW_FIND_FILTER_IGNORE_SOURCES_H

#include <string>
#include <vector>

#include "config/options.h"

namespace ferrow_find {

struct IgnoreSources {
    std::string fileNames;               // for FileSearch_SetIgnoreFiles; empty: none
    std::vector<std::string> ruleLists;  // for FileSearch_AddIgnoreRules, lowest first
    // For FileSearch_SetRepositoryExcludes: whether git's excludes apply,
    // and the rules of the global excludes file.
    bool repositoryExcludes = false;
    std::string globalExcludes;
    std::vector<std::string> problems;  // "FILE: reason" of a list that could not be read
    bool ignoreCase = false;            // for FileSearch_SetIgnoreCase: git's core.ignorecase
};

// `environment` looks a variable up (HOME, XDG_CONFIG_HOME), so that tests
// can give their own.
using EnvironmentLookup = const char* (*)(const char* name);
IgnoreSources ignoreSourcesFor(const Options& options, const std::string& root, EnvironmentLookup environment);

// git's global excludes file: core.excludesFile of ~/.gitconfig, else of
// $XDG_CONFIG_HOME/git/config (git reads ~/.gitconfig later, so it wins),
// else $XDG_CONFIG_HOME/git/ignore ($HOME/.config when XDG_CONFIG_HOME is
// unset). Without HOME, ~ is where git for the platform looks instead (on
// Windows, the user's profile: homeWithoutHomeVariable).
std::string globalExcludesFile(EnvironmentLookup environment);

}  // namespace ferrow_find

#endif  // FERROW_FIND_FILTER_IGNORE_SOURCES_H
