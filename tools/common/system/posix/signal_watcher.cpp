// The signals are blocked in every thread, so the kernel leaves them pending
// until the watcher's thread takes them with sigwait.
#include "common/system/signal_watcher.h"

#include <ferrow/ferrow.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <ctime>

namespace ferrow_tools {
namespace {

// Set once by prepareProcess, before any other thread exists.
sigset_t watched;

bool ignoredOnEntry(int signal) {
    struct sigaction action {};
    return sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

sigset_t watchedSignals() { return watched; }

}  // namespace

void SignalWatcher::prepareProcess() {
    // A signal the tool was started with ignored (a job started with '&' by
    // a shell without job control ignores SIGINT) stays ignored: it is not
    // watched, since Linux queues even an ignored signal while it is blocked.
    // SIGUSR1 only wakes the watcher when stop() is called.
    sigemptyset(&watched);
    for (int signal : {SIGINT, SIGTERM})
        if (!ignoredOnEntry(signal)) sigaddset(&watched, signal);
    sigaddset(&watched, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &watched, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

void SignalWatcher::endBySignal(int signal) {
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    raise(signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    // Reached only if the signal did not end the process.
    _exit(128 + signal);
}

SignalWatcher::SignalWatcher() {
    thread_ = std::thread([this] { run(); });
}

SignalWatcher::~SignalWatcher() { stop(); }

void SignalWatcher::stop() {
    if (!thread_.joinable()) return;
    stopping_.store(true);
    pthread_kill(thread_.native_handle(), SIGUSR1);
    thread_.join();
}

void SignalWatcher::run() {
    const sigset_t signals = watchedSignals();
    for (;;) {
        int signal = 0;
        if (caughtSignal_.load() == 0) {
            if (sigwait(&signals, &signal) != 0) continue;
        } else {
            // Aborting: repeat the request every 20 ms until the search ends.
            FileSearch_Abort();
            const timespec interval{0, 20'000'000};
            signal = sigtimedwait(&signals, nullptr, &interval);
        }
        if (stopping_.load()) return;
        if (signal == SIGINT || signal == SIGTERM) {
            int expected = 0;
            if (!caughtSignal_.compare_exchange_strong(expected, signal)) endBySignal(signal);
            FileSearch_Abort();
        }
    }
}

}  // namespace ferrow_tools
