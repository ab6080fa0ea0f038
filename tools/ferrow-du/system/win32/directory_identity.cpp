#include "system/directory_identity.h"

#include <windows.h>

#include <cerrno>

namespace ferrow_du {

bool readDirectoryIdentity(const std::string& path, InodeKey& identity) {
    // Backup semantics open a directory; without FILE_FLAG_OPEN_REPARSE_POINT
    // a link is followed to what it names.
    const HANDLE handle = CreateFileA(path.empty() ? "." : path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION information;
    const bool read = GetFileInformationByHandle(handle, &information) != 0;
    CloseHandle(handle);
    if (!read) return false;
    identity.device = information.dwVolumeSerialNumber;
    identity.inode = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return true;
}

int unreachableLinkError(const std::string&) {
    // A reparse point whose target cannot be opened is told as missing.
    return ENOENT;
}

}  // namespace ferrow_du
