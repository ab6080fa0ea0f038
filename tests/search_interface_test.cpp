// The exported functions as a host sees them: configuration, the order of
// calls, what carries over between searches, and calls at the wrong moment.
#include <ferrow/ferrow.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <climits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixture_tree.h"
#include "run/test_seam.h"
#include "search_runner.h"

namespace ferrow {
namespace {

using testing::everyFileTag;
using testing::FixtureTree;
using testing::fullPaths;
using testing::searchTree;
using testing::useThreadCreator;

// Counts the workers a scan tries to start; lets through only `allowed`.
std::atomic<int> creationAttempts{0};
std::atomic<int> creationsAllowed{INT_MAX};
int countingCreator(pthread_t* thread, void* (*start)(void*)) {
    // fetch_add returns the count before this call, so with creationsAllowed at 5 the calls that
    // see 0 to 4 create a thread and the sixth gets EAGAIN. Refused calls are counted too, which
    // lets a test tell a retry from a single attempt.
    if (creationAttempts.fetch_add(1) >= creationsAllowed.load()) return EAGAIN;
    return pthread_create(thread, nullptr, start, nullptr);
}

// Each test starts with zero attempts, no limit and the counting creator installed, and TearDown
// takes the creator out again, so a limit or an aborting creator set by one test cannot reach the
// next.
class SearchInterface : public ::testing::Test {
protected:
    void SetUp() override {
        creationAttempts = 0;
        creationsAllowed = INT_MAX;
        useThreadCreator(countingCreator);
    }
    void TearDown() override { useThreadCreator(nullptr); }

    // Init with a collecting callback; returns the collected paths by reference.
    std::multiset<std::string>& initCollecting(int workers) {
        // The returned reference is this same member, so a later initCollecting also empties what
        // an earlier caller still holds. Copy the paths first if both searches matter.
        collected.clear();
        SearchConfig config;
        // The insert takes no lock of its own; with several workers it relies on callbacks being
        // delivered one at a time.
        config.foundFileCallback = [this](FoundFile file) { collected.insert(file.fullPath); };
        config.workerCount = workers;
        FileSearch_Init(config);
        return collected;
    }

