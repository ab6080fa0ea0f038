// The record of one listed file, as the host receives it.
#ifndef FERROW_RUN_FOUND_FILE_H
#define FERROW_RUN_FOUND_FILE_H

#include <ferrow/ferrow.h>

#include <string>
#include <string_view>

#include "platform/listing.h"

namespace ferrow {

// Fills `record` (a fresh one, as the worker's queue makes it) for `entry`,
// whose details have been read, listed in the directory whose prefix (path
// plus separator, or empty) is `directoryPrefix`, with the timestamp texts
// of its times.
void fillFoundFile(FoundFile& record, const std::string& directoryPrefix, const platform::ListingEntry& entry,
                   std::string_view lastWriteText, std::string_view creationText);

// The same record made whole, its texts formatted here. Pure; safe on any
// number of threads at once.
FoundFile makeFoundFile(const std::string& directoryPrefix, const platform::ListingEntry& entry);

}  // namespace ferrow

#endif  // FERROW_RUN_FOUND_FILE_H
