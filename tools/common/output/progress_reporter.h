// The progress line: a thread of the tool that, about ten times a second,
// asks the library which directory is being listed and redraws the status
// line with it, the number of matches so far, the entries scanned and their
// rate, and the time elapsed.
#ifndef FERROW_TOOLS_OUTPUT_PROGRESS_REPORTER_H
#define FERROW_TOOLS_OUTPUT_PROGRESS_REPORTER_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "common/output/status_line.h"

namespace ferrow_tools {

class ProgressReporter {
public:
    // `matched` and `scanned` are counted by the callbacks and read here.
    ProgressReporter(StatusLine& statusLine, const std::atomic<std::uint64_t>& matched,
                     const std::atomic<std::uint64_t>& scanned);
    // Draws what `text` makes of the seconds elapsed, the directory being
    // listed and the terminal's width; it runs on the reporter's thread.
    using StatusTextMaker =
        std::function<std::string(double elapsedSeconds, const std::string& directory, std::size_t width)>;
    ProgressReporter(StatusLine& statusLine, StatusTextMaker text);
    ~ProgressReporter();
    ProgressReporter(const ProgressReporter&) = delete;
    ProgressReporter& operator=(const ProgressReporter&) = delete;

    // Ends the thread and erases the line.
    void stop();

private:
    void run();

    StatusLine& statusLine_;
    const StatusTextMaker text_;
    const std::chrono::steady_clock::time_point start_;
    std::mutex mutex_;
    std::condition_variable stopRequested_;
    bool stopping_ = false;  // guarded by mutex_
    std::thread thread_;
};

}  // namespace ferrow_tools

#endif  // FERROW_TOOLS_OUTPUT_PROGRESS_REPORTER_H
