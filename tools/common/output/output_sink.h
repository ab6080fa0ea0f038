// Block-buffered output on a background writer thread.
//
// The delivery callback runs under the library's delivery lock, so every
// worker with a match waits while it runs. It therefore only copies the
// finished text of a record to the end of a block, with no lock and no
// allocation; a full block goes to the writer thread through a short queue,
// and the writer writes it with plain write calls, outside every library
// lock, and hands it back for reuse.
//
// Each thread that appends fills a block of its own (its lane). Deliveries
// run one at a time but on whichever worker holds the library's lock, so a
// single shared block would carry its last cache line and its length from
// core to core with every record; with a block per thread they stay where
// they are written. The price is the order between threads: records leave in
// whole blocks, each block in the order its thread appended, so the records
// of one thread keep their order and those of different threads interleave
// block by block. A few blocks beyond one per lane circulate, so when the
// writer falls behind (a slow reader on the pipe) the callback waits for a
// free one, which holds the workers back instead of buffering without bound.
//
// A slow search still shows its results early: when no full block has come
// for a tenth of a second, the writer also writes what each lane's block
// holds so far. A lane publishes its block's length only after the whole
// record is in it, so the writer never sees a part of a record, and the
// output always ends with a complete one.
#ifndef FERROW_TOOLS_OUTPUT_OUTPUT_SINK_H
#define FERROW_TOOLS_OUTPUT_OUTPUT_SINK_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ferrow_tools {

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

    // Appends one whole record to the calling thread's block. Called by one
    // thread at a time (the library serialises deliveries); dropped silently
    // once a write has failed.
    void append(const std::string& record) { append(record.data(), record.size(), nullptr); }
    // The same for `text` followed by `terminator`, without joining them first.
    void append(const std::string& text, char terminator) { append(text.data(), text.size(), &terminator); }

    // Queues every lane's block and forgets the lanes. Call it only while no
    // thread appends, when the threads that appended have ended (after a
    // search, whose workers are joined), so that the blocks of threads that
    // will never append again go out and are reused; a thread that appends
    // later gets a new lane.
    void releaseLanes();

    // True once a write has failed (the reader went away, the disk is full).
    bool failed() const { return failed_.load(std::memory_order_relaxed); }

    // Writes everything appended so far, then `trailer`, and stops the writer.
    // Returns 0, or the errno of the first failed write.
    int finish(const std::string& trailer = std::string());

    static constexpr std::size_t kBlockSize = 256 * 1024;
    static constexpr std::size_t kMostBlocks = 4;  // in circulation beyond one per lane

private:
    struct Block {
        explicit Block(std::size_t size) : bytes(new char[size]), capacity(size) {}
        std::unique_ptr<char[]> bytes;
        std::size_t capacity;
        // Bytes holding whole records: written by the lane's thread only
        // (release), read by the writer (acquire).
        std::atomic<std::size_t> filled{0};
        std::size_t written = 0;  // bytes already written, by the writer only
    };
    struct Lane {
        // Changed by the lane's thread only, under mutex_, so the writer reads
        // it under mutex_ and the lane's thread may read it without.
        Block* filling = nullptr;
    };

    void append(const char* data, std::size_t size, const char* terminator);
    Lane* laneOfThisThread();
    Lane* addLane();
    // Queues the lane's block, if it holds anything, and makes a free block
    // of at least `recordSize` bytes its filling one; false once a write
    // has failed.
    bool replaceFillingBlock(Lane& lane, std::size_t recordSize);
    Block* takeFreeBlockLocked(std::unique_lock<std::mutex>& lock);
    void queueLanesLocked();
    void runWriter();
    int writeText(const char* data, std::size_t size);

    const int fd_;
    const std::function<void()> onWriteFailure_;
    StatusLine* const statusLine_;
    const std::uint64_t id_;  // tells this sink's lanes from those of earlier sinks
    // Raised by releaseLanes, so that every thread takes a new lane.
    std::atomic<std::uint64_t> laneGeneration_{0};
    std::atomic<bool> failed_{false};  // lets the callback drop records without locking

    std::mutex mutex_;
    std::condition_variable wake_;                   // the writer: a block is queued, or finish() was called
    std::condition_variable blockFreed_;             // a lane: a block came back, or a write failed
    std::vector<std::unique_ptr<Block>> allBlocks_;  // guarded by mutex_
    std::vector<std::unique_ptr<Lane>> lanes_;       // guarded by mutex_
    std::deque<Block*> queued_;                      // full blocks in order; guarded by mutex_
    std::vector<Block*> free_;                       // guarded by mutex_
    bool finishing_ = false;                         // guarded by mutex_
    int writeError_ = 0;                             // guarded by mutex_
    std::thread writer_;
};

}  // namespace ferrow_tools

#endif  // FERROW_TOOLS_OUTPUT_OUTPUT_SINK_H
