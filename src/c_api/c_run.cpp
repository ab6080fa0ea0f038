// The runs of the C interface: ferrow_search_run on the host's thread,
// ferrow_search_start and ferrow_search_next on a thread of the library, the
// cancel and the free.
//
// A run searches each root with the handle's search, its entries reaching
// the host through one entry-view callback that applies the C settings the
// search itself has no room for (globs, 64-bit sizes, time ranges with
// nanoseconds) and then calls the host's callback, batches the entries, or
// queues them for ferrow_search_next.
//
// Stopping: a callback's non-zero return sets stoppedByCallback and a cancel
// sets the search's cancelRequested, each before the search is asked to
// stop. Every delivery checks both first, so no callback call begins once
// either is set; a run that begins after a cancel stops at once.
#include <ferrow/ferrow_c.h>

#include <string>
#include <utility>

#include "c_api/c_entries.h"
#include "c_api/call_guard.h"
#include "c_api/search_handle.h"
#include "run/search_run.h"

using ferrow::c_api::CallbackScope;
using ferrow::c_api::Delivery;
using ferrow::c_api::fail;
using ferrow::c_api::guarded;

namespace {

bool deliveryEnded(const ferrow_search& search) {
    return search.stoppedByCallback.load() || search.search.cancelRequested.load();
}

void stopFromCallback(ferrow_search& search) {
    // Set before the abort, so that a worker already waiting to deliver finds the flag and makes
    // no further callback.
    search.stoppedByCallback.store(true);
    ferrow::requestAbort(search.search);
}

// The range is half-open: from is included, until is not, and nanoseconds count only where the
// seconds are equal. From 10 s 500 ns until 11 s 0 ns, the time 10 s 499 ns is out, 10 s 500 ns
// and 10 s 999999999 ns are in, and 11 s 0 ns is out. An entry whose time is unknown fails any
// range.
bool inTimeRange(bool known, std::int64_t seconds, std::uint32_t nanoseconds, const ferrow_time_range& range) {
    if (!known) return false;
    if (seconds < range.from_seconds || (seconds == range.from_seconds && nanoseconds < range.from_nanoseconds))
        return false;
    return seconds < range.until_seconds || (seconds == range.until_seconds && nanoseconds < range.until_nanoseconds);
}

// The C settings the search's own file tag does not hold.
bool admits(const ferrow_search& search, const EntryView& view) {
    const ferrow_options& options = search.options;
    // Both size bounds are inclusive, so equal bounds select exactly one size.
    if (view.size < options.min_size || view.size > options.max_size) return false;
    if ((options.flags & FERROW_OPTION_LAST_WRITE_RANGE) &&
        !inTimeRange(view.hasLastWriteTime, view.lastWriteSeconds, view.lastWriteNanoseconds, options.last_write_range))
        return false;
    if ((options.flags & FERROW_OPTION_CREATION_RANGE) &&
        !inTimeRange(view.hasCreationTime, view.creationSeconds, view.creationNanoseconds, options.creation_range))
        return false;
    // An empty glob list admits every name; otherwise one match is enough. The globs see the
    // entry's name, not its path.
    if (search.globs.empty()) return true;
    for (const ferrow::ignore::IgnorePattern& glob : search.globs)
        if (glob.matches(view.name)) return true;
    return false;
}

// Hands the gathered batch to the host; under deliveryLock, or on the run's
// thread once the workers have ended.
void deliverBatch(ferrow_search& search) {
    // The host is not called with a count of zero, so the final call in runRoots needs no check of
    // its own.
    if (search.batch.empty()) return;
    int verdict;
    {
        // The inner block limits the scope to the host's call; it has ended by the time the batch
        // is cleared and a stop is requested.
        CallbackScope scope(&search);
        verdict = search.batchCallback(search.batchUser, search.batch.entries(),
                                       static_cast<std::uint32_t>(search.batch.size()));
    }
    // Cleared whatever the verdict, so the next delivery starts from an empty batch and repeats no
    // entry.
    search.batch.clear();
    if (verdict != 0) stopFromCallback(search);
}

// Under deliveryLock.
void deliverEntry(ferrow_search& search, const EntryView& view) {
    // The end of delivery is tested first, so after a stop the remaining entries cost neither the
    // filters nor the path check in fillEntry.
    if (deliveryEnded(search) || !admits(search, view)) return;
    ferrow_entry entry;
    ferrow::c_api::fillEntry(entry, view);
    switch (search.delivery) {
        case Delivery::entries: {
            int verdict;
            {
                CallbackScope scope(&search);
                verdict = search.entryCallback(search.entryUser, &entry);
            }
            if (verdict != 0) stopFromCallback(search);
            break;
        }
        case Delivery::batches:
            search.batch.append(entry);
            // With a batch size of 3, seven entries lead to two calls of three here; the seventh
            // stays in the batch until runRoots hands it over after the last root.
            if (search.batch.size() >= search.options.batch_size) deliverBatch(search);
            break;
        case Delivery::pulled:
            search.pull.push(entry, search.search.cancelRequested);
            break;
        case Delivery::none:
            break;
    }
}

// Under deliveryLock, on a worker or on the run's thread.
void reportError(ferrow_search& search, const SearchError& error) {
    // Kept before the test for a callback: without an error callback the run's return code is how
    // the host learns that a root could not be searched. Failures below a root reach the callback
    // alone and do not change the code.
    if (error.failure == SearchFailure::openRoot || error.failure == SearchFailure::rootNotDirectory) {
        ferrow_error record;
        ferrow::c_api::fillError(record, error);
        search.rootFailure = record.code;
        search.rootFailureMessage = "cannot search '" + error.path + "': " + error.message;
    }
    if (!search.errorCallback || deliveryEnded(search)) return;
    ferrow_error record;
    ferrow::c_api::fillError(record, error);
    int verdict;
    {
        CallbackScope scope(&search);
        verdict = search.errorCallback(search.errorUser, &record);
    }
    if (verdict != 0) stopFromCallback(search);
}

// On the workers, concurrently.
bool descends(ferrow_search& search, const std::string& path, const std::string& name, int depth) {
    // Unlike the entry callbacks, the directory filter is not called under deliveryLock, so the
    // host's function must bear several calls at once. A directory met after a stop is not
    // entered.
    if (deliveryEnded(search)) return false;
    ferrow_directory directory{path.data(),
                               name.data(),
                               static_cast<std::int64_t>(path.size()),
                               static_cast<std::int64_t>(name.size()),
                               depth,
                               ferrow::c_api::pathFlags(path)};
    int verdict;
    {
        CallbackScope scope(&search);
        verdict = search.directoryFilter(search.filterUser, &directory);
    }
    if (verdict == FERROW_DESCEND) return true;
    // Three outcomes: FERROW_DESCEND enters the directory, FERROW_PRUNE skips it alone, and any
    // other value skips it and stops the whole run.
    if (verdict != FERROW_PRUNE) stopFromCallback(search);
    return false;
}

// The handle's settings as the search's.
void prepare(ferrow_search& search, Delivery delivery) {
    ferrow::SearchState& state = search.search;
    const ferrow_options& options = search.options;
    search.delivery = delivery;
    // Only the callback's stop is reset. cancelRequested is left as it is, because a cancel may
    // have arrived before the run got here and must still take effect.
    search.stoppedByCallback.store(false);
    search.batch.clear();
    state.workerCount = static_cast<int>(options.workers);
    // Name selection for the C interface happens in admits, through the globs, so the search's own
    // filter is kept empty.
    state.preFilter.clear();
    state.fileTag.active = true;
    state.nameEncoding = ferrow::platform::NameEncoding::utf8;
    ferrow::SearchOptions& settings = state.options;
    settings.entryKinds = options.kinds;
    settings.showHidden = (options.flags & FERROW_OPTION_SHOW_HIDDEN) != 0;
    settings.oneFileSystem = (options.flags & FERROW_OPTION_ONE_FILE_SYSTEM) != 0;
    settings.followLinks = (options.flags & FERROW_OPTION_FOLLOW_LINKS) != 0;
    settings.breadthFirst = (options.flags & FERROW_OPTION_BREADTH_FIRST) != 0;
    settings.gitIgnoreOnlyInWorkTree = (options.flags & FERROW_OPTION_GIT_IGNORE_ONLY_IN_WORK_TREE) != 0;
    settings.ignoreCase = (options.flags & FERROW_OPTION_IGNORE_CASE) != 0;
    settings.entryDetails = options.details;
    settings.directoriesInFlight = static_cast<int>(options.directories_in_flight);
    ferrow_search* handle = &search;
    // The lambdas stored here hold the handle's address and remain in its options after the run,
    // so the handle must stay at one address for its whole life.
    settings.entryViewCallback = [handle](const EntryView& view) { deliverEntry(*handle, view); };
    settings.entryViewTimeTexts = false;
    settings.errorCallback = [handle](const SearchError& error) { reportError(*handle, error); };
    if (search.directoryFilter)
        settings.directoryFilter = [handle](const std::string& path, const std::string& name, int depth) {
            return descends(*handle, path, name, depth);
        };
    else
        settings.directoryFilter.clear();
}

// Searches every root; the run's code.
int runRoots(ferrow_search& search, Delivery delivery) {
    if (search.roots.empty()) return fail(&search, FERROW_EINVAL, "the search has no root");
    prepare(search, delivery);
    ferrow::SearchState& state = search.search;
    int firstFailure = FERROW_OK;
    std::string firstFailureMessage;
    for (const std::string& root : search.roots) {
        // Tested before each root, so a stop during one root keeps the later ones from being
        // opened.
        if (deliveryEnded(search)) break;
        // Reset for each root, since reportError writes it and the test after the search must see
        // this root's result only.
        search.rootFailure = FERROW_OK;
        state.scanRoot = root;
        ferrow::PendingDirectory rootDirectory;
        rootDirectory.path = root;
        // runSearch starts from the traversal's root, so both the new root and the cleared done
        // state have to be in place before it is called.
        state.traversal.setRoot(std::move(rootDirectory));
        state.traversal.clearDone();
        ferrow::runSearch(state);
        // A root that fails does not end the run; the first failure is remembered and the other
        // roots are still searched. If the second of three roots is missing and the third is a
        // file, the run returns FERROW_ENOTFOUND.
        if (search.rootFailure != FERROW_OK && firstFailure == FERROW_OK) {
            firstFailure = search.rootFailure;
            firstFailureMessage = std::move(search.rootFailureMessage);
        }
    }
    // Hands over the entries short of a full batch. It comes before the code is chosen because
    // this last call can itself stop the run. After a stop or cancel the rest is dropped.
    if (delivery == Delivery::batches && !deliveryEnded(search)) deliverBatch(search);
    search.batch.clear();
    // The exchange uses up the cancel, so the next run starts normally. A cancel outranks a
    // callback's stop, and both outrank a failed root.
    if (state.cancelRequested.exchange(false)) return fail(&search, FERROW_ECANCELED, "the search was cancelled");
    if (search.stoppedByCallback.load()) return fail(&search, FERROW_ESTOPPED, "a callback stopped the search");
    if (firstFailure != FERROW_OK) return fail(&search, firstFailure, firstFailureMessage);
    return FERROW_OK;
}

// Claims the idle search for a run.
int beginRun(ferrow_search& search, bool pulled) {
    // The test and the claim happen under one lock, so of two threads starting a run at the same
    // moment one gets FERROW_EBUSY.
    ferrow::MutexGuard holding(search.handleLock);
    if (search.running) return fail(&search, FERROW_EBUSY, "a run is under way");
    search.running = true;
    // Tells ferrow_search_next that there is a run to take from, and ferrow_search_free that there
    // is a thread to join.
    search.pulling = pulled;
    return FERROW_OK;
}

void endRun(ferrow_search& search) {
    {
        ferrow::MutexGuard holding(search.handleLock);
        search.running = false;
        search.pulling = false;
    }
    search.runEnded.broadcast();
}

void* pulledRun(void* handle) {
    ferrow_search& search = *static_cast<ferrow_search*>(handle);
    const int code = guarded(&search, [&] { return runRoots(search, Delivery::pulled); });
    // The code travels through the queue to the host's ferrow_search_next. endRun is not called
    // here: the search counts as running until this thread has been joined, which it cannot do
    // itself.
    search.pull.end(code);
    return nullptr;
}

int refuseFromCallback(ferrow_search* search) {
    return fail(search, FERROW_EBUSY, "a search cannot be run or freed from its own callback");
}

}  // namespace

