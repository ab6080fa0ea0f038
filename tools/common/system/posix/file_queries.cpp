/*
 * Answers questions about single files and accounts through POSIX calls, keeping no state between
 * calls. The account lookups use the reentrant functions with a buffer local to each call, so
 * threads do not share results. Where the database gives no match, names made of digits are read
 * as numbers, and IDs are returned as text.
 */
#include "common/system/file_queries.h"

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace ferrow_tools {
namespace {

bool allDigits(const std::string& text) {
    if (text.empty() || text.size() > 10) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The reentrant lookups need a buffer of the size the system suggests.
std::vector<char> lookupBuffer(int which) {
    const long suggested = sysconf(which);
    // sysconf gives -1 when it has no size to suggest, hence the fallback.
    return std::vector<char>(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
}

}  // namespace

bool directoryIsEmpty(const std::string& path) {
    // An empty path means the current directory, which opendir would not accept as an empty
    // string.
    DIR* directory = opendir(path.empty() ? "." : path.c_str());
    if (directory == nullptr) return false;
    bool empty = true;
    while (const dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            // One real entry settles the answer, so a large directory is not read to its end.
            empty = false;
            break;
        }
    }
    closedir(directory);
    return empty;
}

bool lastWriteSecondsOf(const std::string& path, std::int64_t& seconds) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return false;
    seconds = static_cast<std::int64_t>(status.st_mtime);
    return true;
}

bool lookUpUser(const std::string& name, std::uint32_t& id) {
    std::vector<char> buffer = lookupBuffer(_SC_GETPW_R_SIZE_MAX);
    passwd entry{}, *found = nullptr;
    // A zero return also covers a name that was not found; the null pointer tells the two apart.
    if (getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        id = found->pw_uid;
        return true;
    }
    // The database comes first, so a user actually named "1000" wins over ID 1000. A number is
    // accepted without checking that an account has it.
    if (!allDigits(name)) return false;
    id = static_cast<std::uint32_t>(std::strtoul(name.c_str(), nullptr, 10));
    return true;
}

bool lookUpGroup(const std::string& name, std::uint32_t& id) {
    std::vector<char> buffer = lookupBuffer(_SC_GETGR_R_SIZE_MAX);
    group entry{}, *found = nullptr;
    if (getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        id = found->gr_gid;
        return true;
    }
    if (!allDigits(name)) return false;
    id = static_cast<std::uint32_t>(std::strtoul(name.c_str(), nullptr, 10));
    return true;
}

std::string userName(std::uint32_t id) {
    std::vector<char> buffer = lookupBuffer(_SC_GETPW_R_SIZE_MAX);
    passwd entry{}, *found = nullptr;
    // The name points into the local buffer, so it must be copied into the returned string before
    // the buffer goes.
    if (getpwuid_r(id, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) return found->pw_name;
    return std::to_string(id);
}

std::string groupName(std::uint32_t id) {
    std::vector<char> buffer = lookupBuffer(_SC_GETGR_R_SIZE_MAX);
    group entry{}, *found = nullptr;
    if (getgrgid_r(id, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) return found->gr_name;
    return std::to_string(id);
}

std::string linkTarget(const std::string& path) {
    std::string target(256, '\0');
    for (;;) {
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length < 0) return std::string();
        // readlink cuts a long target without an error and adds no terminator. A result that fills
        // the buffer may be cut, so 256 bytes returned into 256 leads to another try with 512.
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

}  // namespace ferrow_tools
