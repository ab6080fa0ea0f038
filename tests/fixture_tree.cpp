/*
 * Builds a throwaway directory tree for a test and removes it when the object goes. The
 * constructor makes a fresh root under the system's temporary directory, and the add functions
 * create entries below it from relative paths written with '/', making missing parents first. Any
 * step that fails throws through check, so a test does not go on with half a tree. Links and file
 * times have separate Windows and POSIX versions.
 */
#include "fixture_tree.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace ferrow::testing {
namespace {

void check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error("fixture tree: cannot " + what);
}

#if defined(_WIN32)
// A new directory under the system's temporary directory (under Wine, one
// inside the prefix, such as C:\users\...\Temp\ferrow-test-...).
std::string makeTemporaryDirectory() {
    // Counts up on every attempt, so trees made in one process get different names. A name left by
    // an earlier process with the same id only costs another attempt.
    static std::atomic<unsigned> made{0};
    char base[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof base, base);
    // If the buffer is too small, GetTempPathA returns the size it needs, hence the upper bound as
    // well as the test for zero.
    check(length > 0 && length < sizeof base, "find the temporary directory");
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = std::string(base, length) + "ferrow-test-" +
                                      std::to_string(GetCurrentProcessId()) + "-" + std::to_string(made++);
        if (CreateDirectoryA(candidate.c_str(), nullptr)) return candidate;
        // Only a name already taken leads to another attempt; any other error throws at once.
        check(GetLastError() == ERROR_ALREADY_EXISTS, "make a temporary directory");
    }
    check(false, "find a free temporary directory name");
    return {};
}
#else
// The tools honour the ignore rules of a git work tree by default, so a tree
// made inside one would be read through rules the test never wrote.
void checkOutsideAnyWorkTree(const std::string& directory) {
    // Looks for .git in the directory and in each one above it: for /var/tmp that is /var/tmp,
    // /var and /.
    for (std::filesystem::path above = directory;; above = above.parent_path()) {
        struct stat entry;
        check(lstat((above / ".git").c_str(), &entry) != 0,
              "use " + directory + ": it lies inside the git work tree " + above.string() + "; set TMPDIR elsewhere");
        // The root is its own parent, which ends the walk.
        if (above == above.parent_path()) break;
    }
}

std::string makeTemporaryDirectory() {
    const char* given = std::getenv("TMPDIR");
    const std::string base = given && *given ? given : "/tmp";
    // A static initialiser runs the check once per process. If it throws, the variable stays unset
    // and the next tree checks again.
    static const bool outside = (checkOutsideAnyWorkTree(base), true);
    (void)outside;
    // mkdtemp writes the chosen name over the X's, so the string must be writable and afterwards
    // holds the result.
    std::string pattern = base + "/ferrow-test-XXXXXX";
    check(mkdtemp(pattern.data()) != nullptr, "make a temporary directory");
    return pattern;
}
#endif

}  // namespace

FixtureTree::FixtureTree() : root_(makeTemporaryDirectory()) {}

FixtureTree::~FixtureTree() {
    std::error_code ignored;
    // The error_code form reports failure without a filesystem exception, which must not leave a
    // destructor. Links are removed themselves, not what they point to.
    std::filesystem::remove_all(root_, ignored);
}

std::string FixtureTree::path(const std::string& relative) const {
    std::string native = relative;
    std::replace(native.begin(), native.end(), '/', kSeparator);
    return root_ + kSeparator + native;
}

void FixtureTree::makeParents(const std::string& relative) {
    const std::filesystem::path parent = std::filesystem::path(path(relative)).parent_path();
    std::error_code error;
    // Directories that already exist are no error here, so several files can share a parent.
    std::filesystem::create_directories(parent, error);
    check(!error, "make " + parent.string());
}

void FixtureTree::addDirectory(const std::string& relative) {
    makeParents(relative);
    std::error_code error;
    std::filesystem::create_directory(path(relative), error);
    check(!error, "make directory " + relative);
}

void FixtureTree::addFile(const std::string& relative, const std::string& content) {
    makeParents(relative);
    std::FILE* file = std::fopen(path(relative).c_str(), "wb");
    check(file != nullptr, "make file " + relative);
    const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    // The file is closed first, even after a short write, and closing may itself report data that
    // could not be flushed.
    check(std::fclose(file) == 0 && written, "write file " + relative);
}

void FixtureTree::addSparseFile(const std::string& relative, std::int64_t size) {
    addFile(relative);
    std::error_code error;
    // Extends the file without writing data, so on a filesystem with holes even 4 GiB takes almost
    // no space.
    std::filesystem::resize_file(path(relative), static_cast<std::uintmax_t>(size), error);
    check(!error, "extend file " + relative);
}

#if defined(_WIN32)
void FixtureTree::addLink(const std::string& relative, const std::string&) {
    // Making links needs a privilege on Windows and is not supported by
    // Wine; the tests that need links run on POSIX systems only.
    check(false, "make link " + relative + " on Windows");
}

void FixtureTree::setLastWriteTime(const std::string& relative, std::int64_t unixSeconds) {
    constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;
    // Windows counts 100-nanosecond steps from 1601, so second 0 of 1970 becomes
    // 116'444'736'000'000'000. The value is then split into two 32-bit halves.
    const auto intervals = static_cast<std::uint64_t>(unixSeconds + kSecondsFrom1601To1970) * 10'000'000;
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(intervals);
    time.dwHighDateTime = static_cast<DWORD>(intervals >> 32);
    // The backup flag lets a directory be opened too, and the reparse flag opens a link itself
    // rather than its target.
    const HANDLE file = CreateFileA(path(relative).c_str(), FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    check(file != INVALID_HANDLE_VALUE, "open " + relative);
    // The result is kept so that the handle is closed before check can throw.
    const bool set = SetFileTime(file, nullptr, nullptr, &time) != 0;
    CloseHandle(file);
    check(set, "set time of " + relative);
}
#else
void FixtureTree::addLink(const std::string& relative, const std::string& target) {
    makeParents(relative);
    // The target is stored as given and not looked up: it may be missing, and a relative one
    // counts from the link's own directory.
    check(symlink(target.c_str(), path(relative).c_str()) == 0, "make link " + relative);
}

void FixtureTree::setLastWriteTime(const std::string& relative, std::int64_t unixSeconds) {
    // The first time is the last access and the second the last write; both get the same value. A
    // link is changed itself, not its target.
    const struct timespec times[2] = {{unixSeconds, 0}, {unixSeconds, 0}};
    check(utimensat(AT_FDCWD, path(relative).c_str(), times, AT_SYMLINK_NOFOLLOW) == 0, "set time of " + relative);
}
#endif

}  // namespace ferrow::testing
