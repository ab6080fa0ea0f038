#include "system/link_count.h"

#include <sys/stat.h>

namespace ferrow_du {

// Linux walks read every count with the entry, so only the tally's tests
// come here: a path longer than PATH_MAX is not read.
std::uint64_t readLinkCount(const std::string& path, bool followLinks) {
    struct stat details;
    const int read = followLinks ? stat(path.c_str(), &details) : lstat(path.c_str(), &details);
    return read == 0 ? static_cast<std::uint64_t>(details.st_nlink) : 0;
}

}  // namespace ferrow_du
