/*
 * Fills fixture trees with shapes that strain a directory search and returns the paths the search
 * should deliver, so that a test can compare two sets. Chains too long to be named by one path are
 * handled through directory descriptors: buildChain goes down with mkdirat and openat, and
 * removeContents climbs back through "..". Failed steps of the descriptor-based building throw
 * through check(), while the removal, which runs in a destructor, ignores them. The Watchdog's
 * thread shares done_ and arming_ with its owner under one mutex, and exitStatusInChild starts a
 * Watchdog after its fork, not before.
 */
#include "hostile_fixtures.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/listing.h"
#include "search_runner.h"

namespace ferrow::testing {
namespace {

// ENOSYS is what a kernel answers for a system call it does not have. Other listing calls get 0
// and go on as usual, so only the confined open is affected.
int refuseConfinedOpen(platform::ListingCall call, const std::string&) {
    return call == platform::ListingCall::resolveBeneath ? ENOSYS : 0;
}

// The message takes its reason from errno, so call this right after the system call it judges,
// before another call can change errno.
void check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error("hostile fixture: cannot " + what + ": " + std::strerror(errno));
}

// The entries of the directory open as `fd`, without "." and "..".
std::vector<std::pair<std::string, bool>> entriesOf(int fd) {
    std::vector<std::pair<std::string, bool>> entries;
    // closedir closes the descriptor it was given, so the listing works on a copy and the caller
    // keeps `fd`. The copy shares its read position with `fd`: a second listing through the same
    // open descriptor would start at the end and find nothing.
    const int copy = dup(fd);
    if (copy < 0) return entries;
    DIR* directory = fdopendir(copy);
    if (!directory) {
        close(copy);
        return entries;
    }
    while (const dirent* entry = readdir(directory)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        bool isDirectory = entry->d_type == DT_DIR;
        // Some file systems do not report a type with the name. The entry is then examined without
        // following links, so that a link to a directory counts as a link and is unlinked, not
        // entered.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat details {};
            isDirectory = fstatat(fd, entry->d_name, &details, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(details.st_mode);
        }
        entries.emplace_back(entry->d_name, isDirectory);
    }
    closedir(directory);
    return entries;
}

// Removes everything inside `root`, holding one directory open at a time:
// descends into the first subdirectory it meets, and climbs back through ".."
// once a directory is empty, removing it by the name it was entered with.
void removeContents(const std::string& root) {
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    std::vector<std::string> names;  // the path from root to fd
    for (;;) {
        bool descended = false;
        for (const auto& [name, isDirectory] : entriesOf(fd)) {
            if (!isDirectory) {
                unlinkat(fd, name.c_str(), 0);
                continue;
            }
            // O_NOFOLLOW keeps the removal inside the tree: if the name is a link after all, the
            // open fails and nothing behind it is touched.
            const int child = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) continue;
            // The parent is closed as soon as the child is open, so the depth of the tree does not
            // add to the number of open descriptors.
            close(fd);
            fd = child;
            names.push_back(name);
            descended = true;
            break;
        }
        if (descended) continue;
        // Nothing was entered and no name is left, so this is the root. It stays, emptied, for the
        // base class to remove.
        if (names.empty()) break;
        // Opening ".." anew also gives a fresh read position, so the next round lists the parent
        // from its start and sees what is left in it.
        const int parent = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        if (parent < 0) return;
        fd = parent;
        // A directory can only be removed from its parent, hence after the climb. names.back() is
        // the name the directory just left was entered with.
        unlinkat(fd, names.back().c_str(), AT_REMOVEDIR);
        names.pop_back();
    }
    close(fd);
}

// Makes `name` inside the directory `parent` and returns it opened.
int makeDirectoryAt(int parent, const std::string& name) {
    // A directory that is already there is accepted. The caller owns the returned descriptor and
    // has to close it.
    check(mkdirat(parent, name.c_str(), 0755) == 0 || errno == EEXIST, "make directory " + name);
    const int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    check(fd >= 0, "open directory " + name);
    return fd;
}

