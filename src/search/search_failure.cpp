/*
 * Routes failures two ways: to the host's error callback, or into searchFailure with a request to
 * abort. Both run under deliveryLock.
 */
#include "search/search_failure.h"

#include <utility>

#include "scan/search_worker.h"

namespace ferrow {

void stopSearchWithExceptionLocked(SearchState& state, std::exception_ptr failure) {
    // The first exception wins; a later one is dropped, though the abort is requested again.
    if (!state.searchFailure) state.searchFailure = std::move(failure);
    requestAbort();
}

void stopSearchWithException(SearchState& state, std::exception_ptr failure) {
    MutexGuard delivering(state.deliveryLock);
    stopSearchWithExceptionLocked(state, std::move(failure));
}

void reportSearchFailure(SearchState& state, SearchFailure failure, const std::string& path,
                         platform::SystemError error) {
    if (!state.options.errorCallback) return;
    SearchError report;
    report.failure = failure;
    report.path = path;
    report.systemError = error;
    report.message = platform::systemErrorText(error);
    MutexGuard delivering(state.deliveryLock);
    try {
        state.options.errorCallback(report);
    } catch (...) {
        // The guard already holds deliveryLock, so the locking variant would lock it twice.
        stopSearchWithExceptionLocked(state, std::current_exception());
    }
}

}  // namespace ferrow
