// The scanning thread's part of a search: it opens the root, starts the
// regular workers, starts the in-flight workers once the reading turns slow
// (so a search of a tree in memory never makes them), joins every worker and
// closes the root, whatever way the search ends.
#include "run/search_run.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "platform/device_reads.h"
#include "run/ignore_files.h"
#include "run/seam_threads.h"
#include "run/search_worker.h"
#include "shared/search_failure.h"
#include "shared/search_state.h"

namespace ferrow {
namespace {

void* regularWorker(void* search) {
    runWorker(*static_cast<SearchState*>(search), Traversal::Worker::regular);
    return nullptr;
}

void* inFlightWorker(void* search) {
    runWorker(*static_cast<SearchState*>(search), Traversal::Worker::inFlight);
    return nullptr;
}

void startWorkers(SearchState& state, int count, void* (*start)(void*)) {
    const ThreadCreator createThread = state.seam.createThread;
    for (int attempt = 0; attempt < count; ++attempt) {
        pthread_t thread;
        const int error = createThread ? createThreadThroughSeam(state, &thread, start)
                                       : pthread_create(&thread, nullptr, start, &state);
        if (error == 0)
            state.workers.push_back(thread);
        else
            reportSearchFailure(state, SearchFailure::startWorker, std::string(), error);
    }
}

// Joins and forgets every started worker.
void joinWorkers(SearchState& state) {
    for (pthread_t thread : state.workers) pthread_join(thread, nullptr);
    state.workers.clear();
}

void reportRootFailure(SearchState& state) {
    const platform::SearchAnchor& anchor = state.anchor;
    if (anchor.rootError == 0) return;
    reportSearchFailure(state, anchor.rootIsNotADirectory ? SearchFailure::rootNotDirectory : SearchFailure::openRoot,
                        anchor.rootPath, anchor.rootError);
}

// What the scanning thread does between claiming the search and the end of
// its workers. It may throw std::bad_alloc (while the root is copied, or a
// failure is made for the error callback): runSearch then stops and ends
// whatever it started.
void startWorkersAndJoin(SearchState& state) {
    const SearchOptions& options = state.options;
    const TestSeam& seam = state.seam;
    platform::openAnchor(
        state.anchor, state.scanRoot,
        platform::AnchorOptions{options.oneFileSystem, options.followLinks, options.entryDetails,
                                seam.listingBatchBytes, seam.listingFault, state.nameEncoding, seam.listedNameHook});
    // The scan runs the host's error callback here, and the search may stop
    // for what it throws; the workers then end at once.
    reportRootFailure(state);
    prepareIgnoreSetup(state);

    const int threads = std::max(state.workerCount, state.options.directoriesInFlight);
    state.inFlightWorkers = threads - state.workerCount;
    // Room for every thread before the first starts, so that a started
    // thread is always recorded and joined.
    state.workers.reserve(static_cast<std::size_t>(threads));
    // A threshold the tests installed is judged by the opens alone.
    const std::int64_t threshold = seam.slowOpenNanoseconds;
    ReadingPace::DeviceReadCounter deviceReads = nullptr;
    if (threshold < 0 && state.inFlightWorkers > 0) {
        if (seam.deviceBytesRead)
            deviceReads = seam.deviceBytesRead;
        else if (platform::rootReadsAreCounted(state.anchor))
            deviceReads = &platform::deviceBytesRead;
    }
    state.readingPace.begin(state.inFlightWorkers > 0, threshold < 0 ? ReadingPace::kDefaultSlowOpen : threshold,
                            steadyNanoseconds(), deviceReads);
    startWorkers(state, state.workerCount, regularWorker);
    // Without a regular worker nobody would tell that the reading is slow,
    // or take a directory while it is quick: the in-flight workers then
    // start at once and work as regular ones.
    if (state.inFlightWorkers > 0) {
        if (state.workers.empty())
            startWorkers(state, state.inFlightWorkers, regularWorker);
        else if (state.readingPace.slowFromTheStart() || state.traversal.waitForSlowReading())
            startWorkers(state, state.inFlightWorkers, inFlightWorker);
    }
    joinWorkers(state);
}

// Joins the workers not joined yet, closes the root and lets the next search
// run. Allocates nothing, so it is safe on the way out of a failure.
void endSearch(SearchState& state) {
    joinWorkers(state);
    platform::closeAnchor(state.anchor);
    std::vector<pthread_t>().swap(state.workers);
    state.traversal.endSearch();
}

}  // namespace

void requestAbort(SearchState& state) { state.traversal.abort(); }

void runSearch(SearchState& state) {
    // Breadth-first only pays with several workers; one keeps the stack's
    // depth-first order.
    const bool oldestFirst =
        state.options.breadthFirst && std::max(state.workerCount, state.options.directoriesInFlight) > 1;
    if (!state.traversal.beginSearch(oldestFirst)) return;  // a second scan while one runs
    // A search that ran to its end is over until FileSearch_Init: a scan
    // then opens nothing, reads nothing and tells the host nothing.
    if (state.traversal.done()) {
        state.traversal.endSearch();
        return;
    }
    if (state.cancelRequested.load()) state.traversal.abort();
    try {
        startWorkersAndJoin(state);
    } catch (...) {
        // The scan never returns while a worker it started may still call
        // the host. The scanning thread's own exception is the one rethrown;
        // what a worker kept meanwhile is dropped with the search.
        state.traversal.abort();
        endSearch(state);
        {
            MutexGuard delivering(state.deliveryLock);
            state.searchFailure = nullptr;
        }
        throw;
    }
    endSearch(state);
    std::exception_ptr failure;
    {
        MutexGuard delivering(state.deliveryLock);
        std::swap(failure, state.searchFailure);
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace ferrow
