#include "search/delivery.h"

#include <utility>

#include "search/search_failure.h"

namespace ferrow {
namespace {

// A worker's queue is delivered, waiting for the lock, once it holds this
// many records.
constexpr std::size_t kMaxPendingFiles = 64;

// The delivery itself. False when a callback threw.
bool deliverLocked(SearchState& state, PendingDelivery& delivery) FERROW_REQUIRES(state.deliveryLock) {
    FoundFile& record = delivery.record;
    try {
        if (state.preFilter) {
            const int result = state.preFilter(record);
            record.preFilterResult = result;
            if (result == 0) return true;
        }
        // The worker never reads its record again, so the callback's own copy
        // is made by moving.
        if (state.options.foundEntryCallback)
            state.options.foundEntryCallback(std::move(record), delivery.info);
        else
            state.foundFileCallback(std::move(record));
        return true;
    } catch (...) {
        keepSearchFailureLocked(state, std::current_exception());
        return false;
    }
}

// False when a callback threw, and the search must be stopped once the lock
// is released.
bool deliverPendingLocked(SearchState& state, PendingDeliveries& pending) FERROW_REQUIRES(state.deliveryLock) {
    bool delivered = true;
    for (PendingDelivery& delivery : pending) {
        delivered = deliverLocked(state, delivery);
        if (!delivered || state.directories.stopRequested()) break;
    }
    pending.clear();
    return delivered;
}

}  // namespace

void offerFoundFile(SearchState& state, PendingDeliveries& pending, FoundFile&& record, const EntryInfo& info) {
    pending.push_back(PendingDelivery{std::move(record), info});
    if (pending.size() >= kMaxPendingFiles)
        state.deliveryLock.lock();
    else if (!state.deliveryLock.tryLock())
        return;
    const bool delivered = deliverPendingLocked(state, pending);
    state.deliveryLock.unlock();
    if (!delivered) state.directories.abort();
}

void deliverPendingFiles(SearchState& state, PendingDeliveries& pending) {
    if (pending.empty()) return;
    bool delivered;
    {
        MutexGuard delivering(state.deliveryLock);
        delivered = deliverPendingLocked(state, pending);
    }
    if (!delivered) state.directories.abort();
}

}  // namespace ferrow
