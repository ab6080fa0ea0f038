// The names of a listed entry on Windows: its name in the host's code page,
// its 8.3 short name where that must stand in for it, the name the file tag
// tests and the one the ignore rules test (see listing.cpp on names).
//
// Threads: any thread, each on its own listing.
#ifndef FERROW_PLATFORM_WIN32_ENTRY_NAMES_H
#define FERROW_PLATFORM_WIN32_ENTRY_NAMES_H

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "platform/listing.h"

namespace ferrow::platform {

// The record of the current entry in the listing's buffer.
inline const FILE_ID_BOTH_DIR_INFO& currentRecord(const DirectoryListing& listing) {
    return *reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(listing.entries.get() + listing.entryOffset);
}

// The length of the record's name, in UTF-16 units.
inline std::size_t nameUnits(const FILE_ID_BOTH_DIR_INFO& record) { return record.FileNameLength / sizeof(wchar_t); }

// The identity a listing record reports, 0 where the file system reports
// none (0 or all ones).
inline std::uint64_t recordIdentity(const FILE_ID_BOTH_DIR_INFO& record) {
    const auto identity = static_cast<std::uint64_t>(record.FileId.QuadPart);
    return identity == ~std::uint64_t{0} ? 0 : identity;
}

// Fills the current entry's names and kind from its record.
void fillEntry(DirectoryListing& listing, ListingEntry& entry);

// Whether no path can carry the entry's name (see isUnwritableInPaths).
bool nameIsUnwritable(const FILE_ID_BOTH_DIR_INFO& record);

}  // namespace ferrow::platform

#endif  // FERROW_PLATFORM_WIN32_ENTRY_NAMES_H
