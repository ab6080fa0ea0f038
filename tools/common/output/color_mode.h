// --color as the tools take it: a word of the command line, read by the
// tools' records of what the user asked.
#ifndef FERROW_TOOLS_OUTPUT_COLOR_MODE_H
#define FERROW_TOOLS_OUTPUT_COLOR_MODE_H

namespace ferrow_tools {

enum class ColorMode { automatic, always, never };

}  // namespace ferrow_tools

#endif  // FERROW_TOOLS_OUTPUT_COLOR_MODE_H
