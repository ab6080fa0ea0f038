// Windows has no command runner yet: -x and -X are refused
// before any search (CommandRunner::available), so nothing else is reached.
#include "exec/command_runner.h"

namespace ferrow_find {

struct CommandRunner::State {};

bool CommandRunner::available(std::string& why) {
    why = "-x and -X are not available in this build for Windows";
    return false;
}

CommandRunner::CommandRunner(std::vector<std::string>, CommandMode, int, std::function<bool()>, StatusLine*)
    : state_(std::make_unique<State>()) {}
CommandRunner::~CommandRunner() = default;
void CommandRunner::add(const std::string&) {}
bool CommandRunner::readerWentAway() const { return false; }
int CommandRunner::finish(bool) { return 0; }

}  // namespace ferrow_find
