// The few operating-system calls the tool makes itself, apart from signals
// (signal_watcher.h): one implementation per platform, in posix/ and win32/,
// chosen by the build. Every function may be called from any thread.
#ifndef FERROW_FIND_HOST_SYSTEM_H
#define FERROW_FIND_HOST_SYSTEM_H

#include <cstddef>
#include <string>

namespace ferrow_find {

// Makes stdout carry bytes exactly as written (no line-end translation) and
// lets a terminal on stderr understand the status line's escape sequences.
void prepareStandardStreams();

bool isTerminal(int fd);

// Columns of the terminal on `fd`; 80 when it does not say.
std::size_t terminalColumns(int fd);

// Writes all of `size` bytes; 0, or the errno of the failed write.
int writeFully(int fd, const char* data, std::size_t size);

// When `fd` is a pipe, asks for a pipe of 1 MiB, so that a writer of large
// blocks waits less often for its reader; otherwise, or if the system
// refuses, nothing changes.
void enlargePipe(int fd);

// Processors this process may run on, at least 1.
int processorCount();

// Why `root` cannot be searched ("'x' is not a directory"), or empty when it
// can: the library itself says nothing about a root it cannot list.
std::string rootProblem(const std::string& root);

}  // namespace ferrow_find

#endif  // FERROW_FIND_HOST_SYSTEM_H
