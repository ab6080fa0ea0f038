// Runs a tool's binary (FERROW_TOOL_BINARY) as a user would, through fork and exec, with
// its stdout and stderr on pipes (or stderr on a pseudo-terminal), and reads
// what it writes: the helpers of the tool's end-to-end tests.
#ifndef FERROW_TOOLS_TESTING_TOOL_PROCESS_H
#define FERROW_TOOLS_TESTING_TOOL_PROCESS_H

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/testing/shown_command.h"

namespace ferrow_tools_testing {

using Lines = std::multiset<std::string>;
using Clock = std::chrono::steady_clock;

// Last-write times the fixture trees set: 2020-06-15 12:00:00, 2023-01-01
// 00:00:00 and 2024-03-01 00:00:00 UTC.
constexpr std::int64_t kMid2020 = 1592222400;
constexpr std::int64_t kStartOf2023 = 1672531200;
constexpr std::int64_t kMarch2024 = 1709251200;

// Anything the tool does in these tests takes well under a second; a run that
// is still going after this long has hung.
constexpr std::chrono::seconds kRunLimit{60};

// Where a run starts and what its output goes to.
struct Launch {
    std::string workingDirectory;          // empty: the test's own
    bool stderrOnTerminal = false;         // a pseudo-terminal (also stdin) instead of a pipe
    bool stdoutOnTerminal = false;         // with stderrOnTerminal: stdout on it too (read as `err`)
    std::string stdoutPath;                // a file opened for stdout instead of a pipe
    std::vector<std::string> environment;  // "NAME=value" set, or "NAME" unset, in the child
    bool ignoreInterrupt = false;          // start with SIGINT ignored, as a shell's "&" job does
    uid_t user = 0;                        // not 0: run as this user (and group), without root's rights
    long processLimit = -1;                // not -1: RLIMIT_NPROC of the child, so threads cannot start
};

// The tool as a user without root's rights can run it. The build tree may
// lie in a directory only its owner can enter (a checkout in a mkdtemp
// directory, mode 0700), so the binary and the library it loads
// (FERROW_TOOL_LIBRARY, under its SONAME) are copied once into a directory
// of their own that anyone may enter, which the process removes at exit.
// The run finds the library there through LD_LIBRARY_PATH.
struct ReachableTool {
    std::string directory, binary;
};

inline void copyFileTo(const std::string& from, const std::string& to) {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    char buffer[1 << 16];
    ssize_t got = 0;
    while (in >= 0 && out >= 0 && (got = read(in, buffer, sizeof buffer)) > 0)
        if (write(out, buffer, static_cast<std::size_t>(got)) != got) got = -1;
    const bool copied = in >= 0 && out >= 0 && got == 0;
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    if (!copied) throw std::runtime_error("cannot copy " + from + " to " + to);
}

inline const ReachableTool& reachableTool() {
    static const ReachableTool tool = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/ferrow-tool-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr || chmod(pattern.c_str(), 0755) != 0)
            throw std::runtime_error("cannot make a directory for the tool's copy");
        ReachableTool made{pattern, pattern + "/tool"};
        copyFileTo(FERROW_TOOL_BINARY, made.binary);
        copyFileTo(FERROW_TOOL_LIBRARY, pattern + "/" FERROW_TOOL_LIBRARY_SONAME);
        static std::string removal;
        removal = pattern;
        std::atexit([] {
            unlink((removal + "/tool").c_str());
            unlink((removal + "/" FERROW_TOOL_LIBRARY_SONAME).c_str());
            rmdir(removal.c_str());
        });
        return made;
    }();
    return tool;
}

inline Launch launchIn(const std::string& workingDirectory) {
    Launch launch;
    launch.workingDirectory = workingDirectory;
    return launch;
}
inline Launch launchOnTerminal(bool stderrOnTerminal) {
    Launch launch;
    launch.stderrOnTerminal = stderrOnTerminal;
    return launch;
}
inline Launch launchWritingTo(const std::string& stdoutPath) {
    Launch launch;
    launch.stdoutPath = stdoutPath;
    return launch;
}

