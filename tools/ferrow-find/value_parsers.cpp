/*
 * Turns the text of command-line values into checked numbers, timestamps or verdicts on name tags.
 * The public functions share one contract: on success they clear reason and return true; on
 * failure they set reason, return false and leave the output value untouched. Digits are read by
 * hand through two helpers, one for fields of fixed width and one for numbers of any length that
 * stops growing at a ceiling. The functions keep no state between calls.
 */
#include "value_parsers.h"

#include <cstddef>

namespace ferrow_find {
namespace {

constexpr std::uint64_t kLargestSizeBound = 4294967295u;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `width` digits at `position`.
bool readDigits(const std::string& text, std::size_t position, std::size_t width, int& value) {
    // Refuses a field that would run past the end, so the loop needs no check of its own.
    if (position + width > text.size()) return false;
    value = 0;
    for (std::size_t i = position; i < position + width; ++i) {
        if (!isDigit(text[i])) return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

int daysInMonth(int year, int month) {
    // Indexed by month - 1, so the caller has to make sure that month is 1 to 12 first.
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leapYear = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leapYear ? 29 : kDays[month - 1];
}

// A decimal number without sign, saturated at `ceiling`; false when it is
// empty or holds any other character.
bool readNumber(const std::string& digits, std::uint64_t ceiling, std::uint64_t& value) {
    if (digits.empty()) return false;
    value = 0;
    for (char c : digits) {
        if (!isDigit(c)) return false;
        // Cannot overflow: value is at most the ceiling before this step, and the callers'
        // ceilings are 2^32 and 1000, so ten times that plus 9 fits easily in 64 bits.
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // The loop goes on after saturating, so a bad character further along is still found.
        if (value > ceiling) value = ceiling;
    }
    return true;
}

}  // namespace

bool parseTimestampBound(const std::string& value, std::string& timestampText, std::string& reason) {
    // Set in advance so that each early return for a malformed text carries it.
    reason = "expected YYYY-MM-DD or \"YYYY-MM-DD HH:MM:SS\" (UTC)";
    const bool dateOnly = value.size() == 10;
    // Only lengths 10 and 19 go on, which keeps the fixed indexes used below, up to 16, inside the
    // string.
    if (!dateOnly && value.size() != 19) return false;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!readDigits(value, 0, 4, year) || value[4] != '-' || !readDigits(value, 5, 2, month) || value[7] != '-' ||
        !readDigits(value, 8, 2, day))
        return false;
    if (!dateOnly && ((value[10] != ' ' && value[10] != 'T') || !readDigits(value, 11, 2, hour) || value[13] != ':' ||
                      !readDigits(value, 14, 2, minute) || value[16] != ':' || !readDigits(value, 17, 2, second)))
        return false;
    // The order matters: the month test short-circuits before daysInMonth uses it as an index.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) {
        reason = "no such date";
        return false;
    }
    if (hour > 23 || minute > 59 || second > 59) {
        reason = "no such time of day";
        return false;
    }
    // Rebuilds the text with a space at index 10, so '2024-03-05T23:59:59' becomes '2024-03-05
    // 23:59:59' and both spellings give the same bound.
    timestampText = value.substr(0, 10) + (dateOnly ? std::string(" 00:00:00") : " " + value.substr(11));
    reason.clear();
    return true;
}

bool parseSizeBound(const std::string& value, std::uint32_t& bytes, std::string& reason) {
    std::string digits = value;
    std::uint64_t unit = 1;
    if (!digits.empty()) {
        switch (digits.back()) {
            case 'k':
            case 'K':
                unit = 1024u;
                break;
            case 'm':
            case 'M':
                unit = 1024u * 1024u;
                break;
            case 'g':
            case 'G':
                unit = 1024u * 1024u * 1024u;
                break;
            default:
                break;
        }
        // At most one suffix is removed. A lone 'k' leaves an empty string, which readNumber
        // refuses.
        if (unit != 1) digits.pop_back();
    }
    // Counting saturates just above the largest bound, so no number of digits
    // can overflow the product below.
    std::uint64_t count = 0;
    if (!readNumber(digits, kLargestSizeBound + 1, count)) {
        reason = "expected a whole number of bytes, optionally followed by k, M or G (powers of 1024)";
        return false;
    }
    // With count capped at 2^32 and unit at most 2^30, the product is at most 2^62. '4G' gives
    // 4294967296, one more than the limit, and is refused.
    if (count * unit > kLargestSizeBound) {
        reason = "sizes of 4 GiB (4294967296 bytes) or more cannot be used: the library's size bounds are 32 bits";
        return false;
    }
    bytes = static_cast<std::uint32_t>(count * unit);
    reason.clear();
    return true;
}

bool parseWorkerCount(const std::string& value, int& workers, std::string& reason) {
    std::uint64_t count = 0;
    // The ceiling only has to lie above 16: a longer number saturates at 1000 and fails the range
    // test.
    if (!readNumber(value, 1000, count) || count < 1 || count > 16) {
        reason = "expected a number of worker threads from 1 to 16";
        return false;
    }
    workers = static_cast<int>(count);
    reason.clear();
    return true;
}

bool checkTagText(const std::string& value, std::string& reason) {
    if (value.empty()) {
        reason = "the value is empty";
        return false;
    }
    // Just the space is refused; a tab stays part of the tag's text.
    if (value.find(' ') != std::string::npos) {
        reason = "a name tag cannot contain a space, since spaces separate the tags of the list";
        return false;
    }
    reason.clear();
    return true;
}

bool checkTagList(const std::string& value, std::string& reason) {
    bool anyTag = false;
    std::size_t start = 0;
    while (start < value.size()) {
        const std::size_t end = value.find(' ', start);
        const std::string tag = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Leading or doubled spaces yield empty pieces, which are skipped. anyTag records whether
        // a real tag was seen, so that '   ' can be told from a valid list.
        if (!tag.empty()) {
            const char kind = tag[0];
            // A marker alone is refused along with an unknown one; the size test also covers '#'
            // or '.' with no text after it.
            if (tag.size() < 2 || (kind != '.' && kind != '#' && kind != '@')) {
                reason = "'" + tag + "' matches no name: a tag is .EXT, #PREFIX or @TEXT";
                return false;
            }
            anyTag = true;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (!anyTag) {
        reason = "the list holds no tag";
        return false;
    }
    reason.clear();
    return true;
}

}  // namespace ferrow_find
