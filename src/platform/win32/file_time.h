// The system's FILETIME (100-nanosecond intervals since 1601-01-01 UTC) as
// the library's own time, for the Win32 listing.
#ifndef FERROW_PLATFORM_WIN32_FILE_TIME_H
#define FERROW_PLATFORM_WIN32_FILE_TIME_H

#include <cstdint>

#include "platform/listing.h"

namespace ferrow::platform {

// A value with the top bit set is no time: kUnknownFileTime.
FileTime fileTimeFromSystem(std::uint64_t intervals);

}  // namespace ferrow::platform

#endif  // FERROW_PLATFORM_WIN32_FILE_TIME_H
