/*
 * Moves finished records from the appending threads to a file descriptor through one writer
 * thread. append copies a record into the calling thread's block, normally without locking; a
 * block with no room left goes to queued_, and runWriter writes it and puts it on free_ for reuse.
 * Two counters in each block split the work: the appender advances filled, the writer advances
 * written. finish queues what is left, joins the writer and only then writes the trailer.
 */
#include "common/output/output_sink.h"

#include <chrono>
#include <cstring>
#include <utility>

#include "common/output/status_line.h"
#include "common/system/host_system.h"

namespace ferrow_tools {
namespace {

// Ids start at 1 so that the 0 in a fresh ThreadLane matches no sink.
std::atomic<std::uint64_t> nextSinkId{1};

// The lane the calling thread fills, valid while its sink's id and lane
// generation are those it was taken under.
struct ThreadLane {
    std::uint64_t sinkId = 0;
    std::uint64_t generation = 0;
    // Untyped because OutputSink::Lane is private. The pointer is not owned and dangles once the
    // lanes are cleared, so laneOfThisThread compares both numbers before using it.
    void* lane = nullptr;
};
thread_local ThreadLane threadLane;

}  // namespace

OutputSink::OutputSink(int fd, std::function<void()> onWriteFailure, StatusLine* statusLine)
    : fd_(fd), onWriteFailure_(std::move(onWriteFailure)), statusLine_(statusLine), id_(nextSinkId.fetch_add(1)) {
    // Started in the body, when every member the writer uses is already constructed.
    writer_ = std::thread([this] { runWriter(); });
}

OutputSink::~OutputSink() { finish(); }

OutputSink::Lane* OutputSink::laneOfThisThread() {
    if (threadLane.sinkId == id_ && threadLane.generation == laneGeneration_.load(std::memory_order_relaxed))
        return static_cast<Lane*>(threadLane.lane);
    return addLane();
}

// Gives the thread a block without waiting for one to come free, and caches the lane in
// threadLane. Null means that a write has failed.
OutputSink::Lane* OutputSink::addLane() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (writeError_ != 0) return nullptr;
    Block* block = nullptr;
    if (!free_.empty()) {
        block = free_.back();
        free_.pop_back();
        block->filled.store(0, std::memory_order_relaxed);
        block->written = 0;
    } else {
        allBlocks_.push_back(std::make_unique<Block>(kBlockSize));
        block = allBlocks_.back().get();
    }
    lanes_.push_back(std::make_unique<Lane>());
    Lane* lane = lanes_.back().get();
    lane->filling = block;
    threadLane = {id_, laneGeneration_.load(std::memory_order_relaxed), lane};
    return lane;
}

void OutputSink::append(const char* data, std::size_t size, const char* terminator) {
    if (failed_.load(std::memory_order_relaxed)) return;
    Lane* lane = laneOfThisThread();
    if (lane == nullptr) return;
    const std::size_t recordSize = size + (terminator != nullptr ? 1 : 0);
    Block* block = lane->filling;
    std::size_t filled = block->filled.load(std::memory_order_relaxed);
    // filled never exceeds capacity, so the subtraction cannot wrap. With 262000 of 262144 bytes
    // filled, a record of 144 bytes still fits and one of 145 needs another block.
    if (recordSize > block->capacity - filled) {
        if (!replaceFillingBlock(*lane, recordSize)) return;
        block = lane->filling;
        filled = 0;
    }
    char* recordStart = block->bytes.get() + filled;
    std::memcpy(recordStart, data, size);
    if (terminator != nullptr) recordStart[size] = *terminator;
    // Only now may the writer see the record.
    block->filled.store(filled + recordSize, std::memory_order_release);
}

// With two lanes, this allocates until six blocks exist. After that the caller waits, with the
// mutex released, until the writer frees a block or a write fails.
OutputSink::Block* OutputSink::takeFreeBlockLocked(std::unique_lock<std::mutex>& lock) {
    if (free_.empty() && allBlocks_.size() < lanes_.size() + kMostBlocks) {
        allBlocks_.push_back(std::make_unique<Block>(kBlockSize));
        free_.push_back(allBlocks_.back().get());
    }
    blockFreed_.wait(lock, [this] { return !free_.empty() || writeError_ != 0; });
    if (writeError_ != 0) return nullptr;
    Block* next = free_.back();
    free_.pop_back();
    next->filled.store(0, std::memory_order_relaxed);
    next->written = 0;
    return next;
}

