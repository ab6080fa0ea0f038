// The worker: runWorker loops over take, list, finish; listDirectory handles
// the entries of one directory; handleSubdirectory decides about descending
// and pushes; handleDeliverable is the road of one entry to delivery. How
// the workers share the directories is in shared/traversal.h, when the
// in-flight workers work in shared/reading_pace.h.
//
// Order: a worker hands its queue of matched files over before it pushes a
// subdirectory and when the directory ends, so the files a directory lists
// before a subdirectory reach the host before any file below it. Reading
// oldest first, it keeps the subdirectories it finds and pushes them with
// its next take, once it has handed over every file of the directory, so
// that all of a directory's files reach the host before any file below it.
//
// Stopping: the workers act on a stop after each handled entry (so each
// handles at most one further entry, and a delivery under way still reaches
// the host), around the wait for work, and before taking a directory. A
// stopping worker closes its listing and leaves the busy count, so nothing
// stays held or open. The stop is cooperative because thread cancellation
// would also fire inside system and host calls, and on some platforms skips
// C++ destructors.
//
// Failures: a directory that cannot be opened or read, or an entry whose
// details cannot be read, is skipped and told to the host's error callback
// (shared/search_failure.h), once per path.
#include "run/search_worker.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/listing.h"
#include "run/found_file.h"
#include "run/ignore_files.h"
#include "run/timestamp_text.h"
#include "shared/delivery.h"
#include "shared/search_failure.h"
#include "tag/file_tag.h"

