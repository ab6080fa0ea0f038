// The signals are blocked in every thread, so the kernel leaves them pending
// until the watcher's thread takes them with sigwait.
#include "signal_watcher.h"

#include <ferrow/ferrow.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <ctime>

namespace ferrow_find {
namespace {

// SIGUSR1 only wakes the watcher when stop() is called.
sigset_t watchedSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);
    return signals;
}

}  // namespace

void SignalWatcher::prepareProcess() {
    const sigset_t signals = watchedSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);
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
            if (!caughtSignal_.compare_exchange_strong(expected, signal)) _exit(128 + expected);
            FileSearch_Abort();
        }
    }
}

}  // namespace ferrow_find
