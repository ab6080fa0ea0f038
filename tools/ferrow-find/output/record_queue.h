// The slower output forms (-l, --json, --format), formatted on a thread of
// their own.
//
// Their text takes long enough to make (UTF-8 checks, escapes, numbers) that
// doing it in the delivery callback, under the library's delivery lock, would
// hold every worker back (-l and --format also look up owners and read
// links). The callback therefore only moves the result into `pending_`; the formatting thread takes the whole batch,
// formats each record and appends its text to the OutputSink, whose own thread writes it. The thread takes a batch when
// it is large, and otherwise every tenth of a second, so that a slow search still shows its results early. When it
// falls far behind (the sink waits for a slow reader), the callback waits for it, which holds the workers back instead
// of growing the batch without bound.
#ifndef FERROW_FIND_OUTPUT_RECORD_QUEUE_H
#define FERROW_FIND_OUTPUT_RECORD_QUEUE_H

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "output/result_record.h"

namespace ferrow_tools {
class OutputSink;
}

namespace ferrow_find {

using ferrow_tools::OutputSink;

// Appends the text of one result to a buffer (see record_format.h); called
// on the formatting thread only.
using RecordFormatter = std::function<void(std::string& out, const ResultRecord& record)>;

class RecordQueue {
public:
    // Formats each file with `formatter` into `sink`, which must outlive the
    // queue; the queue is the sink's only writer.
    RecordQueue(RecordFormatter formatter, OutputSink& sink);
    ~RecordQueue();
    RecordQueue(const RecordQueue&) = delete;
    RecordQueue& operator=(const RecordQueue&) = delete;

    // Queues one result. Called by one thread at a time (the library serialises
    // deliveries).
    void append(ResultRecord&& record);

    // Formats everything queued so far into the sink and stops the thread.
    void finish();

private:
    static constexpr std::size_t kBatchRecords = 1024;
    static constexpr std::size_t kMostPendingRecords = 4 * kBatchRecords;

    void runFormatter();

    const RecordFormatter formatter_;
    OutputSink& sink_;

    std::mutex mutex_;
    std::condition_variable wake_;       // the formatter: a batch is full, or finish() was called
    std::condition_variable drained_;    // the callback: the formatter took the batch
    std::vector<ResultRecord> pending_;  // guarded by mutex_
    bool finishing_ = false;             // guarded by mutex_
    std::thread formatterThread_;
};

}  // namespace ferrow_find

#endif  // FERROW_FIND_OUTPUT_RECORD_QUEUE_H
