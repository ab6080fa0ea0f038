// Timestamp text: a file time as "YYYY-MM-DD HH:MM:SS" in UTC, every field
// after the year two digits wide, so that for four-digit years the string
// order of two texts is their time order. A time the platform refuses to
// convert gives the empty text, which sorts before every other.
#ifndef FERROW_RUN_TIMESTAMP_TEXT_H
#define FERROW_RUN_TIMESTAMP_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/listing.h"

namespace ferrow {

// formatFileTime and formatFileTimeInto are pure; safe on any number of threads at once.
std::string formatFileTime(platform::FileTime time);

// Writes the text of `time` into `text` (room for kMaxTimeTextLength) and
// returns its length, 0 for a time that is not shown.
constexpr std::size_t kMaxTimeTextLength = 24;
std::size_t formatFileTimeInto(platform::FileTime time, char* text);

// The text of the last second it was asked for, kept: the files of one
// directory mostly share their times to the second. Owned by one worker.
class TimeTextCache {
public:
    std::string_view text(platform::FileTime time) {
        if (time.seconds != second_ || !valid_) {
            length_ = formatFileTimeInto(time, text_);
            second_ = time.seconds;
            valid_ = true;
        }
        return std::string_view(text_, length_);
    }

private:
    std::int64_t second_ = 0;
    bool valid_ = false;
    std::size_t length_ = 0;
    char text_[kMaxTimeTextLength];
};

}  // namespace ferrow

#endif  // FERROW_RUN_TIMESTAMP_TEXT_H
