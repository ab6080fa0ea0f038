// What the search does with what goes wrong: failures it goes past are told
// to the host's error callback, if it set one; an exception (from a host
// callback, or from the library's own work, such as std::bad_alloc) stops the
// search and is kept for FileSearch_Scan to rethrow.
#ifndef FERROW_SHARED_SEARCH_FAILURE_H
#define FERROW_SHARED_SEARCH_FAILURE_H

#include <ferrow/search_options.h>

#include <exception>
#include <string>

#include "platform/listing.h"
#include "shared/search_state.h"

namespace ferrow {

// Tells the error callback, under deliveryLock, that `failure` happened at
// `path`. Does nothing without a callback.
void reportSearchFailure(SearchState& state, SearchFailure failure, const std::string& path,
                         platform::SystemError error) FERROW_EXCLUDES(state.deliveryLock);

// Tells the error callback that the ignore file at `path` cannot be read
// (`error`), or that one of its lines can never match (`error` 0), with
// `message` saying so.
void reportIgnoreFileFailure(SearchState& state, const std::string& path, platform::SystemError error,
                             const std::string& message) FERROW_EXCLUDES(state.deliveryLock);

// Keeps `failure` if it is the search's first and stops the search.
void stopSearchWithException(SearchState& state, std::exception_ptr failure) FERROW_EXCLUDES(state.deliveryLock);

// The same with deliveryLock held: the failure is kept and the workers see
// the stop at their next check, but the waiting ones are woken only by the
// abort the caller requests once it has released deliveryLock.
void keepSearchFailureLocked(SearchState& state, std::exception_ptr failure) FERROW_REQUIRES(state.deliveryLock);

}  // namespace ferrow

#endif  // FERROW_SHARED_SEARCH_FAILURE_H
