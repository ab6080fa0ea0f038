// Ignore files on Linux: read relative to the listed directory's descriptor
// without following a link (as git reads them), and the git work tree found
// by looking for ".git" in the root and above it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/listing.h"

namespace ferrow::platform {
namespace {

// Reads what `fd` holds to its end and closes it.
bool readWhole(int fd, std::string& content, SystemError& error) {
    content.clear();
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            content.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        error = got < 0 ? errno : 0;
        close(fd);
        return got == 0;
    }
}

bool readFileAt(int directory, const char* name, std::string& content, SystemError& error, bool& missing) {
    missing = false;
    const int fd = openat(directory, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        error = errno;
        // A link by that name is not read, as git does not read one.
        missing = error == ENOENT || error == ELOOP || error == ENOTDIR;
        return false;
    }
    struct stat details;
    if (fstat(fd, &details) != 0 || !S_ISREG(details.st_mode)) {
        error = S_ISDIR(details.st_mode) ? EISDIR : EINVAL;
        missing = true;  // a directory or a device by that name holds no rules
        close(fd);
        return false;
    }
    return readWhole(fd, content, error);
}

bool holds(int directory, const char* name) { return faccessat(directory, name, F_OK, AT_SYMLINK_NOFOLLOW) == 0; }

// Whether the listing's first read, still in its buffer, shows that the
// directory has no entry `name`: most directories fit in one read, and a
// name looked for in every directory is mostly missing, where asking the
// kernel for it costs a path walk per directory and name.
bool firstReadLacks(const DirectoryListing& listing, const char* name) {
    if (listing.bufferUsed + sizeof(struct dirent64) > kListingBufferSize) return false;  // may hold more
    for (std::size_t offset = 0; offset < listing.bufferUsed;) {
        const auto* record = reinterpret_cast<const struct dirent64*>(listing.buffer.get() + offset);
        if (std::strcmp(record->d_name, name) == 0) return false;
        offset += record->d_reclen;
    }
    return true;
}

}  // namespace

bool readFileInListedDirectory(const DirectoryListing& listing, const char* name, std::string& content,
                               SystemError& error, bool& missing) {
    if (firstReadLacks(listing, name)) {
        error = ENOENT;
        missing = true;
        return false;
    }
    return readFileAt(listing.directory, name, content, error, missing);
}

bool listedDirectoryHolds(const DirectoryListing& listing, const char* name) {
    return !firstReadLacks(listing, name) && holds(listing.directory, name);
}

WorkTreeAbove findWorkTreeAbove(const SearchAnchor& anchor) {
    WorkTreeAbove tree;
    if (anchor.rootDirectory < 0) return tree;
    if (holds(anchor.rootDirectory, ".git")) {
        tree.found = true;
        return tree;
    }
    char resolved[PATH_MAX];
    if (!realpath(anchor.rootPath.empty() ? "." : anchor.rootPath.c_str(), resolved)) return tree;
    std::string path = resolved;
    std::vector<std::string> names;
    while (path.size() > 1) {
        const std::size_t slash = path.rfind('/');
        names.push_back(path.substr(slash + 1));
        path.resize(slash == 0 ? 1 : slash);
        tree.parents.push_back(path);
        const std::string marker = (path == "/" ? std::string() : path) + "/.git";
        if (access(marker.c_str(), F_OK) == 0) {
            tree.found = true;
            tree.namesBelowTop.assign(names.rbegin(), names.rend());
            return tree;
        }
    }
    tree.parents.clear();
    return tree;
}

bool readFileInParent(const NativePath& parent, const char* name, std::string& content, SystemError& error,
                      bool& missing) {
    const int directory = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) {
        error = errno;
        missing = false;
        return false;
    }
    const bool read = readFileAt(directory, name, content, error, missing);
    close(directory);
    return read;
}

std::string hostRulesInRuleEncoding(const std::string& rules) { return rules; }

}  // namespace ferrow::platform
