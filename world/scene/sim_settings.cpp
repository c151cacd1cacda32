/*
 * Keeps one global settings record, made on first use, and registers four console commands that
 * flip its debug switches. The commands reach the record through Get, so they work even when
 * nothing has called Create before.
 */
#include "world/scene/sim_settings.h"

#include "framework/console/console_command.h"

KvSimSettings* gKvSimSettings = nullptr;

namespace {

// The index must be 0 to 3, the slots of mDebugSwitches.
uint8_t SimSettingsFlip(int index) {
    uint8_t& flag = KvSimSettings::Get().mDebugSwitches[index];
    flag = flag ? 0 : 1;
    return 1;
}

uint8_t SimPathPointLinksCommand(KvConsoleVariable*, int32_t, const char**) {
    return SimSettingsFlip(0);
}
uint8_t SimPathPointsCommand(KvConsoleVariable*, int32_t, const char**) {
    return SimSettingsFlip(1);
}
uint8_t SimCoverPointsCommand(KvConsoleVariable*, int32_t, const char**) {
    return SimSettingsFlip(2);
}
uint8_t SimLevelMapsCommand(KvConsoleVariable*, int32_t, const char**) {
    return SimSettingsFlip(3);
}

KvConsoleCommand gSimPathPointLinksCommand("PathPointLinks", SimPathPointLinksCommand, 0, false);
KvConsoleCommand gSimPathPointsCommand("PathPoints", SimPathPointsCommand, 0, false);
KvConsoleCommand gSimCoverPointsCommand("CoverPoints", SimCoverPointsCommand, 0, false);
KvConsoleCommand gSimLevelMapsCommand("LevelMaps", SimLevelMapsCommand, 0, false);

} // namespace

void KvSimSettings::Create() {
    if (!gKvSimSettings) {
        gKvSimSettings = new KvSimSettings();
    }
}

// With the pointer back at null, the next Get makes a fresh record with defaults. References taken
// earlier end here.
void KvSimSettings::Destroy() {
    delete gKvSimSettings;
    gKvSimSettings = nullptr;
}

KvSimSettings& KvSimSettings::Get() {
    Create();
    return *gKvSimSettings;
}
