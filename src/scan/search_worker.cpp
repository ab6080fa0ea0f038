// Worker threads of a search.
//
// Map: runSearch starts and joins the workers; workerLoop is each worker's
// loop (take a directory, list it, account for it); listDirectory handles the
// entries of one directory; handleSubdirectory decides about descending and
// pushes; handleDeliverable is the road of one entry to delivery.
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
//
// Deepest reading. With more directories in flight than workerCount
// (FileSearch_SetDirectoriesInFlight) the workers started after the first
// workerCount are extra: they are there to keep more reads waiting on the
// device, and are only in the way of a search that reads nothing from it
// (more threads than cores, and lock holders preempted). So an extra worker
// takes a directory only while the reading is slow: while some worker has
// waited longer than slowListingThreshold for half of its last eight
// directories to open, within the last kSlowReadingLasts. (One slow open
// alone is as likely a worker preempted on a busy machine; a directory of
// more than kJudgedEntries entries is slow to open even from memory, and is
// not counted.) Otherwise it rests on readingSlowed with stackLock,
// and passes on the workAvailable signal it may have taken. A worker whose
// open was slow after a quiet spell broadcasts readingSlowed under
// stackLock, so no resting worker misses it; the end of the search and an
// abort broadcast it too. The regular workers never rest, so the search ends
// as before; when none of them could be started, the others start at once as
// regular workers. The scanning thread starts the extra workers only when
// the reading first turns slow (it waits on readingSlowed too), so a search
// of a tree in memory never makes them.
//
// Failures. A directory that cannot be opened or read, or an entry whose
// details cannot be read, is skipped and told to the host's error callback
// (search/search_failure.h). An exception from a host callback, or from the
// library's own work on a worker (std::bad_alloc while a record is made),
// stops the search as an abort does and is rethrown by FileSearch_Scan; the
// worker that met it gives back its listing and its busy count first.
#include "scan/search_worker.h"

#include <algorithm>
#include <bitset>
#include <chrono>
#include <string>
#include <utility>

#include "platform/listing.h"
#include "search/found_file.h"
#include "search/search_failure.h"
#include "search/search_state.h"
#include "tag/file_tag.h"

