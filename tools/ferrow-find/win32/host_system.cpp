#include "host_system.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <thread>

namespace ferrow_find {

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

namespace {

// Text of the host's code page as UTF-16; invalid bytes become U+FFFD.
std::wstring wideText(std::string_view text) {
    std::wstring wide(text.size(), L'\0');
    wide.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                                             wide.data(), static_cast<int>(wide.size()))));
    return wide;
}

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

// An anonymous pipe's size is fixed when it is made.
void enlargePipe(int) {}

int processorCount() {
    const unsigned processors = std::thread::hardware_concurrency();
    return processors > 0 ? static_cast<int>(processors) : 1;
}

}  // namespace ferrow_find
