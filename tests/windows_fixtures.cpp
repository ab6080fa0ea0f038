/*
 * Converts names between UTF-8, UTF-16 and the host's code page, and uses the results to build,
 * read back and remove the trees of the Windows tests. On the way in, a relative UTF-8 path
 * becomes an exact "\\?\" path for the wide calls. On the way out, a delivered path in the code
 * page is opened as a host would open it, and the content read tells which file it was. Directory
 * links are tried as junctions first and through Wine's host system second, where success shows
 * only as a polled effect. Tree building reports failure by throwing, the readers by returning
 * false, and a link that cannot be removed ends the process.
 */
#include "windows_fixtures.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace ferrow::testing {
namespace {

std::wstring convert(UINT codePage, const std::string& text) {
    // One unit per byte is room enough: four bytes of UTF-8 make two units, a double-byte
    // character makes one. The call gets a length instead of a terminator and returns 0 on failure
    // or for empty text, so both give an empty string.
    std::wstring result(text.size(), L'\0');
    result.resize(static_cast<std::size_t>(MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()),
                                                               result.data(), static_cast<int>(result.size()))));
    return result;
}

// The prefix turns off the system's own normalisation, so `path` must already be absolute and use
// backslashes; trailing dots and spaces then survive as part of the name.
std::wstring longForm(const std::wstring& path) { return L"\\\\?\\" + path; }

void check(bool ok, const std::string& what) {
    if (!ok)
        throw std::runtime_error("windows fixture: cannot " + what + " (error " + std::to_string(GetLastError()) + ")");
}

// Removes everything below `directory` (a "\\?\" path), links as links.
void removeBelow(const std::wstring& directory) {
    WIN32_FIND_DATAW entry;
    const HANDLE find = FindFirstFileW((directory + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = entry.cFileName;
        // Following ".." would climb out of the directory being emptied.
        if (name == L"." || name == L"..") continue;
        const std::wstring path = directory + L"\\" + name;
        const DWORD attributes = entry.dwFileAttributes;
        // This test has to come before the directory test: a junction carries both attributes, and
        // descending into it would delete the files of its target.
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            // The first call takes away a directory link, the second a file link; neither touches
            // what the link points to.
            if (!RemoveDirectoryW(path.c_str()) && !DeleteFileW(path.c_str())) {
                std::fprintf(stderr, "cannot remove a link in a fixture; stopping before its removal\n");
                std::abort();
            }
        } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            removeBelow(path);
            RemoveDirectoryW(path.c_str());
        } else {
            DeleteFileW(path.c_str());
        }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
}

// Runs a program of Wine's host system, given by its path there. Wine gives
// no handle to wait on for such a process; the caller waits for its effect.
bool runHostProgram(const std::string& commandLine) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::string mutableLine = commandLine;
    // The program is the text up to the first space, so "/bin/ln -s ..." starts "Z:/bin/ln"; a
    // program path holding a space cannot be given.
    const std::string program = "Z:" + commandLine.substr(0, commandLine.find(' '));
    if (!CreateProcessA(program.c_str(), mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return false;
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return true;
}

// Polls `done` for up to ten seconds.
template <typename Condition>
bool waitFor(Condition done) {
    // 1000 sleeps of 10 ms make the ten seconds, not counting the time `done` itself takes. It may
    // be called 1001 times, so it must bear repetition.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (done()) return true;
        Sleep(10);
    }
    return done();
}

}  // namespace

std::string hostPathOf(const std::string& path) {
    using ToHostPath = char*(CDECL*)(const WCHAR*);
    const auto toHostPath = reinterpret_cast<ToHostPath>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    // Only Wine's kernel32 exports this function, so an empty result is how callers learn that
    // they are not under Wine. A path Wine cannot convert gives the same answer.
    if (!toHostPath) return {};
    char* converted = toHostPath(widen(path).c_str());
    if (!converted) return {};
    std::string result = converted;
    // The caller owns the returned buffer, which comes from the process heap, so it is freed there
    // after the copy is taken.
    HeapFree(GetProcessHeap(), 0, converted);
    return result;
}

bool runHostCommand(const std::string& commandLine, const std::function<bool()>& done) {
    // No wait is spent on a program that did not start. Its exit status is never seen: `done`
    // alone decides success.
    return runHostProgram(commandLine) && waitFor(done);
}

bool setHostTimeToFileTimeZero(const std::string& path) {
    const std::string hostPath = hostPathOf(path);
    // The number is the distance from 1601 to 1970 in seconds: 134774 days of 86400 seconds. On a
    // file system that cannot keep such a time the poll runs its full ten seconds and gives false.
    return !hostPath.empty() && runHostCommand("/usr/bin/touch -d @-11644473600 \"" + hostPath + "\"", [&path] {
        WIN32_FIND_DATAA found;
        const HANDLE find = FindFirstFileA(path.c_str(), &found);
        if (find == INVALID_HANDLE_VALUE) return false;
        FindClose(find);
        return found.ftLastWriteTime.dwLowDateTime == 0 && found.ftLastWriteTime.dwHighDateTime == 0;
    });
}