// One run of the binary with its stdout and stderr on pipes, or as Launch says.
class ToolProcess {
public:
    explicit ToolProcess(const std::vector<std::string>& arguments, const Launch& launch = {})
        : deadline_(Clock::now() + kRunLimit) {
        const bool stderrOnTerminal = launch.stderrOnTerminal;
        const ReachableTool* tool = launch.user != 0 ? &reachableTool() : nullptr;
        int outPipe[2], errPipe[2] = {-1, -1};
        if (pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        if (stderrOnTerminal) {
            struct winsize size {};
            size.ws_col = 100;
            size.ws_row = 30;
            pid_ = forkpty(&errFd_, nullptr, nullptr, &size);
        } else {
            if (pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
            pid_ = fork();
        }
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            if (!stderrOnTerminal) {
                const int devNull = open("/dev/null", O_RDONLY);
                dup2(devNull, STDIN_FILENO);
                dup2(errPipe[1], STDERR_FILENO);
            }
            if (launch.stdoutOnTerminal)
                ;  // forkpty put it there
            else if (launch.stdoutPath.empty())
                dup2(outPipe[1], STDOUT_FILENO);
            else
                dup2(open(launch.stdoutPath.c_str(), O_WRONLY), STDOUT_FILENO);
            if (!launch.workingDirectory.empty() && chdir(launch.workingDirectory.c_str()) != 0) _exit(99);
            for (const std::string& variable : launch.environment) {
                if (variable.find('=') == std::string::npos)
                    unsetenv(variable.c_str());
                else
                    putenv(const_cast<char*>(variable.c_str()));
            }
            if (launch.ignoreInterrupt) signal(SIGINT, SIG_IGN);
            if (launch.user != 0) setenv("LD_LIBRARY_PATH", tool->directory.c_str(), 1);
            if (launch.user != 0 &&
                (setgroups(0, nullptr) != 0 || setgid(launch.user) != 0 || setuid(launch.user) != 0))
                _exit(97);
            if (launch.processLimit >= 0) {
                const rlimit limit{static_cast<rlim_t>(launch.processLimit), static_cast<rlim_t>(launch.processLimit)};
                if (setrlimit(RLIMIT_NPROC, &limit) != 0) _exit(96);
            }
            // argv[0] stays the build's path, which the tool's messages
            // never show but a reader of a trace expects.
            std::vector<char*> argv{const_cast<char*>(FERROW_TOOL_BINARY)};
            for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(tool ? tool->binary.c_str() : FERROW_TOOL_BINARY, argv.data());
            _exit(98);
        }
        close(outPipe[1]);
        outFd_ = outPipe[0];
        if (!stderrOnTerminal) {
            close(errPipe[1]);
            errFd_ = errPipe[0];
        }
    }

    ~ToolProcess() {
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        closeStdout();
        if (errFd_ >= 0) close(errFd_);
    }

    // Reads whatever arrives on the chosen streams until `done` holds or both
    // of them have ended; false when the run limit passed first.
    bool pump(bool readOut, bool readErr, const std::function<bool()>& done) {
        while (!done()) {
            pollfd fds[2];
            nfds_t count = 0;
            if (readOut && outFd_ >= 0) fds[count++] = {outFd_, POLLIN, 0};
            if (readErr && errFd_ >= 0) fds[count++] = {errFd_, POLLIN, 0};
            if (count == 0) return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
            if (left.count() <= 0) return false;
            if (poll(fds, count, static_cast<int>(left.count())) <= 0) continue;
            for (nfds_t i = 0; i < count; ++i)
                if (fds[i].revents != 0) readFrom(fds[i].fd == outFd_ ? outFd_ : errFd_);
        }
        return true;
    }

    // Reads both streams to their end and waits for the exit; the exit code,
    // or 1000 + the signal that ended the process.
    int finish() {
        const bool ended = pump(true, true, [] { return false; });
        EXPECT_TRUE(ended) << "ferrow-find did not end in time";
        if (!ended) kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    }

    void closeStdout() {
        if (outFd_ >= 0) close(outFd_);
        outFd_ = -1;
    }

    void sendSignal(int signal) { kill(pid_, signal); }

    // Waits, without reading, until the stdout pipe is full but for `slack`
    // bytes: the tool is then held back by its reader. False when the run
    // limit passed first or stdout is no pipe.
    bool waitForFullStdout(int slack) {
        const int capacity = outFd_ >= 0 ? fcntl(outFd_, F_GETPIPE_SZ) : -1;
        if (capacity <= 0) return false;
        for (;;) {
            int waiting = 0;
            if (ioctl(outFd_, FIONREAD, &waiting) != 0) return false;
            if (waiting >= capacity - slack) return true;
            if (Clock::now() >= deadline_) return false;
            pollfd none{};
            poll(&none, 0, 1);  // a millisecond between looks
        }
    }

    std::string out, err;

private:
    void readFrom(int& fd) {
        char buffer[65536];
        const ssize_t length = read(fd, buffer, sizeof buffer);
        if (length > 0) {
            (fd == outFd_ ? out : err).append(buffer, static_cast<std::size_t>(length));
            return;
        }
        // End of a pipe, or EIO once the terminal's other side has closed.
        close(fd);
        fd = -1;
    }

    const Clock::time_point deadline_;
    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    bool waited_ = false;
};

struct RunResult {
    int status = 0;
    std::string out, err;
};

inline RunResult runTool(const std::vector<std::string>& arguments, const Launch& launch = {}) {
    ToolProcess process(arguments, launch);
    const int status = process.finish();
    return {status, process.out, process.err};
}

inline Lines splitRecords(const std::string& text, char terminator) {
    Lines records;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(terminator, start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "output does not end with a whole record: " << text.substr(start);
            break;
        }
        records.insert(text.substr(start, end - start));
        start = end + 1;
    }
    return records;
}

inline Lines prefixed(const std::string& prefix, const Lines& names) {
    Lines paths;
    for (const std::string& name : names) paths.insert(prefix + name);
    return paths;
}

}  // namespace ferrow_tools_testing

#endif  // FERROW_TOOLS_TESTING_TOOL_PROCESS_H
