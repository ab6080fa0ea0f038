// File times split into UTC calendar fields by the system's own
// FileTimeToSystemTime: no time zone is involved.
#include <windows.h>

#include "platform/listing.h"

namespace ferrow::platform {

bool fileTimeToSystemTime(FileTime time, SystemTime& fields) {
    // The system refuses these as well; the check keeps the promise of the
    // interface whatever a particular version accepts.
    if (time >> 63) return false;
    FILETIME systemTime;
    systemTime.dwLowDateTime = static_cast<DWORD>(time);
    systemTime.dwHighDateTime = static_cast<DWORD>(time >> 32);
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

}  // namespace ferrow::platform
