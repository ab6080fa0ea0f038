#include "host_system.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstring>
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

int writeFully(int fd, const char* data, std::size_t size) {
    std::size_t written = 0;
    while (written < size) {
        const std::size_t chunk = size - written < INT_MAX ? size - written : INT_MAX;
        const int result = _write(fd, data + written, static_cast<unsigned>(chunk));
        if (result < 0) return errno;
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

std::string rootProblem(const std::string& root) {
    struct _stat64 details {};
    if (_stat64(root.c_str(), &details) != 0) return "'" + root + "': " + std::strerror(errno);
    if ((details.st_mode & _S_IFDIR) == 0) return "'" + root + "' is not a directory";
    return std::string();
}

}  // namespace ferrow_find
