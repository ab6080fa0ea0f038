#include "system/directory_identity.h"

#include <sys/stat.h>

namespace ferrow_du {

bool readDirectoryIdentity(const std::string& path, InodeKey& identity) {
    struct stat details;
    if (stat(path.empty() ? "." : path.c_str(), &details) != 0) return false;
    identity.device = static_cast<std::uint64_t>(details.st_dev);
    identity.inode = static_cast<std::uint64_t>(details.st_ino);
    return true;
}

}  // namespace ferrow_du
