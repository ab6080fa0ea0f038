// Columns a code point takes on a terminal, in the manner of wcwidth but
// without depending on the process's locale (which the tool never sets):
// 0 for combining marks and other zero-width code points, 2 for the wide and
// full-width ranges of East Asian scripts and for emoji, 1 otherwise.
#ifndef FERROW_FIND_DISPLAY_WIDTH_H
#define FERROW_FIND_DISPLAY_WIDTH_H

#include <cstdint>

namespace ferrow_find {

int codePointWidth(std::uint32_t point);

// Code points a terminal may act on instead of showing: C0 and C1 controls,
// DEL, and the bidirectional overrides and isolates that reorder the text
// after them.
bool isControlCodePoint(std::uint32_t point);

}  // namespace ferrow_find

#endif  // FERROW_FIND_DISPLAY_WIDTH_H