int ferrow_search_run(ferrow_search* search) {
    if (!search) return FERROW_EINVAL;
    if (ferrow::c_api::inCallbackOf(search)) return refuseFromCallback(search);
    if (const int code = beginRun(*search, false)) return code;
    // The entry callback wins when both are set. With neither, the roots are still searched, and
    // the error callback and directory filter still work.
    const Delivery delivery = search->entryCallback   ? Delivery::entries
                              : search->batchCallback ? Delivery::batches
                                                      : Delivery::none;
    const int code = guarded(search, [&] { return runRoots(*search, delivery); });
    // Once the run has ended, a free on another thread may take the handle.
    endRun(*search);
    return code;
}

int ferrow_search_start(ferrow_search* search) {
    if (!search) return FERROW_EINVAL;
    if (ferrow::c_api::inCallbackOf(search)) return refuseFromCallback(search);
    if (const int code = beginRun(*search, true)) return code;
    // The queue is made ready before the thread exists, as the new thread may push entries at
    // once.
    search->pull.begin(search->options.batch_size);
    const int error = pthread_create(&search->puller, nullptr, pulledRun, search);
    if (error != 0) {
        // Gives back the claim made by beginRun; otherwise each later run would be refused as
        // busy.
        endRun(*search);
        return fail(search, FERROW_ENOMEM, "the run's thread cannot be started");
    }
    return FERROW_OK;
}

