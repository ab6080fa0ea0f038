// Worker threads of a search.
//
// Map: runSearch starts and joins the workers; searchWorker is each worker's
// loop (take a directory, list it, account for it); listDirectory handles the
// entries of one directory; handleFile is the road of one file to delivery.
//
// Protocol. All workers share one last-in, first-out stack of directory
// paths. stackLock guards the stack and currentSearchPath and is the mutex of
// workAvailable; busyLock guards busyWorkers and is only taken inside
// stackLock, so busyWorkers is read and written under both and the test for
// the end of the search, "stack empty and no worker busy", is exact. A worker
// takes the top directory (becoming busy), lists it with no lock held, pushes
// each subdirectory under stackLock and signals workAvailable after the
// unlock, and finally leaves the busy count under both locks. A worker that
// finds the stack empty ends the search if no worker is busy: it sets
// searchDone and broadcasts workAvailable after releasing stackLock.
// Otherwise it waits on workAvailable; a waiter holds stackLock when it starts
// waiting and the final decision is taken under the same lock, so no wake-up
// is lost. A woken worker looks at searchDone and then starts a new pass.
// deliveryLock is held alone, around each delivery. A worker that finds it
// taken queues the file and goes on listing (offerFoundFile), and hands the
// queue over before it pushes a subdirectory and when the directory ends, so
// the files a directory lists before a subdirectory still reach the host
// before any file below it.
//
// Stopping. FileSearch_Abort sets abortRequested under stackLock and
// broadcasts workAvailable; the request holds until the scan returns, so it
// also stops workers started after it. Workers act on it after each handled
// entry (so each handles at most one further entry, and a delivery under way
// still reaches the host), around the wait for work, and before taking a
// directory.
// A stopping worker closes its listing and leaves the busy count, so nothing
// stays held or open; the stack keeps what no worker took. The stop is
// cooperative because thread cancellation would also fire inside system and
// host calls, and on some platforms skips C++ destructors.
#include "scan/search_worker.h"

#include <string>
#include <utility>

#include "platform/listing.h"
#include "search/found_file.h"
#include "search/search_state.h"
#include "tag/file_tag.h"

