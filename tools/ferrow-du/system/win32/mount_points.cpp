#include "system/mount_points.h"

namespace ferrow_du {

bool hasMountPointBelow(const std::string&) {
    // A volume mounted in a folder is a reparse point, which the library
    // descends only when it follows links.
    return false;
}

}  // namespace ferrow_du
