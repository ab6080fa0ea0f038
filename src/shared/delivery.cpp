/*
 * Delivers a worker's queued entries to the host's callbacks, one at a time under deliveryLock.
 * Queues come in two forms, whole records or ranges of a shared text buffer, and both pass through
 * the same two templates: offerQueue, which may leave the queue for later, and deliverQueue, which
 * waits for the lock. A callback's exception is kept while the lock is held and comes back as
 * false; the template then unlocks, clears the queue and aborts the traversal.
 */
#include "shared/delivery.h"

#include <string_view>
#include <utility>

#include "shared/search_failure.h"

namespace ferrow {
namespace {

// A worker's queue is delivered, waiting for the lock, once it holds this
// many entries.
constexpr std::size_t kMaxPendingFiles = 64;

// An unknown time is told by its seconds alone; it leaves the flag false and both numbers 0, so
// readers must test the flag rather than the zero.
void setTimes(EntryView& view, const platform::FileTime& lastWrite, const platform::FileTime& creation) {
    view.hasLastWriteTime = lastWrite.seconds != platform::kUnknownFileTime.seconds;
    view.lastWriteSeconds = view.hasLastWriteTime ? lastWrite.seconds : 0;
    view.lastWriteNanoseconds = view.hasLastWriteTime ? lastWrite.nanoseconds : 0;
    view.hasCreationTime = creation.seconds != platform::kUnknownFileTime.seconds;
    view.creationSeconds = view.hasCreationTime ? creation.seconds : 0;
    view.creationNanoseconds = view.hasCreationTime ? creation.nanoseconds : 0;
}

// A record shown as a view, for a host that has both a pre-filter and an
// entry-view callback.
EntryView viewOfRecord(const PendingDelivery& delivery) {
    const FoundFile& record = delivery.record;
    EntryView view;
    view.fullPath = record.fullPath;
    view.folder = record.folder;
    view.name = record.name;
    view.size = record.size;
    setTimes(view, delivery.lastWriteTime, delivery.creationTime);
    view.lastWriteText = record.lastWriteTime;
    view.creationText = record.creationTime;
    view.info = delivery.info;
    return view;
}

// The views point into pending.text and hold only until the queue is cleared or its text changes.
// With pathStart 10, pathLength 8 and folderLength 5, the path is characters 10 to 17, the folder
// its first 5 and the name the last 3.
EntryView viewOf(const PendingViews& pending, const PendingView& queued) {
    const std::string_view text(pending.text);
    EntryView view;
    view.fullPath = text.substr(queued.pathStart, queued.pathLength);
    view.folder = view.fullPath.substr(0, queued.folderLength);
    view.name = view.fullPath.substr(queued.folderLength);
    view.size = queued.size;
    setTimes(view, queued.lastWriteTime, queued.creationTime);
    view.lastWriteText = text.substr(queued.lastWriteTextStart, queued.lastWriteTextLength);
    view.creationText = text.substr(queued.creationTextStart, queued.creationTextLength);
    view.info = queued.info;
    return view;
}

// One delivery. False when a callback threw.
bool deliverLocked(SearchState& state, PendingDelivery& delivery) FERROW_REQUIRES(state.deliveryLock) {
    FoundFile& record = delivery.record;
    try {
        if (state.preFilter) {
            const int result = state.preFilter(record);
            record.preFilterResult = result;
            // A filtered-out entry counts as delivered, so the queue goes on with the next one.
            if (result == 0) return true;
        }
        // The worker never reads its record again, so the callback's own copy
        // is made by moving.
        if (state.options.entryViewCallback)
            state.options.entryViewCallback(viewOfRecord(delivery));
        else if (state.options.foundEntryCallback)
            state.options.foundEntryCallback(std::move(record), delivery.info);
        else
            state.foundFileCallback(std::move(record));
        return true;
    } catch (...) {
        keepSearchFailureLocked(state, std::current_exception());
        return false;
    }
}

// Consults no pre-filter and calls entryViewCallback untested, so views may be queued only when
// that callback is set.
bool deliverLocked(SearchState& state, const PendingViews& pending, const PendingView& queued)
    FERROW_REQUIRES(state.deliveryLock) {
    try {
        state.options.entryViewCallback(viewOf(pending, queued));
        return true;
    } catch (...) {
        keepSearchFailureLocked(state, std::current_exception());
        return false;
    }
}

// False when a callback threw, and the search must be stopped once the lock
// is released.
bool deliverQueueLocked(SearchState& state, PendingDeliveries& pending) FERROW_REQUIRES(state.deliveryLock) {
    for (PendingDelivery& delivery : pending) {
        if (!deliverLocked(state, delivery)) return false;
        // Tested after a delivery, not before, so the first entry goes out even when the search is
        // already stopping. Breaking off still returns true, as no callback threw.
        if (state.traversal.stopRequested()) break;
    }
    return true;
}

bool deliverQueueLocked(SearchState& state, PendingViews& pending) FERROW_REQUIRES(state.deliveryLock) {
    for (const PendingView& queued : pending.views) {
        if (!deliverLocked(state, pending, queued)) return false;
        if (state.traversal.stopRequested()) break;
    }
    return true;
}

// The queue is emptied once the lock is released: what is freed then is
// the worker's own.
template <class Queue>
void offerQueue(SearchState& state, Queue& pending, Offer offer) {
    const std::size_t queued = pending.size();
    if (queued == 0) return;
    // A power of two shares no bit with the number below it: 4 & 3 is 0, while 6 & 5 is 4. Zero
    // would pass too, but has returned above.
    const bool powerOfTwo = (queued & (queued - 1)) == 0;
    // After an entry joins, lengths 1, 2, 4, 8, 16 and 32 try the lock, a length such as 5 returns
    // without touching it, and 64 waits for it. Whichever way leads past this test, the lock is
    // held.
    if (queued >= kMaxPendingFiles)
        state.deliveryLock.lock();
    else if ((offer == Offer::entryQueued && !powerOfTwo) || !state.deliveryLock.tryLock())
        return;
    // No guard releases the lock here; the unlock is reached after a throwing callback because
    // deliverLocked catches the exception.
    const bool delivered = deliverQueueLocked(state, pending);
    state.deliveryLock.unlock();
    // Also drops entries left behind by a stop or an exception.
    pending.clear();
    if (!delivered) state.traversal.abort();
}

// Unlike offerQueue, it leaves no entry queued on return: it waits for the lock at any length, and
// an empty queue never takes it.
template <class Queue>
void deliverQueue(SearchState& state, Queue& pending) {
    if (pending.empty()) return;
    bool delivered;
    {
        MutexGuard delivering(state.deliveryLock);
        delivered = deliverQueueLocked(state, pending);
    }
    pending.clear();
    if (!delivered) state.traversal.abort();
}

}  // namespace

void offerPending(SearchState& state, PendingDeliveries& pending, Offer offer) { offerQueue(state, pending, offer); }
void offerPending(SearchState& state, PendingViews& pending, Offer offer) { offerQueue(state, pending, offer); }
void deliverPending(SearchState& state, PendingDeliveries& pending) { deliverQueue(state, pending); }
void deliverPending(SearchState& state, PendingViews& pending) { deliverQueue(state, pending); }

}  // namespace ferrow
