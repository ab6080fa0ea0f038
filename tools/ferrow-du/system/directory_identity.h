// The identity of a directory reached through links, for ferrow-du -L to
// count a directory met through several paths once. One implementation per
// platform, in posix/ and win32/ beside this header.
#ifndef FERROW_DU_SYSTEM_DIRECTORY_IDENTITY_H
#define FERROW_DU_SYSTEM_DIRECTORY_IDENTITY_H

#include <string>

#include "tally/inode_set.h"

namespace ferrow_du {

// The device and inode (volume serial and file ID on Windows) of what
// `path` names, links followed; false when the system cannot say.
bool readDirectoryIdentity(const std::string& path, InodeKey& identity);

}  // namespace ferrow_du

#endif  // FERROW_DU_SYSTEM_DIRECTORY_IDENTITY_H
