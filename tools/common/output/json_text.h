// JSON string literals for byte strings that need not be valid UTF-8.
//
// Scheme: the literal holds the text (converted to UTF-8 from the host's
// code page where that is another, on Windows) with every byte that is not
// part of a well-formed UTF-8 sequence replaced by U+FFFD, so any JSON reader accepts
// it; appendJsonString reports such a replacement, and the caller then adds
// the exact bytes in base64 (RFC 4648, with padding) under a second key.
#ifndef FERROW_TOOLS_OUTPUT_JSON_TEXT_H
#define FERROW_TOOLS_OUTPUT_JSON_TEXT_H

#include <string>
#include <string_view>

namespace ferrow_tools {

// Appends `bytes`, text of the host's code page (system/host_system.h), as a quoted
// JSON string, converted to UTF-8 where that code page is another; false
// when a byte had to be replaced because it is not valid in the code page
// (then every byte beyond ASCII that is not well-formed UTF-8 is).
bool appendJsonString(std::string& out, std::string_view bytes);

// Appends `bytes` in base64, without quotes.
void appendBase64(std::string& out, std::string_view bytes);

// Length of the well-formed UTF-8 sequence at the start of `bytes`, or 0
// when it does not begin with one (overlong forms, surrogates and code points
// above U+10FFFF are not well-formed).
std::size_t utf8SequenceLength(std::string_view bytes);

}  // namespace ferrow_tools

#endif  // FERROW_TOOLS_OUTPUT_JSON_TEXT_H
