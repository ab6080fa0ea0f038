#include "output_sink.h"

#include <chrono>
#include <utility>

#include "host_system.h"
#include "status_line.h"

namespace ferrow_find {

OutputSink::OutputSink(int fd, RecordFormatter formatter, std::function<void()> onWriteFailure, StatusLine* statusLine)
    : fd_(fd), formatter_(formatter), onWriteFailure_(std::move(onWriteFailure)), statusLine_(statusLine) {
    pending_.reserve(kBatchRecords);
    writer_ = std::thread([this] { runWriter(); });
}

OutputSink::~OutputSink() { finish(); }

void OutputSink::append(FoundFile&& file) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (writeError_ != 0) return;
    pending_.push_back(std::move(file));
    if (pending_.size() >= kBatchRecords) {
        wake_.notify_all();
        drained_.wait(lock, [this] { return pending_.size() < kMostPendingRecords || writeError_ != 0; });
    }
}

int OutputSink::finish(const std::string& trailer) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finishing_ = true;
    }
    wake_.notify_all();
    if (writer_.joinable()) writer_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    if (writeError_ == 0 && !trailer.empty()) writeError_ = writeText(trailer);
    return writeError_;
}

void OutputSink::runWriter() {
    std::vector<FoundFile> batch;
    batch.reserve(kBatchRecords);
    std::string text;
    text.reserve(kBlockSize + 4096);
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

        const int error = writeBatch(batch, text);
        batch.clear();

        lock.lock();
        if (error != 0) {
            writeError_ = error;
            pending_.clear();
            drained_.notify_all();
            lock.unlock();
            onWriteFailure_();
            return;
        }
    }
}

int OutputSink::writeBatch(const std::vector<FoundFile>& batch, std::string& text) {
    for (const FoundFile& file : batch) {
        formatter_(text, file);
        if (text.size() >= kBlockSize) {
            if (const int error = writeText(text)) return error;
            text.clear();
        }
    }
    const int error = text.empty() ? 0 : writeText(text);
    text.clear();
    return error;
}

int OutputSink::writeText(const std::string& text) {
    int error = 0;
    if (statusLine_ != nullptr)
        statusLine_->whileErased([&] { error = writeFully(fd_, text.data(), text.size()); });
    else
        error = writeFully(fd_, text.data(), text.size());
    return error;
}

}  // namespace ferrow_find