bool OutputSink::replaceFillingBlock(Lane& lane, std::size_t recordSize) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (writeError_ != 0) return false;
    Block* next = lane.filling;
    // An empty block is only too small for one long record: it grows. The
    // writer never reads the bytes of an empty block, so it may move.
    if (lane.filling->filled.load(std::memory_order_relaxed) > 0) {
        queued_.push_back(lane.filling);
        // Null during the wait below, so that the writer's scan of the lanes does not pick up a
        // block that is already queued.
        lane.filling = nullptr;
        wake_.notify_one();
        next = takeFreeBlockLocked(lock);
        if (next == nullptr) return false;
    }
    if (next->capacity < recordSize) {
        // The old bytes are dropped uncopied, which is right only because the block is empty. The
        // larger capacity stays with the block when it is reused.
        next->bytes.reset(new char[recordSize]);
        next->capacity = recordSize;
    }
    lane.filling = next;
    return true;
}

// Needs mutex_ held. Blocks with unwritten bytes are queued and the others are free at once;
// allBlocks_ owns them all, so they outlive the lanes.
void OutputSink::queueLanesLocked() {
    for (const std::unique_ptr<Lane>& lane : lanes_) {
        if (lane->filling == nullptr) continue;
        if (lane->filling->filled.load(std::memory_order_acquire) > lane->filling->written)
            queued_.push_back(lane->filling);
        else
            free_.push_back(lane->filling);
    }
    lanes_.clear();
    // Makes each cached threadLane of this sink stale, so that no thread follows a pointer to a
    // lane just destroyed.
    laneGeneration_.fetch_add(1, std::memory_order_relaxed);
    wake_.notify_one();
}

void OutputSink::releaseLanes() {
    std::lock_guard<std::mutex> lock(mutex_);
    queueLanesLocked();
}

int OutputSink::finish(const std::string& trailer) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // finish can run twice, by the caller and then by the destructor; the second time nothing
        // is queued or joined again.
        if (!finishing_) queueLanesLocked();
        finishing_ = true;
    }
    wake_.notify_all();
    // Joined without holding mutex_, which the writer needs to drain the queue. Once it has ended,
    // the trailer is sure to come last.
    if (writer_.joinable()) writer_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    if (writeError_ == 0 && !trailer.empty()) writeError_ = writeText(trailer.data(), trailer.size());
    return writeError_;
}

void OutputSink::runWriter() {
    // A range fixed under mutex_, so its bytes can be written after unlocking while the lane
    // appends beyond end.
    struct Piece {
        Block* block;
        std::size_t start, end;
    };
    std::vector<Piece> pieces;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return finishing_ || !queued_.empty(); });
        // A full block first; otherwise (a quiet tenth of a second, or the
        // end) whatever each lane's block holds that is not written yet.
        pieces.clear();
        const bool fromQueue = !queued_.empty();
        if (fromQueue) {
            Block* block = queued_.front();
            queued_.pop_front();
            // An early write may have taken the front of the block already: with 300 bytes out and
            // 1000 filled, only bytes 300 to 999 are left to write.
            pieces.push_back({block, block->written, block->filled.load(std::memory_order_acquire)});
        } else {
            for (const std::unique_ptr<Lane>& lane : lanes_) {
                Block* block = lane->filling;
                if (block == nullptr) continue;
                const std::size_t end = block->filled.load(std::memory_order_acquire);
                if (end > block->written) pieces.push_back({block, block->written, end});
            }
            if (pieces.empty()) {
                // The only exit without an error: finish() was called, the queue is empty and no
                // lane holds unwritten bytes.
                if (finishing_) return;
                continue;
            }
        }
        // A lane may queue its block meanwhile (it only appends beyond what
        // is written here); it goes out from `written` once it is its turn.
        lock.unlock();
        int error = 0;
        for (const Piece& piece : pieces)
            if (error == 0 && piece.end > piece.start)
                error = writeText(piece.block->bytes.get() + piece.start, piece.end - piece.start);
        lock.lock();
        for (const Piece& piece : pieces) piece.block->written = piece.end;
        // Only a queued block has left its lane and can be reused; one written early is still
        // being filled.
        if (fromQueue) {
            free_.push_back(pieces.front().block);
            blockFreed_.notify_all();
        }
        if (error != 0) {
            // Set together with failed_ under one hold of mutex_. A lane whose wait for a block
            // ended in failure has a null block, and its next append sees failed_ and returns
            // before touching it.
            writeError_ = error;
            failed_.store(true, std::memory_order_relaxed);
            blockFreed_.notify_all();
            lock.unlock();
            // Called with mutex_ released, so a callback that reaches a locking method such as
            // releaseLanes does not deadlock.
            onWriteFailure_();
            return;
        }
    }
}

int OutputSink::writeText(const char* data, std::size_t size) {
    int error = 0;
    if (statusLine_ != nullptr)
        statusLine_->whileErased([&] { error = writeFully(fd_, data, size); });
    else
        error = writeFully(fd_, data, size);
    return error;
}

}  // namespace ferrow_tools
