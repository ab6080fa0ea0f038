// Faults: the k-th listing call of a kind fails with an errno the system
// could give; thread creation fails for some or all workers; a search runs
// under a descriptor limit of the workers plus a handful. In every case the
// search ends, loses exactly what the fault hides, and leaves no descriptor
// open.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <mutex>
#include <vector>

#include "hostile_fixtures.h"
#include "platform/listing.h"
#include "run/test_seam.h"
#include "search_runner.h"
#include "shared/search_state.h"

namespace ferrow::testing {
namespace {

using platform::ListingCall;

// The fault in force: the k-th call (counting from 1) of `call` fails with
// `error`; the directory it hit is remembered.
struct InjectedFault {
    ListingCall call = ListingCall::openDirectory;
    int error = 0;
    int k = 0;
    std::atomic<int> calls{0};
    std::mutex lock;
    std::string hitDirectory;  // lock
};
InjectedFault fault;

int failKthCall(ListingCall call, const std::string& directoryPath) {
    if (call != fault.call || fault.calls.fetch_add(1) + 1 != fault.k) return 0;
    std::lock_guard<std::mutex> guard(fault.lock);
    fault.hitDirectory = directoryPath;
    return fault.error;
}

struct FaultCase {
    const char* name;
    ListingCall call;
    int error;
};

const FaultCase kFaultCases[] = {
    {"open_EACCES", ListingCall::openDirectory, EACCES},
    {"open_ENOENT", ListingCall::openDirectory, ENOENT},
    {"open_ENOTDIR", ListingCall::openDirectory, ENOTDIR},
    {"open_EMFILE", ListingCall::openDirectory, EMFILE},
    {"open_EIO", ListingCall::openDirectory, EIO},
    {"open_ENAMETOOLONG", ListingCall::openDirectory, ENAMETOOLONG},
    {"read_EACCES", ListingCall::readEntries, EACCES},
    {"read_ENOENT", ListingCall::readEntries, ENOENT},
    {"read_ENOTDIR", ListingCall::readEntries, ENOTDIR},
    {"read_EIO", ListingCall::readEntries, EIO},
    {"details_ENOENT", ListingCall::readDetails, ENOENT},
    {"details_EACCES", ListingCall::readDetails, EACCES},
    {"details_EIO", ListingCall::readDetails, EIO},
    {"confined_open_EMFILE", ListingCall::resolveBeneath, EMFILE},
    {"confined_open_ENAMETOOLONG", ListingCall::resolveBeneath, ENAMETOOLONG},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FaultCase& value, std::ostream* out) { *out << value.name; }

class ListingFaultTest : public ::testing::TestWithParam<FaultCase> {};

// What one failed call may hide: for a failed open or read of a directory,
// the files below it (its listing may have delivered some before a later
// read failed); for a failed detail read, the one file.
bool hiddenByFault(const std::string& file, ListingCall call, const std::string& directory) {
    if (directory.empty()) return false;
    if (call == ListingCall::readDetails) return file.compare(0, directory.size(), directory) == 0;
    return file.compare(0, directory.size() + 1, directory + "/") == 0;
}

TEST_P(ListingFaultTest, TheFailedDirectoryIsSkippedAndTheRestIsFound) {
    HostileTree tree;
    // Big enough directories that a listing needs several reads.
    std::set<std::string> expected = buildBalanced(tree, "tree", 21, 8);
    const std::set<std::string> wide = buildWide(tree, "tree/d0/d1/wide", 4000);
    expected.insert(wide.begin(), wide.end());

    const int descriptorsBefore = openDescriptorCount();
    long runs = 0, lostBeyondFault = 0, duplicated = 0;
    for (const int k : {1, 2, 3, 5, 8, 13}) {
        for (const int workers : kWorkerCounts) {
            SCOPED_TRACE("call " + std::to_string(k) + ", " + std::to_string(workers) + " workers");
            fault.call = GetParam().call;
            fault.error = GetParam().error;
            fault.k = k;
            fault.calls = 0;
            fault.hitDirectory.clear();
            useListingFault(failKthCall);
            const Watchdog watchdog("search with a failing listing call", std::chrono::seconds(60));
            const std::vector<FoundFile> found = searchTree(tree.root(), workers);
            useListingFault(nullptr);
            ++runs;

            const std::multiset<std::string> paths = fullPaths(found);
            duplicated += static_cast<long>(duplicatePaths(found).size());
            std::string directory = fault.hitDirectory;
            if (GetParam().call == ListingCall::resolveBeneath && !directory.empty())
                directory = tree.root() + "/" + directory;  // the hook saw the path below the root
            if (GetParam().call == ListingCall::readDetails) {
                // The directory's file whose details failed is the one missing.
                for (const std::string& file : expected)
                    if (paths.count(file) == 0 && file.compare(0, directory.size() + 1, directory + "/") == 0) {
                        directory = file;
                        break;
                    }
            }
            long hidden = 0;
            for (const std::string& file : expected) {
                if (paths.count(file)) continue;
                if (hiddenByFault(file, GetParam().call, directory)) {
                    ++hidden;
                    continue;
                }
                ++lostBeyondFault;
                ADD_FAILURE() << "lost " << file << " (fault hit " << directory << ")";
            }
            for (const std::string& path : paths) EXPECT_EQ(expected.count(path), 1u) << path;
            if (GetParam().call == ListingCall::readDetails) {
                EXPECT_LE(hidden, 1);
            }
            EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
        }
    }
    EXPECT_EQ(duplicated, 0);
    reportFigure(std::string("listing_fault ") + GetParam().name,
                 {{"runs", runs},
                  {"lost_beyond_fault", lostBeyondFault},
                  {"duplicated", duplicated},
                  {"descriptors_leaked", openDescriptorCount() - descriptorsBefore}});
}

INSTANTIATE_TEST_SUITE_P(Calls, ListingFaultTest, ::testing::ValuesIn(kFaultCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

// Thread creation. Each creator fails some attempts as pthread_create would.
std::atomic<int> creationAttempts{0};
int failEveryOtherCreation(pthread_t* thread, void* (*start)(void*)) {
    if (creationAttempts.fetch_add(1) % 2 == 0) return EAGAIN;
    return pthread_create(thread, nullptr, start, nullptr);
}
int failAllButTheLastCreation(pthread_t* thread, void* (*start)(void*)) {
    if (creationAttempts.fetch_add(1) + 1 < searchState().workerCount) return EAGAIN;
    return pthread_create(thread, nullptr, start, nullptr);
}
int failEveryCreation(pthread_t*, void* (*)(void*)) { return EAGAIN; }

struct CreationCase {
    const char* name;
    ThreadCreator creator;
} const kCreationCases[] = {
    {"every_other_fails", failEveryOtherCreation},
    {"all_but_the_last_fail", failAllButTheLastCreation},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const CreationCase& value, std::ostream* out) { *out << value.name; }

class ThreadCreationTest : public ::testing::TestWithParam<CreationCase> {};

TEST_P(ThreadCreationTest, TheWorkersThatStartedSearchTheWholeTree) {
    HostileTree tree;
    const std::set<std::string> expected = buildBalanced(tree, "tree", 40, 10);
    for (const int workers : {2, 3, 16}) {
        SCOPED_TRACE(std::to_string(workers) + " workers asked for");
        creationAttempts = 0;
        useThreadCreator(GetParam().creator);
        const Watchdog watchdog("search with failing thread creation", std::chrono::seconds(60));
        const std::vector<FoundFile> found = searchTree(tree.root(), workers);
        useThreadCreator(nullptr);
        EXPECT_EQ(creationAttempts.load(), workers);
        const std::multiset<std::string> paths = fullPaths(found);
        const std::set<std::string> delivered(paths.begin(), paths.end());
        EXPECT_EQ(delivered, expected);
        EXPECT_TRUE(duplicatePaths(found).empty());
        reportFigure(std::string("thread_creation ") + GetParam().name,
                     {{"asked", workers},
                      {"made", static_cast<long long>(expected.size())},
                      {"lost", static_cast<long long>(expected.size() - delivered.size())},
                      {"duplicated", static_cast<long long>(duplicatePaths(found).size())}});
    }
}

INSTANTIATE_TEST_SUITE_P(Creators, ThreadCreationTest, ::testing::ValuesIn(kCreationCases),
                         [](const ::testing::TestParamInfo<CreationCase>& info) { return info.param.name; });

TEST(ThreadCreation, NoWorkerAtAllReturnsAtOnceAndKeepsTheStack) {
    HostileTree tree;
    const std::set<std::string> expected = buildBalanced(tree, "tree", 10, 3);
    useThreadCreator(failEveryCreation);
    const std::vector<FoundFile> none = [&] {
        const Watchdog watchdog("search without workers", std::chrono::seconds(30));
        return searchTree(tree.root(), 16);
    }();
    useThreadCreator(nullptr);
    EXPECT_TRUE(none.empty());
    const bool stackKept = [&] {
        const std::vector<PendingDirectory> pending = searchState().traversal.pendingDirectories();
        return pending.size() == 1 && pending.back().path == tree.root();
    }();
    EXPECT_TRUE(stackKept);

    // The kept stack is searched by the next scan, without a new root.
    SearchConfig config;
    auto found = std::make_shared<std::vector<std::string>>();
    config.foundFileCallback = [found](FoundFile file) { found->push_back(file.fullPath); };
    config.workerCount = 4;
    FileSearch_Init(config);
    FileSearch_Scan();
    EXPECT_EQ(std::set<std::string>(found->begin(), found->end()), expected);
    reportFigure("thread_creation all_fail",
                 {{"asked", 16},
                  {"delivered_without_workers", static_cast<long long>(none.size())},
                  {"stack_kept", stackKept ? 1 : 0},
                  {"lost_by_the_next_scan", static_cast<long long>(expected.size() - found->size())}});
}

// Searches `root` and says how the result compares with `expected`: 0 when
// equal, 1 when files are missing or extra, 2 when a file came twice. The
// exit status of the children below.
int compareSearch(const std::string& root, const std::set<std::string>& expected, int workers) {
    const std::vector<FoundFile> found = searchTree(root, workers);
    if (!duplicatePaths(found).empty()) return 2;
    const std::multiset<std::string> paths = fullPaths(found);
    return std::set<std::string>(paths.begin(), paths.end()) == expected ? 0 : 1;
}

// How many descriptors the child may open beyond those it has: the workers
// plus a handful; or just three (the root's and two, the most one worker
// holds at once, opening a path longer than PATH_MAX), which every worker
// then has to share.
struct LimitCase {
    const char* name;
    int (*spareDescriptors)(int workers);
} const kLimitCases[] = {
    {"workers_plus_a_handful", [](int workers) { return workers + 4; }},
    {"three_for_all_workers", [](int) { return 3; }},
};

int searchUnderDescriptorLimit(const std::string& root, const std::set<std::string>& expected, int workers, int spare) {
    const auto allowed = static_cast<rlim_t>(openDescriptorCount() + spare);
    const rlimit limit{allowed, allowed};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 3;
    return compareSearch(root, expected, workers);
}

class DescriptorLimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(DescriptorLimitTest, TheSearchCompletes) {
    HostileTree tree;
    std::set<std::string> expected = buildBalanced(tree, "tree", 80, 5);
    for (int chain = 0; chain < 16; ++chain) {
        const std::set<std::string> deep = buildDeep(tree, "deep" + std::to_string(chain), 10);
        expected.insert(deep.begin(), deep.end());
    }
    // The last pass has the most directories in flight: kMaxDirectoriesInFlight workers
    // share the descriptors.
    struct Pass {
        int workers;
        int directoriesInFlight;
    };
    std::vector<Pass> passes;
    for (const int workers : kWorkerCounts) passes.push_back({workers, 0});
    passes.push_back({16, kMaxDirectoriesInFlight});
    for (const Pass& pass : passes) {
        // Named copies: clang cannot capture a structured binding in a lambda.
        const int workers = pass.workers;
        const int directoriesInFlight = pass.directoriesInFlight;
        const int threads = std::max(workers, directoriesInFlight);
        SCOPED_TRACE(std::to_string(threads) + " workers");
        const int spare = GetParam().spareDescriptors(threads);
        const DirectoriesInFlightScope inFlight(directoriesInFlight);
        const int status = exitStatusInChild("search under a descriptor limit", [&] {
            return searchUnderDescriptorLimit(tree.root(), expected, workers, spare);
        });
        EXPECT_EQ(status, 0) << "1: files lost, 2: duplicates, 3: setrlimit refused, -1: killed";
        reportFigure(std::string("descriptor_limit ") + GetParam().name,
                     {{"workers", threads},
                      {"spare_descriptors", spare},
                      {"made", static_cast<long long>(expected.size())},
                      {"complete", status == 0 ? 1 : 0}});
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, DescriptorLimitTest, ::testing::ValuesIn(kLimitCases),
                         [](const ::testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

// The seam stands in for most errors; permissions can be met for real. A
// child that has given up root searches a tree with directories it may not
// list (no read permission), may not enter (no search permission), or
// neither, one of them deep inside a readable part: each is skipped, with
// its subtree, and everything else is found.
int searchWithoutPrivileges(const std::string& root, const std::set<std::string>& expected, int workers) {
    constexpr uid_t kNobody = 65534;
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) return 3;
    return compareSearch(root, expected, workers);
}

TEST(RealPermissions, DirectoriesTheSearchMayNotListAreSkipped) {
    HostileTree tree;
    ASSERT_EQ(chmod(tree.root().c_str(), 0755), 0);
    const std::set<std::string> expected = buildBalanced(tree, "readable", 12, 3);
    const struct {
        const char* directory;
        mode_t mode;
    } locked[] = {{"no-read", 0311}, {"no-search", 0644}, {"neither", 0000}, {"readable/d0/d1/neither", 0000}};
    for (const auto& [directory, mode] : locked) {
        tree.addFile(std::string(directory) + "/hidden.txt");
        tree.addFile(std::string(directory) + "/sub/hidden.txt");
        ASSERT_EQ(chmod(tree.path(directory).c_str(), mode), 0);
    }
    for (const int workers : kWorkerCounts) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        const int status = exitStatusInChild("search without privileges",
                                             [&] { return searchWithoutPrivileges(tree.root(), expected, workers); });
        EXPECT_EQ(status, 0) << "1: wrong files, 2: duplicates, 3: could not drop privileges, -1: killed";
        reportFigure("real_permissions", {{"workers", workers},
                                          {"locked_directories", static_cast<long long>(std::size(locked))},
                                          {"made", static_cast<long long>(expected.size())},
                                          {"complete", status == 0 ? 1 : 0}});
    }
}

}  // namespace
}  // namespace ferrow::testing
