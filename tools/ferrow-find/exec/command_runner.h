// Runs the command of -x for every result, or of -X for all of them, without
// a shell: the words go to the program as its arguments, so no name can
// become a command. One implementation per platform, in exec/posix/
// and exec/win32/ (where the build has none yet, and refuses both options).
//
// -x: the delivery callback queues each path (add); `jobs` threads of the
// tool each take one, run the command with its stdout and stderr on pipes,
// and when it has ended write each whole to the tool's own, so the outputs of
// commands running at once never interleave. -X: add only collects the
// paths; finish runs the command with as many of them as the system's
// argument limit allows, as often as needed, on the tool's own stdout.
#ifndef FERROW_FIND_EXEC_COMMAND_RUNNER_H
#define FERROW_FIND_EXEC_COMMAND_RUNNER_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/options.h"

namespace ferrow_tools {
class StatusLine;
}

namespace ferrow_find {

using ferrow_tools::StatusLine;

class CommandRunner {
public:
    // Whether commands can be run in this build; otherwise `why` says so.
    static bool available(std::string& why);

    // No command starts once `interrupted` returns true (after SIGINT), and
    // the paths still waiting are dropped; commands already running end by
    // themselves (the terminal's signal reaches them as well). With a
    // `statusLine`, the output of each -x command is written while that line
    // is erased, so the progress line stays while the commands run.
    CommandRunner(std::vector<std::string> command, CommandMode mode, int jobs, std::function<bool()> interrupted,
                  StatusLine* statusLine = nullptr);
    ~CommandRunner();
    CommandRunner(const CommandRunner&) = delete;
    CommandRunner& operator=(const CommandRunner&) = delete;

    // One result; called by one thread at a time (the library serialises
    // deliveries). Waits while `jobs` commands run and as many wait.
    void add(const std::string& path);

    // True once the reader of the tool's stdout went away (a command's
    // output could not be written to it, or a batch command died of SIGPIPE
    // on it): no further command starts, and the search may stop.
    bool readerWentAway() const;

    // Runs what is left (or, without `runWaiting`, only lets the commands
    // already running end), waits for every command and returns the first
    // non-zero status of a command (128 + N for one ended by signal N, 127
    // when the program could not be started), or 0. A command that died of
    // SIGPIPE because the reader went away has no failed status.
    int finish(bool runWaiting);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace ferrow_find

#endif  // FERROW_FIND_EXEC_COMMAND_RUNNER_H