namespace ferrow {
namespace {

int createThreadByDefault(pthread_t* thread, void* (*start)(void*)) {
    return pthread_create(thread, nullptr, start, nullptr);
}

std::atomic<ThreadCreator> threadCreator{createThreadByDefault};

// What a worker keeps from one directory to the next.
struct WorkerContext {
    std::string directory;        // the path taken from the stack
    std::string directoryPrefix;  // the path plus a separator, or empty
    platform::DirectoryListing listing;
    platform::ListingEntry entry;
    PendingDeliveries pending;  // matched files waiting for deliveryLock
};

bool stopRequested(const SearchState& state) { return state.abortRequested.load(std::memory_order_relaxed); }

void handleFile(SearchState& state, WorkerContext& worker) {
    // A name the tag refuses needs neither the file's details nor a record:
    // nobody would ever see either.
    if (!fileTagAdmitsName(state.fileTag, std::string_view(worker.entry.name, worker.entry.nameLength))) return;
    if (!platform::readEntryDetails(worker.listing, worker.entry)) return;  // vanished
    FoundFile record = makeFoundFile(worker.directoryPrefix, worker.entry);
    if (!matchesFileTagDetails(state.fileTag, record.size, record.lastWriteTime, record.creationTime)) return;
    offerFoundFile(worker.pending, std::move(record));
}

void pushDirectory(SearchState& state, std::string&& path) {
    {
        MutexGuard stack(state.stackLock);
        state.pendingDirectories.push_back(std::move(path));
    }
    pthread_cond_signal(&state.workAvailable);
}

// Lists worker.directory. Returns true when the worker must stop.
bool listDirectory(SearchState& state, WorkerContext& worker) {
    worker.directoryPrefix = worker.directory;
    if (!worker.directoryPrefix.empty() && worker.directoryPrefix.back() != platform::kPathSeparator)
        worker.directoryPrefix += platform::kPathSeparator;

    platform::ListingEntry& entry = worker.entry;
    if (!platform::openListing(worker.listing, state.anchor, worker.directory, entry)) return false;
    bool stop = false;
    do {
        if (entry.name[0] == '.') continue;  // hidden names, "." and ".." alike
        if (entry.attributes & platform::kDirectoryAttribute) {
            std::string subdirectory;
            subdirectory.reserve(worker.directoryPrefix.size() + entry.nameLength);
            subdirectory.append(worker.directoryPrefix).append(entry.name, entry.nameLength);
            // Files listed before a subdirectory reach the host before any
            // file below it can.
            deliverPendingFiles(worker.pending);
            pushDirectory(state, std::move(subdirectory));
        } else {
            handleFile(state, worker);
        }
        if (stopRequested(state)) {
            deliverPendingFiles(worker.pending);
            stop = true;
            break;
        }
    } while (platform::nextEntry(worker.listing, entry));
    deliverPendingFiles(worker.pending);
    platform::closeListing(worker.listing);
    return stop;
}

void* searchWorker(void*) {
    SearchState& state = searchState();
    if (state.searchDone.load()) return nullptr;
    WorkerContext worker;
    // stackLock is held at the top of every pass: a worker that has finished
    // a directory, or has been woken, looks for its next one without letting
    // go of the lock in between, which halves the lock's traffic.
    pthread_mutex_lock(&state.stackLock);
    for (;;) {
        // A worker started or between directories after an abort takes
        // nothing more, so the stack keeps every directory not yet begun.
        if (stopRequested(state) || state.searchDone.load()) break;
        if (state.pendingDirectories.empty()) {
            pthread_mutex_lock(&state.busyLock);
            const int busy = state.busyWorkers;
            pthread_mutex_unlock(&state.busyLock);
            if (busy == 0) {
                pthread_mutex_unlock(&state.stackLock);
                state.searchDone.store(true);
                pthread_cond_broadcast(&state.workAvailable);
                return nullptr;
            }
            pthread_cond_wait(&state.workAvailable, &state.stackLock);
            continue;
        }
        pthread_mutex_lock(&state.busyLock);
        ++state.busyWorkers;
        pthread_mutex_unlock(&state.busyLock);
        std::string taken = std::move(state.pendingDirectories.back());
        state.pendingDirectories.pop_back();
        state.currentSearchPath = taken;
        pthread_mutex_unlock(&state.stackLock);
        worker.directory.swap(taken);  // the previous path is freed outside the lock

        const bool stop = listDirectory(state, worker);

        pthread_mutex_lock(&state.stackLock);
        pthread_mutex_lock(&state.busyLock);
        --state.busyWorkers;
        pthread_mutex_unlock(&state.busyLock);
        if (stop) break;
    }
    pthread_mutex_unlock(&state.stackLock);
    return nullptr;
}

}  // namespace

void setThreadCreator(ThreadCreator creator) { threadCreator.store(creator ? creator : createThreadByDefault); }

void requestAbort() {
    SearchState& state = searchState();
    MutexGuard stack(state.stackLock);
    if (!state.searchRunning.load()) return;
    state.abortRequested.store(true);
    pthread_cond_broadcast(&state.workAvailable);
}

void runSearch() {
    SearchState& state = searchState();
    {
        MutexGuard stack(state.stackLock);
        if (state.searchRunning.load()) return;  // a second scan while one runs
        state.searchRunning.store(true);
        state.abortRequested.store(false);
        state.busyWorkers = 0;
        state.currentSearchPath.clear();
    }
    platform::openAnchor(state.anchor, state.scanRoot);

    const ThreadCreator createThread = threadCreator.load();
    for (int attempt = 0; attempt < state.workerCount; ++attempt) {
        pthread_t thread;
        if (createThread(&thread, searchWorker) == 0) state.workers.push_back(thread);
    }
    for (pthread_t thread : state.workers) pthread_join(thread, nullptr);

    platform::closeAnchor(state.anchor);
    std::vector<pthread_t>().swap(state.workers);
    std::exception_ptr failure;
    {
        MutexGuard stack(state.stackLock);
        state.currentSearchPath.clear();
        state.searchRunning.store(false);
    }
    std::swap(failure, state.callbackFailure);
    if (failure) std::rethrow_exception(failure);
}

}  // namespace ferrow
