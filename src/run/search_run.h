// One run of a search: the scanning thread starts the workers, waits for
// them and ends the search, and any thread may ask it to stop.
#ifndef FERROW_RUN_SEARCH_RUN_H
#define FERROW_RUN_SEARCH_RUN_H

namespace ferrow {

struct SearchState;

// Runs one search on workerCount threads (more when the host asked for more
// directories in flight) and returns when all have ended. Called on the
// host's thread (by FileSearch_Scan for the default search).
void runSearch(SearchState& state);

// Asks the running search to stop; no effect when none runs. Any thread.
void requestAbort(SearchState& state);

}  // namespace ferrow

#endif  // FERROW_RUN_SEARCH_RUN_H
