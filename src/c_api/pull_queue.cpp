/*
 * Hands entries from the delivering worker to the host through two batches, with one lock and one
 * condition. push fills one batch until capacity_ is reached; next swaps it with the emptied one
 * and gives out its pointers after the lock is released. begin has to come before a run's first
 * push, and after end, next drains what is left before it reports the result.
 */
#include "c_api/pull_queue.h"

#include <time.h>

#include <utility>

namespace ferrow::c_api {
namespace {

timespec deadlineAfterNanoseconds(long long nanoseconds) {
    timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += static_cast<time_t>(nanoseconds / 1000000000LL);
    deadline.tv_nsec += static_cast<long>(nanoseconds % 1000000000LL);
    // Both parts are below a second, so one carry is enough: 0.7 s plus 0.6 s gives 1.3 s.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}

timespec deadlineAfter(std::int32_t milliseconds) { return deadlineAfterNanoseconds(milliseconds * 1000000LL); }

bool earlier(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

}  // namespace

void PullQueue::begin(std::size_t capacity) {
    MutexGuard holding(pullLock);
    filling_.clear();
    taken_.clear();
    capacity_ = capacity;
    // A capacity of 256 wakes the host at 64 entries; 3 / 4 would be 0 and is raised to 1.
    wakeAt_ = capacity / 4 > 0 ? capacity / 4 : 1;
    hostWaiting_ = false;
    takenInRun_ = 0;
    ended_ = false;
    result_ = FERROW_OK;
}

void PullQueue::push(const ferrow_entry& entry, const std::atomic<bool>& cancelled) {
    bool wakeHost = false;
    {
        MutexGuard holding(pullLock);
        // A loop, because host and workers share one condition and a broadcast wakes both.
        while (filling_.size() >= capacity_ && !cancelled.load()) {
            ++workersWaiting_;
            changed_.wait(pullLock);
            --workersWaiting_;
        }
        if (cancelled.load()) return;
        filling_.append(entry);
        wakeHost = hostWaiting_ && (filling_.size() == 1 || filling_.size() >= wakeAt_);
    }
    if (wakeHost) changed_.broadcast();
}

void PullQueue::end(int result) {
    {
        MutexGuard holding(pullLock);
        ended_ = true;
        result_ = result;
    }
    changed_.broadcast();
}

void PullQueue::wake() {
    { MutexGuard holding(pullLock); }
    // The lock taken above lets a worker that has just read `cancelled` as false reach its wait
    // first; otherwise this broadcast could come before the wait and be lost.
    changed_.broadcast();
}

PullQueue::Taken PullQueue::next(const ferrow_entry** entries, std::uint32_t* count, std::int32_t timeoutMilliseconds) {
    Taken taken;
    bool wakeWorkers = false;
    // Ends the life of the entries from the previous call, even if this one times out.
    taken_.clear();
    {
        MutexGuard holding(pullLock);
        const timespec deadline = deadlineAfter(timeoutMilliseconds < 0 ? 0 : timeoutMilliseconds);
        hostWaiting_ = true;
        while (filling_.empty() && !ended_) {
            if (timeoutMilliseconds < 0) {
                changed_.wait(pullLock);
            } else if (!changed_.waitUntil(pullLock, deadline) && filling_.empty() && !ended_) {
                hostWaiting_ = false;
                taken.code = FERROW_ETIMEDOUT;
                return taken;
            }
        }
        // A few entries came: wait a little for more, so that the host takes
        // batches rather than single entries, but never past its deadline.
        if (!ended_ && filling_.size() < wakeAt_ && takenInRun_ >= capacity_) {
            timespec gathered = deadlineAfterNanoseconds(kGatherNanoseconds);
            if (timeoutMilliseconds >= 0 && earlier(deadline, gathered)) gathered = deadline;
            while (!ended_ && filling_.size() < wakeAt_ && changed_.waitUntil(pullLock, gathered)) {
            }
        }
        hostWaiting_ = false;
        // Empty here means ended: entries queued before the end go out first, and the call after
        // them reports the result.
        if (filling_.empty()) {
            taken.ended = true;
            taken.code = result_;
            return taken;
        }
        std::swap(filling_, taken_);
        takenInRun_ += taken_.size();
        wakeWorkers = workersWaiting_ > 0;
    }
    // A worker may wait for the room just made.
    if (wakeWorkers) changed_.broadcast();
    *entries = taken_.entries();
    *count = static_cast<std::uint32_t>(taken_.size());
    return taken;
}

}  // namespace ferrow::c_api
