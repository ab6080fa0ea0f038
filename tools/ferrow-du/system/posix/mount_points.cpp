/*
 * Tells whether anything is mounted below a root by resolving its real path and searching the
 * process's own mount table.
 */
#include "system/mount_points.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <memory>

namespace ferrow_du {

bool hasMountPointBelow(const std::string& root) {
    // realpath allocates its result with malloc, hence free as the deleter.
    const std::unique_ptr<char, decltype(&free)> realRoot(realpath(root.empty() ? "." : root.c_str(), nullptr), &free);
    std::ifstream table("/proc/self/mountinfo");
    if (realRoot == nullptr || !table) return true;
    const std::string mountInfo((std::istreambuf_iterator<char>(table)), std::istreambuf_iterator<char>());
    return mountInfo.empty() || mountInfoHasMountPointBelow(mountInfo, realRoot.get());
}

}  // namespace ferrow_du