namespace {

// Whenever this returns false after making the directory, it removes it again. makeDirectoryLink
// relies on that: ln -s given an existing directory would put its link inside it.
bool makeJunction(const std::string& link, const std::string& target) {
    if (!CreateDirectoryA(link.c_str(), nullptr)) return false;
    // A directory can be opened only with backup semantics; the other flag opens the link itself
    // instead of what it leads to.
    const HANDLE handle = CreateFileA(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        RemoveDirectoryA(link.c_str());
        return false;
    }
    // The mount-point layout of a reparse buffer: tag, data length, a
    // reserved word, the offsets and lengths (bytes) of the substitute and
    // print names, then both names, each with a terminating NUL.
    const std::wstring substitute = L"\\??\\" + widen(target);
    const std::wstring print = widen(target);
    const std::size_t namesBytes = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
    std::vector<std::uint8_t> buffer(8 + 8 + namesBytes);
    auto putWord = [&](std::size_t at, std::uint16_t value) { std::memcpy(&buffer[at], &value, 2); };
    const std::uint32_t tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(&buffer[0], &tag, 4);
    // The data length leaves out the first 8 bytes. For the target "C:\t" the substitute has 8
    // units and the print name 4, so the names take (9 + 5) * 2 = 28 bytes, the data 36 and the
    // buffer 44.
    putWord(4, static_cast<std::uint16_t>(8 + namesBytes));
    putWord(8, 0);
    putWord(10, static_cast<std::uint16_t>(substitute.size() * sizeof(wchar_t)));
    // Offsets count the terminating NUL and lengths do not: in the same example the substitute's
    // length is 16 and the print name starts at 18.
    putWord(12, static_cast<std::uint16_t>((substitute.size() + 1) * sizeof(wchar_t)));
    putWord(14, static_cast<std::uint16_t>(print.size() * sizeof(wchar_t)));
    std::memcpy(&buffer[16], substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
    std::memcpy(&buffer[16 + (substitute.size() + 1) * sizeof(wchar_t)], print.c_str(),
                (print.size() + 1) * sizeof(wchar_t));
    DWORD returned = 0;
    const bool made = DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                                      nullptr, 0, &returned, nullptr) != 0;
    CloseHandle(handle);
    if (!made) RemoveDirectoryA(link.c_str());
    return made;
}

}  // namespace

std::wstring utf16(const std::string& utf8) {
    // The system's conversion makes U+FFFD of a surrogate's form, so a name
    // that holds one is decoded here.
    if (utf8.find('\xED') == std::string::npos) return convert(CP_UTF8, utf8);
    std::wstring wide;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask keeps the lead byte's payload, 0x0F for three bytes. ED A0 80 gives 0xD, then
        // 0x360, then 0xD800, which is stored as a single unit. The input is taken to be well
        // formed.
        std::uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t next = 1; next < length && at + next < utf8.size(); ++next)
            point = (point << 6) | (static_cast<unsigned char>(utf8[at + next]) & 0x3F);
        if (point >= 0x10000) {
            // Points past U+FFFF become a surrogate pair: U+1F600 leaves 0xF600, which gives D83D
            // and DE00.
            wide += static_cast<wchar_t>(0xD800 + ((point - 0x10000) >> 10));
            wide += static_cast<wchar_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            wide += static_cast<wchar_t>(point);
        }
        at += length;
    }
    return wide;
}
std::wstring widen(const std::string& hostText) { return convert(CP_ACP, hostText); }

bool toHostCodePage(const std::wstring& text, std::string& host) {
    // A UTF-16 unit needs at most three bytes of UTF-8. The extra byte keeps the size from being
    // 0, which would make the call only report the length it needs.
    host.assign(text.size() * 3 + 1, '\0');
    BOOL usedDefault = FALSE;
    // For UTF-8 the call refuses both the no-best-fit flag and a used-default pointer, so there an
    // unpaired surrogate is caught by making the call fail; in other code pages `usedDefault`
    // tells of a lost character.
    const bool utf8 = GetACP() == CP_UTF8;
    const int written = WideCharToMultiByte(CP_ACP, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS, text.data(),
                                            static_cast<int>(text.size()), host.data(), static_cast<int>(host.size()),
                                            nullptr, utf8 ? nullptr : &usedDefault);
    host.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return (written > 0 || text.empty()) && !usedDefault;
}