int ferrow_search_next(ferrow_search* search, const ferrow_entry** entries, uint32_t* count, int32_t timeout_ms) {
    if (!search || !entries || !count) return fail(search, FERROW_EINVAL, "a null argument");
    *entries = nullptr;
    *count = 0;
    // The thread in the callback is one that the run waits for, so waiting here for more entries
    // could block both for good.
    if (ferrow::c_api::inCallbackOf(search))
        return fail(search, FERROW_EBUSY, "entries cannot be taken from the search's own callback");
    {
        ferrow::MutexGuard holding(search->handleLock);
        // Also the answer once the end has been reported: endRun clears pulling, so a further call
        // gets FERROW_EINVAL until a new run is started.
        if (!search->pulling) return fail(search, FERROW_EINVAL, "no run was started");
    }
    // Called after handleLock is released, so a wait for entries does not hold up other calls that
    // need the lock.
    const ferrow::c_api::PullQueue::Taken taken = search->pull.next(entries, count, timeout_ms);
    if (!taken.ended) return taken.code;
    // Joined before endRun, because a new ferrow_search_start may overwrite puller as soon as the
    // search is marked idle.
    pthread_join(search->puller, nullptr);
    endRun(*search);
    // A run that ended well is reported as FERROW_EITEROVER, so that FERROW_OK keeps meaning that
    // the run goes on. A failed, stopped or cancelled run gives its own code.
    return taken.code == FERROW_OK ? FERROW_EITEROVER : taken.code;
}

