/*
 * Copies each delivery into the batch being filled, which needs no lock since deliveries come one
 * at a time. A full batch moves to a bounded queue, from which a single thread takes the batches
 * in order, replays them into the tally and gives the emptied ones back for reuse. lock_ guards
 * the exchange, and one condition variable wakes both sides. finish() passes on the part-filled
 * batch, ends the thread and rethrows what it caught; without a thread the calls go straight to
 * the tally.
 */
#include "tally/queued_tally.h"

#include <string_view>
#include <system_error>

namespace ferrow_du {
namespace {

// A batch goes to the tally's thread at this many entries or bytes of
// names, and the deliveries wait while this many are queued.
constexpr std::size_t kBatchEntries = 2048;
constexpr std::size_t kBatchBytes = 256 * 1024;
constexpr std::size_t kMostQueued = 8;

}  // namespace

QueuedTally::QueuedTally(UsageTally& tally, bool ownThread) : tally_(tally) {
    if (!ownThread) return;
    try {
        // Started in the body, once every member that addAll() uses has been constructed.
        adder_ = std::thread([this] { addAll(); });
    } catch (const std::system_error&) {
        // The entries are added as they come.
    }
}

QueuedTally::~QueuedTally() {
    try {
        // A std::thread still joinable when destroyed ends the program, so the thread is joined
        // here if finish() was not called.
        finish();
    } catch (...) {
        // finish() was not called: the walk failed before its end already.
    }
}

void QueuedTally::add(const EntryView& entry) {
    if (!adder_.joinable()) return tally_.add(entry);
    Queued queued;
    queued.hasLastWriteTime = entry.hasLastWriteTime;
    queued.folderLength = static_cast<std::uint32_t>(entry.folder.size());
    queued.nameLength = static_cast<std::uint32_t>(entry.name.size());
    queued.size = entry.size;
    queued.lastWriteSeconds = entry.lastWriteSeconds;
    queued.info = entry.info;
    filling_.bytes.append(entry.folder).append(entry.name);
    push(queued);
}

void QueuedTally::markUnreadable(const std::string& path) {
    if (!adder_.joinable()) return tally_.markUnreadable(path);
    queue(What::unreadable, path);
}

void QueuedTally::markUnexamined(const std::string& path) {
    if (!adder_.joinable()) return tally_.markUnexamined(path);
    queue(What::unexamined, path);
}

void QueuedTally::queue(What what, const std::string& path) {
    Queued queued;
    queued.what = what;
    queued.folderLength = static_cast<std::uint32_t>(path.size());
    filling_.bytes.append(path);
    push(queued);
}

void QueuedTally::push(const Queued& queued) {
    filling_.entries.push_back(queued);
    // Either limit suffices: with 240 bytes of names each, the 1093rd entry brings the batch to
    // 262320 bytes, past 262144, well before 2048 entries.
    if (filling_.entries.size() >= kBatchEntries || filling_.bytes.size() >= kBatchBytes) handOver();
}

void QueuedTally::handOver() {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return full_.size() < kMostQueued; });
    full_.push_back(std::move(filling_));
    // A moved-from string or vector may hold anything, so it is cleared before it is filled again.
    filling_.clear();
    if (!spare_.empty()) {
        filling_ = std::move(spare_.back());
        spare_.pop_back();
    }
    changed_.notify_all();
}

void QueuedTally::finish() {
    if (!adder_.joinable()) return;
    if (!filling_.entries.empty()) handOver();
    {
        std::lock_guard<std::mutex> hold(lock_);
        ended_ = true;
        changed_.notify_all();
    }
    adder_.join();
    // After the join no other thread touches failure_, so it is read without the lock.
    if (failure_) std::rethrow_exception(failure_);
}

void QueuedTally::addAll() {
    Batch batch;
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(lock_);
            if (!batch.entries.empty() || batch.bytes.capacity() > 0) {
                batch.clear();
                spare_.push_back(std::move(batch));
                batch = Batch();
            }
            changed_.wait(hold, [this] { return !full_.empty() || ended_; });
            // Tests the queue rather than ended_, so that batches handed over before the end are
            // still taken.
            if (full_.empty()) return;
            batch = std::move(full_.front());
            full_.pop_front();
            changed_.notify_all();
        }
        try {
            addBatch(batch);
        } catch (...) {
            // The rest is still taken, so that the walk never waits on a full
            // queue; the failure is told at the end.
            std::lock_guard<std::mutex> hold(lock_);
            if (!failure_) failure_ = std::current_exception();
        }
    }
}

void QueuedTally::addBatch(const Batch& batch) {
    const std::string_view bytes(batch.bytes);
    std::size_t at = 0;
    EntryView view;
    for (const Queued& queued : batch.entries) {
        if (queued.what != What::entry) {
            const std::string path(bytes.substr(at, queued.folderLength));
            at += queued.folderLength;
            if (queued.what == What::unreadable)
                tally_.markUnreadable(path);
            else
                tally_.markUnexamined(path);
            continue;
        }
        view.folder = bytes.substr(at, queued.folderLength);
        view.name = bytes.substr(at + queued.folderLength, queued.nameLength);
        // Folder and name lie side by side: "a/" and "b.c" have lengths 2 and 3, so the full path
        // is 5 bytes and the next entry starts 5 further on.
        view.fullPath = bytes.substr(at, queued.folderLength + queued.nameLength);
        at += queued.folderLength + queued.nameLength;
        view.size = queued.size;
        view.lastWriteSeconds = queued.lastWriteSeconds;
        view.hasLastWriteTime = queued.hasLastWriteTime;
        view.info = queued.info;
        tally_.add(view);
    }
}

}  // namespace ferrow_du