void makeFileAt(int parent, const std::string& name) {
    const int fd = openat(parent, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    check(fd >= 0, "make file " + name);
    close(fd);
}

// One chain of `levels` directories named `component`, a file at each level.
void buildChain(FixtureTree& tree, const std::string& chainRelative, const std::string& component, int levels,
                std::set<std::string>& expected) {
    tree.addDirectory(chainRelative);
    int fd = open(tree.path(chainRelative).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    check(fd >= 0, "open " + chainRelative);
    std::string path = tree.path(chainRelative);
    // With 2 levels this makes file0, component/file0's sibling directory file1 one level down,
    // and "bottom" in the last directory: levels + 1 files in all. `path` is only text for the
    // expected set; past the start, the system sees single names relative to fd, so the length of
    // the whole path does not matter.
    for (int level = 0; level < levels; ++level) {
        const std::string file = "file" + std::to_string(level);
        makeFileAt(fd, file);
        expected.insert(path + "/" + file);
        const int child = makeDirectoryAt(fd, component);
        // Closed only after the child has been made and opened relative to it; at most two levels
        // are open at once.
        close(fd);
        fd = child;
        path += "/" + component;
    }
    makeFileAt(fd, "bottom");
    expected.insert(path + "/bottom");
    close(fd);
}

}  // namespace

// GCC announces the sanitizers with macros, Clang through __has_feature. That test is nested
// because a preprocessor without __has_feature could not parse the call, even behind a defined()
// in the same condition.
bool builtWithSanitizer() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

long testRounds(long normal, long sanitized) {
    long factor = 1;
    // atol gives 0 for text that is no number, and the max turns that, like a negative value, into
    // 1. With normal 1000 and a scale of "5", a plain build runs 5000 rounds.
    if (const char* scale = std::getenv("FERROW_TEST_SCALE")) factor = std::max(1L, std::atol(scale));
    return (builtWithSanitizer() ? sanitized : normal) * factor;
}

void reportFigure(const std::string& name, std::initializer_list<std::pair<const char*, long long>> values) {
    std::string line = "[figure] " + name;
    for (const auto& [key, value] : values) line += " " + std::string(key) + "=" + std::to_string(value);
    std::printf("%s\n", line.c_str());
    // Flushed at once, since abort(), which the watchdog uses, need not write out buffered output.
    std::fflush(stdout);
}

// Returns -1 where /proc/self/fd cannot be opened, so a caller has to tell that apart from a
// count.
int openDescriptorCount() {
    DIR* directory = opendir("/proc/self/fd");
    if (!directory) return -1;
    int count = 0;
    while (const dirent* entry = readdir(directory))
        if (entry->d_name[0] != '.') ++count;
    closedir(directory);
    return count - 1;  // the descriptor of the listing itself
}

Watchdog::Watchdog(std::string what, std::chrono::seconds limit) {
    // Started in the body, when the mutex, the condition variable and both guarded fields have
    // been initialised.
    thread_ = std::thread([this, what = std::move(what), limit] {
        std::unique_lock<std::mutex> guard(lock_);
        for (;;) {
            // The lock is held from this read until wait_for releases it, so a rearm() cannot slip
            // in between unnoticed. If arming_ goes from 3 to 4 during the wait, the predicate
            // turns true and the loop starts a new wait with the full limit. Only a wait that runs
            // out with neither field changed reaches the abort.
            const unsigned long arming = arming_;
            if (changed_.wait_for(guard, limit, [&] { return done_ || arming_ != arming; })) {
                if (done_) return;
                continue;
            }
            std::fprintf(stderr, "watchdog: %s did not finish within %lld s\n", what.c_str(),
                         static_cast<long long>(limit.count()));
            std::fflush(stderr);
            std::abort();
        }
    });
}

void Watchdog::rearm() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // A counter and not a flag: the thread has nothing to reset, and several calls in a row
        // before it wakes still count as a change.
        ++arming_;
    }
    changed_.notify_all();
}

Watchdog::~Watchdog() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        done_ = true;
    }
    changed_.notify_all();
    // The thread uses this object's members, so it must have ended before they are destroyed.
    thread_.join();
}

ComponentWalkScope::ComponentWalkScope(bool active) : active_(active) {
    if (active_) useListingFault(refuseConfinedOpen);
}

ComponentWalkScope::~ComponentWalkScope() {
    // Sets no hook at all, not the one that was there before, so this scope does not combine with
    // another listing fault or with a second active scope.
    if (active_) useListingFault(nullptr);
}

// Runs before the base class's destructor, while root() is still valid, and leaves that destructor
// a tree without the overlong paths.
HostileTree::~HostileTree() { removeContents(root()); }

std::set<std::string> buildLoops(FixtureTree& tree, const std::string& under) {
    std::set<std::string> expected;
    const auto file = [&](const std::string& relative) {
        tree.addFile(under + "/" + relative, "x");
        expected.insert(tree.path(under + "/" + relative));
    };
    // The link's own path is expected, not something behind it. A relative target is resolved from
    // the directory that holds the link: ".." in sub/parent leads to `under`, in parent to the
    // directory above it.
    const auto link = [&](const std::string& relative, const std::string& target) {
        tree.addLink(under + "/" + relative, target);
        expected.insert(tree.path(under + "/" + relative));
    };
    file("top.txt");
    file("sub/inner.txt");
    link("self", "self");
    link("sub/self", "self");
    link("parent", "..");
    link("sub/parent", "..");
    link("root", tree.root());
    link("sub/root", tree.root());
    link("slash", "/");
    link("sub/dangling", "no-such-entry");
    return expected;
}

