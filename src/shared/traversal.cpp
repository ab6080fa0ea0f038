#include "shared/traversal.h"

#include <utility>

namespace ferrow {

void Traversal::setRoot(PendingDirectory&& root) {
    MutexGuard stack(stackLock);
    pending_.clear();
    pending_.push_back(std::move(root));
}

bool Traversal::beginSearch(bool oldestFirst) {
    MutexGuard stack(stackLock);
    if (running_.load()) return false;
    running_.store(true);
    oldestFirst_ = oldestFirst;
    abortRequested_.store(false);
    currentSearchPath_.clear();
    MutexGuard busy(busyLock);
    busyWorkers_ = 0;
    return true;
}

void Traversal::endSearch() {
    MutexGuard stack(stackLock);
    currentSearchPath_.clear();
    running_.store(false);
}

bool Traversal::oldestFirst() const {
    MutexGuard stack(stackLock);
    return oldestFirst_;
}

std::size_t Traversal::pushLocked(std::vector<PendingDirectory>& found) {
    // All or nothing: where the stack cannot grow (std::bad_alloc), what was
    // moved goes back, so the caller keeps every directory and no moved-from
    // one, whose empty path would name the current directory, stays pending.
    const std::size_t pendingBefore = pending_.size();
    try {
        for (PendingDirectory& directory : found) pending_.push_back(std::move(directory));
    } catch (...) {
        for (std::size_t moved = pending_.size() - pendingBefore; moved > 0; --moved) {
            found[moved - 1] = std::move(pending_.back());
            pending_.pop_back();
        }
        throw;
    }
    const std::size_t pushed = found.size();
    found.clear();
    return pushed;
}

void Traversal::signalPushed(std::size_t pushed) {
    if (pushed == 1)
        workAvailable_.signal();
    else if (pushed > 1)
        workAvailable_.broadcast();
}

void Traversal::pushAll(std::vector<PendingDirectory>& found) {
    std::size_t pushed;
    {
        MutexGuard stack(stackLock);
        pushed = pushLocked(found);
    }
    signalPushed(pushed);
}

void Traversal::push(PendingDirectory&& directory) {
    {
        MutexGuard stack(stackLock);
        pending_.push_back(std::move(directory));
    }
    workAvailable_.signal();
}

bool Traversal::nobodyBusy() {
    MutexGuard busy(busyLock);
    return busyWorkers_ == 0;
}

void Traversal::leaveBusyCount() {
    MutexGuard busy(busyLock);
    --busyWorkers_;
}

void Traversal::wakeEveryone() {
    workAvailable_.broadcast();
    pace_.wakeResting(stackLock);
}

Traversal::Taken Traversal::take(PendingDirectory& directory, bool finishing, Worker worker) {
    std::vector<PendingDirectory> nothingFound;
    return take(directory, finishing, worker, nothingFound, false);
}

Traversal::Taken Traversal::take(PendingDirectory& directory, bool finishing, Worker worker,
                                 std::vector<PendingDirectory>& found, bool holdsEntries) {
    PendingDirectory taken;  // declared first, so freed after the unlock
    // The others are woken once the lock is released, for what this worker
    // pushed and did not take itself.
    struct SignalAfterUnlock {
        Traversal& stack;
        std::size_t pushed = 0;
        bool took = false;
        ~SignalAfterUnlock() { stack.signalPushed(took && pushed > 0 ? pushed - 1 : pushed); }
    } signalAfterUnlock{*this};
    MutexGuard stack(stackLock);
    signalAfterUnlock.pushed = pushLocked(found);
    if (holdsEntries && !stopRequested() && !done_.load() &&
        (pending_.empty() || (worker == Worker::inFlight && !pace_.isSlow(steadyNanoseconds())))) {
        return Taken::deliverFirst;
    }
    if (finishing) leaveBusyCount();
    for (;;) {
        // A worker started or between directories after an abort takes
        // nothing more, so the stack keeps every directory not yet begun.
        if (stopRequested() || done_.load()) return Taken::over;
        if (pending_.empty()) {
            if (nobodyBusy()) {
                done_.store(true);
                wakeEveryone();
                return Taken::over;
            }
            waitingWorkers_.fetch_add(1, std::memory_order_relaxed);
            workAvailable_.wait(stackLock);
            waitingWorkers_.fetch_sub(1, std::memory_order_relaxed);
            continue;
        }
        if (worker == Worker::inFlight && !pace_.isSlow(steadyNanoseconds())) {
            // The directory is left to a regular worker, which may be
            // waiting for the signal this worker took.
            workAvailable_.signal();
            pace_.rest(stackLock);
            continue;
        }
        break;
    }
    if (oldestFirst_) {
        taken = std::move(pending_.front());
        pending_.pop_front();
    } else {
        taken = std::move(pending_.back());
        pending_.pop_back();
    }
    // A failure to copy the path leaves the worker idle, with the directory
    // lost to a search that stops for it.
    currentSearchPath_ = taken.path;
    {
        MutexGuard busy(busyLock);
        ++busyWorkers_;
    }
    std::swap(directory, taken);
    signalAfterUnlock.took = true;
    return Taken::directory;
}

void Traversal::finish() {
    MutexGuard stack(stackLock);
    leaveBusyCount();
}

void Traversal::abort() {
    MutexGuard stack(stackLock);
    if (!running_.load()) return;
    abortRequested_.store(true);
    wakeEveryone();
}

void Traversal::wakeResting() {
    MutexGuard stack(stackLock);
    pace_.wakeResting(stackLock);
}

bool Traversal::waitForSlowReading() {
    MutexGuard stack(stackLock);
    for (;;) {
        if (stopRequested() || done_.load()) return false;
        if (pace_.isSlow(steadyNanoseconds())) return true;
        pace_.rest(stackLock);
    }
}

std::string Traversal::currentSearchPath() const {
    MutexGuard stack(stackLock);
    return currentSearchPath_;
}

std::size_t Traversal::pendingCount() const {
    MutexGuard stack(stackLock);
    return pending_.size();
}

std::vector<PendingDirectory> Traversal::pendingDirectories() const {
    MutexGuard stack(stackLock);
    return std::vector<PendingDirectory>(pending_.begin(), pending_.end());
}

}  // namespace ferrow
