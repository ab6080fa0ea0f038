// The traversal of one search, shared by every worker of it: the stack of
// directories still to be listed, the life of the run (running, done,
// stopping, the current search path, who is busy), and the protocol by which
// the workers take directories, push what they find and agree that the
// search is over or stopped.
//
// The stack is last in, first out, so that a search reads depth-first; a
// host may ask for the oldest first instead (breadth-first), which keeps more
// directories pending for many workers on a cold tree.
//
// One directory's life:
//
//        push              take                          next take (or finish)
//   ────────────► pending ──────► listed by one worker ──────────────────────► done
//                 (stack)         (counted in busyWorkers;
//                                  pushes its subdirectories)
//
//   1. A worker pushes D under stackLock and signals workAvailable after
//      the unlock.
//   2. A worker takes D under stackLock: D leaves the stack, becomes the
//      current search path, and busyWorkers grows by one under busyLock.
//   3. It lists D with no lock held, pushing each subdirectory (step 1).
//   4. Its next take leaves the busy count and takes the next directory in
//      the same hold of stackLock, which halves the lock's traffic.
//   Reading oldest first, a worker keeps the subdirectories it finds and
//   pushes them all in the hold of its next take, once the directory's files
//   are delivered, so a directory costs one hold of stackLock instead of one
//   per subdirectory plus one.
//   End: a take that finds the stack empty and nobody busy marks the search
//      done and wakes every waiting worker. Since only a busy worker pushes,
//      and busyWorkers changes only under both locks, the test is exact; a
//      worker starts waiting only while it holds stackLock, where the final
//      decision is also made, so no wake-up is lost.
//   Stop: abort sets abortRequested and wakes every waiting worker under
//      stackLock. From then on take says over, so the stack keeps every
//      directory not yet begun; a worker that is listing stops after the entry
//      at hand (stopRequested) and finishes.
//
// In-flight workers (beyond workerCount) take a directory only while the
// reading pace says the reading is slow; otherwise they rest on the pace's
// condition with stackLock, passing on the workAvailable signal they may
// have taken. The regular workers never rest, so the search ends as it would
// without them.
//
// Locks: stackLock guards the stack, the current search path and whether a
// search runs, and is the mutex of both conditions; busyLock guards
// busyWorkers and is taken only inside stackLock. The delivery lock is never
// held with either (shared/delivery.h).
//
// Thread-safe: every member may be called from any thread, except where it
// says otherwise.
#ifndef FERROW_SHARED_TRAVERSAL_H
#define FERROW_SHARED_TRAVERSAL_H

#include <atomic>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "platform/listing.h"
#include "shared/mutex.h"
#include "shared/pending_directory.h"
#include "shared/reading_pace.h"

namespace ferrow {

class Traversal {
public:
    enum class Worker { regular, inFlight };

    explicit Traversal(ReadingPace& pace) : pace_(pace) {}
    Traversal(const Traversal&) = delete;
    Traversal& operator=(const Traversal&) = delete;

    // Between searches: the stack then holds only `root`.
    void setRoot(PendingDirectory&& root) FERROW_EXCLUDES(stackLock);

    // Marks a search as running; false when one already runs. Clears the
    // stop request, the busy count and the current search path. Taking
    // oldestFirst, the workers take the oldest pending directory instead of
    // the newest, which reads the tree breadth-first.
    bool beginSearch(bool oldestFirst = false) FERROW_EXCLUDES(stackLock);
    // Once every worker has ended: no search runs.
    void endSearch() FERROW_EXCLUDES(stackLock);
    bool searchRunning() const { return running_.load(); }

    // Lets the next search end by itself again (FileSearch_Init).
    void clearDone() { done_.store(false); }
    bool done() const { return done_.load(); }

    // Whether the running search takes the oldest pending directory first.
    bool oldestFirst() const FERROW_EXCLUDES(stackLock);

    void push(PendingDirectory&& directory) FERROW_EXCLUDES(stackLock);
    // Pushes every directory of `found`, in order, in one hold, and empties it.
    // All or nothing: when it throws (std::bad_alloc), `found` is as it was
    // and none of it is pending.
    void pushAll(std::vector<PendingDirectory>& found) FERROW_EXCLUDES(stackLock);
    // Whether a worker waits for a directory to be pushed; a hint, read
    // without the lock, by which tests force an interleaving.
    bool workersWaiting() const { return waitingWorkers_.load(std::memory_order_relaxed) != 0; }

