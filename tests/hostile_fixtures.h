// Named hostile fixture trees and the measuring tools of the hostile tests:
// round counts scaled to the build, descriptor counts, a watchdog and the
// figure lines that script/reliability collects.
#ifndef FERROW_TESTS_HOSTILE_FIXTURES_H
#define FERROW_TESTS_HOSTILE_FIXTURES_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "fixture_tree.h"

namespace ferrow::testing {

// True in a build with AddressSanitizer or ThreadSanitizer.
bool builtWithSanitizer();

// The number of rounds a heavy case runs: `normal` in a plain build,
// `sanitized` under a sanitizer, each times the whole-number factor in
// FERROW_TEST_SCALE (default 1), which script/reliability raises for the
// long runs.
long testRounds(long normal, long sanitized);

// Prints one line "[figure] <name> key=value ..." on standard output, the
// form script/reliability collects into docs/RELIABILITY.md.
void reportFigure(const std::string& name, std::initializer_list<std::pair<const char*, long long>> values);

// The descriptors this process has open, from /proc/self/fd (the one used to
// read it not counted).
int openDescriptorCount();

// Ends the process with a message when it is not disarmed within `limit`: a
// hang then fails the test at once, with its name, instead of running into
// the CTest timeout. A loop of many rounds calls rearm() before each, so the
// limit bounds one round, which hangs or not, and not the whole loop, which
// a loaded machine only makes slower.
class Watchdog {
public:
    Watchdog(std::string what, std::chrono::seconds limit);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Starts the limit again from now.
    void rearm();

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool done_ = false;         // guarded by lock_
    unsigned long arming_ = 0;  // guarded by lock_; raised by rearm()
    std::thread thread_;
};

// Runs `body` in a child process, forked while this is the only thread (as
// ThreadSanitizer requires), and returns its exit status, or -1 when it
// ended by a signal. A watchdog ends a child that hangs.
int exitStatusInChild(const std::string& what, const std::function<int()>& body);

// For its lifetime, makes the platform layer refuse its confined open
// (openat2) as an old kernel or a seccomp filter would, so that directories
// are opened by the component-by-component walk. `active` false does nothing.
class ComponentWalkScope {
public:
    explicit ComponentWalkScope(bool active = true);
    ~ComponentWalkScope();
    ComponentWalkScope(const ComponentWalkScope&) = delete;
    ComponentWalkScope& operator=(const ComponentWalkScope&) = delete;

private:
    bool active_;
};

// A fixture tree that can also remove what std::filesystem cannot: paths
// longer than PATH_MAX and chains deeper than the descriptor limit. Its
// content is removed relative to descriptors, one level open at a time.
class HostileTree : public FixtureTree {
public:
    ~HostileTree();
};

// Each builder fills `tree` below `under` and returns the full path of every
// entry a search must deliver (root + "/" + relative), files and links alike.

// Links to themselves, to their parent, to the root and to "/", beside a few
// plain files.
std::set<std::string> buildLoops(FixtureTree& tree, const std::string& under);

// Names with a newline, a backslash, leading space and tab, a trailing space,
// bytes that are not UTF-8 and 255 bytes; each names a file, and a directory
// that holds a file.
std::set<std::string> buildWeirdNames(FixtureTree& tree, const std::string& under);

// Two chains whose deepest paths are longer than PATH_MAX: 17 levels of
// 255-byte names, and `shortLevels` levels of five-byte names. A file sits at
// every level. Built with mkdirat relative to descriptors.
std::set<std::string> buildDeep(FixtureTree& tree, const std::string& under, int shortLevels = 750);
// The length of the longest path in a set.
std::size_t longestPath(const std::set<std::string>& paths);

// `count` empty files in one directory.
std::set<std::string> buildWide(FixtureTree& tree, const std::string& under, int count);

// A FIFO, a socket and, where mknod is allowed, a character device node.
std::set<std::string> buildSpecial(FixtureTree& tree, const std::string& under, bool* madeDevice = nullptr);

// A sparse file of 4 GiB + 1 byte.
std::set<std::string> buildSparse(FixtureTree& tree, const std::string& under);

// A balanced tree: `directories` directories spread over a few levels with
// `filesPerDirectory` files in each.
std::set<std::string> buildBalanced(FixtureTree& tree, const std::string& under, int directories,
                                    int filesPerDirectory);

}  // namespace ferrow::testing

#endif  // FERROW_TESTS_HOSTILE_FIXTURES_H
