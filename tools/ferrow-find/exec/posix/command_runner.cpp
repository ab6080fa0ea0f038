// Children start through posix_spawnp with an empty signal mask and SIGPIPE
// at its default action: the tool blocks SIGINT and SIGTERM in every thread
// and ignores SIGPIPE, and a child would otherwise inherit both. A signal the
// tool was started with ignored stays ignored in its commands as well.
//
// When the reader of the tool's stdout goes away, a batch command writing to
// it dies of SIGPIPE, and the output of an -x command cannot be written: the
// reader wanted no more, as a closed pipe ends a plain search quietly. That
// death is then no failure of the command, and no further command starts.
#include "exec/command_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "common/output/status_line.h"
#include "common/system/host_system.h"
#include "exec/command_template.h"

extern char** environ;

namespace ferrow_find {

using namespace ferrow_tools;
namespace {

constexpr int kStatusNotStarted = 127;
constexpr int kStatusBrokenPipe = 128 + SIGPIPE;
constexpr int kStandardOutput = 1;

// Whether `fd` is a pipe or socket that nobody reads any more: poll reports
// an error for the writing end of a pipe without a reader.
bool readerIsGone(int fd) {
    pollfd watched = {fd, POLLOUT, 0};
    return poll(&watched, 1, 0) > 0 && (watched.revents & (POLLERR | POLLHUP)) != 0;
}

struct SpawnSettings {
    SpawnSettings() {
        posix_spawnattr_init(&attributes);
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSettings() { posix_spawnattr_destroy(&attributes); }
    posix_spawnattr_t attributes;
};

std::vector<char*> argumentVector(std::vector<std::string>& words) {
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

int statusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return 1;
}

int waitFor(pid_t child) {
    int waitStatus = 0;
    while (waitpid(child, &waitStatus, 0) < 0)
        if (errno != EINTR) return 1;
    return statusOf(waitStatus);
}

// Reads both pipes to their end.
void drain(int outFd, int errFd, std::string& out, std::string& err) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    char buffer[65536];
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (pollfd& fd : fds) {
            if (fd.fd < 0 || fd.revents == 0) continue;
            const ssize_t length = read(fd.fd, buffer, sizeof buffer);
            if (length > 0) {
                (&fd == &fds[0] ? out : err).append(buffer, static_cast<std::size_t>(length));
            } else if (length == 0 || errno != EINTR) {
                close(fd.fd);
                fd.fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

struct CommandRunner::State {
    std::vector<std::string> command;
    CommandMode mode = CommandMode::eachResult;
    std::size_t jobs = 1;
    std::function<bool()> interrupted;
    StatusLine* statusLine = nullptr;
    SpawnSettings spawn;

    std::mutex mutex;
    std::condition_variable pathQueued;  // a job: a path is waiting, or finish() was called
    std::condition_variable pathTaken;   // add(): the queue has room again
    std::deque<std::string> waiting;     // guarded by mutex
    bool finishing = false;              // guarded by mutex
    std::vector<std::thread> jobThreads;

    std::vector<std::string> batchPaths;  // -X: by the delivery callback only

    std::mutex outputLock;  // one command's output at a time
    std::atomic<int> firstFailure{0};
    std::atomic<bool> startFailureTold{false};
    std::atomic<bool> outputClosed{false};  // the reader of the tool's stdout went away

    bool stopsStarting() { return outputClosed.load() || interrupted(); }

    void recordStatus(int status) {
        int expected = 0;
        if (status != 0) firstFailure.compare_exchange_strong(expected, status);
    }

    // Runs `write` with the progress line erased, when there is one.
    template <typename Write>
    void whileLineErased(Write&& write) {
        if (statusLine != nullptr)
            statusLine->whileErased(write);
        else
            write();
    }

    void tellStartFailure(int error) {
        if (startFailureTold.exchange(true)) return;
        const std::string message = "ferrow-find: " + command.front() + ": " + std::strerror(error) + "\n";
        whileLineErased([&] { writeFully(2, message.data(), message.size()); });
    }

    // Runs `words` with stdin on /dev/null and its output captured, then
    // writes the output whole.
    void runCaptured(std::vector<std::string> words) {
        int outPipe[2], errPipe[2];
        if (pipe2(outPipe, O_CLOEXEC) != 0) return recordStatus(kStatusNotStarted);
        if (pipe2(errPipe, O_CLOEXEC) != 0) {
            close(outPipe[0]);
            close(outPipe[1]);
            return recordStatus(kStatusNotStarted);
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
        std::vector<char*> argv = argumentVector(words);
        pid_t child = -1;
        const int error = posix_spawnp(&child, argv[0], &actions, &spawn.attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(outPipe[1]);
        close(errPipe[1]);
        std::string out, err;
        drain(outPipe[0], errPipe[0], out, err);
        if (error != 0) {
            tellStartFailure(error);
            return recordStatus(kStatusNotStarted);
        }
        const int status = waitFor(child);
        {
            std::lock_guard<std::mutex> lock(outputLock);
            whileLineErased([&] {
                if (writeFully(kStandardOutput, out.data(), out.size()) == EPIPE) outputClosed.store(true);
                writeFully(2, err.data(), err.size());
            });
        }
        recordStatus(status);
    }

    // Runs `words` on the tool's own streams and waits for it.
    void runInherited(std::vector<std::string> words) {
        std::vector<char*> argv = argumentVector(words);
        pid_t child = -1;
        const int error = posix_spawnp(&child, argv[0], nullptr, &spawn.attributes, argv.data(), environ);
        if (error != 0) {
            tellStartFailure(error);
            return recordStatus(kStatusNotStarted);
        }
        const int status = waitFor(child);
        if (status == kStatusBrokenPipe && readerIsGone(kStandardOutput)) {
            outputClosed.store(true);
            return;
        }
        recordStatus(status);
    }

    void runJobs() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            pathQueued.wait(lock, [this] { return finishing || !waiting.empty(); });
            if (waiting.empty()) return;
            std::string path = std::move(waiting.front());
            waiting.pop_front();
            pathTaken.notify_one();
            lock.unlock();
            if (!stopsStarting()) runCaptured(commandForPath(command, path));
            lock.lock();
        }
    }

    // What the system lets one command's arguments take: its limit less the
    // environment, and a margin for what the loader adds.
    static std::size_t argumentBudget() {
        long limit = sysconf(_SC_ARG_MAX);
        if (limit <= 0) limit = 128 * 1024;
        std::size_t environment = 0;
        for (char** variable = environ; *variable != nullptr; ++variable)
            environment += std::strlen(*variable) + 1 + sizeof(char*);
        const std::size_t margin = 4096 + environment;
        return static_cast<std::size_t>(limit) > margin * 2 ? static_cast<std::size_t>(limit) - margin
                                                            : static_cast<std::size_t>(limit) / 2;
    }

    static std::size_t cost(const std::vector<std::string>& words) {
        std::size_t total = 0;
        for (const std::string& word : words) total += word.size() + 1 + sizeof(char*);
        return total;
    }

    void runBatches() {
        const std::vector<std::string> leading = batchLeadingWords(command);
        const std::vector<std::string> trailing = batchTrailingWords(command);
        const std::size_t budget = argumentBudget();
        const std::size_t fixedCost = cost(leading) + cost(trailing) + sizeof(char*);
        std::vector<std::string> words = leading;
        std::size_t used = fixedCost;
        std::size_t pathsInBatch = 0;
        std::vector<std::string> pathWords;
        auto runBatch = [&] {
            words.insert(words.end(), trailing.begin(), trailing.end());
            if (!stopsStarting()) runInherited(std::move(words));
            words = leading;
            used = fixedCost;
            pathsInBatch = 0;
        };
        for (const std::string& path : batchPaths) {
            pathWords.clear();
            appendBatchWords(command, path, pathWords);
            const std::size_t pathCost = cost(pathWords);
            if (pathsInBatch > 0 && used + pathCost > budget) runBatch();
            words.insert(words.end(), pathWords.begin(), pathWords.end());
            used += pathCost;
            ++pathsInBatch;
        }
        if (pathsInBatch > 0) runBatch();
    }
};

bool CommandRunner::available(std::string& why) {
    why.clear();
    return true;
}

CommandRunner::CommandRunner(std::vector<std::string> command, CommandMode mode, int jobs,
                             std::function<bool()> interrupted, StatusLine* statusLine)
    : state_(std::make_unique<State>()) {
    state_->interrupted = std::move(interrupted);
    state_->statusLine = statusLine;
    state_->command = std::move(command);
    state_->mode = mode;
    state_->jobs = jobs > 0 ? static_cast<std::size_t>(jobs) : 1;
    if (mode != CommandMode::eachResult) return;
    try {
        for (std::size_t job = 0; job < state_->jobs; ++job)
            state_->jobThreads.emplace_back([this] { state_->runJobs(); });
    } catch (...) {
        // The jobs that did start end before the failure is passed on.
        finish(false);
        throw;
    }
}

CommandRunner::~CommandRunner() { finish(false); }

void CommandRunner::add(const std::string& path) {
    State& state = *state_;
    if (state.mode == CommandMode::batch) {
        state.batchPaths.push_back(path);
        return;
    }
    std::unique_lock<std::mutex> lock(state.mutex);
    state.pathTaken.wait(lock, [&] { return state.waiting.size() < state.jobs; });
    state.waiting.push_back(path);
    state.pathQueued.notify_one();
}

bool CommandRunner::readerWentAway() const { return state_->outputClosed.load(); }

int CommandRunner::finish(bool runWaiting) {
    State& state = *state_;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.finishing) return state.firstFailure.load();
        state.finishing = true;
        if (!runWaiting) state.waiting.clear();
    }
    state.pathQueued.notify_all();
    for (std::thread& job : state.jobThreads) job.join();
    if (state.mode == CommandMode::batch && runWaiting) state.runBatches();
    return state.firstFailure.load();
}

}  // namespace ferrow_find
