// Windows has no user or group IDs that the library reports, so --owner is
// refused there and -l shows no owner; the rest through the wide calls.
// A link's target is read from its reparse data.
#include "common/system/file_queries.h"

#include <windows.h>
#include <winioctl.h>

#include <cstring>

#include "common/system/win32/wide_text.h"

namespace ferrow_tools {
namespace {

// Text for the host: its code page, '?' for what that cannot hold.
std::string hostText(const std::wstring& text) {
    std::string host(text.size() * 4, '\0');
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), host.data(),
                                          static_cast<int>(host.size()), nullptr, nullptr);
    host.resize(bytes > 0 ? static_cast<std::size_t>(bytes) : 0);
    return host;
}

// The target a symbolic link or a junction holds, as written: the name it
// shows (its print name), else the name it substitutes without the
// "\??\" of the native form. False for any other file, and for a link whose
// data the system does not give (Wine reports a host's link as a reparse
// point without any).
bool writtenLinkTarget(const std::wstring& path, std::wstring& target) {
    const HANDLE link =
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (link == INVALID_HANDLE_VALUE) return false;
    // A REPARSE_DATA_BUFFER: the tag, the data's length and a reserved word,
    // then the offsets and lengths in bytes of the substitute and the print
    // names, for a symbolic link its flags, and the names themselves.
    alignas(DWORD) unsigned char data[MAXIMUM_REPARSE_DATA_BUFFER_SIZE];
    DWORD got = 0;
    const bool read = DeviceIoControl(link, FSCTL_GET_REPARSE_POINT, nullptr, 0, data, sizeof data, &got, nullptr);
    CloseHandle(link);
    constexpr std::size_t kNamesAt = 8, kSymbolicLinkPathsAt = 20, kMountPointPathsAt = 16;
    if (!read || got < kSymbolicLinkPathsAt) return false;
    DWORD tag = 0;
    WORD names[4] = {};  // substitute offset and length, print offset and length
    std::memcpy(&tag, data, sizeof tag);
    std::memcpy(names, data + kNamesAt, sizeof names);
    std::size_t paths = 0;
    if (tag == IO_REPARSE_TAG_SYMLINK)
        paths = kSymbolicLinkPathsAt;
    else if (tag == IO_REPARSE_TAG_MOUNT_POINT)
        paths = kMountPointPathsAt;
    else
        return false;
    const bool printed = names[3] != 0;
    const std::size_t offset = paths + (printed ? names[2] : names[0]);
    const std::size_t length = printed ? names[3] : names[1];
    if (offset + length > got) return false;
    target.assign(length / sizeof(wchar_t), L'\0');
    std::memcpy(target.data(), data + offset, target.size() * sizeof(wchar_t));
    if (!printed && target.compare(0, 4, L"\\??\\") == 0) target.erase(0, 4);
    return !target.empty();
}

// Where the link leads, after every link, as a path of the host's own
// form: what there is to show where the link's own text cannot be read.
bool finalPathThrough(const std::wstring& path, std::wstring& target) {
    const HANDLE file =
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    target.assign(32768, L'\0');
    const DWORD length =
        GetFinalPathNameByHandleW(file, target.data(), static_cast<DWORD>(target.size()), VOLUME_NAME_DOS);
    CloseHandle(file);
    if (length == 0 || length >= target.size()) return false;
    target.resize(length);
    if (target.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        target.replace(0, 8, L"\\\\");
    else if (target.compare(0, 4, L"\\\\?\\") == 0)
        target.erase(0, 4);
    return true;
}

}  // namespace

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
std::string linkTarget(const std::string& path) {
    const std::wstring widePath = wideText(path);
    std::wstring target;
    if (!writtenLinkTarget(widePath, target) && !finalPathThrough(widePath, target)) return std::string();
    return hostText(target);
}

}  // namespace ferrow_tools
