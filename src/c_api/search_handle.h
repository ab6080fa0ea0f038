// What a ferrow_search handle is: one search (shared/search_state.h) with the
// C interface's own settings beside it, and the state that tells whether a
// run is under way.
//
// Locks: handleLock guards whether a run is under way (running, pulling);
// the configuring calls hold it while they write the settings, which a run
// then reads without a lock. The run's own fields are written by the run's
// thread before the workers start, or under the search's deliveryLock.
// errorLock guards the last message. handleLock is never held with the
// search's own locks.
#ifndef FERROW_C_API_SEARCH_HANDLE_H
#define FERROW_C_API_SEARCH_HANDLE_H

#include <ferrow/ferrow_c.h>
#include <pthread.h>

#include <atomic>
#include <string>
#include <vector>

#include "c_api/entry_batch.h"
#include "c_api/pull_queue.h"
#include "ignore/ignore_pattern.h"
#include "shared/mutex.h"
#include "shared/search_state.h"

namespace ferrow::c_api {

// How a run hands its entries to the host.
enum class Delivery { none, entries, batches, pulled };

}  // namespace ferrow::c_api

struct ferrow_search {
    ferrow::SearchState search;

    // Settings, written by the configuring calls while no run is under way.
    ferrow_options options{};
    std::vector<std::string> roots;
    std::vector<ferrow::ignore::IgnorePattern> globs;
    ferrow_entry_callback entryCallback = nullptr;
    void* entryUser = nullptr;
    ferrow_batch_callback batchCallback = nullptr;
    void* batchUser = nullptr;
    ferrow_directory_filter directoryFilter = nullptr;
    void* filterUser = nullptr;
    ferrow_error_callback errorCallback = nullptr;
    void* errorUser = nullptr;

    ferrow::Mutex handleLock;
    ferrow::ConditionVariable runEnded;  // with handleLock
    bool running FERROW_GUARDED_BY(handleLock) = false;
    // Started with ferrow_search_start, and its end not yet handed over by
    // ferrow_search_next; puller is then the run's thread.
    bool pulling FERROW_GUARDED_BY(handleLock) = false;
    pthread_t puller{};

    // The run's own: set before the workers start, or under deliveryLock.
    ferrow::c_api::Delivery delivery = ferrow::c_api::Delivery::none;
    // A callback returned non-zero: nothing more reaches the host.
    std::atomic<bool> stoppedByCallback{false};
    int rootFailure = FERROW_OK;  // of the root being searched
    std::string rootFailureMessage;
    ferrow::c_api::EntryBatch batch;
    ferrow::c_api::PullQueue pull;

    ferrow::Mutex errorLock;
    std::string lastError FERROW_GUARDED_BY(errorLock);
};

#endif  // FERROW_C_API_SEARCH_HANDLE_H
