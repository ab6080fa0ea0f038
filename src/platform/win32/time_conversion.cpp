// File times split into UTC calendar fields by the system's own
// FileTimeToSystemTime: no time zone is involved.
#include <windows.h>

#include "platform/listing.h"
#include "platform/win32/file_time.h"

namespace ferrow::platform {

bool fileTimeToSystemTime(FileTime time, SystemTime& fields) {
    if (time.seconds < kEarliestShownSecond || time.seconds > kLatestShownSecond) return false;
    const std::uint64_t intervals =
        static_cast<std::uint64_t>(time.seconds - kEarliestShownSecond) * 10'000'000 + time.nanoseconds / 100;
    // The system refuses these as well; the check keeps the promise of the
    // interface whatever a particular version accepts.
    if (intervals >> 63) return false;
    FILETIME systemTime;
    systemTime.dwLowDateTime = static_cast<DWORD>(intervals);
    systemTime.dwHighDateTime = static_cast<DWORD>(intervals >> 32);
    SYSTEMTIME calendar;
    if (!FileTimeToSystemTime(&systemTime, &calendar)) return false;
    fields.year = calendar.wYear;
    fields.month = calendar.wMonth;
    fields.day = calendar.wDay;
    fields.hour = calendar.wHour;
    fields.minute = calendar.wMinute;
    fields.second = calendar.wSecond;
    return true;
}

// The system's FILETIME (100-nanosecond intervals since 1601), as the
// library's own time; a value with the top bit set is no time.
FileTime fileTimeFromSystem(std::uint64_t intervals) {
    if (intervals >> 63) return kUnknownFileTime;
    return FileTime{static_cast<std::int64_t>(intervals / 10'000'000) + kEarliestShownSecond,
                    static_cast<std::uint32_t>(intervals % 10'000'000) * 100};
}

}  // namespace ferrow::platform
