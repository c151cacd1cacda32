/*
 * Turns SIGINT and SIGTERM into one atomic flag that ordinary code polls and clears, and keeps the
 * previous handlers so that removal can put them back.
 */
#include "platform/signals/quit_signals.h"

#include <atomic>
#include <csignal>

namespace {

// Lock-free so the handler may touch it.
std::atomic<bool> gPlatQuitRequested{false};
struct sigaction gPlatPreviousInt;
struct sigaction gPlatPreviousTerm;
bool gPlatQuitSignalsInstalled = false;

void PlatQuitSignalHandler(int signal) {
    (void)signal;
    gPlatQuitRequested.store(true);
}

} // namespace

bool PlatInstallQuitSignals() {
    if (gPlatQuitSignalsInstalled) {
        return true;
    }
    struct sigaction action {};
    action.sa_handler = PlatQuitSignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    if (sigaction(SIGINT, &action, &gPlatPreviousInt) != 0) {
        return false;
    }
    if (sigaction(SIGTERM, &action, &gPlatPreviousTerm) != 0) {
        // Puts SIGINT back, so a failed install leaves neither signal handled here.
        sigaction(SIGINT, &gPlatPreviousInt, nullptr);
        return false;
    }
    gPlatQuitSignalsInstalled = true;
    return true;
}

void PlatRemoveQuitSignals() {
    if (!gPlatQuitSignalsInstalled) {
        return;
    }
    sigaction(SIGINT, &gPlatPreviousInt, nullptr);
    sigaction(SIGTERM, &gPlatPreviousTerm, nullptr);
    gPlatQuitSignalsInstalled = false;
}

bool PlatTakeQuitSignal() {
    // Reads and clears in one step, so a signal landing between the two is not lost; signals that
    // arrive before a take merge into one.
    return gPlatQuitRequested.exchange(false);
}

void PlatRaiseQuitRequest() {
    gPlatQuitRequested.store(true);
}
