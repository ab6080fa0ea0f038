// The record of one listed file, as the host receives it.
#ifndef FERROW_SCAN_FOUND_FILE_H
#define FERROW_SCAN_FOUND_FILE_H

#include <ferrow/ferrow.h>

#include <string>

#include "platform/listing.h"

namespace ferrow {

// Builds the record of `entry`, whose details have been read, listed in the
// directory whose prefix (path plus separator, or empty) is `directoryPrefix`.
// Pure; safe on any number of threads at once.
FoundFile makeFoundFile(const std::string& directoryPrefix, const platform::ListingEntry& entry);

}  // namespace ferrow

#endif  // FERROW_SCAN_FOUND_FILE_H
