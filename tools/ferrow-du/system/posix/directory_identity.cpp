#include "system/directory_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace ferrow_du {
namespace {

// stat(2) of `path`, links followed, also where the path is longer than
// PATH_MAX: the directories on the way are then opened one piece of the
// path at a time, each piece shorter than PATH_MAX, and the rest is read
// from the last one. 0, or the errno of the failure.
int statFollowing(const std::string& path, struct stat& details) {
    if (path.size() < PATH_MAX) return stat(path.empty() ? "." : path.c_str(), &details) == 0 ? 0 : errno;
    int directory = AT_FDCWD;
    std::size_t start = 0;
    int error = 0;
    while (error == 0 && path.size() - start >= PATH_MAX) {
        // The longest piece that ends at a separator and fits.
        const std::size_t cut = path.rfind('/', start + PATH_MAX - 1);
        if (cut == std::string::npos || cut < start) {
            error = ENAMETOOLONG;
            break;
        }
        const std::string piece = cut == 0 ? "/" : path.substr(start, cut - start);
        const int next = openat(directory, piece.empty() ? "." : piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (next < 0) error = errno;
        if (directory != AT_FDCWD) close(directory);
        directory = next;
        start = cut + 1;
    }
    if (error == 0 && fstatat(directory, path.c_str() + start, &details, 0) != 0) error = errno;
    if (directory >= 0 && directory != AT_FDCWD) close(directory);
    return error;
}

}  // namespace

bool readDirectoryIdentity(const std::string& path, InodeKey& identity) {
    struct stat details;
    if (statFollowing(path, details) != 0) return false;
    identity.device = static_cast<std::uint64_t>(details.st_dev);
    identity.inode = static_cast<std::uint64_t>(details.st_ino);
    return true;
}

int unreachableLinkError(const std::string& path) {
    struct stat details;
    const int error = statFollowing(path, details);
    // The link came to point somewhere since it was listed.
    return error != 0 ? error : ENOENT;
}

}  // namespace ferrow_du
