/*
 * Redraws a status line from a background thread until told to stop. Both constructors lead to the
 * one that starts the thread, whose loop alternates a timed wait with asking the library for its
 * current directory and drawing the text made from it. The mutex guards the stop flag alone, and
 * is released while drawing.
 */
#include "common/output/progress_reporter.h"

#include <ferrow/ferrow.h>

#include <string>
#include <utility>

namespace ferrow_tools {

ProgressReporter::ProgressReporter(StatusLine& statusLine, const std::atomic<std::uint64_t>& matched,
                                   const std::atomic<std::uint64_t>& scanned)
    : ProgressReporter(statusLine,
                       [&matched, &scanned](double elapsedSeconds, const std::string& directory, std::size_t width) {
                           return statusText(matched.load(std::memory_order_relaxed),
                                             scanned.load(std::memory_order_relaxed), elapsedSeconds, directory, width);
                       }) {}

ProgressReporter::ProgressReporter(StatusLine& statusLine, StatusTextMaker text)
    : statusLine_(statusLine), text_(std::move(text)), start_(std::chrono::steady_clock::now()) {
    thread_ = std::thread([this] { run(); });
}

ProgressReporter::~ProgressReporter() { stop(); }

void ProgressReporter::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    // A notification sent while the thread is drawing is not lost: the wait tests the flag before
    // sleeping.
    stopRequested_.notify_all();
    // Joining before the erase keeps a last draw from reappearing; a repeated call finds nothing
    // to join.
    if (thread_.joinable()) thread_.join();
    statusLine_.erase();
}

void ProgressReporter::run() {
    std::string directory;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopRequested_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping_; })) {
        lock.unlock();
        FileSearch_GetCurrentSearchPath(directory);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
        statusLine_.draw(text_(elapsed.count(), directory, statusLine_.width()));
        lock.lock();
    }
}

}  // namespace ferrow_tools
