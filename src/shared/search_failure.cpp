/*
 * Tells the host's error callback about failures and keeps a search's first exception. Stopping
 * takes two steps: the exception is stored and the traversal marked as stopping under
 * deliveryLock, then abort is called after the lock is released. An exception from the error
 * callback itself goes the same way.
 */
#include "shared/search_failure.h"

#include <utility>

namespace ferrow {

void keepSearchFailureLocked(SearchState& state, std::exception_ptr failure) {
    // A later exception is dropped, but still marks the traversal as stopping.
    if (!state.searchFailure) state.searchFailure = std::move(failure);
    state.traversal.markStopping();
}

void stopSearchWithException(SearchState& state, std::exception_ptr failure) {
    {
        MutexGuard delivering(state.deliveryLock);
        keepSearchFailureLocked(state, std::move(failure));
    }
    state.traversal.abort();
}

namespace {

// Calls errorCallback untested, so callers must return first when none is set. The report is
// filled before locking, which keeps that work out of the time other deliveries wait.
void report(SearchState& state, SearchFailure failure, const std::string& path, platform::SystemError error,
            std::string message) FERROW_EXCLUDES(state.deliveryLock) {
    SearchError report;
    report.failure = failure;
    report.path = path;
    report.systemError = error;
    report.message = std::move(message);
    // A worker that cannot start carries the threads library's errno-like
    // code on every platform, which the platform's map would misread.
    report.portableError =
        failure == SearchFailure::startWorker ? PortableError::other : platform::portableErrorOf(error);
    // Carries the outcome out of the locked block, so that abort runs without deliveryLock.
    bool threw = false;
    {
        MutexGuard delivering(state.deliveryLock);
        try {
            state.options.errorCallback(report);
        } catch (...) {
            keepSearchFailureLocked(state, std::current_exception());
            threw = true;
        }
    }
    if (threw) state.traversal.abort();
}

}  // namespace

void reportSearchFailure(SearchState& state, SearchFailure failure, const std::string& path,
                         platform::SystemError error) {
    if (!state.options.errorCallback) return;
    report(state, failure, path, error, platform::systemErrorText(error, state.nameEncoding));
}

void reportIgnoreFileFailure(SearchState& state, const std::string& path, platform::SystemError error,
                             const std::string& message) {
    if (!state.options.errorCallback) return;
    report(state, SearchFailure::readIgnoreFile, path, error, message);
}

}  // namespace ferrow
