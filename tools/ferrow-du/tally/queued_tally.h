// Hands the entries the library delivers, under its delivery lock, to a
// thread of its own that adds them to a tally. Under the lock an entry is
// only copied into a batch (its numbers and names, about a hundred bytes),
// where adding it looks up its directory's record, which on a large tree
// is mostly a miss in the cache of whichever worker holds the lock: the
// workers wait for each other less, and the tally's records stay in the
// cache of one processor.
//
// The entries and the failures reach the tally in the order delivered; a
// few batches wait at most, so the memory held stays small. Every entry is
// in the tally once finish() returns. Without a thread (not asked for, as
// for a live tally the browser reads while the walk runs, or not started)
// the entries are added at once.
//
// add(), markUnreadable() and markUnexamined() are called one at a time
// (under the library's delivery lock); finish() after the walk.
#ifndef FERROW_DU_TALLY_QUEUED_TALLY_H
#define FERROW_DU_TALLY_QUEUED_TALLY_H

#include <ferrow/search_options.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tally/usage_tally.h"

namespace ferrow_du {

class QueuedTally {
public:
    // `ownThread`: add on a thread of the tally's own.
    QueuedTally(UsageTally& tally, bool ownThread);
    QueuedTally(const QueuedTally&) = delete;
    QueuedTally& operator=(const QueuedTally&) = delete;
    ~QueuedTally();

    void add(const EntryView& entry);
    void markUnreadable(const std::string& path);
    void markUnexamined(const std::string& path);

    // Waits until every entry queued is in the tally and the thread has
    // ended; a failure of the tally's (bad_alloc) is thrown here.
    void finish();

private:
    enum class What : std::uint8_t { entry, unreadable, unexamined };
    // One delivery, its strings in the batch's bytes: an entry's folder and
    // then its name, which joined are its full path (as EntryView has it),
    // or a failure's path.
    struct Queued {
        What what = What::entry;
        bool hasLastWriteTime = false;
        std::uint32_t folderLength = 0;  // a failure's: its path's
        std::uint32_t nameLength = 0;
        std::int64_t size = 0;
        std::int64_t lastWriteSeconds = 0;
        EntryInfo info;
    };
    struct Batch {
        std::vector<Queued> entries;
        std::string bytes;
        void clear() {
            entries.clear();
            bytes.clear();
        }
    };

    void queue(What what, const std::string& path);
    void push(const Queued& queued);
    void handOver();
    void addAll();
    void addBatch(const Batch& batch);

    UsageTally& tally_;
    Batch filling_;  // by the delivering thread of the moment
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Batch> full_;      // guarded by lock_
    std::vector<Batch> spare_;    // emptied batches, kept for their room; guarded by lock_
    bool ended_ = false;          // no batch comes after those queued; guarded by lock_
    std::exception_ptr failure_;  // of the tally, on its thread; guarded by lock_
    std::thread adder_;           // not joinable: the entries are added at once
};

}  // namespace ferrow_du

#endif  // FERROW_DU_TALLY_QUEUED_TALLY_H
