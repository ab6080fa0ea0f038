// Block-buffered output on a background writer thread.
//
// The delivery callback runs under the library's delivery lock, so every
// worker with a match waits while it runs. It therefore only copies the
// finished text of a record to the end of the block being filled, with no
// lock and no allocation; a full block goes to the writer thread through a
// short queue, and the writer writes it with plain write calls, outside every
// library lock, and hands it back for reuse. A few blocks circulate, so when
// the writer falls behind (a slow reader on the pipe) the callback waits for
// a free one, which holds the workers back instead of buffering without
// bound.
//
// A slow search still shows its results early: when no full block has come
// for a tenth of a second, the writer also writes what the block being
// filled holds so far. The callback publishes the block's length only after
// the whole record is in it, so the writer never sees a part of a record,
// and the output always ends with a complete one.
#ifndef FERROW_FIND_OUTPUT_SINK_H
#define FERROW_FIND_OUTPUT_SINK_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ferrow_find {

class StatusLine;

class OutputSink {
public:
    // Writes to `fd`. `onWriteFailure` runs once, on the writer thread, when a
    // write fails (a closed pipe, a full disk). With a `statusLine`, each
    // write happens while that line is erased, since both share a terminal.
    OutputSink(int fd, std::function<void()> onWriteFailure, StatusLine* statusLine);
    ~OutputSink();
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;

    // Appends one whole record. Called by one thread at a time (the library
    // serialises deliveries); dropped silently once a write has failed.
    void append(const std::string& record) { append(record.data(), record.size(), nullptr); }
    // The same for `text` followed by `terminator`, without joining them first.
    void append(const std::string& text, char terminator) { append(text.data(), text.size(), &terminator); }

    // True once a write has failed (the reader went away, the disk is full).
    bool failed() const { return failed_.load(std::memory_order_relaxed); }

    // Writes everything appended so far, then `trailer`, and stops the writer.
    // Returns 0, or the errno of the first failed write.
    int finish(const std::string& trailer = std::string());

    static constexpr std::size_t kBlockSize = 256 * 1024;
    static constexpr std::size_t kMostBlocks = 4;  // filling, queued and being written

private:
    struct Block {
        explicit Block(std::size_t size) : bytes(new char[size]), capacity(size) {}
        std::unique_ptr<char[]> bytes;
        std::size_t capacity;
        // Bytes holding whole records: written by the filling callback only
        // (release), read by the writer (acquire).
        std::atomic<std::size_t> filled{0};
        std::size_t written = 0;  // bytes already written, by the writer only
    };

    void append(const char* data, std::size_t size, const char* terminator);
    // Queues the filling block, if it holds anything, and makes a free block
    // of at least `recordSize` bytes the filling one; false once a write
    // has failed.
    bool replaceFillingBlock(std::size_t recordSize);
    void runWriter();
    int writeText(const char* data, std::size_t size);

    const int fd_;
    const std::function<void()> onWriteFailure_;
    StatusLine* const statusLine_;

    // Changed by the callback only, under mutex_, so the writer reads it
    // under mutex_ and the callback may read it without.
    Block* filling_ = nullptr;
    std::atomic<bool> failed_{false};  // lets the callback drop records without locking

    std::mutex mutex_;
    std::condition_variable wake_;                   // the writer: a block is queued, or finish() was called
    std::condition_variable blockFreed_;             // the callback: a block came back, or a write failed
    std::vector<std::unique_ptr<Block>> allBlocks_;  // guarded by mutex_
    std::deque<Block*> queued_;                      // full blocks in order; guarded by mutex_
    std::vector<Block*> free_;                       // guarded by mutex_
    bool finishing_ = false;                         // guarded by mutex_
    int writeError_ = 0;                             // guarded by mutex_
    std::thread writer_;
};

}  // namespace ferrow_find

#endif  // FERROW_FIND_OUTPUT_SINK_H
