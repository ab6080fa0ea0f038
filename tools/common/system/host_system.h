// The few operating-system calls the tool makes itself, apart from signals
// (signal_watcher.h): one implementation per platform, in posix/ and win32/
// beside this header, chosen by the build. Every function may be called from any thread.
#ifndef FERROW_TOOLS_SYSTEM_HOST_SYSTEM_H
#define FERROW_TOOLS_SYSTEM_HOST_SYSTEM_H

#include <cstddef>
#include <string>
#include <string_view>

#include "common/system/name_encoding.h"

namespace ferrow_tools {

// Makes stdout carry bytes exactly as written (no line-end translation) and
// lets a terminal on stderr understand the status line's escape sequences.
void prepareStandardStreams();

bool isTerminal(int fd);

// Columns of the terminal on `fd`; 80 when it does not say.
std::size_t terminalColumns(int fd);

// Writes all of `size` bytes; 0, or the errno of the failed write (EPIPE on
// every platform when the reader of a pipe has gone). On Windows, to a
// console, the bytes are taken as text of the host's code page and shown as
// that text, whatever the console's own code page; each call then writes
// whole characters.
int writeFully(int fd, const char* data, std::size_t size);

// The host's code page is the one the library's strings are in: UTF-8 on
// POSIX systems, the ANSI code page on Windows (UTF-8 too under
// ferrow-find.exe's manifest, from Windows 10 1903 on). Converts `text` from
// that code page to UTF-8 in `utf8`; false when no conversion is needed (the
// code page is UTF-8) or `text` is not valid in the code page.
bool hostTextToUtf8(std::string_view text, std::string& utf8);

// How names of the host's code page make characters (name_encoding.h).
NameEncoding hostNameEncoding();

// Where the library delivered the entry at `path` (its last component
// `name`) by its 8.3 short name, because the host's code page cannot hold
// the real one (Windows only), the real name in `realName`, in the code page
// with its default character '?' for what the code page lacks, as the
// library's name tags test it; false when `name` is the real name, always on
// POSIX systems. Only a name with a '~' can be a short name that the system
// made, so no other name costs a system call.
bool realNameOf(const std::string& path, const std::string& name, std::string& realName);

// When `fd` is a pipe, asks for a pipe of 1 MiB, so that a writer of large
// blocks waits less often for its reader; otherwise, or if the system
// refuses, nothing changes.
void enlargePipe(int fd);

// Where git finds the home directory when HOME is unset, reading the
// variables through `environment`: on Windows, which sets no HOME, as git
// for Windows does, HOMEDRIVE and HOMEPATH joined where they name a
// directory, else USERPROFILE; empty on POSIX systems, where git then has
// none.
std::string homeWithoutHomeVariable(const char* (*environment)(const char* name));

// Processors this process may run on, at least 1.
int processorCount();

}  // namespace ferrow_tools

#endif  // FERROW_TOOLS_SYSTEM_HOST_SYSTEM_H
