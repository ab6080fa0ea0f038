// Block-buffered output on a background writer thread.
//
// The delivery callback runs under the library's delivery lock, so every
// worker with a match waits while it runs. It therefore only appends text to
// `pending_`; the writer thread swaps that buffer for an empty one and writes
// it with plain write(2) calls outside every library lock. The writer writes
// when a block is full, and otherwise every tenth of a second, so that a slow
// search still shows its results early. When the writer falls far behind (a
// slow reader on the pipe), the callback waits for it, which holds the
// workers back instead of growing the buffer without bound.
//
// Every record is appended whole and every buffer is written to its end, so
// the output always ends with a complete record.
#ifndef FERROW_FIND_OUTPUT_SINK_H
#define FERROW_FIND_OUTPUT_SINK_H

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace ferrow_find {

class StatusLine;

class OutputSink {
public:
    // Writes to `fd`. `onWriteFailure` runs once, on the writer thread, when
    // a write fails (a closed pipe, a full disk). With a `statusLine`, each
    // write happens while that line is erased, since both share a terminal.
    OutputSink(int fd, std::function<void()> onWriteFailure, StatusLine* statusLine);
    ~OutputSink();
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;

    // Appends what `format` writes into the buffer it is given. Called by one
    // thread at a time (the library serialises deliveries); dropped silently
    // once a write has failed.
    template <typename Format>
    void append(Format&& format) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (writeError_ != 0) return;
        format(pending_);
        if (pending_.size() >= kBlockSize) {
            wake_.notify_all();
            drained_.wait(lock, [this] { return pending_.size() < kMostPending || writeError_ != 0; });
        }
    }

    // Writes everything appended so far and stops the writer. Returns 0, or
    // the errno of the first failed write.
    int finish();

private:
    static constexpr std::size_t kBlockSize = 256 * 1024;
    static constexpr std::size_t kMostPending = 4 * kBlockSize;

    void runWriter();
    int writeAll(const std::string& text) const;

    const int fd_;
    const std::function<void()> onWriteFailure_;
    StatusLine* const statusLine_;

    std::mutex mutex_;
    std::condition_variable wake_;     // the writer: a block is full, or finish() was called
    std::condition_variable drained_;  // the callback: the writer took the buffer
    std::string pending_;              // guarded by mutex_
    bool finishing_ = false;           // guarded by mutex_
    int writeError_ = 0;               // guarded by mutex_
    std::thread writer_;
};

}  // namespace ferrow_find

#endif  // FERROW_FIND_OUTPUT_SINK_H