std::set<std::string> buildWeirdNames(FixtureTree& tree, const std::string& under) {
    const std::string names[] = {
        "new\nline",
        "back\\slash",
        " leading space",
        "\tleading tab",
        "trailing space ",
        "not utf-8 \xFE\xFF",
        "cut sequence \xC3",
        "\xE2\x82",             // a three-byte sequence cut after two
        "*?[]{}$'\"`|&;<>()",   // every byte a shell or a pattern would treat specially
        std::string(255, 'n'),  // the longest name a component may have
        std::string(254, 'w') + "\xFE",
    };
    std::set<std::string> expected;
    for (const std::string& name : names) {
        // The name as a file, and as a directory that holds a file.
        tree.addFile(under + "/" + name, "x");
        tree.addFile(under + "/dirs/" + name + "/inside", "y");
        // Two paths for each name, so the 11 names give 22 expected files; the directories
        // themselves are not in the set.
        expected.insert(tree.path(under + "/" + name));
        expected.insert(tree.path(under + "/dirs/" + name + "/inside"));
    }
    return expected;
}

std::set<std::string> buildDeep(FixtureTree& tree, const std::string& under, int shortLevels) {
    std::set<std::string> expected;
    // Each level adds its name and a separator: 17 * 256 = 4352 bytes here and, with the default
    // 750 levels, 750 * 6 = 4500 below, both over Linux's PATH_MAX of 4096.
    buildChain(tree, under + "/long", std::string(255, 'L'), 17, expected);
    buildChain(tree, under + "/short", "short", shortLevels, expected);
    return expected;
}

std::size_t longestPath(const std::set<std::string>& paths) {
    std::size_t longest = 0;
    for (const std::string& path : paths) longest = std::max(longest, path.size());
    return longest;
}

std::set<std::string> buildWide(FixtureTree& tree, const std::string& under, int count) {
    tree.addDirectory(under);
    const int fd = open(tree.path(under).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    check(fd >= 0, "open " + under);
    std::set<std::string> expected;
    const std::string prefix = tree.path(under) + "/";
    for (int i = 0; i < count; ++i) {
        const std::string name = "entry-" + std::to_string(i);
        makeFileAt(fd, name);
        expected.insert(prefix + name);
    }
    close(fd);
    return expected;
}

int exitStatusInChild(const std::string& what, const std::function<int()>& body) {
    const pid_t child = fork();
    if (child < 0) return -1;
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or be written twice. Only the low 8 bits of the result arrive: 256 is read as
    // 0.
    if (child == 0) _exit(body());
    // Created after the fork, so its thread exists in the parent alone and the fork itself does
    // not happen beside it.
    const Watchdog watchdog(what, std::chrono::seconds(60));
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::set<std::string> buildSpecial(FixtureTree& tree, const std::string& under, bool* madeDevice) {
    tree.addDirectory(under);
    std::set<std::string> expected;
    const std::string fifo = tree.path(under + "/fifo");
    check(mkfifo(fifo.c_str(), 0644) == 0, "make a FIFO");
    expected.insert(fifo);

    const std::string socketPath = tree.path(under + "/socket");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, to leave room for the terminating null that the copy below includes.
    check(socketPath.size() < sizeof address.sun_path, "fit the socket path");
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    check(listener >= 0, "make a socket");
    const bool bound = bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    // The node that bind made in the directory remains when the socket is closed, and the node is
    // what the search has to deliver.
    close(listener);
    check(bound, "bind the socket");
    expected.insert(socketPath);

    // The same device as /dev/null; refused without CAP_MKNOD.
    const std::string device = tree.path(under + "/device");
    const bool made = mknod(device.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0;
    // A refused mknod is no failure: the path is left out of the set, and madeDevice, if given,
    // tells the caller.
    if (made) expected.insert(device);
    if (madeDevice) *madeDevice = made;

    tree.addFile(under + "/plain", "x");
    expected.insert(tree.path(under + "/plain"));
    return expected;
}

std::set<std::string> buildSparse(FixtureTree& tree, const std::string& under) {
    const std::string relative = under + "/four-gib-and-one";
    // 4294967297 bytes; a size cut to 32 bits would come out as 1.
    tree.addSparseFile(relative, (std::int64_t{1} << 32) + 1);
    return {tree.path(relative)};
}

std::set<std::string> buildBalanced(FixtureTree& tree, const std::string& under, int directories,
                                    int filesPerDirectory) {
    constexpr int kFanOut = 4;
    std::vector<std::string> relative(directories);
    std::set<std::string> expected;
    for (int i = 0; i < directories; ++i) {
        // The parent's index is (i - 1) / 4, always smaller than i, so its path is already filled
        // in. Directories 1 to 4 go into d0 and 5 to 8 into d1: number 5 becomes under/d0/d1/d5.
        // Only the files enter the expected set.
        relative[i] = (i == 0 ? under : relative[(i - 1) / kFanOut]) + "/d" + std::to_string(i);
        tree.addDirectory(relative[i]);
        for (int f = 0; f < filesPerDirectory; ++f) {
            const std::string file = relative[i] + "/f" + std::to_string(f) + ".txt";
            tree.addFile(file);
            expected.insert(tree.path(file));
        }
    }
    return expected;
}

}  // namespace ferrow::testing
