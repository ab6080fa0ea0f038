// The worker threads: traversal of the shared stack, end of the search and
// stopping on request.
#ifndef FERROW_SCAN_SEARCH_WORKER_H
#define FERROW_SCAN_SEARCH_WORKER_H

#include <pthread.h>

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

}  // namespace ferrow

#endif  // FERROW_SCAN_SEARCH_WORKER_H
