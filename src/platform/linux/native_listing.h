// The listing handle of the Linux layer: an open directory descriptor and the
// buffer that getdents64 fills. Owned by one worker; the buffer is reused for
// every directory that worker lists.
#ifndef FERROW_PLATFORM_LINUX_NATIVE_LISTING_H
#define FERROW_PLATFORM_LINUX_NATIVE_LISTING_H

#include <sys/stat.h>

#include <cstddef>
#include <memory>
#include <string>

namespace ferrow::platform {

using NativeDirectory = int;
using NativePath = std::string;
constexpr NativeDirectory kNoDirectory = -1;

// A path names one directory exactly on POSIX, so a pending directory needs
// nothing beside it.
struct DirectoryKey {};

// The device of a directory, as stat reports it.
using FileSystemId = dev_t;

// The room of one read of a directory's entries.
constexpr std::size_t kListingBufferSize = 64 * 1024;

enum class ListingStop;
struct SearchAnchor;

struct DirectoryListing {
    int directory = -1;
    const SearchAnchor* anchor = nullptr;  // of the running search, set by openListing
    ListingStop stop{};                    // why the last call returned false
    int error = 0;                         // errno of a failure, 0 otherwise
    const std::string* path = nullptr;     // the directory being listed, owned by the caller
    std::unique_ptr<char[]> buffer;
    std::size_t bufferUsed = 0;    // bytes getdents64 returned
    std::size_t bufferOffset = 0;  // next record to read
    // A read returned 0: no entry follows what the buffer holds.
    bool endSeen = false;
    // A read failed after the buffer had entries; the failure is reported
    // once they are handed out.
    int deferredError = 0;
    // Filled when the listing had to stat an entry to learn its type, so
    // readEntryDetails need not stat it again.
    bool detailsCached = false;
    // The current entry is a link whose target followLink read: the cached
    // details are the target's.
    bool linkFollowed = false;
    struct statx cachedDetails {};
};

}  // namespace ferrow::platform

#endif  // FERROW_PLATFORM_LINUX_NATIVE_LISTING_H
