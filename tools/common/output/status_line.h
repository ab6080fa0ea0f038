// The one line of status text at the bottom of a terminal, shared by the
// progress reporter (which draws it) and the output writer (which must erase
// it before writing results to the same terminal).
#ifndef FERROW_TOOLS_OUTPUT_STATUS_LINE_H
#define FERROW_TOOLS_OUTPUT_STATUS_LINE_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace ferrow_tools {

class StatusLine {
public:
    explicit StatusLine(int fd) : fd_(fd) {}

    // Replaces the line with `text`, which must already fit the terminal.
    void draw(const std::string& text);
    void erase();

    // Runs `action` with the line erased and no drawing in between.
    template <typename Action>
    void whileErased(Action&& action) {
        std::lock_guard<std::mutex> lock(mutex_);
        eraseLocked();
        action();
    }

    // Columns of the terminal, 80 when it does not say.
    std::size_t width() const;

private:
    void eraseLocked();

    const int fd_;
    std::mutex mutex_;
    bool shown_ = false;  // guarded by mutex_
};

// The status text for `matched` files after `elapsedSeconds`, with as much of
// the end of `directory` as fits in `width` - 1 columns (the last column is
// left free so the terminal never wraps). Control characters (C0, C1, DEL,
// bidirectional overrides) and bytes that are not UTF-8 are shown as '?';
// each code point counts as the columns a terminal gives it (display_width.h).
std::string statusText(std::uint64_t matched, double elapsedSeconds, const std::string& directory, std::size_t width);
// The same with the entries scanned so far and their rate per second.
std::string statusText(std::uint64_t matched, std::uint64_t scanned, double elapsedSeconds,
                       const std::string& directory, std::size_t width);

// The same for any `counts` text (as "12 matched  0.3 s  "): the counts cut
// to fit, then as much of the end of `directory` as fits.
std::string fitStatusText(std::string counts, const std::string& directory, std::size_t width);

}  // namespace ferrow_tools

#endif  // FERROW_TOOLS_OUTPUT_STATUS_LINE_H