    // What a take gives the worker.
    enum class Taken {
        directory,     // its next directory, in `directory`; the worker is busy
        deliverFirst,  // deliver the entries it holds, then take again; still busy
        over,          // the search is over or stopping; the worker is not busy
    };

    // Gives the worker its next directory in `directory`, waiting while
    // other workers may still push one. With `finishing`, the worker first
    // leaves the busy count of the directory it has listed. The previous
    // content of `directory` is freed outside the lock.
    //
    // Every directory in `found` is pushed first (pushAll, all or nothing),
    // in the same hold. With `holdsEntries`, the worker still holds entries
    // for the host: where it would wait or rest, it stays busy and is told
    // deliverFirst, so that the search never ends while entries wait.
    Taken take(PendingDirectory& directory, bool finishing, Worker worker, std::vector<PendingDirectory>& found,
               bool holdsEntries) FERROW_EXCLUDES(stackLock);
    // A take that pushes nothing and holds no entries, so never deliverFirst.
    Taken take(PendingDirectory& directory, bool finishing, Worker worker) FERROW_EXCLUDES(stackLock);
    // Leaves the busy count without taking another directory.
    void finish() FERROW_EXCLUDES(stackLock);

    // Asks the running search to stop; no effect when none runs.
    void abort() FERROW_EXCLUDES(stackLock);
    // Marks the search as stopping without taking stackLock, where a lock
    // the stack's may not nest with is held; abort must follow once it is
    // released, to wake the waiting workers.
    void markStopping() { abortRequested_.store(true, std::memory_order_relaxed); }
    // The workers' check after each entry and around each wait.
    bool stopRequested() const { return abortRequested_.load(std::memory_order_relaxed); }

    // Wakes the resting in-flight workers and the scanning thread when the
    // reading has turned slow.
    void wakeResting() FERROW_EXCLUDES(stackLock);
    // On the scanning thread: waits until the reading turns slow (true), or
    // the search ends or stops first (false).
    bool waitForSlowReading() FERROW_EXCLUDES(stackLock);

    std::string currentSearchPath() const FERROW_EXCLUDES(stackLock);
    // For tests: how many directories wait, and between searches which.
    std::size_t pendingCount() const FERROW_EXCLUDES(stackLock);
    std::vector<PendingDirectory> pendingDirectories() const FERROW_EXCLUDES(stackLock);

    // Held for less time than a sleep and a wake-up take, so a worker that
    // finds it taken spins briefly first. The fields it guards share its
    // line; what every worker reads for every entry lives elsewhere.
    alignas(64) mutable Mutex stackLock{Mutex::Holds::briefly};
    mutable Mutex busyLock FERROW_ACQUIRED_AFTER(stackLock);

private:
    bool nobodyBusy() FERROW_REQUIRES(stackLock);
    void leaveBusyCount() FERROW_REQUIRES(stackLock);
    void wakeEveryone() FERROW_REQUIRES(stackLock);
    // Pushes under the held lock, all or nothing; returns how many were pushed.
    std::size_t pushLocked(std::vector<PendingDirectory>& found) FERROW_REQUIRES(stackLock);
    void signalPushed(std::size_t pushed);

    ReadingPace& pace_;
    ConditionVariable workAvailable_;  // waited on with stackLock
    // What a push or a take writes starts a new line, apart from the lock
    // and from the flags every worker reads for every entry.
    alignas(64) std::deque<PendingDirectory> pending_ FERROW_GUARDED_BY(stackLock);  // newest: back
    bool oldestFirst_ FERROW_GUARDED_BY(stackLock) = false;
    std::string currentSearchPath_ FERROW_GUARDED_BY(stackLock);
    // Changed and read only with stackLock held as well.
    int busyWorkers_ FERROW_GUARDED_BY(busyLock) = 0;
    // Written under stackLock (but for markStopping), read anywhere.
    alignas(64) std::atomic<bool> running_{false};
    std::atomic<bool> abortRequested_{false};
    std::atomic<bool> done_{false};       // set once the search ended by itself
    std::atomic<int> waitingWorkers_{0};  // changed under stackLock, around each wait for work
};

}  // namespace ferrow

#endif  // FERROW_SHARED_TRAVERSAL_H
