// What ferrow-du reads of a ROOT itself, which the library lists but never
// delivers: du counts a directory's own blocks in its total, the root's too.
// One implementation per platform, in posix/ and win32/ beside this header.
#ifndef FERROW_DU_SYSTEM_ROOT_STATUS_H
#define FERROW_DU_SYSTEM_ROOT_STATUS_H

#include <cstdint>
#include <string>

namespace ferrow_du {

struct RootStatus {
    bool found = false;        // the root could be read at all
    bool isDirectory = false;  // else the root is measured as one file
    bool hasIdentity = false;  // device and inode are known
    std::uint64_t apparentBytes = 0;
    std::uint64_t diskBytes = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t linkCount = 1;
};

// The root as given ("" is the current directory); a link is read as the
// link unless `followLinks`.
RootStatus readRootStatus(const std::string& root, bool followLinks);

// `path` made absolute against the current directory, for the export's root
// name; unchanged when the system cannot say.
std::string absolutePath(const std::string& path);

}  // namespace ferrow_du

#endif  // FERROW_DU_SYSTEM_ROOT_STATUS_H
