/*
 * Builds the record of a listed entry and passes matched records from a worker's own queue to the
 * host's callbacks. Both delivery functions drain that queue through the same loop while holding
 * the shared deliveryLock. offerFoundFile may return with records still queued, so a worker must
 * call deliverPendingFiles before it discards its queue.
 */
#include "search/found_file.h"

#include <utility>

#include "scan/search_worker.h"
#include "scan/timestamp_text.h"
#include "search/search_failure.h"
#include "search/search_state.h"

namespace ferrow {

FoundFile makeFoundFile(const std::string& directoryPrefix, const platform::ListingEntry& entry) {
    FoundFile record;
    record.folder = directoryPrefix;
    record.name.assign(entry.name, entry.nameLength);
    record.fullPath.reserve(directoryPrefix.size() + entry.nameLength);
    record.fullPath.append(directoryPrefix).append(entry.name, entry.nameLength);
    // Widening before the shift keeps the high half: sizeHigh 1 and sizeLow 5 give 4294967301.
    record.size = static_cast<std::int64_t>((std::uint64_t{entry.sizeHigh} << 32) | entry.sizeLow);
    record.creationTime = formatFileTime(entry.creationTime);
    record.lastWriteTime = formatFileTime(entry.lastWriteTime);
    return record;
}

namespace {

// A worker's queue is delivered, waiting for the lock, once it holds this
// many records.
constexpr std::size_t kMaxPendingFiles = 64;

// The delivery itself.
void deliverLocked(SearchState& state, PendingDelivery& delivery) FERROW_REQUIRES(state.deliveryLock) {
    FoundFile& record = delivery.record;
    try {
        if (state.preFilter) {
            const int result = state.preFilter(record);
            // Stored before the move below, so the callback's copy carries the result.
            record.preFilterResult = result;
            if (result == 0) return;
        }
        // The worker never reads its record again, so the callback's own copy
        // is made by moving.
        if (state.options.foundEntryCallback)
            state.options.foundEntryCallback(std::move(record), delivery.info);
        else
            state.foundFileCallback(std::move(record));
    } catch (...) {
        stopSearchWithExceptionLocked(state, std::current_exception());
    }
}

void deliverPendingLocked(SearchState& state, PendingDeliveries& pending) FERROW_REQUIRES(state.deliveryLock) {
    for (PendingDelivery& delivery : pending) {
        deliverLocked(state, delivery);
        // Tested after a delivery, not before, so the first record goes out even when a stop is
        // already requested.
        if (state.abortRequested.load(std::memory_order_relaxed)) break;
    }
    // Removes moved-from, rejected and undelivered records alike; the vector keeps its capacity
    // for the worker's next matches.
    pending.clear();
}

}  // namespace

void offerFoundFile(PendingDeliveries& pending, FoundFile&& record, const EntryInfo& info) {
    SearchState& state = searchState();
    pending.push_back(PendingDelivery{std::move(record), info});
    // The count includes the record just added, so the 64th one waits for the lock.
    if (pending.size() >= kMaxPendingFiles)
        state.deliveryLock.lock();
    else if (!state.deliveryLock.tryLock())
        return;
    deliverPendingLocked(state, pending);
    state.deliveryLock.unlock();
}

void deliverPendingFiles(PendingDeliveries& pending) {
    if (pending.empty()) return;
    SearchState& state = searchState();
    MutexGuard delivering(state.deliveryLock);
    deliverPendingLocked(state, pending);
}

}  // namespace ferrow