// `path` grows name by name and is left partly built when the answer is false, so it is to be used
// only after true.
bool exactHostPath(const std::string& root, const std::string& relativeUtf8, std::string& path) {
    path = root;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = relativeUtf8.find('/', start);
        const std::string name = relativeUtf8.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string hostName;
        const std::wstring wideName = utf16(name);
        if (!toHostCodePage(wideName, hostName)) return false;
        if (!hostName.empty() && (hostName.back() == '.' || hostName.back() == ' ')) return false;
        // Tested on the wide name, because in code page 932 the second byte of 表 has the value of
        // a backslash.
        if (wideName.find_first_of(L"\\:*?\"<>|") != std::wstring::npos) return false;
        path += '\\';
        path += hostName;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

// Empties the root but leaves the root itself; `tree_` is destroyed only after this body has run.
WideTree::~WideTree() { removeBelow(longForm(widen(root()))); }

std::wstring WideTree::exactPath(const std::string& relativeUtf8) const {
    std::wstring path = longForm(widen(root())) + L'\\';
    // Under the "\\?\" prefix the system does not take '/' as a separator, so it is replaced here.
    for (const wchar_t unit : utf16(relativeUtf8)) path += unit == L'/' ? L'\\' : unit;
    return path;
}

void WideTree::makeParents(const std::string& relativeUtf8) {
    // For "a/b/c.txt" this makes "a" and then "a/b". An existing parent is accepted, since files
    // of one tree share directories.
    for (std::size_t end = relativeUtf8.find('/'); end != std::string::npos; end = relativeUtf8.find('/', end + 1)) {
        const std::wstring parent = exactPath(relativeUtf8.substr(0, end));
        check(CreateDirectoryW(parent.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS,
              "make the directory of " + relativeUtf8);
    }
}

void WideTree::addDirectory(const std::string& relativeUtf8) {
    makeParents(relativeUtf8);
    check(CreateDirectoryW(exactPath(relativeUtf8).c_str(), nullptr), "make directory " + relativeUtf8);
}

void WideTree::addFile(const std::string& relativeUtf8) { addFile(relativeUtf8, relativeUtf8); }

void WideTree::addFile(const std::string& relativeUtf8, const std::string& content) {
    makeParents(relativeUtf8);
    // CREATE_NEW makes a second file of the same name an error, so two names the file system takes
    // as equal cannot silently overwrite each other.
    const HANDLE file = CreateFileW(exactPath(relativeUtf8).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    check(file != INVALID_HANDLE_VALUE, "make file " + relativeUtf8);
    DWORD written = 0;
    const bool wrote = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    // Closed before the check, as a throw would otherwise leave the handle open and the file in
    // the way of the tree's removal.
    CloseHandle(file);
    check(wrote && written == content.size(), "write file " + relativeUtf8);
}

namespace {

// Reads the opened `file` (INVALID_HANDLE_VALUE: nothing opened) and closes it.
bool readOpenedFile(HANDLE file, std::string& content) {
    if (file == INVALID_HANDLE_VALUE) return false;
    char buffer[4096];
    DWORD read = 0;
    // One read takes at most 4096 bytes, and longer content comes back cut. An empty file gives
    // true with empty content.
    const bool ok = ReadFile(file, buffer, sizeof buffer, &read, nullptr) != 0;
    CloseHandle(file);
    content.assign(buffer, ok ? read : 0);
    return ok;
}

}  // namespace

bool readThroughHostPath(const std::string& path, std::string& content) {
    HANDLE file = INVALID_HANDLE_VALUE;
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    if (path.size() < MAX_PATH) {
        file = CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    } else {
        // What the ANSI call does, without its length limit: the path is
        // converted and normalised (GetFullPathNameW), then opened.
        const std::wstring given = widen(path);
        std::wstring full(given.size() + MAX_PATH, L'\0');
        const DWORD length = GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        // A result as large as the buffer or larger is the size needed, not a length written.
        if (length == 0 || length >= full.size()) return false;
        full.resize(length);
        return readThroughWidePath(longForm(full), content);
    }
    return readOpenedFile(file, content);
}

bool readThroughWidePath(const std::wstring& path, std::string& content) {
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    return readOpenedFile(CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr), content);
}

bool isDirectoryLink(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    const DWORD link = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    // The failure value has all bits set and would pass the mask test by itself, so it is ruled
    // out first. A missing path is thus no link, which removeDirectoryLink takes as success.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & link) == link;
}

void makeDirectoryLink(const std::string& link, const std::string& target) {
    if (makeJunction(link, target)) return;
    const std::string hostLink = hostPathOf(link), hostTarget = hostPathOf(target);
    ASSERT_FALSE(hostLink.empty()) << "no junction for " << link << " and not under Wine";
    ASSERT_TRUE(runHostProgram("/bin/ln -s \"" + hostTarget + "\" \"" + hostLink + "\""));
    ASSERT_TRUE(waitFor([&] { return isDirectoryLink(link); })) << link;
}

void removeDirectoryLink(const std::string& link) {
    if (!isDirectoryLink(link) || RemoveDirectoryA(link.c_str()) || DeleteFileA(link.c_str())) return;
    const std::string hostLink = hostPathOf(link);
    if (!hostLink.empty()) runHostProgram("/bin/rm -f \"" + hostLink + "\"");
    if (waitFor([&] { return !isDirectoryLink(link); })) return;
    std::fprintf(stderr, "cannot remove the directory link %s; stopping before the fixture is removed\n", link.c_str());
    std::abort();
}

}  // namespace ferrow::testing
