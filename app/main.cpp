#include <string>

#include "foundation/diagnostics/crash_report.h"
#include "game/game_main.h"
#include "platform/signals/quit_signals.h"
#include "state/command_line.h"

int main(int argc, char** argv) {
    // Before anything else, so that a fault anywhere in start-up is reported.
    InstallCrashGuard("Main Thread", "Crash.log");
    // An interrupt or termination request becomes the quit message: the game shuts down in order.
    PlatInstallQuitSignals();
    const std::string commandLine = OruJoinCommandLine(argc, argv);
    // The line keeps the password; the process list no longer shows it.
    OruHideCommandLinePassword(argc, argv);
    return GameMain(nullptr, nullptr, commandLine.c_str(), 0);
}
