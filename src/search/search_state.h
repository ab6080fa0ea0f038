// The one process-wide search state behind the exported functions.
//
// Lifetime: one object with static storage, made when the library is loaded.
// Its locks live as long as the library, so
// FileSearch_GetCurrentSearchPath and FileSearch_Abort are safe at any time
// and a scan without a preceding FileSearch_Init never meets a destroyed lock.
//
// Who writes what: the configuration (callbacks, workerCount, fileTag,
// scanRoot, options) is written only by the host's configuring calls between
// searches and read by the workers without a lock. Everything shared during a search
// names its lock below; the protocol is described in scan/search_worker.cpp.
#ifndef FERROW_SEARCH_SEARCH_STATE_H
#define FERROW_SEARCH_SEARCH_STATE_H

#include <ferrow/ferrow.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "platform/listing.h"
#include "search/mutex.h"
#include "search/search_options.h"

namespace ferrow {

// The directories still to be listed; the top is the back.
using PendingDirectories = std::vector<platform::PendingDirectory>;

constexpr int kMinWorkers = 1;
constexpr int kMaxWorkers = 16;

struct SearchState {
    boost::function<void(FoundFile)> foundFileCallback;
    boost::function<int(FoundFile&)> preFilter;
    int workerCount = kMaxWorkers;  // always kMinWorkers..kMaxWorkers
    FileTag fileTag;
    std::string scanRoot;  // the root last given to FileSearch_SetScanPath
    SearchOptions options;

    // stackLock and deliveryLock are held for less time than a sleep and a
    // wake-up take, so a worker that finds one taken spins briefly first.
    // The stack's locks and condition share lines; deliveryLock has a line
    // of its own. busyLock is only ever taken inside stackLock.
    alignas(64) Mutex stackLock{Mutex::Holds::briefly};
    Mutex busyLock FERROW_ACQUIRED_AFTER(stackLock);
    ConditionVariable workAvailable;  // waited on with stackLock
    // Waited on with stackLock by the extra workers of the deepest reading
    // while the search reads nothing from the device (scan/search_worker.cpp).
    ConditionVariable readingSlowed;
    alignas(64) Mutex deliveryLock{Mutex::Holds::briefly};

    // The fields written during a search start new cache lines, apart from
    // what every worker reads for every entry (the tag, the callbacks, the
    // abort flag), so that pushes and takes do not evict those lines.
    alignas(64) PendingDirectories pendingDirectories FERROW_GUARDED_BY(stackLock);
    std::string currentSearchPath FERROW_GUARDED_BY(stackLock);
    // Changed only with stackLock held as well, so that "stack empty and no
    // worker busy" is decided exactly under stackLock.
    int busyWorkers FERROW_GUARDED_BY(busyLock) = 0;
    std::atomic<bool> searchDone{false};  // set once the search ended by itself
    std::vector<pthread_t> workers;       // the scanning thread only

    // The deepest reading: extraWorkers is how many workers may start beyond
    // workerCount; lastSlowListing is when a worker last waited long for a
    // directory to open (steady-clock nanoseconds), written with no lock held.
    int extraWorkers = 0;  // written by the scanning thread before the workers start
    std::atomic<std::int64_t> lastSlowListing{0};

    // Set under stackLock. searchRunning spans a whole FileSearch_Scan;
    // abortRequested is the cooperative stop the workers check at their two
    // stopping points (after each handled entry, and before and after each
    // wait for work).
    alignas(64) std::atomic<bool> searchRunning{false};
    std::atomic<bool> abortRequested{false};

    // The first exception of the running search, thrown by a host callback
    // or by the library's own work on a worker. FileSearch_Scan rethrows it
    // once the workers have ended.
    std::exception_ptr searchFailure FERROW_GUARDED_BY(deliveryLock);

    // The root's descriptor for the running search; written by the scanning
    // thread before the workers start and after they end.
    platform::SearchAnchor anchor;
};

SearchState& searchState();

}  // namespace ferrow

#endif  // FERROW_SEARCH_SEARCH_STATE_H