int ferrow_search_cancel(ferrow_search* search) {
    if (!search) return FERROW_EINVAL;
    // Takes no handleLock, so a cancel does not wait for other calls on the handle. The flag comes
    // first, so whoever is roused by the abort or the wake finds it set.
    search->search.cancelRequested.store(true);
    ferrow::requestAbort(search->search);
    search->pull.wake();
    return FERROW_OK;
}

int ferrow_search_free(ferrow_search* search) {
    if (!search) return FERROW_OK;
    // A free from a callback would wait for a run that is itself waiting for that callback to
    // return.
    if (ferrow::c_api::inCallbackOf(search)) return refuseFromCallback(search);
    // Without the cancel, the waits below would last as long as the rest of the search.
    ferrow_search_cancel(search);
    bool joinPuller;
    {
        // A run on a host's thread ends itself and signals runEnded. A started run stays marked as
        // running until ferrow_search_next joins it, so waiting for the signal could last forever;
        // its thread is joined below instead, outside the lock.
        ferrow::MutexGuard holding(search->handleLock);
        while (search->running && !search->pulling) search->runEnded.wait(search->handleLock);
        joinPuller = search->pulling;
    }
    if (joinPuller) pthread_join(search->puller, nullptr);
    delete search;
    return FERROW_OK;
}
