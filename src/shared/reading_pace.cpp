#include "shared/reading_pace.h"

#include <bitset>
#include <chrono>

namespace ferrow {

std::int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ReadingPace::begin(bool judging, std::int64_t slowOpenNanoseconds, std::int64_t now,
                        DeviceReadCounter deviceReads) {
    judging_ = judging;
    slowOpenNanoseconds_ = slowOpenNanoseconds;
    deviceReads_ = deviceReads;
    deviceReadsAtStart_ = deviceReads_ ? deviceReads_() : -1;
    readFromDevice_.store(deviceReadsAtStart_ < 0, std::memory_order_relaxed);
    // Quick until slow opens show otherwise.
    lastSlowOpen_.store(slowFromTheStart() ? now : now - kSlowReadingLasts, std::memory_order_relaxed);
}

bool ReadingPace::judgeOpen(OpenHistory& history, std::int64_t openedAt, std::int64_t took, std::size_t entries) {
    if (!judging_ || entries > kJudgedEntries) return false;
    const bool slow = took >= slowOpenNanoseconds_;
    history.recentSlowOpens = ((history.recentSlowOpens << 1) | (slow ? 1u : 0u)) & 0xFFu;
    if (!slow || std::bitset<8>(history.recentSlowOpens).count() < 4) return false;
    // Asked only where the opens say slow, which warm is seldom.
    if (!readFromDevice_.load(std::memory_order_relaxed)) {
        const std::int64_t bytes = deviceReads_();
        if (bytes >= 0 && bytes <= deviceReadsAtStart_) return false;
        readFromDevice_.store(true, std::memory_order_relaxed);
    }
    std::int64_t previous = lastSlowOpen_.load(std::memory_order_relaxed);
    while (previous < openedAt && !lastSlowOpen_.compare_exchange_weak(previous, openedAt, std::memory_order_relaxed)) {
    }
    // Only the open that ends a quiet spell wakes anyone; an open that
    // began before the latest one changes nothing.
    return openedAt - previous >= kSlowReadingLasts;
}

}  // namespace ferrow
