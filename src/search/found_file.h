// The record of one listed file and its delivery to the host's callbacks.
#ifndef FERROW_SEARCH_FOUND_FILE_H
#define FERROW_SEARCH_FOUND_FILE_H

#include <string>

#include <ferrow/ferrow.h>

#include "platform/listing.h"

namespace ferrow {

// Builds the record of `entry`, whose details have been read, listed in the
// directory whose prefix (path plus separator, or empty) is `directoryPrefix`.
FoundFile makeFoundFile(const std::string& directoryPrefix, const platform::ListingEntry& entry);

// Hands `record` to the pre-filter and then, unless that returned 0, to the
// found-file callback, under deliveryLock so that the host's callbacks never
// run concurrently. The record is moved into the callback's argument and must
// not be read afterwards. An exception from a callback is kept for
// FileSearch_Scan to rethrow and stops the search; it never leaves here.
void deliverFoundFile(FoundFile& record);

}  // namespace ferrow

#endif  // FERROW_SEARCH_FOUND_FILE_H
