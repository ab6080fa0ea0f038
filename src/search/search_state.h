// The one process-wide search state behind the exported functions.
//
// Lifetime: one object with static storage, made when the library is loaded.
// Its locks are statically initialised and live as long as the library, so
// FileSearch_GetCurrentSearchPath and FileSearch_Abort are safe at any time
// and a scan without a preceding FileSearch_Init never meets a destroyed lock.
//
// Who writes what: the configuration (callbacks, workerCount, fileTag,
// scanRoot, options) is written only by the host's configuring calls between searches
// and read by the workers without a lock. Everything shared during a search
// names its lock below; the protocol is described in scan/search_worker.cpp.
#ifndef FERROW_SEARCH_SEARCH_STATE_H
#define FERROW_SEARCH_SEARCH_STATE_H

#include <pthread.h>

#include <atomic>
#include <exception>
#include <string>
#include <vector>

#include <ferrow/ferrow.h>

#include "platform/listing.h"
#include "search/search_options.h"

namespace ferrow {

// Full paths of the directories still to be listed; the top is the back.
using PendingDirectories = std::vector<std::string>;

constexpr int kMinWorkers = 1;
constexpr int kMaxWorkers = 16;

struct SearchState {
    boost::function<void(FoundFile)> foundFileCallback;
    boost::function<int(FoundFile&)> preFilter;
    int workerCount = kMaxWorkers;  // always kMinWorkers..kMaxWorkers
    FileTag fileTag;
    std::string scanRoot;  // the root last given to FileSearch_SetScanPath
    SearchOptions options;

    // The fields written during a search start new cache lines, apart from
    // what every worker reads for every entry (the tag, the callbacks, the
    // abort flag), so that pushes and takes do not evict those lines.
    alignas(64) PendingDirectories pendingDirectories;  // stackLock during a search
    std::string currentSearchPath;          // stackLock
    int busyWorkers = 0;                    // stackLock and busyLock
    std::atomic<bool> searchDone{false};    // set once the search ended by itself
    std::vector<pthread_t> workers;         // the scanning thread only

    // Set under stackLock. searchRunning spans a whole FileSearch_Scan;
    // abortRequested is the cooperative stop the workers check at their two
    // stopping points (after each handled entry, and before and after each
    // wait for work).
    alignas(64) std::atomic<bool> searchRunning{false};
    std::atomic<bool> abortRequested{false};

    // The first exception a host callback threw during the running search;
    // deliveryLock. FileSearch_Scan rethrows it once the workers have ended.
    std::exception_ptr callbackFailure;

    // The root's descriptor for the running search; written by the scanning
    // thread before the workers start and after they end.
    platform::SearchAnchor anchor;

    // stackLock and deliveryLock are adaptive where the C library offers it:
    // a worker that finds one taken spins briefly before it sleeps, since the
    // lock is held for less time than a sleep and a wake-up take. The stack's
    // locks and condition share lines; deliveryLock has a line of its own.
#ifdef PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP
#define FERROW_SHORT_HOLD_MUTEX PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP
#else
#define FERROW_SHORT_HOLD_MUTEX PTHREAD_MUTEX_INITIALIZER
#endif
    alignas(64) pthread_mutex_t stackLock = FERROW_SHORT_HOLD_MUTEX;
    pthread_mutex_t busyLock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t workAvailable = PTHREAD_COND_INITIALIZER;  // waited on with stackLock
    alignas(64) pthread_mutex_t deliveryLock = FERROW_SHORT_HOLD_MUTEX;
#undef FERROW_SHORT_HOLD_MUTEX
};

SearchState& searchState();

// Holds a mutex for the lifetime of the guard.
class MutexGuard {
public:
    explicit MutexGuard(pthread_mutex_t& mutex) : mutex_(mutex) { pthread_mutex_lock(&mutex_); }
    ~MutexGuard() { pthread_mutex_unlock(&mutex_); }
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

private:
    pthread_mutex_t& mutex_;
};

}  // namespace ferrow

#endif  // FERROW_SEARCH_SEARCH_STATE_H
