// The reading pace: whether the search is waiting for directories to come
// from the device, judged from how long the workers take to open them. It
// decides when the in-flight workers (the workers beyond workerCount that
// FileSearch_SetDirectoriesInFlight asks for) start, and when they take
// directories or rest: more reads in flight only help while the reading is
// slow, and on a tree in memory more threads than cores are only in the way.
//
// Judging: a worker whose last eight opens of directories of at most
// kJudgedEntries entries were slow (longer than the threshold) four times or
// more makes the reading slow for kSlowReadingLasts from its latest slow
// open. One slow open alone is as likely a worker preempted on a busy
// machine; a directory of more entries is slow to open even from memory.
// Where the system counts the process's device reads for the root, the
// reading turns slow only once something was read from a device since the
// search began, so a tree in memory never counts as slow, however busy the
// machine.
//
// Thread-safe: judgeOpen and isSlow may be called by any worker with no lock
// held; rest and wakeResting are called with the directory stack's lock,
// which is the mutex of the condition the resting workers wait on, so no
// resting worker misses a wake-up.
#ifndef FERROW_SHARED_READING_PACE_H
#define FERROW_SHARED_READING_PACE_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "shared/mutex.h"

namespace ferrow {

// Steady-clock nanoseconds.
std::int64_t steadyNanoseconds();

class ReadingPace {
public:
    // A warm open and first read of a directory take microseconds, a read
    // from a disk a quarter of a millisecond or more.
    static constexpr std::int64_t kDefaultSlowOpen = 200'000;      // nanoseconds
    static constexpr std::int64_t kSlowReadingLasts = 50'000'000;  // nanoseconds
    static constexpr std::size_t kJudgedEntries = 256;

    // What one worker remembers of its own opens; owned by that worker.
    struct OpenHistory {
        unsigned recentSlowOpens = 0;  // one bit per open, the latest lowest; 8 kept
    };

    // Bytes read from devices so far (platform::deviceBytesRead), or -1.
    using DeviceReadCounter = std::int64_t (*)();

    // Before a search, on the scanning thread with no worker running. With
    // `judging` false (no in-flight workers) nothing is judged. A threshold
    // of zero counts the reading as slow for the whole search, however long
    // a worker takes to come to its first take.
    // With `deviceReads` (given only when judging), the reading is slow only
    // after a device read.
    void begin(bool judging, std::int64_t slowOpenNanoseconds, std::int64_t now,
               DeviceReadCounter deviceReads = nullptr);

    bool judging() const { return judging_; }
    bool slowFromTheStart() const { return slowOpenNanoseconds_ == 0; }
    bool isSlow(std::int64_t now) const {
        return slowFromTheStart() || now - lastSlowOpen_.load(std::memory_order_relaxed) < kSlowReadingLasts;
    }

    // Notes that a worker began an open at `openedAt` that took `took` and
    // found `entries` entries. True when it made the reading slow after a
    // quiet spell: the caller then wakes the resting workers.
    bool judgeOpen(OpenHistory& history, std::int64_t openedAt, std::int64_t took, std::size_t entries);

    // Waits for the reading to turn slow (or for a wake-up of another kind).
    void rest(Mutex& stackLock) FERROW_REQUIRES(stackLock) { readingSlowed_.wait(stackLock); }
    void wakeResting(Mutex& stackLock) FERROW_REQUIRES(stackLock) {
        (void)stackLock;
        readingSlowed_.broadcast();
    }

private:
    bool judging_ = false;
    std::int64_t slowOpenNanoseconds_ = kDefaultSlowOpen;
    // The start of the latest slow open that made the reading slow; it never
    // moves back, whatever order the workers finish their opens in.
    std::atomic<std::int64_t> lastSlowOpen_{0};
    DeviceReadCounter deviceReads_ = nullptr;
    std::int64_t deviceReadsAtStart_ = 0;
    // Set once a device read was seen, or when none will be asked for.
    std::atomic<bool> readFromDevice_{true};
    ConditionVariable readingSlowed_;
};

}  // namespace ferrow

#endif  // FERROW_SHARED_READING_PACE_H
