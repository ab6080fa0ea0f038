// Ignore files on Windows: read relative to the listed directory's handle
// without following a link (as git reads them), their names looked up
// without regard to case as Windows looks names up, and the git work tree
// found as git finds it: a repository in the root or above it. A
// repository's info/exclude lies wherever its ".git" leads, and is read
// through links, as git reads it.
#include <windows.h>

#include <cstring>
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

// Whether `file` is a plain file; closes it if not. A directory by the name
// holds no rules (`missing`); a link is not read, and is a failure, as git
// warns of one.
bool isPlainFile(HANDLE file, SystemError& error, bool& missing) {
    BY_HANDLE_FILE_INFORMATION details;
    const bool known = GetFileInformationByHandle(file, &details);
    if (known && (details.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0)
        return true;
    missing = !known || (details.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    error = missing ? ERROR_FILE_NOT_FOUND : ERROR_CANT_RESOLVE_FILENAME;
    CloseHandle(file);
    return false;
}

bool isDirectoryAt(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Whether the file at `path` begins "gitdir: ", as the ".git" file of a
// linked work tree or a submodule does.
bool namesARepository(const std::wstring& path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    constexpr char kGitFileStart[] = "gitdir: ";
    char start[sizeof kGitFileStart - 1];
    DWORD got = 0;
    const bool read = ReadFile(file, start, sizeof start, &got, nullptr) && got == sizeof start;
    CloseHandle(file);
    return read && std::memcmp(start, kGitFileStart, sizeof start) == 0;
}

// Whether `directory` holds a git repository of its own, as git tells one:
// ".git" is a directory with HEAD, objects and refs in it, or a file that
// names the repository. An empty or partial ".git" is none.
bool holdsRepositoryAt(const std::wstring& directory) {
    std::wstring git = directory;
    if (git.back() != L'\\') git += L'\\';
    git += L".git";
    const DWORD attributes = GetFileAttributesW(git.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return namesARepository(git);
    return isDirectoryAt(git + L"\\objects") && isDirectoryAt(git + L"\\refs") &&
           GetFileAttributesW((git + L"\\HEAD").c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Reads the whole of the plain file at `path`; a link is read only
// `followingLinks`, as git reads the files of a repository directory.
bool readFileAtPath(const std::wstring& path, std::string& content, SystemError& error, bool& missing,
                    bool followingLinks) {
    missing = true;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, followingLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = static_cast<SystemError>(GetLastError());
        missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return false;
    }
    if (!isPlainFile(file, error, missing)) return false;
    missing = false;
    return readWhole(file, content, error);
}

// The path that the file at `path` holds after `label` ("gitdir: " of a
// ".git" file, nothing of "commondir"), without the line end; false when
// it holds none.
bool pathInRepositoryFile(const std::wstring& path, const char* label, std::string& held) {
    std::string content;
    SystemError error = 0;
    bool missing = false;
    if (!readFileAtPath(path, content, error, missing, true)) return false;
    const std::size_t labelLength = std::strlen(label);
    if (content.compare(0, labelLength, label) != 0) return false;
    held = content.substr(labelLength);
    while (!held.empty() && (held.back() == '\n' || held.back() == '\r')) held.pop_back();
    return !held.empty();
}

// The path a repository file names (UTF-8, as git writes it, with slashes
// or backslashes), taken from the directory `base` when relative, in the
// "\\?\" form of the search's other paths; empty when it cannot be made.
// The prefix goes while the system resolves the path, since ".." and '/'
// are taken literally behind it.
std::wstring repositoryPath(const std::wstring& base, const std::string& held) {
    const int units = MultiByteToWideChar(CP_UTF8, 0, held.data(), static_cast<int>(held.size()), nullptr, 0);
    if (units <= 0) return std::wstring();
    std::wstring named(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, held.data(), static_cast<int>(held.size()), named.data(), units);
    for (wchar_t& unit : named)
        if (unit == L'/') unit = L'\\';
    const bool absolute =
        (named.size() >= 3 && named[1] == L':' && named[2] == L'\\') || named.compare(0, 2, L"\\\\") == 0;
    std::wstring joined = named;
    if (!absolute) {
        std::wstring directory = base;
        if (directory.compare(0, 8, L"\\\\?\\UNC\\") == 0)
            directory = L"\\\\" + directory.substr(8);
        else if (directory.compare(0, 4, L"\\\\?\\") == 0)
            directory = directory.substr(4);
        if (directory.empty() || directory.back() != L'\\') directory += L'\\';
        joined = directory + named;
    }
    const DWORD needed = GetFullPathNameW(joined.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return std::wstring();
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(joined.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return std::wstring();
    full.resize(length);
    if (full.compare(0, 4, L"\\\\?\\") == 0) return full;
    if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// readRepositoryExcludeInListedDirectory for the work tree whose top is at
// `top`.
bool readRepositoryExcludeAt(const std::wstring& top, std::string& content, SystemError& error, bool& missing) {
    error = ERROR_FILE_NOT_FOUND;
    missing = true;
    std::wstring directory = top;
    if (directory.back() != L'\\') directory += L'\\';
    std::wstring repository = directory + L".git";
    const DWORD attributes = GetFileAttributesW(repository.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        std::string named;
        if (!pathInRepositoryFile(repository, "gitdir: ", named)) return false;
        repository = repositoryPath(directory, named);
        if (repository.empty()) return false;
    }
    std::string common;
    if (pathInRepositoryFile(repository + L"\\commondir", "", common)) {
        const std::wstring commonRepository = repositoryPath(repository, common);
        if (!commonRepository.empty()) repository = commonRepository;
    }
    return readFileAtPath(repository + L"\\info\\exclude", content, error, missing, true);
}

std::wstring wideName(const char* name, NameEncoding names) {
    std::wstring wide;
    if (!toWide(name, wide, names)) wide.clear();
    return wide;
}

}  // namespace

bool readFileInListedDirectory(const DirectoryListing& listing, const char* name, std::string& content,
                               SystemError& error, bool& missing) {
    const std::wstring wide = wideName(name, listing.anchor->names);
    missing = true;
    const HANDLE file = openInListedDirectory(listing, wide.c_str(), wide.size() * sizeof(wchar_t), true, false,
                                              FILE_READ_DATA | FILE_READ_ATTRIBUTES);
    if (!file) {
        error = ERROR_FILE_NOT_FOUND;
        return false;
    }
    if (!isPlainFile(file, error, missing)) return false;
    missing = false;
    return readWhole(file, content, error);
}

bool listedDirectoryHoldsRepository(const DirectoryListing& listing) {
    const std::wstring name = L".git";
    const HANDLE file =
        openInListedDirectory(listing, name.c_str(), name.size() * sizeof(wchar_t), true, false, FILE_READ_ATTRIBUTES);
    if (!file) return false;
    CloseHandle(file);
    // A directory reached by its identity has no path to look into: there
    // the ".git" alone tells.
    const bool hasPath = listing.widePath && listing.key && listing.key->identitiesBelow.empty();
    return !hasPath || holdsRepositoryAt(*listing.widePath);
}

WorkTreeAbove findWorkTreeAbove(const SearchAnchor& anchor) {
    WorkTreeAbove tree;
    std::wstring path = anchor.rootDirectory.path;  // "\\?\C:\dir\sub"
    if (path.empty()) return tree;
    if (holdsRepositoryAt(path)) {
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
        if (holdsRepositoryAt(path)) {
            tree.found = true;
            tree.namesBelowTop.assign(names.rbegin(), names.rend());
            return tree;
        }
    }
    tree.parents.clear();
    return tree;
}

bool readFileInParent(const SearchAnchor& anchor, const NativePath& parent, const char* name, std::string& content,
                      SystemError& error, bool& missing) {
    std::wstring path = parent;
    if (path.back() != L'\\') path += L'\\';
    path += wideName(name, anchor.names);
    return readFileAtPath(path, content, error, missing, false);
}

bool readRepositoryExcludeInListedDirectory(const DirectoryListing& listing, std::string& content, SystemError& error,
                                            bool& missing) {
    // A directory reached by its identity has no path to look into, and
    // its repository's files are not read.
    if (!listing.widePath || !listing.key || !listing.key->identitiesBelow.empty()) {
        error = ERROR_FILE_NOT_FOUND;
        missing = true;
        return false;
    }
    return readRepositoryExcludeAt(*listing.widePath, content, error, missing);
}

bool readRepositoryExcludeOfWorkTree(const SearchAnchor& anchor, const WorkTreeAbove& tree, std::string& content,
                                     SystemError& error, bool& missing) {
    return readRepositoryExcludeAt(tree.parents.empty() ? anchor.rootDirectory.path : tree.parents.back(), content,
                                   error, missing);
}

std::string hostRulesInRuleEncoding(const std::string& rules) {
    std::wstring wide;
    if (GetACP() == CP_UTF8 || !toWide(rules, wide)) return rules;
    std::string utf8;
    toUtf8(wide.data(), wide.size(), utf8);
    return utf8;
}

}  // namespace ferrow::platform
