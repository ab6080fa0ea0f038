// SIGINT and SIGTERM, handled on a normal thread instead of in a handler.
//
// The signals are blocked in every thread (the mask is set before any thread
// starts and is inherited), so the kernel leaves them pending until the
// watcher takes them with sigwait. The watcher may then call the library:
// it asks the search to stop, and keeps asking until the search has ended,
// since a request that comes before FileSearch_Scan has started its workers
// would otherwise be lost. A second signal ends the process at once.
#ifndef FERROW_FIND_SIGNAL_WATCHER_H
#define FERROW_FIND_SIGNAL_WATCHER_H

#include <pthread.h>

#include <atomic>
#include <thread>

namespace ferrow_find {

class SignalWatcher {
public:
    // Blocks the watched signals in the calling thread and ignores SIGPIPE, so
    // that a closed output pipe shows up as EPIPE. Call it first in main.
    static void prepareProcess();

    SignalWatcher();
    ~SignalWatcher();
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

    // Call once the search has ended; the watcher stops asking for it to stop.
    void stop();

    // 0, or the first signal taken (SIGINT or SIGTERM).
    int caughtSignal() const { return caughtSignal_.load(); }

private:
    void run();

    std::atomic<int> caughtSignal_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace ferrow_find

#endif  // FERROW_FIND_SIGNAL_WATCHER_H
