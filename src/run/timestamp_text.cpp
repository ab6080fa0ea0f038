/*
 * Splits a file time into calendar fields and writes them as digits into the caller's buffer; the
 * string form wraps the buffer form.
 */
#include "run/timestamp_text.h"

namespace ferrow {
namespace {

// Needs a value from 0 to 99: 7 gives "07", but 100 would start with ':'.
char* putTwoDigits(char* out, int value) {
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
    return out + 2;
}

}  // namespace

std::string formatFileTime(platform::FileTime time) {
    char text[kMaxTimeTextLength];
    return std::string(text, formatFileTimeInto(time, text));
}

std::size_t formatFileTimeInto(platform::FileTime time, char* text) {
    platform::SystemTime fields;
    if (!platform::fileTimeToSystemTime(time, fields)) return 0;

    // The year has as many digits as it needs (at most five); the text is at
    // most 20 characters.
    char yearDigits[8];
    int yearLength = 0;
    // Lowest digit first, so 2024 is stored as 4, 2, 0, 2 and copied out backwards; year 0 still
    // gives one digit.
    for (int year = fields.year; year > 0 || yearLength == 0; year /= 10)
        yearDigits[yearLength++] = static_cast<char>('0' + year % 10);
    char* out = text;
    while (yearLength > 0) *out++ = yearDigits[--yearLength];
    *out++ = '-';
    out = putTwoDigits(out, fields.month);
    *out++ = '-';
    out = putTwoDigits(out, fields.day);
    *out++ = ' ';
    out = putTwoDigits(out, fields.hour);
    *out++ = ':';
    out = putTwoDigits(out, fields.minute);
    *out++ = ':';
    out = putTwoDigits(out, fields.second);
    // No terminator is written, so callers must use this length.
    return static_cast<std::size_t>(out - text);
}

}  // namespace ferrow
