// Ignore files in a search: the ones above the root, read by the scanning
// thread before the workers start, and the ones of each directory, read by
// the worker that lists it, whose rules then travel with every subdirectory
// it pushes. No map and no lock: each directory's chain is immutable.
#ifndef FERROW_RUN_IGNORE_FILES_H
#define FERROW_RUN_IGNORE_FILES_H

#include <memory>
#include <string>
#include <string_view>

#include "ignore/ignore_rules.h"
#include "platform/listing.h"
#include "shared/pending_directory.h"
#include "shared/search_state.h"

namespace ferrow {

// Fills state.ignoreSetup for the search about to start (the anchor is
// open). Reports what cannot be read.
void prepareIgnoreSetup(SearchState& state);

// What one worker knows of the rules for the directory it lists. Owned by
// that worker.
struct DirectoryIgnoreRules {
    std::shared_ptr<const ignore::IgnoreChain> chain;
    bool inWorkTree = false;
    // The directory's path below the work tree's top with a trailing '/' (or
    // empty), then the current entry's name: reused, so asking allocates
    // nothing once it has grown.
    std::string relativePath;
    std::size_t directoryLength = 0;
};

// Reads the ignore files of `directory`, which `listing` has open, into
// `rules`.
void readDirectoryIgnoreRules(SearchState& state, const platform::DirectoryListing& listing,
                              const PendingDirectory& directory, const std::string& directoryPrefix,
                              DirectoryIgnoreRules& rules);

// The rule path (PendingDirectory::rulePath) of the subdirectory `name` of
// that directory.
std::string subdirectoryRulePath(const DirectoryIgnoreRules& rules, std::string_view name);

// Whether the rules leave out the entry `name` of that directory
// (platform::ignoreRuleName).
bool ignoresEntry(const SearchState& state, DirectoryIgnoreRules& rules, std::string_view name, bool isDirectory);

}  // namespace ferrow

#endif  // FERROW_RUN_IGNORE_FILES_H
