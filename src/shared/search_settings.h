// What a host sets on a search before it runs, apart from the state of one
// run: the callbacks, the worker count, the file tag, the root, the options
// and the test seam. Written only between runs, by the thread that
// configures the search, and read by its workers without a lock.
#ifndef FERROW_SHARED_SEARCH_SETTINGS_H
#define FERROW_SHARED_SEARCH_SETTINGS_H

#include <ferrow/ferrow.h>
#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/listing.h"
#include "shared/search_options.h"

namespace ferrow {

constexpr int kMinWorkers = 1;
constexpr int kMaxWorkers = 16;

using ThreadCreator = int (*)(pthread_t* thread, void* (*start)(void*));

// The seam through which tests change what one search meets: how its
// threads start, how slow an open must be to count as slow, and which
// listing calls fail. A host never installs one.
struct TestSeam {
    // Starts each worker; null is pthread_create with default attributes.
    // A creator that fails leaves that worker out. `start` runs a worker of
    // the search whose seam this is, whatever argument it is given.
    ThreadCreator createThread = nullptr;
    // How long a directory must take to open before the reading counts as
    // slow (shared/reading_pace.h); negative is the default. Zero counts the
    // reading as slow from the start and every open as slow, so the
    // in-flight workers start at once and never rest.
    std::int64_t slowOpenNanoseconds = -1;
    // May make a listing call of this search fail as the system would
    // (platform/listing.h).
    platform::ListingFaultHook listingFault = nullptr;
    // Makes each read of a directory's entries return at most this many
    // bytes (at least one entry), as FUSE and NFS do while more entries
    // follow; 0 is the system's own batch. Linux only.
    std::size_t listingBatchBytes = 0;
    // Stands in for the system's count of bytes read from devices
    // (platform/device_reads.h), with the root taken to lie on a device;
    // null is the system's own.
    std::int64_t (*deviceBytesRead)() = nullptr;
    // Rewrites each name a listing reads (platform/listing.h). Windows only.
    platform::ListedNameHook listedNameHook = nullptr;
};

struct SearchSettings {
    boost::function<void(FoundFile)> foundFileCallback;
    boost::function<int(FoundFile&)> preFilter;
    int workerCount = kMaxWorkers;  // always kMinWorkers..kMaxWorkers
    FileTag fileTag;
    std::string scanRoot;  // the root last given to FileSearch_SetScanPath
    SearchOptions options;
    // How the root is read and the names are spelt: the host's encoding for
    // the FileSearch_ functions, UTF-8 for the C interface.
    platform::NameEncoding nameEncoding = platform::NameEncoding::host;
    TestSeam seam;
};

}  // namespace ferrow

#endif  // FERROW_SHARED_SEARCH_SETTINGS_H
