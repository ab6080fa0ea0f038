// The directory listing and time conversion that the scan needs of the
// operating system. One implementation per platform (posix/, win32/), chosen
// by the build; the portable traversal in scan/ uses nothing else.
//
// Threads: a DirectoryListing belongs to one worker at a time. The functions
// keep no shared state apart from the test fault hook, so any number of
// workers may call them at once on their own listings.
#ifndef FERROW_PLATFORM_LISTING_H
#define FERROW_PLATFORM_LISTING_H

#include <cstddef>
#include <cstdint>
#include <string>

// DirectoryListing, NativeDirectory and kNoDirectory of this platform.
#include "native_listing.h"

namespace ferrow::platform {

// The separator of the platform's paths.
#if defined(_WIN32)
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// Attribute bit of an entry that the search descends into.
constexpr std::uint32_t kDirectoryAttribute = 0x10;

// 100-nanosecond intervals since 1601-01-01 00:00:00 UTC. Values with the top
// bit set are refused by fileTimeToSystemTime; kUnknownFileTime is one of
// them and stands for a time the platform cannot report.
using FileTime = std::uint64_t;
constexpr FileTime kUnknownFileTime = ~FileTime{0};

// One entry of a listing. `name` points into the listing's own buffer and is
// valid until the next call on that listing. The details (times and size) are
// filled only by readEntryDetails.
struct ListingEntry {
    std::uint32_t attributes = 0;
    const char* name = nullptr;  // NUL-terminated
    std::size_t nameLength = 0;
    FileTime creationTime = kUnknownFileTime;
    FileTime lastWriteTime = kUnknownFileTime;
    std::uint32_t sizeHigh = 0;
    std::uint32_t sizeLow = 0;
};

// Where a search started. Directories below the root are opened relative to
// it, never through a link; see openListing.
struct SearchAnchor {
    std::string rootPath;    // the root exactly as the host gave it
    std::string rootPrefix;  // the root's directory prefix: with a separator unless empty
    NativeDirectory rootDirectory = kNoDirectory;
};

// Opens the root for a search; an anchor whose root cannot be opened makes
// every openListing below it fail.
void openAnchor(SearchAnchor& anchor, const std::string& rootPath);
void closeAnchor(SearchAnchor& anchor);

// Opens `directoryPath` (the root or a path below it) and fills the first
// entry. Returns false when the directory cannot be listed for any reason or
// yields no entry; the listing is then closed.
bool openListing(DirectoryListing& listing, const SearchAnchor& anchor,
                 const std::string& directoryPath, ListingEntry& entry);

// Fills the next entry; false at the end of the listing or when it fails.
bool nextEntry(DirectoryListing& listing, ListingEntry& entry);

// Fills the times and the size of the current entry. False when the entry
// vanished between the listing and this call.
bool readEntryDetails(DirectoryListing& listing, ListingEntry& entry);

// Closes the directory; the listing's buffer is kept for the next one.
void closeListing(DirectoryListing& listing);

// A file time split into UTC calendar fields (proleptic Gregorian).
struct SystemTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// False for a time the platform refuses (top bit set).
bool fileTimeToSystemTime(FileTime time, SystemTime& fields);

// Test seam: a hook that may make a listing call fail as the system would.
// It receives the call and the directory path and returns 0 to let the call
// proceed, or an errno value to fail it. Only tests install one.
//   openDirectory   opening a directory for listing
//   readEntries     each read of a batch of entries
//   readDetails     reading one file's times and size (the file is skipped)
//   resolveBeneath  the kernel's confined open (openat2) of a path below the
//                   root, called with that relative path; ENOSYS or EPERM
//                   make the layer fall back to its component-by-component
//                   walk as on a kernel or filter that refuses openat2.
// Installing or removing a hook forgets such a fall-back.
enum class ListingCall { openDirectory, readEntries, readDetails, resolveBeneath };
using ListingFaultHook = int (*)(ListingCall call, const std::string& directoryPath);
void setListingFaultHook(ListingFaultHook hook);

}  // namespace ferrow::platform

#endif  // FERROW_PLATFORM_LISTING_H
