/*
 * Reads a root's own metadata with one stat call, and makes a path absolute by joining text,
 * without resolving links or ".." in it.
 */
#include "system/root_status.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace ferrow_du {

RootStatus readRootStatus(const std::string& root, bool followLinks) {
    RootStatus status;
    const char* path = root.empty() ? "." : root.c_str();
    struct stat details;
    // On failure the defaults go back, with found still false.
    if ((followLinks ? stat(path, &details) : lstat(path, &details)) != 0) return status;
    status.found = true;
    status.isDirectory = S_ISDIR(details.st_mode);
    status.hasIdentity = true;
    status.apparentBytes = static_cast<std::uint64_t>(details.st_size);
    // st_blocks counts units of 512 bytes on Linux, whatever the file system's block size: 8
    // blocks are 4096 bytes.
    status.diskBytes = static_cast<std::uint64_t>(details.st_blocks) * 512u;
    status.device = static_cast<std::uint64_t>(details.st_dev);
    status.inode = static_cast<std::uint64_t>(details.st_ino);
    status.linkCount = static_cast<std::uint64_t>(details.st_nlink);
    return status;
}

std::string absolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char directory[PATH_MAX];
    if (getcwd(directory, sizeof directory) == nullptr) return path;
    std::string absolute = directory;
    if (path.empty() || path == ".") return absolute;
    // The current directory ends in a separator only when it is "/".
    if (absolute.back() != '/') absolute += '/';
    return absolute + path;
}

}  // namespace ferrow_du
