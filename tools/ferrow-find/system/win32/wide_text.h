// The one conversion of the Win32 files of the tool: text of the host's code
// page as UTF-16, for the wide calls; invalid bytes become U+FFFD.
#ifndef FERROW_FIND_SYSTEM_WIN32_WIDE_TEXT_H
#define FERROW_FIND_SYSTEM_WIN32_WIDE_TEXT_H

#include <string>
#include <string_view>

namespace ferrow_find {

std::wstring wideText(std::string_view text);

}  // namespace ferrow_find

#endif  // FERROW_FIND_SYSTEM_WIN32_WIDE_TEXT_H
