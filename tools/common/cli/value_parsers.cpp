/*
 * Turns the words given as option values into numbers, times, masks and modes. A parser that
 * refuses its word returns false with a message in `reason`. Numbers are read by readDigits, for
 * fields of a fixed width, or readNumber, for any length. Times end up in one text form,
 * "YYYY-MM-DD HH:MM:SS" in UTC: parseTimeBound tries parseTimestampBound first, then a duration
 * back from nowSeconds, which utcTimestampText writes out.
 */
#include "common/cli/value_parsers.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace ferrow_tools {
namespace {

constexpr std::uint64_t kLargestFileSize = (std::uint64_t{1} << 63) - 1;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `width` digits at `position`.
bool readDigits(const std::string& text, std::size_t position, std::size_t width, int& value) {
    // The length is checked first, so a caller may ask for digits past the end of a short text.
    if (position + width > text.size()) return false;
    value = 0;
    for (std::size_t i = position; i < position + width; ++i) {
        if (!isDigit(text[i])) return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// `month` must be 1 to 12, as it indexes the table. 2000 and 2024 are leap years, 1900 is not.
int daysInMonth(int year, int month) {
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
        // Saturated before the product, which could otherwise wrap.
        value = value > ceiling / 10 ? ceiling : value * 10 + static_cast<std::uint64_t>(c - '0');
        // With a ceiling of 1000, "1005" reaches 100, then 1005, and is cut to 1000; a further
        // digit finds 1000 above 100 and leaves it there. The loop runs on, so a letter after a
        // huge number is still refused.
        if (value > ceiling) value = ceiling;
    }
    return true;
}

}  // namespace

namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian calendar).
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
    // The year is counted from March, so that the leap day comes last; January and February belong
    // to the year before.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    // March is month 0 here, and (153 * m + 2) / 5 gives the days before month m: 0, 31, 61, 92
    // and so on.
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 146097 is the number of days in 400 years, and 719468 moves day zero from 0000-03-01 to
    // 1970-01-01. For 1970-01-01 itself era is 4 and dayOfEra 135080: 584388 + 135080 - 719468 =
    // 0.
    return era * 146097 + dayOfEra - 719468;
}

// A zone after the time of day: "Z", "+HH:MM", "+HHMM" or "+HH" (or '-'),
// as seconds east of UTC; false for anything else.
bool readZone(const std::string& zone, std::int64_t& offsetSeconds) {
    if (zone == "Z" || zone == "z") {
        offsetSeconds = 0;
        return true;
    }
    if (zone.size() < 3 || (zone[0] != '+' && zone[0] != '-')) return false;
    int hours = 0, minutes = 0;
    if (!readDigits(zone, 1, 2, hours)) return false;
    if (zone.size() == 6 && zone[3] == ':') {
        if (!readDigits(zone, 4, 2, minutes)) return false;
    } else if (zone.size() == 5) {
        if (!readDigits(zone, 3, 2, minutes)) return false;
    } else if (zone.size() != 3) {
        return false;
    }
    if (hours > 23 || minutes > 59) return false;
    offsetSeconds = (zone[0] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
    return true;
}

}  // namespace

bool parseTimestampBound(const std::string& value, std::string& timestampText, std::string& reason) {
    // The message for a wrong shape is set first; later checks replace it when the shape is right
    // but the value isn't.
    reason = "expected YYYY-MM-DD, \"YYYY-MM-DD HH:MM:SS\" (UTC) or 2026-12-24T00:00:00Z (with a zone)";
    const bool dateOnly = value.size() == 10;
    // Either 10 characters or at least 19, so the fixed positions read below lie within the text.
    if (!dateOnly && value.size() < 19) return false;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!readDigits(value, 0, 4, year) || value[4] != '-' || !readDigits(value, 5, 2, month) || value[7] != '-' ||
        !readDigits(value, 8, 2, day))
        return false;
    if (!dateOnly && ((value[10] != ' ' && value[10] != 'T') || !readDigits(value, 11, 2, hour) || value[13] != ':' ||
                      !readDigits(value, 14, 2, minute) || value[16] != ':' || !readDigits(value, 17, 2, second)))
        return false;
    std::int64_t offsetSeconds = 0;
    const bool zoned = value.size() > 19;
    if (zoned && !readZone(value.substr(19), offsetSeconds)) return false;
    // The month's range is tested before daysInMonth, which indexes its table by it.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) {
        reason = "no such date";
        return false;
    }
    if (hour > 23 || minute > 59 || second > 59) {
        reason = "no such time of day";
        return false;
    }
    // Local time minus the offset is UTC: 2026-12-24T00:00:00+02:00 becomes 2026-12-23 22:00:00.
    // Without a zone the text is taken as UTC already, and a 'T' is just changed to a space.
    if (zoned)
        timestampText = utcTimestampText(daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second -
                                         offsetSeconds);
    else
        timestampText = value.substr(0, 10) + (dateOnly ? std::string(" 00:00:00") : " " + value.substr(11));
    reason.clear();
    return true;
}