namespace ferrow {
namespace {

// What a worker keeps from one directory to the next.
struct WorkerContext {
    PendingDirectory directory;   // taken from the stack
    std::string directoryPrefix;  // its path plus a separator, or empty
    platform::DirectoryListing listing;
    platform::ListingEntry entry;
    PendingDeliveries pending;  // matched files waiting for deliveryLock
    PendingViews views;         // the same, for an entry-view callback without a pre-filter
    TimeTextCache lastWriteTexts;
    TimeTextCache creationTexts;
    ReadingPace::OpenHistory openHistory;
    // Reading oldest first: the subdirectories found and not yet pushed.
    bool keepsSubdirectories = false;
    std::vector<PendingDirectory> found;
    // Following links: the directory being listed and those above it, for
    // its subdirectories to carry.
    std::shared_ptr<const DirectoryAncestry> ancestry;
    DirectoryIgnoreRules ignoreRules;
};

EntryInfo entryInfoOf(const WorkerContext& worker) {
    const platform::ListingEntry& entry = worker.entry;
    const platform::EntryDetails& details = entry.details;
    EntryInfo info;
    info.kind = entry.kind;
    info.depth = worker.directory.depth + 1;
    info.details = details.read;
    info.device = details.identity.device;
    info.inode = details.identity.inode;
    info.linkCount = details.linkCount;
    info.mode = details.mode;
    info.ownerId = details.ownerId;
    info.groupId = details.groupId;
    info.allocatedSize = details.allocatedSize;
    info.linkTargetKind = details.linkTargetKind;
    return info;
}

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

// Queues the current entry as a view: its path and texts go into the
// queue's one buffer.
void queueView(WorkerContext& worker, std::string_view lastWriteText, std::string_view creationText) {
    const platform::ListingEntry& entry = worker.entry;
    PendingViews& views = worker.views;
    PendingView& queued = views.views.emplace_back();
    std::string& text = views.text;
    queued.pathStart = text.size();
    text.append(worker.directoryPrefix).append(entry.name, entry.nameLength);
    queued.folderLength = worker.directoryPrefix.size();
    queued.pathLength = text.size() - queued.pathStart;
    queued.lastWriteTextStart = text.size();
    text.append(lastWriteText);
    queued.lastWriteTextLength = lastWriteText.size();
    queued.creationTextStart = text.size();
    text.append(creationText);
    queued.creationTextLength = creationText.size();
    queued.size = static_cast<std::int64_t>(entry.size);
    queued.lastWriteTime = entry.lastWriteTime;
    queued.creationTime = entry.creationTime;
    queued.info = entryInfoOf(worker);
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
    // The texts are made only where a record, the host or the tag's date
    // ranges need them, and only once for the files of one second.
    const FileTag& tag = state.fileTag;
    const SearchOptions& options = state.options;
    const bool asViews = options.entryViewCallback && !state.preFilter;
    const bool shown = !asViews || options.entryViewTimeTexts;
    const std::string_view lastWriteText =
        shown || (tag.lastWriteRange.enabled) ? worker.lastWriteTexts.text(entry.lastWriteTime) : std::string_view();
    const std::string_view creationText =
        shown || (tag.creationRange.enabled) ? worker.creationTexts.text(entry.creationTime) : std::string_view();
    const auto size = static_cast<std::int64_t>(entry.size);
    if (!matchesFileTagDetails(tag, size, lastWriteText, creationText)) return true;
    if (asViews) {
        queueView(worker, shown ? lastWriteText : std::string_view(), shown ? creationText : std::string_view());
        offerPending(state, worker.views, Offer::entryQueued);
        return true;
    }
    // Made where it is delivered from.
    PendingDelivery& delivery = worker.pending.emplace_back();
    fillFoundFile(delivery.record, worker.directoryPrefix, entry, lastWriteText, creationText);
    delivery.info = entryInfoOf(worker);
    delivery.lastWriteTime = entry.lastWriteTime;
    delivery.creationTime = entry.creationTime;
    offerPending(state, worker.pending, Offer::entryQueued);
    return true;
}

// Hands over every entry the worker has queued.
void deliverQueued(SearchState& state, WorkerContext& worker) {
    deliverPending(state, worker.pending);
    deliverPending(state, worker.views);
}

// Asks the host's filter whether to descend `subdirectory`. A filter that
// throws stops the search, and nothing more is descended.
bool descends(SearchState& state, const PendingDirectory& subdirectory, const WorkerContext& worker) {
    const DirectoryFilter& filter = state.options.directoryFilter;
    if (!filter) return true;
    try {
        return filter(subdirectory.path, std::string(worker.entry.name, worker.entry.nameLength), subdirectory.depth);
    } catch (...) {
        stopSearchWithException(state, std::current_exception());
        return false;
    }
}

void handleSubdirectory(SearchState& state, WorkerContext& worker) {
    PendingDirectory subdirectory;
    // A directory whose details failed may still open; if it does not, the
    // host has already heard of this path once.
    if (state.options.entryKinds & entryKindBit(EntryKind::directory))
        subdirectory.failureReported = !handleDeliverable(state, worker);
    subdirectory.path = entryPath(worker);
    subdirectory.depth = worker.directory.depth + 1;
    subdirectory.ancestors = worker.ancestry;
    subdirectory.ignoreChain = worker.ignoreRules.chain;
    subdirectory.inWorkTree = worker.ignoreRules.inWorkTree;
    if (state.ignoreSetup.active)
        subdirectory.rulePath =
            subdirectoryRulePath(worker.ignoreRules, platform::ignoreRuleName(worker.listing, worker.entry));
    if (!descends(state, subdirectory, worker)) return;
    platform::subdirectoryKey(worker.listing, worker.entry, subdirectory.key);
    if (worker.keepsSubdirectories) {
        worker.found.push_back(std::move(subdirectory));
        return;
    }
    // Files listed before a subdirectory reach the host before any file
    // below it can.
    deliverQueued(state, worker);
    state.traversal.push(std::move(subdirectory));
}

// Pushes the subdirectories the worker kept, after the files listed before
// them.
void pushFound(SearchState& state, WorkerContext& worker) {
    if (worker.found.empty()) return;
    deliverQueued(state, worker);
    state.traversal.pushAll(worker.found);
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

// Opens worker.directory, judging the open's pace when the search has
// in-flight workers. Opening a directory also reads its first batch of
// entries, so the pace is judged once the count is known.
struct TimedOpen {
    bool opened = false;
    std::int64_t startedAt = 0;
    std::int64_t took = 0;
};

TimedOpen openTimedListing(SearchState& state, WorkerContext& worker) {
    TimedOpen open;
    if (!state.readingPace.judging()) {
        open.opened = platform::openListing(worker.listing, state.anchor, worker.directory.path, worker.directory.key,
                                            worker.entry);
        return open;
    }
    open.startedAt = steadyNanoseconds();
    open.opened =
        platform::openListing(worker.listing, state.anchor, worker.directory.path, worker.directory.key, worker.entry);
    open.took = steadyNanoseconds() - open.startedAt;
    return open;
}

void judgeOpen(SearchState& state, WorkerContext& worker, const TimedOpen& open, std::size_t entries) {
    if (state.readingPace.judgeOpen(worker.openHistory, open.startedAt, open.took, entries))
        state.traversal.wakeResting();
}

bool isAncestor(const DirectoryAncestry* ancestors, const platform::EntryIdentity& identity) {
    for (; ancestors; ancestors = ancestors->parent.get())
        if (ancestors->identity == identity) return true;
    return false;
}

// Following links, a directory reached again below itself is a loop: it is
// reported and not listed. False then.
bool entersWithoutLoop(SearchState& state, WorkerContext& worker) {
    const platform::EntryIdentity identity = platform::listedDirectoryIdentity(worker.listing);
    if (isAncestor(worker.directory.ancestors.get(), identity)) {
        platform::closeListing(worker.listing);
        reportSearchFailure(state, SearchFailure::directoryLoop, worker.directory.path, platform::directoryLoopError());
        return false;
    }
    worker.ancestry = std::make_shared<DirectoryAncestry>(DirectoryAncestry{identity, worker.directory.ancestors});
    return true;
}

// Lists worker.directory. Returns true when the worker must stop.
bool listDirectory(SearchState& state, WorkerContext& worker) {
    platform::makeListedDirectoryPrefix(state.anchor, worker.directory.path, worker.directory.depth == 0,
                                        worker.directoryPrefix);

    platform::ListingEntry& entry = worker.entry;
    const TimedOpen open = openTimedListing(state, worker);
    if (!open.opened) {
        judgeOpen(state, worker, open, 0);
        reportListingStop(state, worker);
        return false;
    }
    const SearchOptions& options = state.options;
    if (options.followLinks && !entersWithoutLoop(state, worker)) return false;
    const bool ignoring = state.ignoreSetup.active;
    if (ignoring)
        readDirectoryIgnoreRules(state, worker.listing, worker.directory, worker.directoryPrefix, worker.ignoreRules);
    bool stop = false;
    std::size_t entries = 0;
    do {
        ++entries;
        if (skipsName(options, entry.name)) continue;
        // A link that points nowhere stays a link.
        if (entry.kind == EntryKind::symbolicLink && options.followLinks && entry.kindError == 0)
            platform::followLink(worker.listing, entry);
        // Decided before anything else is read of the entry, a followed
        // link as what it leads to; the rules test the real name where the
        // host gets a stand-in.
        if (ignoring && entry.kindError == 0 &&
            ignoresEntry(state, worker.ignoreRules, platform::ignoreRuleName(worker.listing, entry),
                         entry.kind == EntryKind::directory))
            continue;
        if (entry.kindError != 0) {
            reportSearchFailure(state, SearchFailure::readDetails, entryPath(worker), entry.kindError);
        } else if (entry.kind == EntryKind::directory) {
            handleSubdirectory(state, worker);
        } else if (options.entryKinds & entryKindBit(entry.kind)) {
            handleDeliverable(state, worker);
        }
        if (state.traversal.stopRequested()) {
            // What was found before the stop stays pending for the next search.
            deliverQueued(state, worker);
            pushFound(state, worker);
            stop = true;
            break;
        }
    } while (platform::nextEntry(worker.listing, entry));
    // What is left may wait for the next directory while another worker
    // delivers: no directory pushed from here lists these files first. Kept
    // subdirectories are pushed with the next take, after these files: a
    // worker waiting for work waits until then, since any earlier push would
    // let it deliver a file below this directory before the rest of its own.
    if (worker.found.empty()) {
        offerPending(state, worker.pending, Offer::directoryEnded);
        offerPending(state, worker.views, Offer::directoryEnded);
    } else {
        deliverQueued(state, worker);
    }
    if (!stop) reportListingStop(state, worker);
    platform::closeListing(worker.listing);
    judgeOpen(state, worker, open, entries);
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
        worker.views.clear();
        try {
            state.traversal.pushAll(worker.found);
        } catch (...) {
            // Lost to a search that stops anyway.
        }
        worker.found.clear();
        stopSearchWithException(state, std::current_exception());
        return true;
    }
}

}  // namespace

void runWorker(SearchState& state, Traversal::Worker role) {
    if (state.traversal.done()) return;
    try {
        WorkerContext worker;
        worker.keepsSubdirectories = state.traversal.oldestFirst();
        bool finishing = false;
        for (;;) {
            // Entries still queued are delivered before the worker waits.
            const bool holdsEntries = !worker.pending.empty() || !worker.views.empty();
            const Traversal::Taken taken =
                state.traversal.take(worker.directory, finishing, role, worker.found, holdsEntries);
            if (taken == Traversal::Taken::over) break;
            if (taken == Traversal::Taken::deliverFirst) {
                deliverQueued(state, worker);
                continue;
            }
            finishing = true;
            if (listDirectoryOrStop(state, worker)) {
                state.traversal.finish();
                return;
            }
        }
        // Stopped: at most the first of what is queued.
        deliverQueued(state, worker);
    } catch (...) {
        stopSearchWithException(state, std::current_exception());
    }
}

}  // namespace ferrow
