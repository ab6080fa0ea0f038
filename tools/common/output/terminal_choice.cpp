/*
 * Settles colour from the mode, the descriptor and the environment, and the worker count from the
 * processors available.
 */
#include "common/output/terminal_choice.h"

#include <cstdlib>
#include <cstring>

#include "common/system/host_system.h"

namespace ferrow_tools {

bool terminalIsDumb() {
    const char* term = std::getenv("TERM");
    return term != nullptr && std::strcmp(term, "dumb") == 0;
}

bool wantsColor(ColorMode mode, int fd) {
    if (mode != ColorMode::automatic) return mode == ColorMode::always;
    const char* noColor = std::getenv("NO_COLOR");
    return isTerminal(fd) && (noColor == nullptr || *noColor == '\0') && !terminalIsDumb();
}

// 8 processors give 8 workers, 64 give 16.
int defaultWorkerCount() { return processorCount() < 16 ? processorCount() : 16; }

}  // namespace ferrow_tools
