/*
 * Carries gameplay options between the settings data and the controls of the options page.
 * FindControls has to run first, because without its page the loading methods and OnShow do
 * nothing. LoadToggles and LoadChoices push an edited copy of the options into the controls, and
 * Handle writes an activated control's change back into such a copy. UIOptionsCampaignSettings
 * moves the five settings a campaign keeps for itself between the options and the campaign's
 * state.
 */
#include "ui/screens/options_gameplay.h"

#include <algorithm>

#include "data/files/campaign_state_file.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/options/options.h"
#include "state/rules/rules_mgr.h"
#include "ui/controls/text_box.h"
#include "ui/framework/container.h"
#include "ui/screens/options_screen.h"

// The values are given by position, in the same order as in the overload for a campaign. Two of
// them swapped would still compile and silently exchange settings.
UIOptionsCampaignSettings UIOptionsCampaignSettings::Of(const OruOptions& options) {
    return {options.mAutoReloadOn, options.mUseDefaultPlan, options.mThreatIndicatorEnabled,
            options.mHeartbeatAlwaysOn, options.mAutoTarget};
}

UIOptionsCampaignSettings UIOptionsCampaignSettings::Of(const CampaignStateFile& campaign) {
    return {campaign.mAutoReloadOn, campaign.mUseDefaultPlan, campaign.mThreatIndicatorEnabled,
            campaign.mHeartbeatAlwaysOn, campaign.mAutoTarget};
}

void UIOptionsCampaignSettings::ApplyTo(OruOptions& options) const {
    options.mAutoReloadOn = mAutoReloadOn;
    options.mUseDefaultPlan = mUseDefaultPlan;
    options.mThreatIndicatorEnabled = mThreatIndicatorEnabled;
    options.mHeartbeatAlwaysOn = mHeartbeatAlwaysOn;
    options.mAutoTarget = mAutoTarget;
}

void UIOptionsCampaignSettings::StoreIn(CampaignStateFile& campaign) const {
    campaign.mAutoReloadOn = mAutoReloadOn;
    campaign.mUseDefaultPlan = mUseDefaultPlan;
    campaign.mThreatIndicatorEnabled = mThreatIndicatorEnabled;
    // The heartbeat is kept only at difficulty 0. A setting of 1 stored into a campaign of
    // difficulty 1 or 2 becomes 0, whatever the page showed.
    campaign.mHeartbeatAlwaysOn = campaign.mDifficulty == 0 ? mHeartbeatAlwaysOn : 0;
    campaign.mAutoTarget = mAutoTarget;
}

namespace {

// The toggles of the page and the option each flips, in the order their names are tested.
struct OptGameplayToggle {
    const char16_t* mName;
    // A pointer to a member, so that Handle can flip the matching field in whichever options
    // object it is given.
    uint8_t OruOptions::*mOption;
};
constexpr OptGameplayToggle kOptGameplayToggles[] = {
    {u"DEAD_BODIES", &OruOptions::mShowDeadBodies},
    {u"RECORD", &OruOptions::mRecordGame},
    {u"SHOWINTRO", &OruOptions::mShowIntro},
    {u"ALWAYSRUN", &OruOptions::mAlwaysRun},
    {u"AUTORELOAD", &OruOptions::mAutoReloadOn},
    {u"DEFAULTPLAN", &OruOptions::mUseDefaultPlan},
    {u"THREATINDICATOR", &OruOptions::mThreatIndicatorEnabled},
    {u"HEARTBEATON", &OruOptions::mHeartbeatAlwaysOn},
};

constexpr int32_t kOptRatesOfFire = 3;

} // namespace

// The first radio of each group is remembered by its index on the page, so the children must keep
// their order afterwards. An index of -1 marks a missing group, which ClickRadio passes over.
void UIOptionsGameplay::FindControls() {
    mPage = mScreen.GetPage(u"GAMEPLAY");
    mRateOfFireFirst = mPage ? mPage->IndexOfChild(u"ROF_0") : -1;
    mAutoTargetFirst = mPage ? mPage->IndexOfChild(u"AUTOTARGET0") : -1;
    mIffText = mPage ? mPage->FindChild(u"IFF_TEXT") : nullptr;
}

// Without a rules manager the level counts as 0, which leaves the toggle usable.
bool UIOptionsGameplay::IsHeartbeatChangeable() {
    return (gOruRulesMgr ? gOruRulesMgr->GetDifficultyLevel() : 0) == 0;
}

// Counts the neighbouring children that share the prefix, starting at first, and clicks the one
// the value selects. With three radios at 5, 6 and 7, a value of 1 clicks 6 and a value of 9 is
// held to 7.
void UIOptionsGameplay::ClickRadio(KvContainer& page, int32_t first, std::u16string_view prefix,
                                   int32_t value) {
    if (first < 0) {
        return;
    }
    int32_t count = 0;
    while (const KvComponent* radio = page.GetChild(first + count)) {
        if (!UIOptionsScreen::NameStartsWith(radio->GetName(), prefix)) {
            break;
        }
        ++count;
    }
    // An empty group has to leave here, since std::clamp is undefined when its upper bound, here
    // -1, lies below the lower one.
    if (count == 0) {
        return;
    }
    page.ClickComponentAt(first + std::clamp(value, 0, count - 1));
}

