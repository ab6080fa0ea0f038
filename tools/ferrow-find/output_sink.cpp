/*
 * Moves output through at most four blocks that go round from filling_ to queued_, to the writer
 * thread, to free_ and back. append copies into the filling block without the lock and calls
 * replaceFillingBlock when a record does not fit, which is where the delivering thread may wait.
 * runWriter empties the queue in order, and finish joins it before writing the trailer itself, so
 * the trailer comes last.
 */
#include "output_sink.h"

#include <chrono>
#include <cstring>
#include <utility>

#include "host_system.h"
#include "status_line.h"

namespace ferrow_find {

OutputSink::OutputSink(int fd, std::function<void()> onWriteFailure, StatusLine* statusLine)
    : fd_(fd), onWriteFailure_(std::move(onWriteFailure)), statusLine_(statusLine) {
    allBlocks_.push_back(std::make_unique<Block>(kBlockSize));
    filling_ = allBlocks_.back().get();
    writer_ = std::thread([this] { runWriter(); });
}

OutputSink::~OutputSink() { finish(); }

void OutputSink::append(const char* data, std::size_t size, const char* terminator) {
    if (failed_.load(std::memory_order_relaxed)) return;
    const std::size_t recordSize = size + (terminator != nullptr ? 1 : 0);
    std::size_t filled = filling_->filled.load(std::memory_order_relaxed);
    // Filling the block exactly is allowed: with 262100 of 262144 bytes used, a 44-byte record
    // still fits and a 45-byte one needs another block.
    if (recordSize > filling_->capacity - filled) {
        if (!replaceFillingBlock(recordSize)) return;
        filled = 0;
    }
    char* recordStart = filling_->bytes.get() + filled;
    std::memcpy(recordStart, data, size);
    if (terminator != nullptr) recordStart[size] = *terminator;
    // Only now may the writer see the record.
    filling_->filled.store(filled + recordSize, std::memory_order_release);
}

bool OutputSink::replaceFillingBlock(std::size_t recordSize) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (writeError_ != 0) return false;
    Block* next = filling_;
    // An empty block is only too small for one long record: it grows. The
    // writer never reads the bytes of an empty block, so it may move.
    if (filling_->filled.load(std::memory_order_relaxed) > 0) {
        queued_.push_back(filling_);
        // The wait below releases the lock, and a null filling_ keeps the writer from handling
        // this block a second time beside its queue entry.
        filling_ = nullptr;
        wake_.notify_one();
        if (free_.empty() && allBlocks_.size() < kMostBlocks) {
            allBlocks_.push_back(std::make_unique<Block>(kBlockSize));
            free_.push_back(allBlocks_.back().get());
        }
        blockFreed_.wait(lock, [this] { return !free_.empty() || writeError_ != 0; });
        // filling_ stays null here. runWriter sets failed_ under the same lock as writeError_, so
        // the next append returns before it would use the pointer.
        if (writeError_ != 0) return false;
        next = free_.back();
        free_.pop_back();
        next->filled.store(0, std::memory_order_relaxed);
        next->written = 0;
    }
    if (next->capacity < recordSize) {
        next->bytes.reset(new char[recordSize]);
        next->capacity = recordSize;
    }
    filling_ = next;
    return true;
}

int OutputSink::finish(const std::string& trailer) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finishing_ = true;
    }
    wake_.notify_all();
    // A later call from the destructor finds nothing to join and has an empty trailer, so it
    // writes nothing more.
    if (writer_.joinable()) writer_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    if (writeError_ == 0 && !trailer.empty()) writeError_ = writeText(trailer.data(), trailer.size());
    return writeError_;
}

void OutputSink::runWriter() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return finishing_ || !queued_.empty(); });
        // A full block first; otherwise (a quiet tenth of a second, or the
        // end) whatever the filling block holds that is not written yet.
        Block* block = filling_;
        const bool fromQueue = !queued_.empty();
        if (fromQueue) {
            block = queued_.front();
            queued_.pop_front();
        }
        // A quiet pass may have written part of the block already: if it covered 5000 bytes and
        // the block is then queued with 262000, only bytes 5000 to 261999 go out now.
        const std::size_t start = block != nullptr ? block->written : 0;
        const std::size_t end = block != nullptr ? block->filled.load(std::memory_order_acquire) : 0;
        if (!fromQueue && end == start) {
            if (finishing_) return;
            continue;
        }
        lock.unlock();
        const int error = end > start ? writeText(block->bytes.get() + start, end - start) : 0;
        lock.lock();
        block->written = end;
        if (fromQueue) {
            free_.push_back(block);
            blockFreed_.notify_one();
        }
        if (error != 0) {
            writeError_ = error;
            failed_.store(true, std::memory_order_relaxed);
            // Wakes a delivering thread that waits for a block; the unlock then lets it see
            // writeError_ while onWriteFailure_ runs.
            blockFreed_.notify_all();
            lock.unlock();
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

}  // namespace ferrow_find
