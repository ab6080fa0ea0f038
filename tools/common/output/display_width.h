// Columns a code point takes on a terminal, in the manner of wcwidth but
// without depending on the process's locale (which the tool never sets):
// 0 for combining marks and other zero-width code points, 2 for the wide and
// full-width ranges of East Asian scripts and for emoji, 1 otherwise.
#ifndef FERROW_TOOLS_OUTPUT_DISPLAY_WIDTH_H
#define FERROW_TOOLS_OUTPUT_DISPLAY_WIDTH_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ferrow_tools {

// The code point of the well-formed UTF-8 sequence at the start of `bytes`,
// with its length in `length`; `length` is 0 when `bytes` does not begin
// with one (see utf8SequenceLength).
std::uint32_t decodeUtf8(std::string_view bytes, std::size_t& length);

int codePointWidth(std::uint32_t point);

// Code points a terminal may act on instead of showing: C0 and C1 controls,
// DEL, and the bidirectional overrides and isolates that reorder the text
// after them.
bool isControlCodePoint(std::uint32_t point);

// Appends `text` as a terminal may show it: each control code point and each
// byte that is not UTF-8 becomes '?', as ls shows names on a terminal, so
// that no name can move the cursor, retitle the window or reorder the line
// (on Windows, where names are text of the ANSI code page, each ASCII
// control). Returns false, appending nothing, when `text` needs no change.
bool appendForTerminal(std::string& out, std::string_view text);
// Appends `text` as appendForTerminal shows it when `toTerminal`, else as it is.
void appendShownText(std::string& out, std::string_view text, bool toTerminal);

}  // namespace ferrow_tools

#endif  // FERROW_TOOLS_OUTPUT_DISPLAY_WIDTH_H
