// The record of one listed file and its delivery to the host's callbacks.
#ifndef FERROW_SEARCH_FOUND_FILE_H
#define FERROW_SEARCH_FOUND_FILE_H

#include <ferrow/ferrow.h>
#include <ferrow/search_options.h>

#include <string>
#include <vector>

#include "platform/listing.h"

namespace ferrow {

// Builds the record of `entry`, whose details have been read, listed in the
// directory whose prefix (path plus separator, or empty) is `directoryPrefix`.
FoundFile makeFoundFile(const std::string& directoryPrefix, const platform::ListingEntry& entry);

// A matched record with what the entry callback learns beside it.
struct PendingDelivery {
    FoundFile record;
    EntryInfo info;
};

// The records one worker has matched and not yet delivered, in the order it
// handled them. Owned by that worker.
using PendingDeliveries = std::vector<PendingDelivery>;

// A delivery hands a record to the pre-filter and then, unless that returned
// 0, to the found-entry callback if the host set one and to the found-file
// callback otherwise, under deliveryLock so that the host's
// callbacks never run concurrently. The record is moved into the callback's
// argument. An exception from a callback is kept for FileSearch_Scan to
// rethrow and stops the search; it never leaves the delivery.
//
// Delivers `record` after the worker's pending ones. When another worker is
// delivering, the record waits in `pending` instead of the worker waiting for
// deliveryLock, so that under contention the lock changes hands once per
// queue rather than once per file; a full queue is delivered waiting for the
// lock. With one worker the lock is always free and every record is
// delivered at once.
void offerFoundFile(PendingDeliveries& pending, FoundFile&& record, const EntryInfo& info);

// Delivers the pending records, waiting for deliveryLock. Once an abort has
// been requested only the first of them is delivered, the one the worker
// would have been waiting with; the others stand for entries it would never
// have handled, and are dropped.
void deliverPendingFiles(PendingDeliveries& pending);

}  // namespace ferrow

#endif  // FERROW_SEARCH_FOUND_FILE_H