namespace ferrow {
namespace {

int createThreadByDefault(pthread_t* thread, void* (*start)(void*)) {
    return pthread_create(thread, nullptr, start, nullptr);
}

std::atomic<ThreadCreator> threadCreator{createThreadByDefault};

// A directory that takes longer to open than this waited for the device: a
// warm open and first read of its entries take microseconds, a read from a
// disk a quarter of a millisecond or more.
constexpr std::int64_t kDefaultSlowListingThreshold = 200'000;  // nanoseconds
std::atomic<std::int64_t> slowListingThreshold{kDefaultSlowListingThreshold};
// How long the reading counts as slow after the last slow open.
constexpr std::int64_t kSlowReadingLasts = 50'000'000;  // nanoseconds

std::int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What a worker keeps from one directory to the next.
struct WorkerContext {
    platform::PendingDirectory directory;  // taken from the stack
    std::string directoryPrefix;           // its path plus a separator, or empty
    platform::DirectoryListing listing;
    platform::ListingEntry entry;
    PendingDeliveries pending;         // matched files waiting for deliveryLock
    bool extra = false;                // an extra worker of the deepest reading
    unsigned recentSlowOpens = 0;      // one bit per open, the latest lowest; 8 kept
    std::int64_t openedAt = 0;         // when the last open began, steady-clock nanoseconds
    std::int64_t openNanoseconds = 0;  // how long it took
};

bool stopRequested(const SearchState& state) { return state.abortRequested.load(std::memory_order_relaxed); }

// Dot names are skipped unless the host asked for them; "." and ".." always.
bool skipsName(const SearchOptions& options, const char* name) {
    if (name[0] != '.') return false;
    if (!options.showHidden) return true;
    return name[1] == 0 || (name[1] == '.' && name[2] == 0);
}

std::string entryPath(const WorkerContext& worker) {
    std::string path;
    path.reserve(worker.directoryPrefix.size() + worker.entry.nameLength);
    path.append(worker.directoryPrefix).append(worker.entry.name, worker.entry.nameLength);
    return path;
}

// An entry of a kind the host asked for: a file or, when asked, a directory.
// Returns false when its details could not be read, which has been reported.
bool handleDeliverable(SearchState& state, WorkerContext& worker) {
    // A name the tag refuses needs neither the entry's details nor a record:
    // nobody would ever see either.
    const platform::ListingEntry& entry = worker.entry;
    const std::string_view tagName = entry.tagName ? std::string_view(entry.tagName, entry.tagNameLength)
                                                   : std::string_view(entry.name, entry.nameLength);
    if (!fileTagAdmitsName(state.fileTag, tagName)) return true;
    if (!platform::readEntryDetails(worker.listing, worker.entry)) {
        reportSearchFailure(state, SearchFailure::readDetails, entryPath(worker), worker.listing.error);
        return false;
    }
    FoundFile record = makeFoundFile(worker.directoryPrefix, worker.entry);
    if (!matchesFileTagDetails(state.fileTag, record.size, record.lastWriteTime, record.creationTime)) return true;
    offerFoundFile(worker.pending, std::move(record), EntryInfo{worker.entry.kind, worker.directory.depth + 1});
    return true;
}

// Asks the host's filter whether to descend `subdirectory`. A filter that
// throws stops the search, and nothing more is descended.
bool descends(SearchState& state, const platform::PendingDirectory& subdirectory, const WorkerContext& worker) {
    const DirectoryFilter& filter = state.options.directoryFilter;
    if (!filter) return true;
    try {
        return filter(subdirectory.path, std::string(worker.entry.name, worker.entry.nameLength), subdirectory.depth);
    } catch (...) {
        stopSearchWithException(state, std::current_exception());
        return false;
    }
}

void pushDirectory(SearchState& state, platform::PendingDirectory&& directory) {
    {
        MutexGuard stack(state.stackLock);
        state.pendingDirectories.push_back(std::move(directory));
    }
    state.workAvailable.signal();
}

void handleSubdirectory(SearchState& state, WorkerContext& worker) {
    platform::PendingDirectory subdirectory;
    // A directory whose details failed may still open; if it does not, the
    // host has already heard of this path once.
    if (state.options.entryKinds & entryKindBit(EntryKind::directory))
        subdirectory.failureReported = !handleDeliverable(state, worker);
    subdirectory.path = entryPath(worker);
    subdirectory.depth = worker.directory.depth + 1;
    if (!descends(state, subdirectory, worker)) return;
    platform::subdirectoryKey(worker.listing, worker.entry, subdirectory.key);
    // Files listed before a subdirectory reach the host before any file
    // below it can.
    deliverPendingFiles(worker.pending);
    pushDirectory(state, std::move(subdirectory));
}

void reportListingStop(SearchState& state, const WorkerContext& worker) {
    switch (worker.listing.stop) {
        case platform::ListingStop::openFailed:
            // A root that could not be opened was reported once, for the
            // whole search.
            if (state.anchor.rootError == 0 && !worker.directory.failureReported)
                reportSearchFailure(state, SearchFailure::openDirectory, worker.directory.path, worker.listing.error);
            break;
        case platform::ListingStop::readFailed:
            reportSearchFailure(state, SearchFailure::readDirectory, worker.directory.path, worker.listing.error);
            break;
        default:
            break;
    }
}

bool readingIsSlow(const SearchState& state) {
    return steadyNanoseconds() - state.lastSlowListing.load(std::memory_order_relaxed) < kSlowReadingLasts;
}

// Opens worker.directory, timing the open when the search has extra workers.
bool openTimedListing(SearchState& state, WorkerContext& worker) {
    if (state.extraWorkers == 0)
        return platform::openListing(worker.listing, state.anchor, worker.directory, worker.entry);
    worker.openedAt = steadyNanoseconds();
    const bool opened = platform::openListing(worker.listing, state.anchor, worker.directory, worker.entry);
    worker.openNanoseconds = steadyNanoseconds() - worker.openedAt;
    return opened;
}

// Opening a directory also reads its first batch of entries, which takes
// long for a large directory even from memory, so only directories of at most
// kJudgedEntries entries tell whether the reading is slow.
constexpr std::size_t kJudgedEntries = 256;

// Notes how long the last open of a directory of `entries` entries took,
// waking the resting extra workers when it made half of the worker's last
// eight slow after a quiet spell.
void judgeListing(SearchState& state, WorkerContext& worker, std::size_t entries) {
    if (state.extraWorkers == 0 || entries > kJudgedEntries) return;
    const bool slow = worker.openNanoseconds >= slowListingThreshold.load(std::memory_order_relaxed);
    worker.recentSlowOpens = ((worker.recentSlowOpens << 1) | (slow ? 1u : 0u)) & 0xFFu;
    if (!slow || std::bitset<8>(worker.recentSlowOpens).count() < 4) return;
    const std::int64_t previous = state.lastSlowListing.exchange(worker.openedAt, std::memory_order_relaxed);
    if (worker.openedAt - previous < kSlowReadingLasts) return;
    MutexGuard stack(state.stackLock);
    state.readingSlowed.broadcast();
}

// Lists worker.directory. Returns true when the worker must stop.
bool listDirectory(SearchState& state, WorkerContext& worker) {
    platform::makeDirectoryPrefix(worker.directory.path, worker.directoryPrefix);

    platform::ListingEntry& entry = worker.entry;
    if (!openTimedListing(state, worker)) {
        judgeListing(state, worker, 0);
        reportListingStop(state, worker);
        return false;
    }
    const SearchOptions& options = state.options;
    bool stop = false;
    std::size_t entries = 0;
    do {
        ++entries;
        if (skipsName(options, entry.name)) continue;
        if (entry.kindError != 0) {
            reportSearchFailure(state, SearchFailure::readDetails, entryPath(worker), entry.kindError);
        } else if (entry.kind == EntryKind::directory) {
            handleSubdirectory(state, worker);
        } else if (options.entryKinds & entryKindBit(entry.kind)) {
            handleDeliverable(state, worker);
        }
        if (stopRequested(state)) {
            deliverPendingFiles(worker.pending);
            stop = true;
            break;
        }
    } while (platform::nextEntry(worker.listing, entry));
    deliverPendingFiles(worker.pending);
    if (!stop) reportListingStop(state, worker);
    platform::closeListing(worker.listing);
    judgeListing(state, worker, entries);
    return stop;
}

// Lists worker.directory, turning an exception into the stop of the search.
// Returns true when the worker must stop.
bool listDirectoryOrStop(SearchState& state, WorkerContext& worker) {
    try {
        return listDirectory(state, worker);
    } catch (...) {
        platform::closeListing(worker.listing);
        worker.pending.clear();
        stopSearchWithException(state, std::current_exception());
        return true;
    }
}

void leaveBusyCount(SearchState& state) FERROW_REQUIRES(state.stackLock) {
    MutexGuard busy(state.busyLock);
    --state.busyWorkers;
}

// Takes the top directory and becomes busy. A failure to copy the path
// leaves the worker idle, with the directory lost to a search that stops for
// it.
platform::PendingDirectory takeDirectory(SearchState& state) FERROW_REQUIRES(state.stackLock) {
    platform::PendingDirectory taken = std::move(state.pendingDirectories.back());
    state.pendingDirectories.pop_back();
    state.currentSearchPath = taken.path;
    MutexGuard busy(state.busyLock);
    ++state.busyWorkers;
    return taken;
}

bool nobodyBusy(SearchState& state) FERROW_REQUIRES(state.stackLock) {
    MutexGuard busy(state.busyLock);
    return state.busyWorkers == 0;
}

void workerLoop(SearchState& state, WorkerContext& worker) {
    // stackLock is held at the top of every pass: a worker that has finished
    // a directory, or has been woken, looks for its next one without letting
    // go of the lock in between, which halves the lock's traffic.
    MutexGuard stack(state.stackLock);
    for (;;) {
        // A worker started or between directories after an abort takes
        // nothing more, so the stack keeps every directory not yet begun.
        if (stopRequested(state) || state.searchDone.load()) return;
        if (state.pendingDirectories.empty()) {
            if (nobodyBusy(state)) {
                state.searchDone.store(true);
                state.workAvailable.broadcast();
                state.readingSlowed.broadcast();
                return;
            }
            state.workAvailable.wait(state.stackLock);
            continue;
        }
        if (worker.extra && !readingIsSlow(state)) {
            // The directory is left to a regular worker, which may be
            // waiting for the signal this worker took.
            state.workAvailable.signal();
            state.readingSlowed.wait(state.stackLock);
            continue;
        }
        platform::PendingDirectory taken = takeDirectory(state);
        state.stackLock.unlock();
        std::swap(worker.directory, taken);  // the previous path is freed outside the lock
        const bool stop = listDirectoryOrStop(state, worker);
        state.stackLock.lock();
        leaveBusyCount(state);
        if (stop) return;
    }
}

void runWorker(bool extra) {
    SearchState& state = searchState();
    if (state.searchDone.load()) return;
    try {
        WorkerContext worker;
        worker.extra = extra;
        workerLoop(state, worker);
    } catch (...) {
        // Met with stackLock held, which the guard gave back.
        stopSearchWithException(state, std::current_exception());
    }
}

void* regularWorker(void*) {
    runWorker(false);
    return nullptr;
}

void* extraWorker(void*) {
    runWorker(true);
    return nullptr;
}

void startWorkers(SearchState& state, int count, void* (*start)(void*)) {
    const ThreadCreator createThread = threadCreator.load();
    for (int attempt = 0; attempt < count; ++attempt) {
        pthread_t thread;
        const int error = createThread(&thread, start);
        if (error == 0)
            state.workers.push_back(thread);
        else
            reportSearchFailure(state, SearchFailure::startWorker, std::string(), error);
    }
}

// Waits on the scanning thread until the reading turns slow; false when the
// search ends or stops first.
bool waitForSlowReading(SearchState& state) {
    MutexGuard stack(state.stackLock);
    for (;;) {
        if (stopRequested(state) || state.searchDone.load()) return false;
        if (readingIsSlow(state)) return true;
        state.readingSlowed.wait(state.stackLock);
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
    platform::openAnchor(state.anchor, state.scanRoot, state.options.oneFileSystem);
    // The scan runs the host's error callback here, and the search may stop
    // for what it throws; the workers then end at once.
    reportRootFailure(state);

    const int threads = std::max(state.workerCount, state.options.directoriesInFlight);
    state.extraWorkers = threads - state.workerCount;
    // Room for every thread before the first starts, so that a started
    // thread is always recorded and joined.
    state.workers.reserve(static_cast<std::size_t>(threads));
    // The reading counts as quick until slow opens show otherwise; with a
    // threshold of zero it is slow from the start.
    const bool slowFromTheStart = slowListingThreshold.load() == 0;
    state.lastSlowListing.store(steadyNanoseconds() - (slowFromTheStart ? 0 : kSlowReadingLasts));
    startWorkers(state, state.workerCount, regularWorker);
    // The extra workers are only started once the reading turns slow, so a
    // warm search never makes them. Without a regular worker nobody would
    // tell, or take a directory while the reading is quick: they start at
    // once and work as regular ones.
    if (state.extraWorkers > 0) {
        if (state.workers.empty())
            startWorkers(state, state.extraWorkers, regularWorker);
        else if (slowFromTheStart || waitForSlowReading(state))
            startWorkers(state, state.extraWorkers, extraWorker);
    }
    joinWorkers(state);
}

// Joins the workers not joined yet, closes the root and lets the next search
// run. Allocates nothing, so it is safe on the way out of a failure.
void endSearch(SearchState& state) {
    joinWorkers(state);
    platform::closeAnchor(state.anchor);
    std::vector<pthread_t>().swap(state.workers);
    MutexGuard stack(state.stackLock);
    state.currentSearchPath.clear();
    state.searchRunning.store(false);
}

}  // namespace

void setThreadCreator(ThreadCreator creator) { threadCreator.store(creator ? creator : createThreadByDefault); }

void setSlowListingThreshold(std::int64_t nanoseconds) {
    slowListingThreshold.store(nanoseconds < 0 ? kDefaultSlowListingThreshold : nanoseconds);
}

void requestAbort() {
    SearchState& state = searchState();
    MutexGuard stack(state.stackLock);
    if (!state.searchRunning.load()) return;
    state.abortRequested.store(true);
    state.workAvailable.broadcast();
    state.readingSlowed.broadcast();
}

void runSearch() {
    SearchState& state = searchState();
    {
        MutexGuard stack(state.stackLock);
        if (state.searchRunning.load()) return;  // a second scan while one runs
        state.searchRunning.store(true);
        state.abortRequested.store(false);
        MutexGuard busy(state.busyLock);
        state.busyWorkers = 0;
        state.currentSearchPath.clear();
    }
    try {
        startWorkersAndJoin(state);
    } catch (...) {
        // The scan never returns while a worker it started may still call
        // the host. The scanning thread's own exception is the one rethrown;
        // what a worker kept meanwhile is dropped with the search.
        requestAbort();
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
