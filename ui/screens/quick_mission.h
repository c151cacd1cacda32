#pragma once

#include <cstdint>
#include <vector>

#include "ui/screens/ui_screen.h"

class GameTypeFile;
class UIImageBox;
class UISelector;

// The quick mission (UI type 52, "QUICK_MISSION"): a game type, a mission that suits it and a
// difficulty, then the briefing. The first game-type row is the single-player missions; the
// others are the lobby's plain game types. The saved quick missions are one button away.
class SPQuickMission : public UIScreen {
public:
    void CreateGraphics() override;
    void SetVisible(bool on) override;
    void ProcessMessage(KvGameMessage* message) override;
    // Asks the server to lock the chosen mission, points the replay and save folders into its
    // mod, sets the difficulty and opens the briefing.
    void Accept() override;
    // Closes this screen and asks to leave for the menu.
    void Back() override;

    // The game types, then the missions of the first.
    void FillGameTypeList();
    // The missions of the selected game type, by name; a name met twice keeps index order.
    void FillMissionList();
    // The last mission fill found one.
    bool HasMissions() const { return mHasMissions != 0; }
    const std::vector<uint32_t>& GetGameTypeIds() const { return mGameTypeIds; }
    const std::vector<uint32_t>& GetMissionIds() const { return mMissionIds; }

private:
    // Null for the single-player row.
    const GameTypeFile* SelectedGameType() const;
    void UpdateSavedGamesButton();
    void SelectDifficulty();

    KvComponent* mTextBox = nullptr;
    UIImageBox* mMapShots = nullptr;
    KvComponent* mSelectedDifficulty = nullptr;
    UISelector* mMissionList = nullptr;
    UISelector* mGameTypeList = nullptr;
    std::vector<uint32_t> mGameTypeIds;
    std::vector<uint32_t> mMissionIds;
    int32_t mSelectedGameType = 0;
    int32_t mSelectedMission = 0;
    uint8_t mHasMissions = 0;
};