    // A multiset, so that a file delivered twice raises the size instead of vanishing as a
    // duplicate.
    std::multiset<std::string> collected;
};

TEST_F(SearchInterface, WorkerCountIsClampedToOneThroughSixteen) {
    FixtureTree tree;
    struct Case {
        int requested, attempts;
    } cases[] = {{0, 1}, {-5, 1}, {INT_MIN, 1}, {1, 1}, {7, 7}, {16, 16}, {17, 16}, {100, 16}, {INT_MAX, 16}};
    for (const Case& c : cases) {
        // The counter adds up across scans; without this reset the second row would read 2 instead
        // of 1.
        creationAttempts = 0;
        searchTree(tree.root(), c.requested);
        EXPECT_EQ(creationAttempts.load(), c.attempts) << "requested " << c.requested;
    }
}

TEST_F(SearchInterface, ConfigurationIsCopiedAtInit) {
    FixtureTree tree;
    tree.addFile("a");
    int firstCalls = 0, laterCalls = 0;
    SearchConfig config;
    config.foundFileCallback = [&](FoundFile) { ++firstCalls; };
    config.workerCount = 2;
    FileSearch_Init(config);
    // Both the callback and the count change in the host's own object after Init. A search that
    // kept a reference to it would raise laterCalls and try 9 workers instead of 2.
    config.foundFileCallback = [&](FoundFile) { ++laterCalls; };
    config.workerCount = 9;
    FileSearch_SetScanPath(tree.root());
    FileSearch_SetFileTag(everyFileTag());
    FileSearch_Scan();
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(laterCalls, 0);
    EXPECT_EQ(creationAttempts.load(), 2);
}

TEST_F(SearchInterface, OnlyTheLastScanPathIsSearched) {
    FixtureTree first, second;
    first.addFile("one");
    second.addFile("two");
    initCollecting(4);
    FileSearch_SetScanPath(first.root());
    FileSearch_SetScanPath(second.root());
    FileSearch_SetFileTag(everyFileTag());
    FileSearch_Scan();
    // Comparing the whole set shows both that "two" arrived and that the first root was replaced
    // rather than queued beside the second.
    EXPECT_EQ(collected, std::multiset<std::string>{second.path("two")});
}

TEST_F(SearchInterface, CurrentSearchPathFollowsTheTakenDirectory) {
    FixtureTree tree;
    tree.addFile("top");
    tree.addFile("sub/inner");
    // The root is tried with and without a trailing separator: it must be reported just as the
    // host gave it, while the path of "sub" must come out the same for both, with no doubled
    // separator.
    for (const std::string& root : {tree.root(), tree.root() + testing::kSeparator}) {
        std::vector<std::pair<std::string, std::string>> seen;  // file name, current path
        SearchConfig config;
        config.foundFileCallback = [&](FoundFile file) {
            // Filled beforehand so that a call which leaves the string alone fails the comparison.
            std::string current = "stale";
            FileSearch_GetCurrentSearchPath(current);
            seen.emplace_back(file.name, current);
        };
        // With one worker no other thread can take a new directory while the callback asks, so the
        // current path has one right answer per file.
        config.workerCount = 1;
        FileSearch_Init(config);
        FileSearch_SetScanPath(root);
        FileSearch_SetFileTag(everyFileTag());
        FileSearch_Scan();
        ASSERT_EQ(seen.size(), 2u);
        for (const auto& [name, current] : seen)
            EXPECT_EQ(current, name == "top" ? root : tree.path("sub")) << name << " under " << root;

        std::string after = "text the host had";
        FileSearch_GetCurrentSearchPath(after);
        EXPECT_EQ(after, "");
    }
}

TEST_F(SearchInterface, CompletedSearchLeavesAnEmptyStack) {
    FixtureTree tree;
    tree.addFile("a");
    tree.addFile("d/b");
    initCollecting(3);
    FileSearch_SetScanPath(tree.root());
    FileSearch_SetFileTag(everyFileTag());
    FileSearch_Scan();
    EXPECT_EQ(collected.size(), 2u);

    initCollecting(3);
    // Neither Init nor Scan brings the earlier root back: with no new SetScanPath there is nothing
    // left to take.
    FileSearch_Scan();
    EXPECT_TRUE(collected.empty());
}

TEST_F(SearchInterface, AbortedSearchLeavesUntakenDirectoriesForTheNext) {
    // With one worker the root is listed whole (pushing a, b and c) before
    // any file is handled; stopping at the first file leaves two directories.
    FixtureTree tree;
    for (const char* name : {"a/1", "b/2", "c/3"}) tree.addFile(name);
    std::multiset<std::string> first;
    SearchConfig config;
    config.foundFileCallback = [&](FoundFile file) {
        first.insert(file.fullPath);
        FileSearch_Abort();
    };
    config.workerCount = 1;
    FileSearch_Init(config);
    FileSearch_SetScanPath(tree.root());
    FileSearch_SetFileTag(everyFileTag());
    FileSearch_Scan();
    ASSERT_EQ(first.size(), 1u);

    // The path is deliberately not set again, since that would replace the directories left on the
    // stack. Init must leave them in place.
    std::multiset<std::string>& second = initCollecting(1);
    FileSearch_Scan();
    EXPECT_EQ(second.size(), 2u);
    std::multiset<std::string> all = first;
    all.insert(second.begin(), second.end());
    // Which file came first is not fixed, so the two searches are joined before comparing.
    // Equality means that no directory was lost and none was searched twice.
    EXPECT_EQ(all, (std::multiset<std::string>{tree.path("a/1"), tree.path("b/2"), tree.path("c/3")}));
}

TEST_F(SearchInterface, AbortWithoutARunningSearchHasNoEffect) {
    FixtureTree tree;
    tree.addFile("a");
    tree.addFile("b");
    FileSearch_Abort();
    initCollecting(2);
    FileSearch_Abort();
    FileSearch_SetScanPath(tree.root());
    FileSearch_SetFileTag(everyFileTag());
    FileSearch_Abort();
    // A request remembered from any of the three earlier calls would end this scan before both
    // files were delivered.
    FileSearch_Scan();
    EXPECT_EQ(collected.size(), 2u);
}

TEST_F(SearchInterface, ConfiguringCallsDuringASearchAreIgnored) {
    FixtureTree tree, elsewhere;
    tree.addFile("a");
    tree.addFile("d/b");
    tree.addFile("d/c");
    elsewhere.addFile("not-searched");
    FileTag refuseEverything;  // inactive
    SearchConfig config;
    config.foundFileCallback = [&](FoundFile file) {
        collected.insert(file.fullPath);
        SearchConfig other;
        // Had this Init taken effect, the 16 would show up in creationAttempts, and the next file
        // would meet an empty callback and make the scan throw.
        other.workerCount = 16;
        FileSearch_Init(other);  // would empty the callback
        FileSearch_SetScanPath(elsewhere.root());
        FileSearch_SetFileTag(refuseEverything);
        // This runs inside the callback of the outer search, so waiting for that search to finish
        // would never end.
        FileSearch_Scan();  // a second scan returns at once
    };
    config.workerCount = 1;
    FileSearch_Init(config);
    FileSearch_SetScanPath(tree.root());
    FileSearch_SetFileTag(everyFileTag());
    FileSearch_Scan();
    EXPECT_EQ(collected.size(), 3u);
    EXPECT_EQ(creationAttempts.load(), 1);

    // Nothing of the ignored calls stayed: the stack is empty and the tag
    // is still the one that accepts every file.
    collected.clear();
    // An empty result alone could also come from a tag that refuses everything; the scan after it,
    // with the root set but the tag not, rules that out by finding all 3 files.
    FileSearch_Init(config);
    FileSearch_Scan();
    EXPECT_TRUE(collected.empty());
    FileSearch_Init(config);
    FileSearch_SetScanPath(tree.root());
    FileSearch_Scan();
    EXPECT_EQ(collected.size(), 3u);
}

TEST_F(SearchInterface, WorkersThatCannotBeStartedAreLeftOut) {
    FixtureTree tree;
    for (const char* name : {"a", "d/b", "d/e/c", "f/g"}) tree.addFile(name);
    struct Case {
        int requested, allowed;
        size_t delivered;
    } cases[] = {{16, 0, 0}, {16, 1, 4}, {16, 5, 4}, {1, 0, 0}};
    for (const Case& c : cases) {
        creationAttempts = 0;
        creationsAllowed = c.allowed;
        initCollecting(c.requested);
        FileSearch_SetScanPath(tree.root());
        FileSearch_SetFileTag(everyFileTag());
        FileSearch_Scan();
        // A refusal neither triggers another try nor stops the remaining ones: with 5 of 16
        // allowed, the creator is still called 16 times, 11 of them in vain.
        EXPECT_EQ(creationAttempts.load(), c.requested) << "no retries";
        EXPECT_EQ(collected.size(), c.delivered) << c.allowed << " of " << c.requested;
        if (c.allowed > 0) continue;
        // No worker ran, so the root is still on the stack for the next scan.
        creationsAllowed = INT_MAX;
        initCollecting(2);
        FileSearch_Scan();
        EXPECT_EQ(collected.size(), 4u);
    }
}

// Aborts before it starts the first worker, as a host thread might while the
// scan is still creating threads.
int abortingCreator(pthread_t* thread, void* (*start)(void*)) {
    // The abort comes with the first call alone, and the thread is created all the same, so every
    // worker of this scan starts after the request. This needs creationAttempts to be zero before
    // the scan.
    if (creationAttempts.fetch_add(1) == 0) FileSearch_Abort();
    return pthread_create(thread, nullptr, start, nullptr);
}

TEST_F(SearchInterface, AbortHoldsForWorkersStartedAfterIt) {
    FixtureTree tree;
    for (const char* name : {"a", "d/b", "d/e/c"}) tree.addFile(name);
    for (int workers : testing::kWorkerCounts) {
        // Installed anew in each round, because the second half of the round goes back to the
        // counting creator.
        useThreadCreator(abortingCreator);
        creationAttempts = 0;
        initCollecting(workers);
        FileSearch_SetScanPath(tree.root());
        FileSearch_SetFileTag(everyFileTag());
        FileSearch_Scan();
        EXPECT_TRUE(collected.empty()) << workers << " workers";

        // The request ended with that scan; the root is still on the stack.
        useThreadCreator(countingCreator);
        initCollecting(workers);
        FileSearch_Scan();
        EXPECT_EQ(collected.size(), 3u) << workers << " workers";
    }
}

TEST_F(SearchInterface, CallbackFailuresEndTheSearchAndReachTheHost) {
    FixtureTree tree;
    // Spreads 200 files over ten directories of 20 each, for example file 137 as d7/f137, so that
    // several workers have something to do when the failure comes.
    for (int i = 0; i < 200; ++i) tree.addFile("d" + std::to_string(i % 10) + "/f" + std::to_string(i));
    for (int workers : testing::kWorkerCounts) {
        SearchConfig emptyCallback;
        emptyCallback.workerCount = workers;
        FileSearch_Init(emptyCallback);
        FileSearch_SetScanPath(tree.root());
        FileSearch_SetFileTag(everyFileTag());
        // Calling an empty boost::function throws bad_function_call. It must surface here, in the
        // thread that called Scan, although the callback is called for files found by the workers.
        EXPECT_THROW(FileSearch_Scan(), boost::bad_function_call) << workers << " workers";

        std::atomic<int> calls{0};
        SearchConfig throwing;
        throwing.foundFileCallback = [&](FoundFile) {
            // The atomic increment gives the value 3 to a single call, so exactly one callback
            // throws however many workers run.
            if (++calls == 3) throw std::runtime_error("host failure");
        };
        throwing.workerCount = workers;
        FileSearch_Init(throwing);
        FileSearch_SetScanPath(tree.root());
        EXPECT_THROW(FileSearch_Scan(), std::runtime_error) << workers << " workers";
        // Leaves room for one further call per worker after the failing third, for example at most
        // 7 calls with 4 workers, far below the 200 of a search that carried on.
        EXPECT_LE(calls.load(), 3 + workers) << "the search stopped";

        // The delivery lock was given back: a following search is complete.
        EXPECT_EQ(searchTree(tree.root(), workers).size(), 200u);
    }
}

}  // namespace
}  // namespace ferrow
