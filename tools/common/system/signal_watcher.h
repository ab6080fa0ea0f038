// SIGINT and SIGTERM (on Windows: Ctrl-C, Ctrl-Break, closing the console),
// handled on a normal thread rather than in a signal handler, which may do
// only async-signal-safe work. That thread asks the search to stop, and keeps
// asking until the search has ended, since a request that comes before
// FileSearch_Scan has started its workers would otherwise be lost. A second
// signal ends the process at once. On POSIX a signal that was ignored when
// the tool started stays ignored. One implementation per platform, in
// system/posix/ and system/win32/.
#ifndef FERROW_TOOLS_SYSTEM_SIGNAL_WATCHER_H
#define FERROW_TOOLS_SYSTEM_SIGNAL_WATCHER_H

#include <atomic>
#include <thread>

namespace ferrow_tools {

class SignalWatcher {
public:
    // Call first in main, before any thread exists. On POSIX it blocks the
    // watched signals in the calling thread, so that every later thread
    // inherits the mask, and ignores SIGPIPE, so that a closed output pipe
    // shows up as EPIPE.
    static void prepareProcess();

    SignalWatcher();
    ~SignalWatcher();
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

    // Call once the search has ended; the watcher stops asking for it to stop.
    void stop();

    // 0, or the first signal taken (SIGINT or SIGTERM).
    int caughtSignal() const { return caughtSignal_.load(); }

#if !defined(_WIN32)
    // Ends the process by `signal` at its default action, as if it had never
    // been caught, so that a calling shell sees the signal (and a loop in it
    // stops) rather than an exit status.
    [[noreturn]] static void endBySignal(int signal);
#endif

private:
#if defined(_WIN32)
    static int __stdcall handleConsoleEvent(unsigned long event);
#else
    void run();
#endif

    std::atomic<int> caughtSignal_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace ferrow_tools

#endif  // FERROW_TOOLS_SYSTEM_SIGNAL_WATCHER_H
