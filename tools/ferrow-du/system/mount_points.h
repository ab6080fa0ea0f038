// Whether a walk may meet one file system twice. Without links followed, a
// walk that crosses no mount point meets each directory once, and so a file
// at most once per link; below a mount point it may meet a file system (or
// part of one) again, through a bind mount or a device mounted twice. One
// implementation per platform, in posix/ and win32/ beside this header; the
// reading of Linux's mount table is portable text work, in mount_info.cpp.
#ifndef FERROW_DU_SYSTEM_MOUNT_POINTS_H
#define FERROW_DU_SYSTEM_MOUNT_POINTS_H

#include <string>
#include <string_view>

namespace ferrow_du {

// True when something is mounted strictly below the directory `root`, or
// when the system cannot tell.
bool hasMountPointBelow(const std::string& root);

// The same for the text of /proc/self/mountinfo and the root's real path
// (absolute, no links, no trailing separator but for "/").
bool mountInfoHasMountPointBelow(std::string_view mountInfo, const std::string& realRoot);

}  // namespace ferrow_du

#endif  // FERROW_DU_SYSTEM_MOUNT_POINTS_H
