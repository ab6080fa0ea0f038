// The delivery of matched entries to the host's callbacks.
//
// A delivery hands a record to the pre-filter and then, unless that returned
// 0, to the entry-view callback, the found-entry callback or the found-file
// callback, whichever the host set first in that order, under deliveryLock so
// that the host's callbacks never run concurrently. The record is moved into
// the callback's argument. Without a pre-filter, an entry-view delivery needs
// no record: the worker queues the entry's texts in one buffer and the host
// sees views of them. An exception from a callback is kept for
// FileSearch_Scan to rethrow and stops the search; it never leaves the
// delivery. deliveryLock is never held with the directory stack's locks: the
// stop for such an exception is requested once it is released.
#ifndef FERROW_SHARED_DELIVERY_H
#define FERROW_SHARED_DELIVERY_H

#include <ferrow/ferrow.h>
#include <ferrow/search_options.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/listing.h"
#include "shared/search_state.h"

namespace ferrow {

// A matched record with what the other callbacks learn beside it.
struct PendingDelivery {
    FoundFile record;
    EntryInfo info;
    platform::FileTime lastWriteTime;
    platform::FileTime creationTime;
};

// The records one worker has matched and not yet delivered, in the order it
// handled them. Owned by that worker.
using PendingDeliveries = std::vector<PendingDelivery>;

// A matched entry waiting to be shown as an EntryView: its texts are ranges
// of its queue's buffer.
struct PendingView {
    std::size_t pathStart = 0;
    std::size_t folderLength = 0;
    std::size_t pathLength = 0;
    std::size_t lastWriteTextStart = 0;
    std::size_t lastWriteTextLength = 0;
    std::size_t creationTextStart = 0;
    std::size_t creationTextLength = 0;
    std::int64_t size = 0;
    platform::FileTime lastWriteTime;
    platform::FileTime creationTime;
    EntryInfo info;
};

// The views one worker has matched and not yet delivered. Owned by that
// worker; the buffer keeps its room from one directory to the next.
struct PendingViews {
    std::string text;
    std::vector<PendingView> views;
    bool empty() const { return views.empty(); }
    std::size_t size() const { return views.size(); }
    void clear() {
        text.clear();
        views.clear();
    }
};

// When a worker offers its queue: just after an entry joined it, or when the
// directory it listed has ended.
enum class Offer { entryQueued, directoryEnded };

// Delivers the worker's queue if deliveryLock is free, in the order it was
// queued. When another worker is delivering, the entries wait in the queue
// instead of the worker waiting for deliveryLock, so that under contention
// the lock changes hands once per queue rather than once per entry. After an
// entry joined, the lock is tried only when the queue's length reaches the
// next power of two; at the end of a directory it is tried at any length. A
// full queue is delivered waiting for the lock. With one worker the lock is
// always free and every entry is delivered at once.
void offerPending(SearchState& state, PendingDeliveries& pending, Offer offer)
    FERROW_EXCLUDES(state.deliveryLock, state.traversal.stackLock, state.traversal.busyLock);
void offerPending(SearchState& state, PendingViews& pending, Offer offer)
    FERROW_EXCLUDES(state.deliveryLock, state.traversal.stackLock, state.traversal.busyLock);

// Delivers the queued entries, waiting for deliveryLock. Once the search is
// stopping only the first of them is delivered, the one the worker would
// have been waiting with; the others stand for entries it would never have
// handled, and are dropped.
void deliverPending(SearchState& state, PendingDeliveries& pending)
    FERROW_EXCLUDES(state.deliveryLock, state.traversal.stackLock, state.traversal.busyLock);
void deliverPending(SearchState& state, PendingViews& pending)
    FERROW_EXCLUDES(state.deliveryLock, state.traversal.stackLock, state.traversal.busyLock);

}  // namespace ferrow

#endif  // FERROW_SHARED_DELIVERY_H
