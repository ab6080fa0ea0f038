// A worker thread of a search: it takes a directory from the stack, lists
// it, and finishes it, until the search is over or stopped.
#ifndef FERROW_RUN_SEARCH_WORKER_H
#define FERROW_RUN_SEARCH_WORKER_H

#include "shared/search_state.h"
#include "shared/traversal.h"

namespace ferrow {

// The whole life of one worker. An exception from the library's own work or
// from a host callback stops the search (it is kept for FileSearch_Scan);
// the worker gives back its listing and its busy count first.
void runWorker(SearchState& state, Traversal::Worker role);

}  // namespace ferrow

#endif  // FERROW_RUN_SEARCH_WORKER_H
