// Windows has no user or group IDs that the library reports, so --owner is
// refused there and -l shows no owner; the rest through the wide calls.
#include "system/file_queries.h"

#include <windows.h>

#include "system/win32/wide_text.h"

namespace ferrow_find {

bool directoryIsEmpty(const std::string& path) {
    const std::wstring pattern = wideText(path.empty() ? std::string(".") : path) + L"\\*";
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return false;
    bool empty = true;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") empty = false;
    } while (empty && FindNextFileW(search, &found));
    FindClose(search);
    return empty;
}

bool lastWriteSecondsOf(const std::string& path, std::int64_t& seconds) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wideText(path).c_str(), GetFileExInfoStandard, &data)) return false;
    // 100-nanosecond ticks since 1601 to seconds since 1970.
    const std::int64_t ticks =
        (static_cast<std::int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    seconds = ticks / 10000000 - 11644473600LL;
    return true;
}

bool lookUpUser(const std::string&, std::uint32_t&) { return false; }
bool lookUpGroup(const std::string&, std::uint32_t&) { return false; }
std::string userName(std::uint32_t id) { return std::to_string(id); }
std::string groupName(std::uint32_t id) { return std::to_string(id); }
std::string linkTarget(const std::string&) { return std::string(); }

}  // namespace ferrow_find
