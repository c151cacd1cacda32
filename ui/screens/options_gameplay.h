#pragma once

#include <cstdint>
#include <string_view>

class CampaignStateFile;
class KvComponent;
class KvContainer;
class OruOptions;
class UIOptionsScreen;

// The five gameplay settings a campaign keeps as its own, next to its difficulty: while one is
// played the options page shows and edits the campaign's, and the options keep theirs.
struct UIOptionsCampaignSettings {
    uint8_t mAutoReloadOn = 1;
    uint8_t mUseDefaultPlan = 1;
    uint8_t mThreatIndicatorEnabled = 1;
    uint8_t mHeartbeatAlwaysOn = 1;
    int32_t mAutoTarget = 0;

    static UIOptionsCampaignSettings Of(const OruOptions& options);
    static UIOptionsCampaignSettings Of(const CampaignStateFile& campaign);
    void ApplyTo(OruOptions& options) const;
    // The heartbeat stays on only in a campaign of the lowest difficulty.
    void StoreIn(CampaignStateFile& campaign) const;
};

// The "GAMEPLAY" page of the options screen: recording, the intro, always running, the first rate
// of fire, identification, dead bodies and the campaign's five. Toggles flip their option as they
// flip themselves; a radio stores its value field; "IFF_PREV" and "IFF_NEXT" step through the
// three identification modes.
class UIOptionsGameplay {
public:
    // Table 38's names of the identification modes 0 to 2, from this entry on.
    static constexpr uint32_t kIffNames = 0x0260021B;
    static constexpr int32_t kIffModes = 3;
    // Table 44's titles of the campaign's box: while a campaign is played, and otherwise.
    static constexpr uint32_t kCampaignTitle = 0x02C00061;
    static constexpr uint32_t kOptionsTitle = 0x02C00062;

    explicit UIOptionsGameplay(UIOptionsScreen& screen) : mScreen(screen) {}

    void FindControls();
    // The toggles, the rate of fire and whether the heartbeat may change.
    void LoadToggles(const OruOptions& edit);
    // The identification text, dead bodies and automatic targeting.
    void LoadChoices(const OruOptions& edit);
    // The campaign box's title and the heartbeat's state.
    void OnShow();
    void Handle(const KvComponent& control, OruOptions& edit);

    // The heartbeat may be changed at the lowest difficulty only.
    static bool IsHeartbeatChangeable();
    // The radio of `value` among the consecutive children from `first` whose names begin with
    // `prefix`, clicked as the player would: a value outside the group takes its nearest end, and
    // a group that is not there clicks nothing.
    static void ClickRadio(KvContainer& page, int32_t first, std::u16string_view prefix, int32_t value);

private:
    void ShowIffText(int32_t mode);

    UIOptionsScreen& mScreen;
    KvContainer* mPage = nullptr;
    int32_t mRateOfFireFirst = -1;
    int32_t mAutoTargetFirst = -1;
    KvComponent* mIffText = nullptr;
};
