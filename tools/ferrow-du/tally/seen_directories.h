// Following links, one directory can be met through several paths, and a
// link can lead back to a directory above it. du counts such a directory
// once, where it is met first, and shows it nowhere else; ferrow-du does the
// same by refusing to descend a directory it has met already, from the
// library's directory filter, which runs before the directory is pushed.
// The entry of a refused directory is still delivered; the tally leaves it
// out once the walk is over (wasRefused).
//
// Thread-safe: the directory filter runs on every worker at once.
#ifndef FERROW_DU_TALLY_SEEN_DIRECTORIES_H
#define FERROW_DU_TALLY_SEEN_DIRECTORIES_H

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

#include "tally/inode_set.h"

namespace ferrow_du {

class SeenDirectories {
public:
    // Marks a root's directory as met; false when it was met already.
    bool markRoot(const InodeKey& identity);
    // For the directory filter: true the first time the directory `path`
    // names is met, or when the system cannot say what it names (the
    // library then reports why it cannot list it). The path of a refused
    // one is kept.
    bool firstVisit(const std::string& path);
    // After the walk: whether `path` was refused as met already.
    bool wasRefused(std::string_view path) const;

private:
    mutable std::mutex seenLock_;  // guards both sets
    InodeSet met_;
    std::unordered_set<std::string> refusedPaths_;
};

}  // namespace ferrow_du

#endif  // FERROW_DU_TALLY_SEEN_DIRECTORIES_H