void UIOptionsGameplay::LoadToggles(const OruOptions& edit) {
    if (!mPage) {
        return;
    }
    mScreen.SetToggle(u"GAMEPLAY", u"RECORD", edit.mRecordGame != 0);
    mScreen.SetToggle(u"GAMEPLAY", u"SHOWINTRO", edit.mShowIntro != 0);
    mScreen.SetToggle(u"GAMEPLAY", u"ALWAYSRUN", edit.mAlwaysRun != 0);
    // The rate is held to 0 through 2 first, and ClickRadio then holds it to the radios actually
    // present.
    ClickRadio(*mPage, mRateOfFireFirst, u"ROF_",
               std::clamp(edit.mInitialRateOfFire, 0, kOptRatesOfFire - 1));
    mScreen.SetToggle(u"GAMEPLAY", u"AUTORELOAD", edit.mAutoReloadOn != 0);
    mScreen.SetToggle(u"GAMEPLAY", u"DEFAULTPLAN", edit.mUseDefaultPlan != 0);
    mScreen.SetToggle(u"GAMEPLAY", u"THREATINDICATOR", edit.mThreatIndicatorEnabled != 0);
    mScreen.SetToggle(u"GAMEPLAY", u"HEARTBEATON", edit.mHeartbeatAlwaysOn != 0);
    if (KvComponent* heartbeat = mPage->FindChild(u"HEARTBEATON")) {
        heartbeat->SetState(KvComponent::kEnabled, IsHeartbeatChangeable());
    }
}

void UIOptionsGameplay::LoadChoices(const OruOptions& edit) {
    if (!mPage) {
        return;
    }
    ShowIffText(edit.mIFFType);
    mScreen.SetToggle(u"GAMEPLAY", u"DEAD_BODIES", edit.mShowDeadBodies != 0);
    ClickRadio(*mPage, mAutoTargetFirst, u"AUTOTARGET", edit.mAutoTarget);
}

void UIOptionsGameplay::OnShow() {
    if (!mPage) {
        return;
    }
    KvComponent* box = mPage->FindChild(u"CAMPAIGN_BOX");
    KvContainer* boxContainer = box ? box->AsContainer() : nullptr;
    if (auto* title =
            dynamic_cast<UITextBox*>(boxContainer ? boxContainer->FindChild(u"BOX_TITLE") : nullptr)) {
        title->SetTextId(gIOruDataMgr->IsCampaignActive() ? kCampaignTitle : kOptionsTitle);
    }
    // Asked again at each showing, because the difficulty may have changed since the toggles were
    // loaded.
    if (KvComponent* heartbeat = mPage->FindChild(u"HEARTBEATON")) {
        heartbeat->SetState(KvComponent::kEnabled, IsHeartbeatChangeable());
    }
}

void UIOptionsGameplay::ShowIffText(int32_t mode) {
    // A mode that names no text leaves whatever the line showed.
    if (mode < 0 || mode >= kIffModes) {
        return;
    }
    UIScreen::SetControlText(mIffText, UIOptionsScreen::Text(kIffNames + static_cast<uint32_t>(mode)));
}

void UIOptionsGameplay::Handle(const KvComponent& control, OruOptions& edit) {
    const KvWString& name = control.GetName();
    // No toggle's name begins as a radio's does, so the exact names can go first.
    for (const OptGameplayToggle& toggle : kOptGameplayToggles) {
        if (name.EqualsUnits(toggle.mName)) {
            // A stored value other than 0 counts as on, so flipping it gives 0, and the result is
            // 0 or 1.
            edit.*toggle.mOption = edit.*toggle.mOption ? 0 : 1;
            return;
        }
    }
    // A radio's value is layout data, each radio's place in its group.
    if (UIOptionsScreen::NameStartsWith(name, u"ROF_")) {
        edit.mInitialRateOfFire = static_cast<int32_t>(control.GetStyle());
    } else if (UIOptionsScreen::NameStartsWith(name, u"AUTOTARGET")) {
        edit.mAutoTarget = static_cast<int32_t>(control.GetStyle());
    } else if (const bool previous = name.EqualsUnits(u"IFF_PREV");
               previous || name.EqualsUnits(u"IFF_NEXT")) {
        // A stored mode outside the three is left as it is, and so is its text.
        if (edit.mIFFType >= 0 && edit.mIFFType < kIffModes) {
            // Stepping back adds one less than the number of modes, which keeps the remainder from
            // going negative. With three modes, back from 0 gives 2 and forward from 2 gives 0.
            edit.mIFFType = (edit.mIFFType + (previous ? kIffModes - 1 : 1)) % kIffModes;
            ShowIffText(edit.mIFFType);
        }
    }
}
