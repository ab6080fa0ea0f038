// The traversal's protocol on its own: the order of takes, the end of
// a search decided by the busy count, the stop, and the in-flight workers
// that rest while the reading is quick.
#include "shared/traversal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace ferrow {
namespace {

using Worker = Traversal::Worker;
using Taken = Traversal::Taken;
using namespace std::chrono_literals;

// Sets the path alone; the other fields keep what the default construction gives them.
PendingDirectory directory(const std::string& path) {
    PendingDirectory pending;
    pending.path = path;
    return pending;
}

// A stack with a search begun on `root`, and a pace that judges nothing
// (or, with `slow`, counts the reading as slow from the start).
struct StackFixture {
    explicit StackFixture(bool slow = false) {
        // The pace is begun before the search, and a slow-open limit of 0 is what makes the
        // reading count as slow at once.
        pace.begin(true, slow ? 0 : ReadingPace::kDefaultSlowOpen, steadyNanoseconds());
        stack.setRoot(directory("root"));
        EXPECT_TRUE(stack.beginSearch());
    }
    // Futures declared after the fixture are destroyed first, and those from std::async block
    // until their task returns, so the search is ended only after the workers have left the stack.
    ~StackFixture() { stack.endSearch(); }
    // Must stay declared ahead of the stack, which is constructed from it: members are initialized
    // in the order of declaration.
    ReadingPace pace;
    Traversal stack{pace};
};

// Whether `future` is still waiting a while after it was started.
template <class T>
bool stillWaiting(std::future<T>& future) {
    // A true answer costs the full 50 ms, while a finished task answers at once.
    return future.wait_for(50ms) == std::future_status::timeout;
}

// A take by another worker, which waits while the stack is empty and a
// worker is busy.
std::future<bool> takeInAnotherWorker(Traversal& stack) {
    // The async policy is required: a deferred task would not start by itself, and wait_for would
    // report it as deferred instead of timing out.
    return std::async(std::launch::async, [&stack] {
        PendingDirectory other;
        return stack.take(other, false, Worker::regular) == Taken::directory;
    });
}

// The second argument of take says whether the caller finishes its previous directory with this
// call. It is false on a worker's first take and true afterwards, which keeps the busy count at
// one here until the last take finds the stack empty and ends the search.
TEST(Traversal, TakesTheLastPushedFirstAndEndsWhenNobodyIsBusy) {
    StackFixture fixture;
    Traversal& stack = fixture.stack;
    EXPECT_FALSE(stack.beginSearch()) << "a second search began while one runs";
    PendingDirectory taken;
    ASSERT_EQ(stack.take(taken, false, Worker::regular), Taken::directory);
    EXPECT_EQ(taken.path, "root");
    EXPECT_EQ(stack.currentSearchPath(), "root");
    stack.push(directory("a"));
    stack.push(directory("b"));
    ASSERT_EQ(stack.take(taken, true, Worker::regular), Taken::directory);
    EXPECT_EQ(taken.path, "b");
    ASSERT_EQ(stack.take(taken, true, Worker::regular), Taken::directory);
    EXPECT_EQ(taken.path, "a");
    // Nothing is pending now, but the worker still holds "a" and could push more, so the search is
    // not over.
    EXPECT_FALSE(stack.done());
    EXPECT_EQ(stack.take(taken, true, Worker::regular), Taken::over);
    EXPECT_TRUE(stack.done());
    EXPECT_EQ(stack.pendingCount(), 0u);
}

TEST(Traversal, OldestFirstTakesInTheOrderOfThePushes) {
    ReadingPace pace;
    Traversal stack{pace};
    stack.setRoot(directory("root"));
    ASSERT_TRUE(stack.beginSearch(true));
    PendingDirectory taken;
    ASSERT_EQ(stack.take(taken, false, Worker::regular), Taken::directory);
    for (const char* path : {"a", "b", "c"}) stack.push(directory(path));
    for (const char* expected : {"a", "b"}) {
        ASSERT_EQ(stack.take(taken, true, Worker::regular), Taken::directory);
        EXPECT_EQ(taken.path, expected);
    }
    // "c" is still pending, so it comes before the child pushed now; a last-pushed-first search
    // would return the child next.
    stack.push(directory("b/child"));
    for (const char* expected : {"c", "b/child"}) {
        ASSERT_EQ(stack.take(taken, true, Worker::regular), Taken::directory);
        EXPECT_EQ(taken.path, expected);
    }
    EXPECT_EQ(stack.take(taken, true, Worker::regular), Taken::over);
    // Without the fixture, each search has to be ended by hand.
    stack.endSearch();
}

TEST(Traversal, KeptSubdirectoriesArePushedInOrderWithTheTakeAndWakeTheWaiting) {
    ReadingPace pace;
    Traversal stack{pace};
    stack.setRoot(directory("root"));
    ASSERT_TRUE(stack.beginSearch(true));
    EXPECT_TRUE(stack.oldestFirst());
    PendingDirectory taken;
    ASSERT_EQ(stack.take(taken, false, Worker::regular), Taken::directory);
    // Starts while the root is taken and the stack is empty, so it waits until the main thread's
    // take pushes something.
    auto other = std::async(std::launch::async, [&stack] {
        PendingDirectory mine;
        if (stack.take(mine, false, Worker::regular) != Taken::directory) return std::string("nothing");
        // Gives up the busy mark without asking for more work. Left out, the main thread's last
        // take would wait for this worker instead of returning over.
        stack.finish();
        return mine.path;
    });
    while (!stack.workersWaiting()) std::this_thread::yield();
    std::vector<PendingDirectory> found;
    for (const char* path : {"a", "b", "c"}) found.push_back(directory(path));
    // One call finishes the root, pushes all three and takes the oldest. The waiting worker
    // therefore cannot slip in and get "a"; it gets "b", and "c" is left for the next take.
    ASSERT_EQ(stack.take(taken, true, Worker::regular, found, false), Taken::directory);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(taken.path, "a");
    ASSERT_EQ(other.wait_for(10s), std::future_status::ready) << "the pushes woke nobody";
    EXPECT_EQ(other.get(), "b");
    ASSERT_EQ(stack.take(taken, true, Worker::regular), Taken::directory);
    EXPECT_EQ(taken.path, "c");
    EXPECT_EQ(stack.take(taken, true, Worker::regular), Taken::over);
    stack.endSearch();
}

TEST(Traversal, AWorkerWithEntriesToDeliverStaysBusyInsteadOfWaiting) {
    StackFixture fixture;
    Traversal& stack = fixture.stack;
    PendingDirectory first;
    ASSERT_EQ(stack.take(first, false, Worker::regular), Taken::directory);
    // Has no directory of its own, so only the first worker's busy mark keeps it waiting.
    auto second = takeInAnotherWorker(stack);
    ASSERT_TRUE(stillWaiting(second));
    // The stack is empty: the first worker is told to deliver first and is
    // still busy, so the search does not end under it.
    std::vector<PendingDirectory> nothingFound;
    // The last argument says that the worker still has entries to deliver. With nothing to take,
    // the call returns deliverFirst and leaves the busy mark in place, so the worker has to call
    // take again after delivering.
    const Taken taken = stack.take(first, true, Worker::regular, nothingFound, true);
    EXPECT_NE(taken, Taken::directory);
    EXPECT_EQ(taken, Taken::deliverFirst);
    EXPECT_FALSE(stack.done());
    EXPECT_TRUE(stillWaiting(second));
    // Delivered: its next take ends the search.
    EXPECT_EQ(stack.take(first, true, Worker::regular), Taken::over);
    // Ten seconds is a ceiling that turns a lost wake-up into a failed assertion; a woken worker
    // is ready long before.
    ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(second.get());
    EXPECT_TRUE(stack.done());
}

TEST(Traversal, AWorkerWaitsWhileAnotherIsBusyAndGetsWhatItPushes) {
    StackFixture fixture;
    Traversal& stack = fixture.stack;
    PendingDirectory first;
    ASSERT_EQ(stack.take(first, false, Worker::regular), Taken::directory);

    // The result tells apart three outcomes: "nothing" if the first take ended, "child" if just
    // one directory came, and "child and more" if a second one did.
    auto second = std::async(std::launch::async, [&stack] {
        PendingDirectory taken;
        const bool took = stack.take(taken, false, Worker::regular) == Taken::directory;
        // Finishing with nothing left waits while the first worker is busy,
        // and ends once it is not.
        const bool tookAgain = took && stack.take(taken, true, Worker::regular) == Taken::directory;
        return std::string(took ? taken.path : "nothing") + (tookAgain ? " and more" : "");
    });
    ASSERT_TRUE(stillWaiting(second)) << "took from an empty stack while a worker was busy";
    stack.push(directory("child"));
    while (stack.currentSearchPath() != "child") std::this_thread::yield();
    PendingDirectory next;
    // The loop above has made sure that the second worker holds "child"; otherwise this take could
    // get it. Whichever worker finishes last brings the busy count to zero and ends the search for
    // both.
    EXPECT_EQ(stack.take(next, true, Worker::regular), Taken::over);
    ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(second.get(), "child");
    EXPECT_TRUE(stack.done());
}

// After an abort, take returns over even with directories pending. They stay on the stack and are
// counted, and done stays false, so a stopped search can be told from one that ran out of work.
TEST(Traversal, AnAbortWakesTheWaitingAndKeepsWhatNoWorkerTook) {
    StackFixture fixture;
    Traversal& stack = fixture.stack;
    PendingDirectory taken;
    ASSERT_EQ(stack.take(taken, false, Worker::regular), Taken::directory);
    auto waiting = takeInAnotherWorker(stack);
    ASSERT_TRUE(stillWaiting(waiting));
    stack.abort();
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
    EXPECT_TRUE(stack.stopRequested());
    // A push is still accepted after the stop, so what a worker found in its last directory is not
    // lost.
    stack.push(directory("pushed while stopping"));
    EXPECT_EQ(stack.take(taken, true, Worker::regular), Taken::over);
    EXPECT_EQ(stack.pendingCount(), 1u);
    EXPECT_FALSE(stack.done()) << "a stopped search counts as ended by itself";
}

TEST(Traversal, AnAbortWithNoSearchRunningChangesNothing) {
    ReadingPace pace;
    Traversal stack{pace};
    stack.setRoot(directory("root"));
    // The abort comes before beginSearch, so it must leave no stop request behind for the search
    // that follows.
    stack.abort();
    ASSERT_TRUE(stack.beginSearch());
    EXPECT_FALSE(stack.stopRequested());
    PendingDirectory taken;
    EXPECT_EQ(stack.take(taken, false, Worker::regular), Taken::directory);
    stack.finish();
    stack.endSearch();
}

TEST(Traversal, AnInFlightWorkerRestsWhileTheReadingIsQuick) {
    const struct {
        const char* name;
        bool slow;
    } cases[] = {{"quick", false}, {"slow", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so every round has its own pace and a search with only the
        // root pending.
        StackFixture fixture(c.slow);
        Traversal& stack = fixture.stack;
        auto inFlight = std::async(std::launch::async, [&stack] {
            PendingDirectory taken;
            const bool took = stack.take(taken, false, Worker::inFlight) == Taken::directory;
            // Only a worker that took a directory has a busy mark to give back; in the quick case
            // it returns without one.
            if (took) stack.finish();
            return took;
        });
        if (c.slow) {
            ASSERT_EQ(inFlight.wait_for(10s), std::future_status::ready);
            EXPECT_TRUE(inFlight.get());
            EXPECT_EQ(stack.pendingCount(), 0u);
            continue;
        }
        ASSERT_TRUE(stillWaiting(inFlight)) << "took a directory while the reading was quick";
        // A regular worker takes the root, the in-flight one goes on
        // resting, and the end of the search wakes it.
        PendingDirectory taken;
        ASSERT_EQ(stack.take(taken, false, Worker::regular), Taken::directory);
        EXPECT_EQ(taken.path, "root");
        // The resting worker holds no directory, so it does not keep the search from ending here.
        EXPECT_EQ(stack.take(taken, true, Worker::regular), Taken::over);
        ASSERT_EQ(inFlight.wait_for(10s), std::future_status::ready);
        EXPECT_FALSE(inFlight.get());
    }
}

}  // namespace
}  // namespace ferrow
