#pragma once

#include <cstdint>

#include "ui/screens/ui_screen.h"

class KvGameMessage;

// The after-action screen of a multiplayer mission (UI type 60, "MPAFTER_ACTION"). Of it only
// the answer to a mission's end is here yet, which the single-player after-action screen
// shares.
class MPPCMissionStats : public UIScreen {
public:
    static constexpr uint8_t kUIType = 60;

    // Message 212: the game that ended closes the local player's own connection (message 51 to
    // the local player alone), so that its journal is whole for the replay; nothing without one.
    static void OnMissionResult(KvGameMessage* message);
};
