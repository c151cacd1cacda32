#pragma once

#include <cstdint>
#include <vector>

#include "foundation/files/file_name.h"
#include "ui/screens/ui_screen.h"

class UISelector;

// The new campaign ("NEW_CAMPAIGN", UI type 50): a name typed for it, one of the campaigns the
// enabled mods offer, a difficulty and three options. Accepting writes the campaign's state into
// its mod's save folder, named after the campaign, and opens the briefing of its first mission.
class SPNewCampaign : public UIScreen {
public:
    static constexpr uint8_t kUIType = 50;
    // The most characters a campaign's name takes.
    static constexpr int32_t kNameLimit = 17;
    // Table 38: the name first shown, the name in use, a name that cannot name a file.
    static constexpr uint32_t kDefaultNameText = 599;
    static constexpr uint32_t kNameInUseText = 378;
    static constexpr uint32_t kBadNameText = 379;

    void CreateGraphics() override;
    // ACCEPT only while the name starts with a printable character other than a blank.
    void Draw() override;
    void SetVisible(bool on) override;
    void ProcessMessage(KvGameMessage* message) override;
    // ACCEPT and the screen-wide accept alike: a name that is no file name, or one a campaign in
    // any mod already has, is told in "DIALOG_INFO" and starts nothing.
    void Accept() override;
    void Back() override;

    // The campaigns listed, by row: each one's "campaign.xml" and its mod's source index.
    void FillModList();
    const std::vector<KvFileName>& GetCampaignFiles() const { return mCampaignFiles; }
    const std::vector<int32_t>& GetModIndices() const { return mModIndices; }

    // Whether ACCEPT may be pressed for the name.
    static bool IsNameAcceptable(const KvWString& name);

private:
    KvWString NameText() const;
    // The state's file name for the name; empty when the name cannot be one.
    static KvString StateFileName(const KvWString& name);
    bool IsNameInUse(const KvString& fileName) const;
    void Tell(uint32_t entry);
    void StartCampaign(const KvWString& name, const KvString& fileName, size_t row);

    KvComponent* mNameBox = nullptr;
    KvComponent* mSelectedDifficulty = nullptr;
    UISelector* mSetList = nullptr;
    uint8_t mNoSaves = 0;
    uint8_t mNoCasualties = 0;
    uint8_t mNoSupportTeams = 0;
    std::vector<int32_t> mModIndices;
    std::vector<KvFileName> mCampaignFiles;
};
