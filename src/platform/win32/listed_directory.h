// Opening an entry of the directory being listed relative to its handle, so
// that the name meets no path rule: for the listing itself and for the
// ignore files read where it lists.
#ifndef FERROW_PLATFORM_WIN32_LISTED_DIRECTORY_H
#define FERROW_PLATFORM_WIN32_LISTED_DIRECTORY_H

#include <cstddef>

#include "platform/listing.h"

namespace ferrow::platform {

// Opens `name` (`bytes` long) in the directory `listing` has open, with
// `access`: the link itself, or with `follow` what it points to. Null (a
// HANDLE) when it cannot be opened, with GetLastError's code unset.
void* openInListedDirectory(const DirectoryListing& listing, const wchar_t* name, std::size_t bytes,
                            bool caseInsensitive, bool follow, unsigned long access);

}  // namespace ferrow::platform

#endif  // FERROW_PLATFORM_WIN32_LISTED_DIRECTORY_H
