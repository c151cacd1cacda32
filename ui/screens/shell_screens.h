#pragma once

#include "ui/screens/ui_screen.h"

// The multiplayer pre-game screen (UI type 56), shown once a server has taken the player: its
// chat box "CHATBOX" and its player list "PLAYERS" (item slots from "PLAYER0"), which follows the
// players joining and leaving. Behind its controls stands the menu soldier in the menu scene.
class MPPCPregame : public UIScreen {
public:
    ~MPPCPregame() override;

    // The chat lines and the player list afresh.
    void Show() override;
    // The player list is read once the network manager has taken in a change.
    void PreDraw() override;
    // The screen and its controls, then the pose of the menu soldier "UI_Soldier" for the next
    // frame.
    void Update() override;
    // The first control, then the menu scene with its soldier, then the other controls over it.
    void UpdateChildren() override;
    void RegisterHandlers() override;
    void UnregisterHandlers() override;
    void ProcessMessage(KvGameMessage* message) override;

    void RefreshPlayers();

private:
    uint8_t mPlayersChanged = 0;
    uint8_t mRegistered = 0;
};
