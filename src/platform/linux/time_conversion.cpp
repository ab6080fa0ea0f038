// File times split into proleptic Gregorian UTC fields, without the C
// library's time zone machinery: the result never depends on TZ.
#include "platform/listing.h"

namespace ferrow::platform {
namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;

// Days from 1970-01-01 to a civil date, and back (Howard Hinnant's
// algorithms, valid over the whole range of FileTime).
void civilFromDays(std::int64_t days, int& year, int& month, int& day) {
    days += 719'468;
    const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
    const std::int64_t dayOfEra = days - era * 146'097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1'460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

}  // namespace

bool fileTimeToSystemTime(FileTime time, SystemTime& fields) {
    if (time.seconds < kEarliestShownSecond || time.seconds > kLatestShownSecond) return false;
    // Floor division, so that a second before 1970 falls in the day before.
    std::int64_t days = time.seconds / kSecondsPerDay;
    std::int64_t secondOfDay = time.seconds % kSecondsPerDay;
    if (secondOfDay < 0) {
        secondOfDay += kSecondsPerDay;
        --days;
    }
    civilFromDays(days, fields.year, fields.month, fields.day);
    const int second = static_cast<int>(secondOfDay);
    fields.hour = second / 3'600;
    fields.minute = second / 60 % 60;
    fields.second = second % 60;
    return true;
}

}  // namespace ferrow::platform
