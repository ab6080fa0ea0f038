/*
 * Remembers directories by identity, so that the first path to one passes and a later path is
 * refused.
 */
#include "tally/seen_directories.h"

#include "system/directory_identity.h"

namespace ferrow_du {

bool SeenDirectories::markRoot(const InodeKey& identity) {
    std::lock_guard<std::mutex> seen(seenLock_);
    return met_.meet(identity, 0);
}

bool SeenDirectories::firstVisit(const std::string& path) {
    // Read before the lock is taken, so that one worker's system call holds up no other.
    InodeKey identity;
    if (!readDirectoryIdentity(path, identity)) return true;
    std::lock_guard<std::mutex> seen(seenLock_);
    if (met_.meet(identity, 0)) return true;
    refusedPaths_.insert(path);
    return false;
}

bool SeenDirectories::wasRefused(std::string_view path) const {
    std::lock_guard<std::mutex> seen(seenLock_);
    return refusedPaths_.count(std::string(path)) != 0;
}

}  // namespace ferrow_du
