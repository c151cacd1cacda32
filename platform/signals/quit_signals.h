#pragma once

// SIGINT and SIGTERM are how a headless game is asked to stop: the handler only notes the
// request, and the event queue turns it into the quit event when it is next polled, so
// the game shuts down through its ordinary path on the main thread.

// Installs the handlers for SIGINT and SIGTERM; false when either could not be installed.
bool PlatInstallQuitSignals();
// Restores the handlers that were there before.
void PlatRemoveQuitSignals();
// True once per request received since the last call.
bool PlatTakeQuitSignal();
// Notes a request as the handler would; lets a test stand in for the operating system.
void PlatRaiseQuitRequest();
