#pragma once

#include <cstdint>

#include "ui/screens/ui_screen.h"

class CampaignStateFile;
class UIImageBox;

// The campaign's missions ("CAMPAIGN_MISSION", UI type 51): every mission the running campaign
// has reached, twelve rows at a time, the next one to play selected with its picture; accepting
// makes the one selected the campaign's current mission and opens its briefing. The campaign's
// saves are one button away.
class SPCampaignMission : public UIScreen {
public:
    static constexpr uint8_t kUIType = 51;
    static constexpr int32_t kRows = 12;

    void CreateGraphics() override;
    void SetVisible(bool on) override;
    void ProcessMessage(KvGameMessage* message) override;
    // Locks the selected mission and opens its briefing.
    void Accept() override;
    // Back to the campaign select.
    void Back() override;

    int32_t GetFirstVisible() const { return mFirstVisible; }
    int32_t GetSelectedRow() const { return mSelectedRow; }
    int32_t GetMissionCount() const { return mMissionCount; }

private:
    KvComponent* Row(int32_t i) const;
    void FillRows();
    void UpdatePrevNext();
    void SelectMission(KvComponent& row);

    KvComponent* mTextBox = nullptr;
    UIImageBox* mMapShots = nullptr;
    KvContainer* mBox = nullptr;
    KvComponent* mSelectedRowControl = nullptr;
    int32_t mFirstRowChild = -1;
    int32_t mFirstVisible = 0;
    int32_t mSelectedRow = 0;
    int32_t mMissionCount = 0;
};
