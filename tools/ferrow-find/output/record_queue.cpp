/*
 * Passes results from the delivering thread to one formatting thread through two vectors that are
 * swapped under mutex_. append fills pending_; runFormatter takes it whole, formats it without
 * holding the lock, and gives it back empty at the next swap. finish sets a flag that runFormatter
 * obeys only once pending_ is empty, so no append may follow it.
 */
#include "output/record_queue.h"

#include <chrono>
#include <utility>

#include "common/output/output_sink.h"

namespace ferrow_find {

using namespace ferrow_tools;

RecordQueue::RecordQueue(RecordFormatter formatter, OutputSink& sink) : formatter_(std::move(formatter)), sink_(sink) {
    pending_.reserve(kBatchRecords);
    formatterThread_ = std::thread([this] { runFormatter(); });
}

RecordQueue::~RecordQueue() { finish(); }

void RecordQueue::append(ResultRecord&& record) {
    std::unique_lock<std::mutex> lock(mutex_);
    pending_.push_back(std::move(record));
    if (pending_.size() >= kBatchRecords) {
        wake_.notify_all();
        // With 1024 to 4095 records pending the test holds at once and the caller goes on; only at
        // 4096 does it sleep until the swap empties pending_.
        drained_.wait(lock, [this] { return pending_.size() < kMostPendingRecords; });
    }
}

void RecordQueue::finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finishing_ = true;
    }
    wake_.notify_all();
    if (formatterThread_.joinable()) formatterThread_.join();
}

void RecordQueue::runFormatter() {
    std::vector<ResultRecord> batch;
    batch.reserve(kBatchRecords);
    std::string text;  // one record at a time, reused
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait_for(lock, std::chrono::milliseconds(100),
                       [this] { return finishing_ || pending_.size() >= kBatchRecords; });
        if (pending_.empty()) {
            if (finishing_) return;
            continue;
        }
        batch.swap(pending_);
        drained_.notify_all();
        lock.unlock();
        // After a failed write the sink drops the text at once, so the queue
        // keeps draining and the callback never waits for long.
        for (const ResultRecord& record : batch) {
            text.clear();
            formatter_(text, record);
            sink_.append(text);
        }
        batch.clear();
        lock.lock();
    }
}

}  // namespace ferrow_find
