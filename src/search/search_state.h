// The one process-wide search state behind the exported functions.
//
// Lifetime: one object with static storage, made when the library is loaded.
// Its locks live as long as the library, so
// FileSearch_GetCurrentSearchPath and FileSearch_Abort are safe at any time
// and a scan without a preceding FileSearch_Init never meets a destroyed lock.
//
// Who writes what: the configuration (callbacks, workerCount, fileTag,
// scanRoot, options) is written only by the host's configuring calls between
// searches and read by the workers without a lock. What is shared during a
// search is the directory stack (search/directory_stack.h, with stackLock and
// busyLock), the reading pace, and what deliveryLock guards here.
#ifndef FERROW_SEARCH_SEARCH_STATE_H
#define FERROW_SEARCH_SEARCH_STATE_H

#include <ferrow/ferrow.h>
#include <pthread.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "ignore/ignore_rules.h"
#include "platform/listing.h"
#include "search/directory_stack.h"
#include "search/mutex.h"
#include "search/reading_pace.h"
#include "search/search_options.h"

namespace ferrow {

constexpr int kMinWorkers = 1;
constexpr int kMaxWorkers = 16;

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

struct SearchState {
    boost::function<void(FoundFile)> foundFileCallback;
    boost::function<int(FoundFile&)> preFilter;
    int workerCount = kMaxWorkers;  // always kMinWorkers..kMaxWorkers
    FileTag fileTag;
    std::string scanRoot;  // the root last given to FileSearch_SetScanPath
    SearchOptions options;

    // How many workers beyond workerCount keep more directories in flight;
    // written by the scanning thread before the workers start.
    int inFlightWorkers = 0;
    std::vector<pthread_t> workers;  // the scanning thread only

    // The root's descriptor for the running search; written by the scanning
    // thread before the workers start and after they end.
    platform::SearchAnchor anchor;
    IgnoreSetup ignoreSetup;

    ReadingPace readingPace;
    DirectoryStack directories{readingPace};

    // Held around each delivery, so that the host's callbacks never run
    // concurrently, and never together with the stack's locks. Held for
    // less time than a sleep and a wake-up take; a line of its own.
    alignas(64) Mutex deliveryLock{Mutex::Holds::briefly};
    // The first exception of the running search, thrown by a host callback
    // or by the library's own work on a worker. FileSearch_Scan rethrows it
    // once the workers have ended.
    std::exception_ptr searchFailure FERROW_GUARDED_BY(deliveryLock);
};

SearchState& searchState();

}  // namespace ferrow

#endif  // FERROW_SEARCH_SEARCH_STATE_H
