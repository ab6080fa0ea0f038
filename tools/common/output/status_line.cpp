#include "common/output/status_line.h"

#include <cstdio>
#include <vector>

#include "common/output/display_width.h"
#include "common/output/json_text.h"
#include "common/system/host_system.h"

namespace ferrow_tools {
namespace {

constexpr char kEraseLine[] = "\r\x1b[K";

// A status line that cannot be shown is no error: the result is ignored.
void writeText(int fd, const std::string& text) { writeFully(fd, text.data(), text.size()); }

}  // namespace

void StatusLine::draw(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    writeText(fd_, "\r" + text + "\x1b[K");
    shown_ = true;
}

void StatusLine::erase() {
    std::lock_guard<std::mutex> lock(mutex_);
    eraseLocked();
}

void StatusLine::eraseLocked() {
    if (!shown_) return;
    writeText(fd_, kEraseLine);
    shown_ = false;
}

std::size_t StatusLine::width() const { return terminalColumns(fd_); }

std::string fitStatusText(std::string text, const std::string& directory, std::size_t width) {
    const std::size_t columns = width > 1 ? width - 1 : 0;
    if (text.size() >= columns) return text.substr(0, columns);

    // The directory as printable code points, each kept whole, with the
    // columns each takes; a control or a byte that is not UTF-8 shows as '?'.
    struct Glyph {
        std::string text;
        std::size_t columns;
    };
    std::vector<Glyph> glyphs;
    for (std::size_t position = 0; position < directory.size();) {
        std::size_t length = 0;
        const std::uint32_t point = decodeUtf8(std::string_view(directory).substr(position), length);
        if (length == 0 || isControlCodePoint(point)) {
            glyphs.push_back({"?", 1});
            position += length == 0 ? 1 : length;
        } else {
            glyphs.push_back({directory.substr(position, length), static_cast<std::size_t>(codePointWidth(point))});
            position += length;
        }
    }
    const std::size_t room = columns - text.size();
    std::size_t total = 0;
    for (const Glyph& glyph : glyphs) total += glyph.columns;
    std::size_t first = 0;
    if (total > room) {
        // Keep the deepest part of the path, which changes most.
        static const std::size_t kEllipsisWidth = 3;
        if (room <= kEllipsisWidth) return text;
        text += "...";
        std::size_t kept = total;
        while (first < glyphs.size() && kept > room - kEllipsisWidth) kept -= glyphs[first++].columns;
        // A mark that combines with a character cut off would stand alone.
        while (first < glyphs.size() && glyphs[first].columns == 0) ++first;
    }
    for (std::size_t i = first; i < glyphs.size(); ++i) text += glyphs[i].text;
    return text;
}

std::string statusText(std::uint64_t matched, double elapsedSeconds, const std::string& directory, std::size_t width) {
    char counts[64];
    std::snprintf(counts, sizeof counts, "%llu matched  %.1f s  ", static_cast<unsigned long long>(matched),
                  elapsedSeconds);
    return fitStatusText(counts, directory, width);
}

std::string statusText(std::uint64_t matched, std::uint64_t scanned, double elapsedSeconds,
                       const std::string& directory, std::size_t width) {
    const double rate = elapsedSeconds > 0 ? static_cast<double>(scanned) / elapsedSeconds : 0;
    char counts[128];
    std::snprintf(counts, sizeof counts, "%llu matched  %llu scanned (%.0f/s)  %.1f s  ",
                  static_cast<unsigned long long>(matched), static_cast<unsigned long long>(scanned), rate,
                  elapsedSeconds);
    return fitStatusText(counts, directory, width);
}

}  // namespace ferrow_tools
