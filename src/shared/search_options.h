// The opt-in options of <ferrow/search_options.h> as the search state holds
// them. Written only by the host's option calls between searches and read by
// the workers without a lock, like the rest of the configuration.
#ifndef FERROW_SHARED_SEARCH_OPTIONS_H
#define FERROW_SHARED_SEARCH_OPTIONS_H

#include <ferrow/search_options.h>

#include <memory>
#include <string>
#include <vector>

#include "ignore/ignore_rules.h"

namespace ferrow {

struct SearchOptions {
    EntryKindMask entryKinds = kNonDirectoryEntryKinds;
    bool showHidden = false;
    bool oneFileSystem = false;
    DirectoryFilter directoryFilter;
    FoundEntryCallback foundEntryCallback;
    EntryViewCallback entryViewCallback;
    bool entryViewTimeTexts = false;
    SearchErrorCallback errorCallback;
    int directoriesInFlight = 0;  // 0..kMaxDirectoriesInFlight
    EntryDetailMask entryDetails = 0;
    bool followLinks = false;
    bool breadthFirst = false;
    std::vector<std::string> ignoreFileNames;
    // Names holding a path separator: read nowhere, and reported at the
    // start of each search.
    std::vector<std::string> refusedIgnoreFileNames;
    bool gitIgnoreOnlyInWorkTree = false;
    bool ignoreCase = false;
    // The host's own lists as it gave them, later ones taking precedence;
    // each search compiles them, with the letter case it asks for.
    std::vector<std::string> ignoreRuleTexts;
    // FileSearch_SetRepositoryExcludes: each repository's info/exclude, and
    // the host's global list read from each work tree's top.
    bool repositoryExcludes = false;
    std::string globalExcludeRules;
};

}  // namespace ferrow

#endif  // FERROW_SHARED_SEARCH_OPTIONS_H