bool parseSizeBound(const std::string& value, std::uint64_t& bytes, std::string& reason) {
    reason =
        "expected a number of bytes, optionally with a fraction and a unit: b, k, M, G, T (powers of 1000; "
        "kB, MB too) or Ki, Mi, Gi, Ti (powers of 1024; KiB, MiB too)";
    std::size_t unitAt = 0;
    while (unitAt < value.size() && (isDigit(value[unitAt]) || value[unitAt] == '.')) ++unitAt;
    const std::string number = value.substr(0, unitAt);
    std::string unit;
    for (std::size_t i = unitAt; i < value.size(); ++i)
        unit += static_cast<char>(value[i] >= 'A' && value[i] <= 'Z' ? value[i] - 'A' + 'a' : value[i]);
    // "1MB" and "1M" alike; "1b" is bytes.
    if (unit.size() >= 2 && unit.back() == 'b') unit.pop_back();
    if (unit == "b") unit.clear();
    static const char kPrefixes[] = "kmgt";
    std::uint64_t multiplier = 1;
    // strchr also finds the end mark, hence the test of *prefix. The loop multiplies once for each
    // letter up to the prefix: 'g' is the third, so "gi" gives 1024 * 1024 * 1024.
    if (!unit.empty()) {
        const char* prefix = unit.size() <= 2 ? std::strchr(kPrefixes, unit[0]) : nullptr;
        if (prefix == nullptr || *prefix == '\0' || (unit.size() == 2 && unit[1] != 'i')) return false;
        const std::uint64_t base = unit.size() == 2 ? 1024 : 1000;
        for (const char* p = kPrefixes; p <= prefix; ++p) multiplier *= base;
    }
    const std::size_t point = number.find('.');
    const std::string whole = number.substr(0, point);
    const std::string fraction = point == std::string::npos ? std::string() : number.substr(point + 1);
    std::uint64_t count = 0;
    // ".5k" is 500 bytes, while "5.", "1.2.3" and a unit without a number are refused.
    if (fraction.find('.') != std::string::npos || (whole.empty() && fraction.empty()) ||
        (point != std::string::npos && fraction.empty()))
        return false;
    // The ceiling is one above the largest size, so a number too long to hold still fails the next
    // check instead of passing as the largest size.
    if (!whole.empty() && !readNumber(whole, kLargestFileSize + 1, count)) return false;
    if (count > kLargestFileSize / multiplier) {
        reason = "no file can be that large (the largest size is 2^63 - 1 bytes)";
        return false;
    }
    bytes = count * multiplier;
    // The fraction of the unit, rounded down to whole bytes. Six digits are
    // read (below a millionth of a unit nothing is left to tell), so the
    // product stays below 2^63.
    std::uint64_t numerator = 0, denominator = 1;
    for (char digit : fraction) {
        if (!isDigit(digit)) return false;
        if (denominator == 1000000) continue;
        numerator = numerator * 10 + static_cast<std::uint64_t>(digit - '0');
        denominator *= 10;
    }
    // "1.5Ki" comes here with bytes 1024, numerator 5 and denominator 10, and adds 1024 * 5 / 10 =
    // 512.
    bytes += multiplier * numerator / denominator;
    // The whole part can fit and the fraction still carry it over: 9223372036854775.9k is 93 bytes
    // too many.
    if (bytes > kLargestFileSize) {
        reason = "no file can be that large (the largest size is 2^63 - 1 bytes)";
        return false;
    }
    reason.clear();
    return true;
}

std::string utcTimestampText(std::int64_t seconds) {
    // Days since 1970-01-01 to a civil date (proleptic Gregorian calendar).
    std::int64_t days = seconds / 86400;
    // For a time before 1970 the remainder can be negative: -1 gives day 0 and second -1, which
    // become day -1 and second 86399, so 1969-12-31 23:59:59.
    std::int64_t secondOfDay = seconds % 86400;
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // The reverse of the month formula in daysFromCivil, with March as 0: dayOfYear 305 gives 1527
    // / 153 = 9, December.
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    // Keeps the year at four digits, so the text has a fixed width; a very long duration ends in
    // year 1 with its month and day unchanged.
    if (year < 1) year = 1;
    if (year > 9999) year = 9999;
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", static_cast<int>(year), static_cast<int>(month),
                  static_cast<int>(day), static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
                  static_cast<int>(secondOfDay % 60));
    return text;
}

