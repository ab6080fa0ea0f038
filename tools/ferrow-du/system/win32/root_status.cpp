#include "system/root_status.h"

#include <windows.h>

#include <vector>

namespace ferrow_du {

// Windows reports no size for a directory itself, as the library's listing
// does not: only a root that is a file carries bytes.
RootStatus readRootStatus(const std::string& root, bool /*followLinks*/) {
    RootStatus status;
    const std::string path = root.empty() ? "." : root;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return status;
    status.found = true;
    status.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!status.isDirectory) {
        status.apparentBytes = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        status.diskBytes = status.apparentBytes;
    }
    return status;
}

std::string absolutePath(const std::string& path) {
    const std::string given = path.empty() ? "." : path;
    const DWORD length = GetFullPathNameA(given.c_str(), 0, nullptr, nullptr);
    if (length == 0) return path;
    std::vector<char> buffer(length);
    const DWORD written = GetFullPathNameA(given.c_str(), length, buffer.data(), nullptr);
    if (written == 0 || written >= length) return path;
    return std::string(buffer.data(), written);
}

}  // namespace ferrow_du
