// The identity of a directory reached through links, for ferrow-du -L to
// count a directory met through several paths once, and why a followed link
// leads nowhere. One implementation per platform, in posix/ and win32/
// beside this header.
#ifndef FERROW_DU_SYSTEM_DIRECTORY_IDENTITY_H
#define FERROW_DU_SYSTEM_DIRECTORY_IDENTITY_H

#include <string>

#include "tally/inode_set.h"

namespace ferrow_du {

// The device and inode (volume serial and file ID on Windows) of what
// `path` names, links followed, however long the path; false when the
// system cannot say.
bool readDirectoryIdentity(const std::string& path, InodeKey& identity);

// Why the link at `path`, delivered as a link while links are followed,
// leads nowhere: an errno value (ENOENT for a dangling link, ELOOP for a
// loop of links).
int unreachableLinkError(const std::string& path);

}  // namespace ferrow_du

#endif  // FERROW_DU_SYSTEM_DIRECTORY_IDENTITY_H
