// The whole tree in ncdu's JSON export format (major version 1, minor 2), so
// that `ncdu -f FILE` browses it: the array [1, 2, {metadata}, DIRECTORY],
// where a DIRECTORY is an array of its info object, then its files (info
// objects) and its subdirectories (arrays again). Each info object carries
// its own sizes, never a subtree's: ncdu adds them up itself, counting each
// file with "hlnkc" once by its inode. Names keep their bytes, UTF-8 or
// not, as ncdu's own export keeps them.
#ifndef FERROW_DU_OUTPUT_NCDU_EXPORT_H
#define FERROW_DU_OUTPUT_NCDU_EXPORT_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "tally/usage_tally.h"

namespace ferrow_du {

struct ExportHeader {
    std::string rootName;  // the root's absolute path
    std::string version;   // ferrow-du's
    std::int64_t timestamp = 0;
};

// Writes the summed tree of a tally that kept its files; 0, or the errno of
// the failed write. When `interrupted` (may be empty) holds before a piece
// is written, the export stops there, unfinished, and the result is EINTR.
int writeNcduExport(std::FILE* out, const DirectoryUsage& root, const ExportHeader& header,
                    const std::function<bool()>& interrupted = {});

}  // namespace ferrow_du

#endif  // FERROW_DU_OUTPUT_NCDU_EXPORT_H
