#include "output_sink.h"

#include <chrono>

#include "host_system.h"
#include "status_line.h"

namespace ferrow_find {

OutputSink::OutputSink(int fd, std::function<void()> onWriteFailure, StatusLine* statusLine)
    : fd_(fd), onWriteFailure_(std::move(onWriteFailure)), statusLine_(statusLine) {
    pending_.reserve(kBlockSize + 4096);
    writer_ = std::thread([this] { runWriter(); });
}

OutputSink::~OutputSink() { finish(); }

int OutputSink::finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finishing_ = true;
    }
    wake_.notify_all();
    if (writer_.joinable()) writer_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    return writeError_;
}

void OutputSink::runWriter() {
    std::string writing;
    writing.reserve(kBlockSize + 4096);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait_for(lock, std::chrono::milliseconds(100),
                       [this] { return finishing_ || pending_.size() >= kBlockSize; });
        if (writeError_ != 0) return;
        if (pending_.empty()) {
            if (finishing_) return;
            continue;
        }
        writing.swap(pending_);
        drained_.notify_all();
        lock.unlock();

        int error = 0;
        if (statusLine_ != nullptr)
            statusLine_->whileErased([&] { error = writeAll(writing); });
        else
            error = writeAll(writing);
        writing.clear();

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

int OutputSink::writeAll(const std::string& text) const { return writeFully(fd_, text.data(), text.size()); }

}  // namespace ferrow_find
