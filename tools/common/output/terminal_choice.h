// The choices a tool makes from its terminal and environment: whether to
// colour (--color, NO_COLOR, TERM=dumb) and how many workers to start.
#ifndef FERROW_TOOLS_OUTPUT_TERMINAL_CHOICE_H
#define FERROW_TOOLS_OUTPUT_TERMINAL_CHOICE_H

#include "common/output/color_mode.h"

namespace ferrow_tools {

// TERM is "dumb": no escape sequences at all.
bool terminalIsDumb();

// always and never decide alone; automatic colours when `fd` is a terminal,
// NO_COLOR is unset or empty and the terminal is not dumb.
bool wantsColor(ColorMode mode, int fd);

// One worker per processor, at most 16.
int defaultWorkerCount();

}  // namespace ferrow_tools

#endif  // FERROW_TOOLS_OUTPUT_TERMINAL_CHOICE_H
