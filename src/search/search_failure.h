// What the search does with what goes wrong: failures it goes past are told
// to the host's error callback, if it set one; an exception (from a host
// callback, or from the library's own work, such as std::bad_alloc) stops the
// search and is kept for FileSearch_Scan to rethrow.
#ifndef FERROW_SEARCH_SEARCH_FAILURE_H
#define FERROW_SEARCH_SEARCH_FAILURE_H

#include <ferrow/search_options.h>

#include <exception>
#include <string>

#include "platform/listing.h"
#include "search/search_state.h"

namespace ferrow {

// Tells the error callback, under deliveryLock, that `failure` happened at
// `path`. Does nothing without a callback. Called with deliveryLock not held.
void reportSearchFailure(SearchFailure failure, const std::string& path, platform::SystemError error)
    FERROW_EXCLUDES(searchState().deliveryLock);

// Keeps `failure` if it is the search's first and asks the search to stop.
void stopSearchWithException(std::exception_ptr failure) FERROW_EXCLUDES(searchState().deliveryLock);
void stopSearchWithExceptionLocked(std::exception_ptr failure) FERROW_REQUIRES(searchState().deliveryLock);

}  // namespace ferrow

#endif  // FERROW_SEARCH_SEARCH_FAILURE_H
