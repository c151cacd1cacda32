#pragma once

#include <cstdint>

#include "ui/screens/ui_screen.h"

class UISelector;

// The replay list (UI type 48, "REPLAY"): the replays of the replay folder by name, twelve rows
// to the page of its list "BOX" (rows from "REPLAY0"); it deletes one on a question and plays one
// through the loading screen, once its version is this game's. Leaving it ends the mission state
// and returns the game to the shell.
class SPReplayList : public UIScreen {
public:
    static constexpr uint8_t kUIType = 48;
    static constexpr int32_t kRows = 12;
    // The delete question and the message of a replay this game cannot play, of table 38.
    static constexpr uint32_t kDeleteQuestion = 92u;
    static constexpr uint32_t kOtherVersion = (38u << 20) | 581u;
    // The rules' return marker while a replay started here plays.
    static constexpr int32_t kReplayFromList = 6;

    void CreateGraphics() override;
    void SetVisible(bool on) override;
    void ProcessMessage(KvGameMessage* message) override;
    // Plays the replay of the selected row.
    void Accept() override;
    // Closes the delete question when it is up; else back to the shell.
    void Back() override;

    int32_t GetReplayCount() const { return mReplayCount; }
    // The replay the selected row shows; -1 for none.
    int32_t SelectedReplay() const;

private:
    // The list read again from the folder, the rows and the buttons after it.
    void Rescan();
    void FillRows();
    void DeleteSelected();

    KvComponent* mSelectedRowControl = nullptr;
    UISelector* mBox = nullptr;
    int32_t mReplayCount = 0;
};
