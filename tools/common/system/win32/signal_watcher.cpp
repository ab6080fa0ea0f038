// Ctrl-C, Ctrl-Break and closing the console window. Windows runs a console
// control handler on a thread of its own making, a normal thread that may
// call the library; it keeps asking the search to stop until the search has
// ended, then tells Windows the event was handled. A second event while the
// first is being handled ends the process at once.
#include "common/system/signal_watcher.h"

#include <ferrow/ferrow.h>
#include <signal.h>
#include <windows.h>

#include <atomic>

namespace ferrow_tools {
namespace {

// The handler is a plain function; it finds the watcher here.
std::atomic<SignalWatcher*> activeWatcher{nullptr};

}  // namespace

BOOL WINAPI SignalWatcher::handleConsoleEvent(DWORD event) {
    SignalWatcher* watcher = activeWatcher.load();
    if (watcher == nullptr) return FALSE;
    const int signal = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
    int expected = 0;
    if (!watcher->caughtSignal_.compare_exchange_strong(expected, signal)) ExitProcess(128 + expected);
    while (!watcher->stopping_.load()) {
        FileSearch_Abort();
        Sleep(20);
    }
    return TRUE;
}

void SignalWatcher::prepareProcess() {}

SignalWatcher::SignalWatcher() {
    activeWatcher.store(this);
    SetConsoleCtrlHandler(&SignalWatcher::handleConsoleEvent, TRUE);
}

SignalWatcher::~SignalWatcher() { stop(); }

void SignalWatcher::stop() {
    stopping_.store(true);
    SetConsoleCtrlHandler(&SignalWatcher::handleConsoleEvent, FALSE);
    activeWatcher.store(nullptr);
}

}  // namespace ferrow_tools