bool parseTimeBound(const std::string& value, std::int64_t nowSeconds, std::string& timestampText,
                    std::string& reason) {
    if (parseTimestampBound(value, timestampText, reason)) return true;
    struct Unit {
        const char* name;
        std::int64_t seconds;
    };
    // "m" is minutes, there is no unit for months, and a year is 365.25 days. Case counts, so "H"
    // is refused.
    static const Unit kUnits[] = {
        {"s", 1},          {"sec", 1},      {"secs", 1},        {"second", 1},       {"seconds", 1}, {"m", 60},
        {"min", 60},       {"mins", 60},    {"minute", 60},     {"minutes", 60},     {"h", 3600},    {"hour", 3600},
        {"hours", 3600},   {"d", 86400},    {"day", 86400},     {"days", 86400},     {"w", 604800},  {"week", 604800},
        {"weeks", 604800}, {"y", 31557600}, {"year", 31557600}, {"years", 31557600},
    };
    // A hundred thousand years holds every file time and keeps the sum small.
    constexpr std::int64_t kLongestDuration = std::int64_t{100000} * 31557600;
    reason =
        "expected a duration such as 10min, 2h, 3d, 2weeks or 1h30min, or a DATE (YYYY-MM-DD or "
        "\"YYYY-MM-DD HH:MM:SS\", UTC)";
    std::int64_t total = 0;
    std::size_t position = 0;
    if (value.empty()) return false;
    // Each turn reads one number and its unit: "1h30min" adds 3600, then 1800, for 5400 seconds. A
    // unit without a number, a number without a unit or a space in between is refused.
    while (position < value.size()) {
        std::size_t digitsEnd = position;
        while (digitsEnd < value.size() && isDigit(value[digitsEnd])) ++digitsEnd;
        std::size_t unitEnd = digitsEnd;
        while (unitEnd < value.size() && !isDigit(value[unitEnd])) ++unitEnd;
        std::uint64_t count = 0;
        if (!readNumber(value.substr(position, digitsEnd - position), static_cast<std::uint64_t>(kLongestDuration),
                        count))
            return false;
        const std::string unitName = value.substr(digitsEnd, unitEnd - digitsEnd);
        const Unit* unit = nullptr;
        for (const Unit& candidate : kUnits)
            if (unitName == candidate.name) unit = &candidate;
        if (unit == nullptr) return false;
        total += static_cast<std::int64_t>(count) * unit->seconds;
        if (total > kLongestDuration) total = kLongestDuration;
        position = unitEnd;
    }
    timestampText = utcTimestampText(nowSeconds - total);
    reason.clear();
    return true;
}

bool parseDepth(const std::string& value, int& depth, std::string& reason) {
    std::uint64_t number = 0;
    // Larger numbers are taken as 1000000, which fits an int.
    if (!readNumber(value, 1000000, number)) {
        reason = "expected a whole number of levels (0 or more)";
        return false;
    }
    depth = static_cast<int>(number);
    reason.clear();
    return true;
}

bool parseResultCount(const std::string& value, std::uint64_t& count, std::string& reason) {
    // A number above 2^63 - 1 is lowered to it, not refused.
    if (!readNumber(value, kLargestFileSize, count) || count == 0) {
        reason = "expected a number of results, 1 or more";
        return false;
    }
    reason.clear();
    return true;
}

bool parseEntryKind(const std::string& value, EntryKindMask& kind, std::string& reason) {
    struct Word {
        const char* letter;
        const char* name;
        EntryKind kind;
    };
    static const Word kWords[] = {
        {"f", "file", EntryKind::regularFile},
        {"d", "directory", EntryKind::directory},
        {"l", "symlink", EntryKind::symbolicLink},
        {"p", "pipe", EntryKind::fifo},
        {"s", "socket", EntryKind::socket},
        {"b", "block-device", EntryKind::blockDevice},
        {"c", "char-device", EntryKind::characterDevice},
    };
    for (const Word& word : kWords)
        if (value == word.letter || value == word.name) {
            // Replaces the mask with one kind's bit; nothing is merged with its earlier content.
            kind = entryKindBit(word.kind);
            reason.clear();
            return true;
        }
    reason =
        "expected f (file), d (directory), l (symlink), p (pipe), s (socket), b (block-device) or c "
        "(char-device)";
    return false;
}

bool parseColorMode(const std::string& value, ColorMode& mode, std::string& reason) {
    if (value == "auto")
        mode = ColorMode::automatic;
    else if (value == "always")
        mode = ColorMode::always;
    else if (value == "never")
        mode = ColorMode::never;
    else {
        reason = "expected auto, always or never";
        return false;
    }
    return true;
}

bool parseWorkerCount(const std::string& value, int& workers, std::string& reason) {
    std::uint64_t count = 0;
    // The ceiling only has to lie above 16, so that a saturated number is still out of range.
    if (!readNumber(value, 1000, count) || count < 1 || count > 16) {
        reason = "expected a number of worker threads from 1 to 16";
        return false;
    }
    workers = static_cast<int>(count);
    reason.clear();
    return true;
}

}  // namespace ferrow_tools
