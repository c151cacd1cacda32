#pragma once

#include <cstdint>

#include "ui/screens/ui_screen.h"

class UIImageBox;

// The training ("TRAINING", UI type 46): the seven drills, "t01.mis" to "t07.mis", one row each
// from "TRAINING0" on, with the name and picture of the one selected. Starting one puts the
// training squad in place as the player's team and goes through the loading screen into it.
class SPTraining : public UIScreen {
public:
    static constexpr uint8_t kUIType = 46;
    static constexpr int32_t kMissions = 7;
    // The squad every drill is played with, found through the data sources.
    static constexpr const char* kSquadFile = "training.toe";

    void CreateGraphics() override;
    void SetVisible(bool on) override;
    void ProcessMessage(KvGameMessage* message) override;
    // The squad written as the player's team, then the drill locked and the loading asked for.
    void Accept() override;
    // Closes the screen and asks to leave for the menu.
    void Back() override;

    // "t01.mis" for 0 ... "t07.mis" for 6.
    static KvString MissionFileName(int32_t index);
    int32_t GetSelectedTraining() const { return mSelectedTraining; }

private:
    // False, with a log line, when the squad could not be read or written.
    static bool WriteSquad();

    KvComponent* mTextBox = nullptr;
    UIImageBox* mMapShots = nullptr;
    int32_t mSelectedTraining = 0;
};
