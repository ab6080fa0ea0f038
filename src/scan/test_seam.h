// The one seam through which tests change what a search meets: how its
// threads start, how slow an open must be to count as slow, and which
// listing calls fail. A host never installs one.
#ifndef FERROW_SCAN_TEST_SEAM_H
#define FERROW_SCAN_TEST_SEAM_H

#include <pthread.h>

#include <cstddef>
#include <cstdint>

#include "platform/listing.h"

namespace ferrow {

using ThreadCreator = int (*)(pthread_t* thread, void* (*start)(void*));

struct TestSeam {
    // Starts each worker; null is pthread_create with default attributes.
    // A creator that fails leaves that worker out.
    ThreadCreator createThread = nullptr;
    // How long a directory must take to open before the reading counts as
    // slow (search/reading_pace.h); negative is the default. Zero counts the
    // reading as slow from the start and every open as slow, so the
    // in-flight workers start at once and never rest.
    std::int64_t slowOpenNanoseconds = -1;
    // May make a listing call fail as the system would (platform/listing.h).
    platform::ListingFaultHook listingFault = nullptr;
    // Makes each read of a directory's entries return at most this many
    // bytes (at least one entry), as FUSE and NFS do while more entries
    // follow; 0 is the system's own batch. Linux only.
    std::size_t listingBatchBytes = 0;
    // Stands in for the system's count of bytes read from devices
    // (platform/device_reads.h), with the root taken to lie on a device;
    // null is the system's own.
    std::int64_t (*deviceBytesRead)() = nullptr;
};

// Replaces the whole seam; call it between searches. A default-made seam
// restores the library's own behaviour.
void installTestSeam(const TestSeam& seam);
TestSeam installedTestSeam();

}  // namespace ferrow

#endif  // FERROW_SCAN_TEST_SEAM_H
