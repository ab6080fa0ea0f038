/*
 * Opens the path just long enough to ask Windows for its number of hard links, and gives 0 when
 * the open or the query fails.
 */
#include "system/link_count.h"

#include <windows.h>

#include "common/system/win32/wide_text.h"

namespace ferrow_du {

// FileStandardInfo asks the file alone, where GetFileInformationByHandle
// also queries its volume.
std::uint64_t readLinkCount(const std::string& path, bool followLinks) {
    // Backup semantics let a directory be opened too; the reparse flag opens a link itself instead
    // of its target.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const HANDLE file =
        CreateFileW(ferrow_tools::wideText(path).c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    FILE_STANDARD_INFO standard;
    const bool read = GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) != 0;
    CloseHandle(file);
    return read ? standard.NumberOfLinks : 0;
}

}  // namespace ferrow_du
