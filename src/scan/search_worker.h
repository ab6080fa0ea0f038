// The worker threads: traversal of the shared stack, end of the search and
// stopping on request.
#ifndef FERROW_SCAN_SEARCH_WORKER_H
#define FERROW_SCAN_SEARCH_WORKER_H

#include <pthread.h>

#include <cstdint>

namespace ferrow {

// Runs one search on workerCount threads (more when the host asked for more
// directories in flight) and returns when all have ended.
// Called by FileSearch_Scan on the host's thread.
void runSearch();

// Asks the running search to stop; no effect when none runs. Any thread.
void requestAbort();

// Test seam for thread creation; the default is pthread_create with default
// attributes. A creator that fails leaves that worker out.
using ThreadCreator = int (*)(pthread_t* thread, void* (*start)(void*));
void setThreadCreator(ThreadCreator creator);

// Test seam: how long a directory must take to open before the search counts
// its reading as slow, starts the extra workers of the deepest reading and
// wakes them. Zero counts the reading as slow from the start and every open
// as slow, so the extra workers start at once and never rest; a negative
// value restores the default.
void setSlowListingThreshold(std::int64_t nanoseconds);

}  // namespace ferrow

#endif  // FERROW_SCAN_SEARCH_WORKER_H
