#include "common/system/host_system.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <thread>

#include "common/system/win32/wide_text.h"

namespace ferrow_tools {

void prepareStandardStreams() {
    // -0 and --json need their bytes unchanged: no "\n" to "\r\n".
    _setmode(1, _O_BINARY);
    // The status line erases itself with "\x1b[K", which a console only
    // understands in virtual-terminal mode.
    const HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(console, &mode)) SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

bool isTerminal(int fd) {
    if (!_isatty(fd)) return false;
    // A console that cannot take escape sequences would show them as text.
    DWORD mode = 0;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    return GetConsoleMode(handle, &mode) && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

std::size_t terminalColumns(int fd) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (GetConsoleScreenBufferInfo(handle, &info) && info.srWindow.Right >= info.srWindow.Left)
        return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
    return 80;
}

std::wstring wideText(std::string_view text) {
    std::wstring wide(text.size(), L'\0');
    wide.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                                             wide.data(), static_cast<int>(wide.size()))));
    return wide;
}

namespace {

// A console shows bytes in its own code page (the OEM one, by default), not
// in the host's: text for it goes as UTF-16.
bool writeToConsole(int fd, const char* data, std::size_t size, int& error) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return false;
    const std::wstring text = wideText(std::string_view(data, size));
    std::size_t written = 0;
    error = 0;
    while (written < text.size()) {
        DWORD chunk = 0;
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(text.size() - written, 16384));
        if (!WriteConsoleW(handle, text.data() + written, wanted, &chunk, nullptr) || chunk == 0) {
            error = EIO;
            break;
        }
        written += chunk;
    }
    return true;
}

// A pipe whose reader has closed it: Windows reports ERROR_NO_DATA (the pipe
// is being closed), Wine ERROR_PIPE_NOT_CONNECTED, and the C library makes
// EINVAL of both; like EPIPE on POSIX, they only mean that the reader wants
// no more.
bool brokenPipe(unsigned long systemError) {
    return systemError == ERROR_NO_DATA || systemError == ERROR_PIPE_NOT_CONNECTED || systemError == ERROR_BROKEN_PIPE;
}

}  // namespace

bool hostTextToUtf8(std::string_view text, std::string& utf8) {
    if (GetACP() == CP_UTF8) return false;
    std::wstring wide(text.size(), L'\0');
    const int units = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                          wide.data(), static_cast<int>(wide.size()));
    if (units <= 0) return false;
    utf8.resize(static_cast<std::size_t>(units) * 3);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, utf8.data(), static_cast<int>(utf8.size()),
                                          nullptr, nullptr);
    utf8.resize(bytes > 0 ? static_cast<std::size_t>(bytes) : 0);
    return bytes > 0;
}

int writeFully(int fd, const char* data, std::size_t size) {
    int consoleError = 0;
    if (writeToConsole(fd, data, size, consoleError)) return consoleError;
    std::size_t written = 0;
    while (written < size) {
        const std::size_t chunk = size - written < INT_MAX ? size - written : INT_MAX;
        const int result = _write(fd, data + written, static_cast<unsigned>(chunk));
        if (result < 0) return brokenPipe(_doserrno) ? EPIPE : errno;
        written += static_cast<std::size_t>(result);
    }
    return 0;
}

NameEncoding hostNameEncoding() {
    NameEncoding encoding;
    if (GetACP() == CP_UTF8) return encoding;
    encoding.utf8 = false;
    for (unsigned byte = 0x80; byte < 0x100; ++byte)
        if (IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(byte))) encoding.leadBytes.set(byte);
    return encoding;
}

bool realNameOf(const std::string& path, const std::string& name, std::string& realName) {
    // In the UTF-8 code page every valid name is delivered as it is. A short
    // name has no wildcard, which would make the lookup a search.
    if (GetACP() == CP_UTF8 || name.find('~') == std::string::npos || name.find_first_of("*?") != std::string::npos)
        return false;
    std::wstring widePath = wideText(path);
    // Beyond MAX_PATH the lookup needs the long-path form of the absolute path.
    if (widePath.size() >= MAX_PATH) {
        std::wstring absolute(32768, L'\0');
        const DWORD length =
            GetFullPathNameW(widePath.c_str(), static_cast<DWORD>(absolute.size()), absolute.data(), nullptr);
        if (length == 0 || length >= absolute.size()) return false;
        absolute.resize(length);
        widePath = absolute.compare(0, 2, L"\\\\") == 0 ? L"\\\\?\\UNC\\" + absolute.substr(2) : L"\\\\?\\" + absolute;
    }
    WIN32_FIND_DATAW found;
    const HANDLE search =
        FindFirstFileExW(widePath.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    // As the library converts names: no best-fit mapping, '?' for the rest.
    const int units = static_cast<int>(wcslen(found.cFileName));
    realName.assign(static_cast<std::size_t>(units) * 2 + 1, '\0');
    const int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, found.cFileName, units, realName.data(),
                                          static_cast<int>(realName.size()), nullptr, nullptr);
    if (bytes <= 0) return false;
    realName.resize(static_cast<std::size_t>(bytes));
    return realName != name;
}

std::string homeWithoutHomeVariable(const char* (*environment)(const char* name)) {
    // The home share may be a network location that is not connected: then
    // the profile's own directory.
    const char* drive = environment("HOMEDRIVE");
    const char* path = environment("HOMEPATH");
    if (drive && path) {
        const std::string home = std::string(drive) + path;
        const DWORD attributes = GetFileAttributesW(wideText(home).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return home;
    }
    const char* profile = environment("USERPROFILE");
    return profile ? std::string(profile) : std::string();
}

// An anonymous pipe's size is fixed when it is made.
void enlargePipe(int) {}

int processorCount() {
    const unsigned processors = std::thread::hardware_concurrency();
    return processors > 0 ? static_cast<int>(processors) : 1;
}

}  // namespace ferrow_tools
