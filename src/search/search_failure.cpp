#include "search/search_failure.h"

#include <utility>

#include "scan/search_worker.h"

namespace ferrow {

void stopSearchWithExceptionLocked(std::exception_ptr failure) {
    SearchState& state = searchState();
    if (!state.searchFailure) state.searchFailure = std::move(failure);
    requestAbort();
}

void stopSearchWithException(std::exception_ptr failure) {
    MutexGuard delivering(searchState().deliveryLock);
    stopSearchWithExceptionLocked(std::move(failure));
}

void reportSearchFailure(SearchFailure failure, const std::string& path, platform::SystemError error) {
    SearchState& state = searchState();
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
        stopSearchWithExceptionLocked(std::current_exception());
    }
}

}  // namespace ferrow
