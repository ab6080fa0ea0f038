// Ignore files on Windows: read relative to the listed directory's handle
// without following a link (as git reads them), and the git work tree found
// by looking for ".git" in the root and above it.
#include <windows.h>

#include <string>
#include <utility>

#include "platform/listing.h"
#include "platform/win32/code_page_names.h"
#include "platform/win32/listed_directory.h"

namespace ferrow::platform {
namespace {

// Reads what `file` holds to its end and closes it; the caller has made
// sure it is a file.
bool readWhole(HANDLE file, std::string& content, SystemError& error) {
    content.clear();
    char buffer[16 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            error = static_cast<SystemError>(GetLastError());
            CloseHandle(file);
            return false;
        }
        if (got == 0) break;
        content.append(buffer, got);
    }
    CloseHandle(file);
    error = 0;
    return true;
}

// Whether `file` is a plain file (no directory, no link); closes it if not.
bool isPlainFile(HANDLE file, SystemError& error) {
    BY_HANDLE_FILE_INFORMATION details;
    if (GetFileInformationByHandle(file, &details) &&
        (details.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0)
        return true;
    error = ERROR_FILE_NOT_FOUND;
    CloseHandle(file);
    return false;
}

std::wstring wideName(const char* name) {
    std::wstring wide;
    if (!toWide(name, wide)) wide.clear();
    return wide;
}

}  // namespace

bool readFileInListedDirectory(const DirectoryListing& listing, const char* name, std::string& content,
                               SystemError& error, bool& missing) {
    const std::wstring wide = wideName(name);
    missing = true;
    const HANDLE file = openInListedDirectory(listing, wide.c_str(), wide.size() * sizeof(wchar_t), false, false,
                                              FILE_READ_DATA | FILE_READ_ATTRIBUTES);
    if (!file || !isPlainFile(file, error)) {
        error = ERROR_FILE_NOT_FOUND;
        return false;
    }
    missing = false;
    return readWhole(file, content, error);
}

bool listedDirectoryHolds(const DirectoryListing& listing, const char* name) {
    const std::wstring wide = wideName(name);
    const HANDLE file =
        openInListedDirectory(listing, wide.c_str(), wide.size() * sizeof(wchar_t), false, false, FILE_READ_ATTRIBUTES);
    if (!file) return false;
    CloseHandle(file);
    return true;
}

WorkTreeAbove findWorkTreeAbove(const SearchAnchor& anchor) {
    WorkTreeAbove tree;
    std::wstring path = anchor.rootDirectory.path;  // "\\?\C:\dir\sub"
    if (path.empty()) return tree;
    const auto holdsGit = [](const std::wstring& directory) {
        std::wstring marker = directory;
        if (marker.back() != L'\\') marker += L'\\';
        marker += L".git";
        return GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES;
    };
    if (holdsGit(path)) {
        tree.found = true;
        return tree;
    }
    std::vector<std::string> names;
    constexpr std::size_t kPrefixLength = 4;  // "\\?\"
    for (;;) {
        while (path.size() > kPrefixLength && path.back() == L'\\') path.pop_back();
        const std::size_t slash = path.rfind(L'\\');
        if (slash == std::wstring::npos || slash < kPrefixLength + 2) break;  // at a drive's root
        std::string name;
        toUtf8(path.data() + slash + 1, path.size() - slash - 1, name);
        names.push_back(std::move(name));
        path.resize(slash);
        if (path.size() == kPrefixLength + 2) path += L'\\';  // "\\?\C:\"
        tree.parents.push_back(path);
        if (holdsGit(path)) {
            tree.found = true;
            tree.namesBelowTop.assign(names.rbegin(), names.rend());
            return tree;
        }
    }
    tree.parents.clear();
    return tree;
}

bool readFileInParent(const NativePath& parent, const char* name, std::string& content, SystemError& error,
                      bool& missing) {
    std::wstring path = parent;
    if (path.back() != L'\\') path += L'\\';
    path += wideName(name);
    missing = true;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = static_cast<SystemError>(GetLastError());
        missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return false;
    }
    if (!isPlainFile(file, error)) return false;
    missing = false;
    return readWhole(file, content, error);
}

std::string hostRulesInRuleEncoding(const std::string& rules) {
    std::wstring wide;
    if (GetACP() == CP_UTF8 || !toWide(rules, wide)) return rules;
    std::string utf8;
    toUtf8(wide.data(), wide.size(), utf8);
    return utf8;
}

}  // namespace ferrow::platform
