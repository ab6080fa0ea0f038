// What the tool asks the system about one file itself, for the tests and
// columns that the library's entry details do not give: whether a directory
// has entries (-t e), the last-write time of a reference file (--newer,
// --older), user and group names (--owner, -l) and a link's target (-l).
// One implementation per platform, in posix/ and win32/. Every function may
// be called from any thread; none runs a command: names are resolved through
// the system's user database.
#ifndef FERROW_TOOLS_SYSTEM_FILE_QUERIES_H
#define FERROW_TOOLS_SYSTEM_FILE_QUERIES_H

#include <cstdint>
#include <string>

namespace ferrow_tools {

// True when the directory at `path` holds no entry at all ("." and ".."
// aside), hidden ones included; false also when it cannot be read, since
// nothing is then known of it.
bool directoryIsEmpty(const std::string& path);

// The last-write time of `path` (a link followed, as find's -newer does), in
// whole seconds since 1970 UTC; false when it cannot be read.
bool lastWriteSecondsOf(const std::string& path, std::int64_t& seconds);

// A user or group by name, or by number when `name` is all digits; false
// when the system knows none (always on Windows, which has no such IDs).
bool lookUpUser(const std::string& name, std::uint32_t& id);
bool lookUpGroup(const std::string& name, std::uint32_t& id);

// The names of `id`, or the number as text when the system has none.
std::string userName(std::uint32_t id);
std::string groupName(std::uint32_t id);

// What the link at `path` points to, as written in it (on Windows, a
// symbolic link's or a junction's shown target); where the system gives no
// text for the link (Wine reports a host's link without its data), the path
// it leads to, after every link; empty when neither can be read.
std::string linkTarget(const std::string& path);

}  // namespace ferrow_tools

#endif  // FERROW_TOOLS_SYSTEM_FILE_QUERIES_H
