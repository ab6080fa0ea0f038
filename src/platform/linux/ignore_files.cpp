// Ignore files on Linux: read relative to the listed directory's descriptor
// without following a link (as git reads them), and the git work tree found
// as git finds it: a repository in the root or above it, on the root's file
// system. A repository's info/exclude lies wherever its ".git" leads, and
// is read through links, as git reads it.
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

// Reads the regular file `name` in `directory`; a link by that name is
// read only `followingLinks`.
bool readFileAt(int directory, const char* name, std::string& content, SystemError& error, bool& missing,
                bool followingLinks = false) {
    missing = false;
    const int fd = openat(directory, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followingLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        error = errno;
        // A link by that name is not read, as git does not read one; git
        // warns of it, so it is a failure (ELOOP) and no missing file.
        missing = error == ENOENT || error == ENOTDIR;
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

bool isDirectoryAt(int directory, const char* name) {
    struct stat details;
    return fstatat(directory, name, &details, 0) == 0 && S_ISDIR(details.st_mode);
}

// The path that the file `name` in `directory` holds after `label`
// ("gitdir: " of a ".git" file, nothing of "commondir"), without the line
// end; false when the file holds none. Short files: a path, one line.
bool pathInRepositoryFile(int directory, const char* name, const char* label, std::string& path) {
    std::string content;
    SystemError error = 0;
    bool missing = false;
    if (!readFileAt(directory, name, content, error, missing, true)) return false;
    const std::size_t labelLength = std::strlen(label);
    if (content.compare(0, labelLength, label) != 0) return false;
    path = content.substr(labelLength);
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    return !path.empty();
}

// The repository directory whose info/ git reads for the work tree at
// `top` (see readRepositoryExcludeInListedDirectory), open; -1 for none.
// openat takes an absolute path as it is and a relative one from the
// directory given, as git reads both paths.
int openExcludeRepository(int top) {
    struct stat details;
    if (fstatat(top, ".git", &details, 0) != 0) return -1;
    int repository = -1;
    if (S_ISDIR(details.st_mode)) {
        repository = openat(top, ".git", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else if (S_ISREG(details.st_mode)) {
        std::string gitDirectory;
        if (!pathInRepositoryFile(top, ".git", "gitdir: ", gitDirectory)) return -1;
        repository = openat(top, gitDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (repository < 0) return -1;
    std::string commonDirectory;
    if (pathInRepositoryFile(repository, "commondir", "", commonDirectory)) {
        const int common = openat(repository, commonDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (common >= 0) {
            close(repository);
            repository = common;
        }
    }
    return repository;
}

bool readRepositoryExcludeAt(int top, std::string& content, SystemError& error, bool& missing) {
    const int repository = openExcludeRepository(top);
    if (repository < 0) {
        error = ENOENT;
        missing = true;
        return false;
    }
    const bool read = readFileAt(repository, "info/exclude", content, error, missing, true);
    close(repository);
    return read;
}

// Whether `directory` holds a git repository of its own, as git tells one:
// ".git" is a directory with HEAD, objects and refs in it, or a file that
// names the repository ("gitdir: ...", as in a linked work tree or a
// submodule). An empty or partial ".git" is none, and git looks further up.
bool holdsRepository(int directory) {
    struct stat details;
    if (fstatat(directory, ".git", &details, 0) != 0) return false;
    if (S_ISREG(details.st_mode)) {
        const int file = openat(directory, ".git", O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (file < 0) return false;
        constexpr char kGitFileStart[] = "gitdir: ";
        char start[sizeof kGitFileStart - 1];
        const ssize_t got = pread(file, start, sizeof start, 0);
        close(file);
        return got == static_cast<ssize_t>(sizeof start) && std::memcmp(start, kGitFileStart, sizeof start) == 0;
    }
    if (!S_ISDIR(details.st_mode)) return false;
    const int git = openat(directory, ".git", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (git < 0) return false;
    const bool complete = isDirectoryAt(git, "objects") && isDirectoryAt(git, "refs") &&
                          faccessat(git, "HEAD", F_OK, AT_SYMLINK_NOFOLLOW) == 0;
    close(git);
    return complete;
}

// Whether the listing's first batch, still in its buffer, shows that the
// directory has no entry `name`: most directories fit in one batch, and a
// name looked for in every directory is mostly missing, where asking the
// kernel for it costs a path walk per directory and name. Only a batch
// that reached the end of the directory shows it.
bool firstReadLacks(const DirectoryListing& listing, const char* name) {
    if (!listing.endSeen) return false;  // more entries may follow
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

bool listedDirectoryHoldsRepository(const DirectoryListing& listing) {
    return !firstReadLacks(listing, ".git") && holdsRepository(listing.directory);
}

WorkTreeAbove findWorkTreeAbove(const SearchAnchor& anchor) {
    WorkTreeAbove tree;
    if (anchor.rootDirectory < 0) return tree;
    if (holdsRepository(anchor.rootDirectory)) {
        tree.found = true;
        return tree;
    }
    struct stat rootDetails;
    if (fstat(anchor.rootDirectory, &rootDetails) != 0) return tree;
    char resolved[PATH_MAX];
    if (!realpath(anchor.rootPath.empty() ? "." : anchor.rootPath.c_str(), resolved)) return tree;
    std::string path = resolved;
    std::vector<std::string> names;
    while (path.size() > 1) {
        const std::size_t slash = path.rfind('/');
        names.push_back(path.substr(slash + 1));
        path.resize(slash == 0 ? 1 : slash);
        const int directory = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (directory < 0) break;
        // git looks no further than the root's file system: a mount point
        // ends the search.
        struct stat details;
        const bool sameFileSystem = fstat(directory, &details) == 0 && details.st_dev == rootDetails.st_dev;
        const bool found = sameFileSystem && holdsRepository(directory);
        close(directory);
        if (!sameFileSystem) break;
        tree.parents.push_back(path);
        if (found) {
            tree.found = true;
            tree.namesBelowTop.assign(names.rbegin(), names.rend());
            return tree;
        }
    }
    tree.parents.clear();
    return tree;
}

bool readFileInParent(const SearchAnchor&, const NativePath& parent, const char* name, std::string& content,
                      SystemError& error, bool& missing) {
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

bool readRepositoryExcludeInListedDirectory(const DirectoryListing& listing, std::string& content, SystemError& error,
                                            bool& missing) {
    return readRepositoryExcludeAt(listing.directory, content, error, missing);
}

bool readRepositoryExcludeOfWorkTree(const SearchAnchor& anchor, const WorkTreeAbove& tree, std::string& content,
                                     SystemError& error, bool& missing) {
    if (tree.parents.empty()) return readRepositoryExcludeAt(anchor.rootDirectory, content, error, missing);
    const int top = open(tree.parents.back().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) {
        error = errno;
        missing = false;
        return false;
    }
    const bool read = readRepositoryExcludeAt(top, content, error, missing);
    close(top);
    return read;
}

}  // namespace ferrow::platform
