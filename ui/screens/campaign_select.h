#pragma once

#include <cstdint>

#include "foundation/strings/wide_string.h"
#include "ui/screens/ui_screen.h"

class CampaignStateFile;
class UIImageBox;

// The campaign select ("SINGLE_SETUP", UI type 49): the campaigns being played, five rows at a
// time, with the next mission, difficulty and options of the one selected; it resumes it, deletes
// it with its saves after a question, or starts a new one.
class SPCampaignSelect : public UIScreen {
public:
    static constexpr uint8_t kUIType = 49;
    static constexpr int32_t kRows = 5;
    // Table 38: the next mission's number, the difficulties from 201, the options, the question.
    static constexpr uint32_t kNextMissionText = 78;
    static constexpr uint32_t kDifficultyText = 201;
    static constexpr uint32_t kNoSavesText = 152;
    static constexpr uint32_t kNoCasualtiesText = 153;
    static constexpr uint32_t kNoSupportTeamsText = 154;
    static constexpr uint32_t kDeleteTitleText = 89;
    static constexpr uint32_t kDeleteNameText = 90;
    static constexpr uint32_t kDeleteWarningText = 93;

    void CreateGraphics() override;
    void SetVisible(bool on) override;
    void ProcessMessage(KvGameMessage* message) override;
    // Closes the delete question when it is up; else leaves for the menu.
    void Back() override;

    int32_t GetCampaignCount() const { return mCampaignCount; }
    int32_t GetFirstVisible() const { return mFirstVisible; }
    int32_t GetSelectedRow() const { return mSelectedRow; }

private:
    KvComponent* Row(int32_t i) const;
    // The state the selected row stands for; null when none is selected or it is gone.
    CampaignStateFile* SelectedState() const;
    void BlankRow(KvComponent* row);
    void BlankRows(int32_t from);
    void ClearDetails();
    void FillRows();
    void UpdatePrevNext();
    void SelectCampaign(KvComponent& row);
    void ShowNextMission(const CampaignStateFile& state);
    void NewCampaign();
    void AskDelete();
    void DeleteSelected();
    void Resume();

    int32_t mCampaignCount = 0;
    int32_t mFirstRowChild = -1;
    int32_t mFirstVisible = 0;
    int32_t mSelectedRow = 0;
    KvComponent* mSelectedRowControl = nullptr;
    KvContainer* mBox = nullptr;
    KvComponent* mTextBox = nullptr;
    KvComponent* mFancyBox = nullptr;
    KvComponent* mDiffBox = nullptr;
    KvComponent* mNoSavesBox = nullptr;
    KvComponent* mNoCasualtiesBox = nullptr;
    KvComponent* mNoSupportTeamsBox = nullptr;
    UIImageBox* mMapShots = nullptr;
    KvWString mSelectedName;
};
