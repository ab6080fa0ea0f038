// Reads a tree back from ncdu's JSON export (ferrow-du --json, ncdu -o), so
// that a tree walked on one machine can be browsed on another. The records
// are those of a walk's tally, summed: each directory's subtree totals, its
// children and its files. A file marked "hlnkc" counts once by its (device,
// inode), under the first of its paths in name order, as a walk counts it.
//
// Not thread-safe; the tree lives as long as its ImportedTree.
#ifndef FERROW_DU_BROWSE_EXPORT_READER_H
#define FERROW_DU_BROWSE_EXPORT_READER_H

#include <deque>
#include <string>

#include "tally/usage_tally.h"

namespace ferrow_du {

struct ImportedTree {
    std::deque<DirectoryUsage> directories;  // the root first; records never move
    FileStore files;                         // every directory's
    DirectoryUsage* root() { return directories.empty() ? nullptr : &directories.front(); }
};

// Parses `text`, the whole export; false with `error` set (where and why)
// when it is not an export ferrow-du can read.
bool readNcduExport(const std::string& text, ImportedTree& tree, std::string& error);

}  // namespace ferrow_du

#endif  // FERROW_DU_BROWSE_EXPORT_READER_H
