// Starting a search's workers through its test seam's thread creator, which
// passes no argument to the thread it starts.
#ifndef FERROW_RUN_SEAM_THREADS_H
#define FERROW_RUN_SEAM_THREADS_H

#include <pthread.h>

namespace ferrow {

struct SearchState;

// Calls state.seam.createThread so that the thread it starts runs
// start(&state), and returns what the creator returned. Returns once the
// started thread has taken its search, so that several searches may start
// threads through their seams at once.
int createThreadThroughSeam(SearchState& state, pthread_t* thread, void* (*start)(void*));

}  // namespace ferrow

#endif  // FERROW_RUN_SEAM_THREADS_H
