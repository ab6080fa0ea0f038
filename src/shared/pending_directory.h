// A directory still to be listed, as the traversal holds it, with what
// travels down from the directory above: the identities of its ancestors
// when links are followed, and the ignore rules in force.
//
// Threads: a pending directory belongs to the traversal while it waits and to
// one worker once taken; what it shares with others (the ancestry, the ignore
// chain) is immutable.
#ifndef FERROW_SHARED_PENDING_DIRECTORY_H
#define FERROW_SHARED_PENDING_DIRECTORY_H

#include <memory>
#include <string>

#include "platform/listing.h"

namespace ferrow {

namespace ignore {
struct IgnoreChain;
}

// The identities of the directories above a pending one, nearest first;
// kept only when the search follows links, to tell a loop.
struct DirectoryAncestry {
    platform::EntryIdentity identity;
    std::shared_ptr<const DirectoryAncestry> parent;
};

// `path` is what the host sees (in records and as the current search path):
// the root exactly as the host gave it, then a separator and a name for
// every level. `key` is the platform's own exact form of the same directory
// (see platform::openListing). `depth` is 0 for the root, 1 for its
// subdirectories, ...
struct PendingDirectory {
    std::string path;
    platform::DirectoryKey key;
    int depth = 0;
    std::shared_ptr<const DirectoryAncestry> ancestors;
    // With ignore files: the rules in force for its entries' parent chain,
    // and whether it lies in a git work tree.
    std::shared_ptr<const ignore::IgnoreChain> ignoreChain;
    bool inWorkTree = false;
    // With ignore rules: its path as they read it, below the work tree's top
    // (or the root), each name followed by '/', in the encoding of
    // platform::ignoreRuleName. Empty for the root.
    std::string rulePath;
    // A failure at this path (its details could not be read) has been told
    // to the host already, so a failed open is not told again.
    bool failureReported = false;
};

}  // namespace ferrow

#endif  // FERROW_SHARED_PENDING_DIRECTORY_H
