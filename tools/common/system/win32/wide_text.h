// The one conversion of the Win32 files of the tool: text of the host's code
// page as UTF-16, for the wide calls; invalid bytes become U+FFFD.
#ifndef FERROW_TOOLS_SYSTEM_WIN32_WIDE_TEXT_H
#define FERROW_TOOLS_SYSTEM_WIN32_WIDE_TEXT_H

#include <string>
#include <string_view>

namespace ferrow_tools {

std::wstring wideText(std::string_view text);

}  // namespace ferrow_tools

#endif  // FERROW_TOOLS_SYSTEM_WIN32_WIDE_TEXT_H
