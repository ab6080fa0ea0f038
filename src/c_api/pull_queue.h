// The entries of a run started with ferrow_search_start, on their way from
// the workers (one delivery at a time, under the search's delivery lock) to
// the host's thread in ferrow_search_next. The workers fill one batch while
// the host holds the other; a worker waits while a full batch waits for the
// host, so a slow host slows the run instead of filling memory.
//
// Thread-safe: push from the delivering worker, next from the host's
// thread, end from the run's thread, wake from any thread.
#ifndef FERROW_C_API_PULL_QUEUE_H
#define FERROW_C_API_PULL_QUEUE_H

#include <ferrow/ferrow_c.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "c_api/entry_batch.h"
#include "shared/mutex.h"

namespace ferrow::c_api {

class PullQueue {
public:
    // Before a run: empty, not ended, at most `capacity` entries waiting.
    void begin(std::size_t capacity) FERROW_EXCLUDES(pullLock);
    // Copies `entry` in, waiting while the queue is full; drops it once
    // `cancelled` is set.
    void push(const ferrow_entry& entry, const std::atomic<bool>& cancelled) FERROW_EXCLUDES(pullLock);
    // The run has ended with `result`.
    void end(int result) FERROW_EXCLUDES(pullLock);
    // Wakes a worker waiting in push, so that it sees a cancel.
    void wake() FERROW_EXCLUDES(pullLock);

    struct Taken {
        int code = FERROW_OK;  // FERROW_OK with entries, FERROW_ETIMEDOUT, or the run's result once ended
        bool ended = false;
    };
    // Hands over what was gathered, waiting up to `timeoutMilliseconds`
    // (negative: without limit). The entries stay valid until the next call.
    Taken next(const ferrow_entry** entries, std::uint32_t* count, std::int32_t timeoutMilliseconds)
        FERROW_EXCLUDES(pullLock);

    Mutex pullLock;

private:
    // Waking the host for every entry would cost a wake-up per entry and
    // hand it batches of a few: a worker wakes it for the first entry of a
    // batch, when a quarter of a batch waits, and at the end; a host woken
    // by the first entry waits up to kGatherNanoseconds more for the rest,
    // once a batch's worth has been taken (the first entries of a run come
    // at once, for a host that wants only those).
    static constexpr long kGatherNanoseconds = 1000000;

    ConditionVariable changed_;  // with pullLock: an entry came, the host took, or the run ended
    EntryBatch filling_ FERROW_GUARDED_BY(pullLock);
    std::size_t capacity_ FERROW_GUARDED_BY(pullLock) = 1;
    std::size_t wakeAt_ FERROW_GUARDED_BY(pullLock) = 1;  // a quarter of capacity_, at least one
    bool hostWaiting_ FERROW_GUARDED_BY(pullLock) = false;
    int workersWaiting_ FERROW_GUARDED_BY(pullLock) = 0;
    std::size_t takenInRun_ FERROW_GUARDED_BY(pullLock) = 0;
    bool ended_ FERROW_GUARDED_BY(pullLock) = false;
    int result_ FERROW_GUARDED_BY(pullLock) = FERROW_OK;
    EntryBatch taken_;  // the host's thread only
};

}  // namespace ferrow::c_api

#endif  // FERROW_C_API_PULL_QUEUE_H
