// The delivery of matched records to the host's callbacks.
//
// A delivery hands a record to the pre-filter and then, unless that returned
// 0, to the found-entry callback if the host set one and to the found-file
// callback otherwise, under deliveryLock so that the host's callbacks never
// run concurrently. The record is moved into the callback's argument. An
// exception from a callback is kept for FileSearch_Scan to rethrow and stops
// the search; it never leaves the delivery. deliveryLock is never held with
// the directory stack's locks: the stop for such an exception is requested
// once it is released.
#ifndef FERROW_SEARCH_DELIVERY_H
#define FERROW_SEARCH_DELIVERY_H

#include <ferrow/ferrow.h>
#include <ferrow/search_options.h>

#include <vector>

#include "search/search_state.h"

namespace ferrow {

// A matched record with what the entry callback learns beside it.
struct PendingDelivery {
    FoundFile record;
    EntryInfo info;
};

// The records one worker has matched and not yet delivered, in the order it
// handled them. Owned by that worker.
using PendingDeliveries = std::vector<PendingDelivery>;

// Delivers `record` after the worker's pending ones. When another worker is
// delivering, the record waits in `pending` instead of the worker waiting for
// deliveryLock, so that under contention the lock changes hands once per
// queue rather than once per file; a full queue is delivered waiting for the
// lock. With one worker the lock is always free and every record is
// delivered at once.
void offerFoundFile(SearchState& state, PendingDeliveries& pending, FoundFile&& record, const EntryInfo& info)
    FERROW_EXCLUDES(state.deliveryLock, state.directories.stackLock, state.directories.busyLock);

// Delivers the pending records, waiting for deliveryLock. Once the search is
// stopping only the first of them is delivered, the one the worker would
// have been waiting with; the others stand for entries it would never have
// handled, and are dropped.
void deliverPendingFiles(SearchState& state, PendingDeliveries& pending)
    FERROW_EXCLUDES(state.deliveryLock, state.directories.stackLock, state.directories.busyLock);

}  // namespace ferrow

#endif  // FERROW_SEARCH_DELIVERY_H
