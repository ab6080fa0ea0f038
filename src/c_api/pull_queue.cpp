#include "c_api/pull_queue.h"

#include <time.h>

#include <utility>

namespace ferrow::c_api {
namespace {

timespec deadlineAfter(std::int32_t milliseconds) {
    timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}

}  // namespace

void PullQueue::begin(std::size_t capacity) {
    MutexGuard holding(pullLock);
    filling_.clear();
    taken_.clear();
    capacity_ = capacity;
    ended_ = false;
    result_ = FERROW_OK;
}

void PullQueue::push(const ferrow_entry& entry, const std::atomic<bool>& cancelled) {
    {
        MutexGuard holding(pullLock);
        while (filling_.size() >= capacity_ && !cancelled.load()) changed_.wait(pullLock);
        if (cancelled.load()) return;
        filling_.append(entry);
    }
    changed_.broadcast();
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
    changed_.broadcast();
}

PullQueue::Taken PullQueue::next(const ferrow_entry** entries, std::uint32_t* count, std::int32_t timeoutMilliseconds) {
    Taken taken;
    taken_.clear();
    {
        MutexGuard holding(pullLock);
        const timespec deadline = deadlineAfter(timeoutMilliseconds < 0 ? 0 : timeoutMilliseconds);
        while (filling_.empty() && !ended_) {
            if (timeoutMilliseconds < 0) {
                changed_.wait(pullLock);
            } else if (!changed_.waitUntil(pullLock, deadline) && filling_.empty() && !ended_) {
                taken.code = FERROW_ETIMEDOUT;
                return taken;
            }
        }
        if (filling_.empty()) {
            taken.ended = true;
            taken.code = result_;
            return taken;
        }
        std::swap(filling_, taken_);
    }
    // A worker may wait for the room just made.
    changed_.broadcast();
    *entries = taken_.entries();
    *count = static_cast<std::uint32_t>(taken_.size());
    return taken;
}

}  // namespace ferrow::c_api
