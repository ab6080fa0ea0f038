#include "scan/timestamp_text.h"

namespace ferrow {
namespace {

char* putTwoDigits(char* out, int value) {
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
    return out + 2;
}

}  // namespace

std::string formatFileTime(platform::FileTime time) {
    platform::SystemTime fields;
    if (!platform::fileTimeToSystemTime(time, fields)) return std::string();

    // The year has as many digits as it needs (at most five); the text is at
    // most 20 characters, built in place and copied once.
    char text[24];
    char yearDigits[8];
    int yearLength = 0;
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
    return std::string(text, out);
}

}  // namespace ferrow
