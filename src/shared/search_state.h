// A search: its settings (shared/search_settings.h) and the state of its
// run. Any number of searches may run at once, each on workers of its own;
// nothing of one run is shared with another.
//
// The default search, behind the exported functions, is made on first use
// and never destroyed: its locks outlive every host thread, so
// FileSearch_GetCurrentSearchPath and FileSearch_Abort are safe at any time,
// even while the process exits, and a scan without a preceding
// FileSearch_Init never meets a destroyed lock.
//
// Who writes what: the settings (callbacks, workerCount, fileTag, scanRoot,
// options, seam) are written only by the configuring calls between runs and
// read by the workers without a lock. What is shared during a run is the
// traversal (shared/traversal.h: the directory stack and the run's life,
// with stackLock and busyLock), the reading pace, and what deliveryLock guards here.
#ifndef FERROW_SHARED_SEARCH_STATE_H
#define FERROW_SHARED_SEARCH_STATE_H

#include <ferrow/ferrow.h>
#include <pthread.h>

#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "ignore/ignore_rules.h"
#include "platform/listing.h"
#include "shared/mutex.h"
#include "shared/reading_pace.h"
#include "shared/search_options.h"
#include "shared/search_settings.h"
#include "shared/traversal.h"

namespace ferrow {

// What the ignore rules need of the whole search, made by the scanning
// thread before the workers start and read by them without a lock.
struct IgnoreSetup {
    bool active = false;  // ignore files or host lists in force
    // The root's path below the work tree's top with a trailing '/', or
    // empty: every rule is read relative to the top.
    std::string rootBelowTop;
    std::shared_ptr<const ignore::IgnoreChain> rootChain;  // the ignore files above the root
    bool rootInWorkTree = false;
    // The rules above the root ignore the root or a directory between it
    // and the top: git lists nothing there, so neither does the search.
    bool rootIgnored = false;
    // The host's lists (FileSearch_AddIgnoreRules), compiled for this search.
    std::vector<std::shared_ptr<const ignore::IgnoreRules>> hostLists;
};

struct SearchState : SearchSettings {
    SearchState() = default;
    SearchState(const SearchState&) = delete;
    SearchState& operator=(const SearchState&) = delete;

    // How many workers beyond workerCount keep more directories in flight;
    // written by the scanning thread before the workers start.
    int inFlightWorkers = 0;
    std::vector<pthread_t> workers;  // the scanning thread only

    // The root's descriptor for the running search; written by the scanning
    // thread before the workers start and after they end.
    platform::SearchAnchor anchor;
    IgnoreSetup ignoreSetup;

    ReadingPace readingPace;
    Traversal traversal{readingPace};

    // Held around each delivery, so that the host's callbacks never run
    // concurrently, and never together with the stack's locks. Held for
    // less time than a sleep and a wake-up take; a line of its own.
    alignas(64) Mutex deliveryLock{Mutex::Holds::briefly};
    // The first exception of the running search, thrown by a host callback
    // or by the library's own work on a worker. FileSearch_Scan rethrows it
    // once the workers have ended.
    std::exception_ptr searchFailure FERROW_GUARDED_BY(deliveryLock);

    // A stop asked for before the run may have begun, which the run obeys
    // once it has begun (the C interface's cancel is kept so). The default
    // search never sets it.
    std::atomic<bool> cancelRequested{false};
};

// The default search, which the exported functions drive.
SearchState& searchState();

}  // namespace ferrow

#endif  // FERROW_SHARED_SEARCH_STATE_H
