/*
 * Wraps the descriptor, terminal and processor calls of a POSIX host. Several functions do nothing
 * or return a fixed answer, because names here are taken as UTF-8 and need no conversion.
 */
#include "common/system/host_system.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace ferrow_tools {

void prepareStandardStreams() {}

bool hostTextToUtf8(std::string_view, std::string&) { return false; }

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

std::size_t terminalColumns(int fd) {
    struct winsize size {};
    // A terminal can report success with zero columns, which counts as unknown.
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

int writeFully(int fd, const char* data, std::size_t size) {
    std::size_t written = 0;
    while (written < size) {
        const ssize_t result = ::write(fd, data + written, size - written);
        if (result < 0) {
            // A signal interrupted the call before any byte was written, so the same range is
            // tried again.
            if (errno == EINTR) continue;
            return errno;
        }
        // A write may take fewer bytes than asked: after 4 of 10, the next starts at offset 4 with
        // 6 left.
        written += static_cast<std::size_t>(result);
    }
    return 0;
}

NameEncoding hostNameEncoding() { return NameEncoding(); }

bool realNameOf(const std::string&, const std::string&, std::string&) { return false; }

std::string homeWithoutHomeVariable(const char* (*)(const char*)) { return std::string(); }

void enlargePipe(int fd) {
#ifdef F_SETPIPE_SZ
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode)) ::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
#else
    (void)fd;
#endif
}

int processorCount() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) return CPU_COUNT(&allowed);
    // Used when the affinity mask cannot be read; it may return 0 for unknown.
    const unsigned processors = std::thread::hardware_concurrency();
    return processors > 0 ? static_cast<int>(processors) : 1;
}

}  // namespace ferrow_tools
