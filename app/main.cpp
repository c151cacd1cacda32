#include "foundation/diagnostics/crash_report.h"
#include "game/game_main.h"
#include "platform/signals/quit_signals.h"

int main(int argc, char** argv) {
    // Before anything else, so that a fault anywhere in start-up is reported.
    InstallCrashGuard("Main Thread", "Crash.log");
    // An interrupt or termination request becomes the quit event: the game shuts down in order.
    PlatInstallQuitSignals();
    return GameMain(argc, argv);
}
