// Block-buffered output on a background writer thread.
//
// The delivery callback runs under the library's delivery lock, so every
// worker with a match waits while it runs. It therefore only moves the found
// file into `pending_`; the writer thread takes the whole batch, formats it
// into text and writes that in large blocks with plain write calls, outside
// every library lock. The writer takes a batch when it is large, and
// otherwise every tenth of a second, so that a slow search still shows its
// results early. When the writer falls far behind (a slow reader on the
// pipe), the callback waits for it, which holds the workers back instead of
// growing the batch without bound.
//
// Every record is formatted whole and every block is written to its end, so
// the output always ends with a complete record.
#ifndef FERROW_FIND_OUTPUT_SINK_H
#define FERROW_FIND_OUTPUT_SINK_H

#include <ferrow/ferrow.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ferrow_find {

class StatusLine;

// Appends the text of one found file to a buffer (see record_format.h).
using RecordFormatter = void (*)(std::string& out, const FoundFile& file);

class OutputSink {
public:
    // Writes to `fd`, each file as `formatter` makes it. `onWriteFailure`
    // runs once, on the writer thread, when a write fails (a closed pipe, a
    // full disk). With a `statusLine`, each block is written while that line
    // is erased, since both share a terminal.
    OutputSink(int fd, RecordFormatter formatter, std::function<void()> onWriteFailure, StatusLine* statusLine);
    ~OutputSink();
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;

    // Queues one file. Called by one thread at a time (the library serialises
    // deliveries); dropped silently once a write has failed.
    void append(FoundFile&& file);

    // Writes everything queued so far, then `trailer`, and stops the writer.
    // Returns 0, or the errno of the first failed write.
    int finish(const std::string& trailer = std::string());

private:
    static constexpr std::size_t kBatchRecords = 1024;
    static constexpr std::size_t kMostPendingRecords = 4 * kBatchRecords;
    static constexpr std::size_t kBlockSize = 256 * 1024;

    void runWriter();
    // Formats and writes one batch; 0 or the errno of the failed write.
    int writeBatch(const std::vector<FoundFile>& batch, std::string& text);
    int writeText(const std::string& text);

    const int fd_;
    const RecordFormatter formatter_;
    const std::function<void()> onWriteFailure_;
    StatusLine* const statusLine_;

    std::mutex mutex_;
    std::condition_variable wake_;     // the writer: a batch is full, or finish() was called
    std::condition_variable drained_;  // the callback: the writer took the batch
    std::vector<FoundFile> pending_;   // guarded by mutex_
    bool finishing_ = false;           // guarded by mutex_
    int writeError_ = 0;               // guarded by mutex_
    std::thread writer_;
};

}  // namespace ferrow_find

#endif  // FERROW_FIND_OUTPUT_SINK_H
