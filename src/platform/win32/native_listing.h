// The listing handle of the Windows layer: a find handle and the entry
// record that FindFirstFileA and FindNextFileA fill. Owned by one worker; the
// record is reused for every directory that worker lists.
//
// This header is seen by all of the portable code, so it keeps <windows.h>
// and its macros out: the system's types appear only in listing.cpp.
#ifndef FERROW_PLATFORM_WIN32_NATIVE_LISTING_H
#define FERROW_PLATFORM_WIN32_NATIVE_LISTING_H

#include <cstdint>
#include <memory>
#include <string>

namespace ferrow::platform {

// Windows lists directories by path, so the anchor holds no handle: only
// whether the root was found to be a directory when the search began.
using NativeDirectory = bool;
constexpr NativeDirectory kNoDirectory = false;

// Directories are opened by the path the host sees, so a pending directory
// needs nothing beside it.
struct DirectoryKey {};

// The serial number of a volume.
using FileSystemId = std::uint32_t;

enum class ListingStop;

// The system's WIN32_FIND_DATAA, wrapped; defined in listing.cpp.
struct FindData;
struct FindDataDeleter {
    void operator()(FindData* data) const;
};

struct DirectoryListing {
    void* findHandle = nullptr;         // a HANDLE; null when closed
    ListingStop stop{};                 // why the last call returned false
    int error = 0;                      // GetLastError() of a failure, 0 otherwise
    const std::string* path = nullptr;  // the directory being listed, owned by the caller
    std::string pattern;                // what FindFirstFileA was given; kept for its capacity
    std::unique_ptr<FindData, FindDataDeleter> findData;
};

// The search attributes of an entry from its system attributes and, for a
// reparse point, its reparse tag. A directory that is a link of any kind (a
// symbolic link, a junction, or a reparse point whose tag the listing does
// not report) loses its directory bit: it is listed like a file and never
// descended, as the POSIX layer treats a link. A reparse point that names no
// other place (a cloud placeholder, for one) stays a directory.
std::uint32_t searchAttributes(std::uint32_t systemAttributes, std::uint32_t reparseTag);

}  // namespace ferrow::platform

#endif  // FERROW_PLATFORM_WIN32_NATIVE_LISTING_H
