#include "ui/screens/sp_briefing.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "data/files/campaign_file.h"
#include "data/files/campaign_state_file.h"
#include "data/files/game_type_file.h"
#include "data/files/mission_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "state/game_state_mgr.h"
#include "state/rules/rules_mgr.h"
#include "state/state_mgr.h"
#include "ui/controls/image_box.h"
#include "ui/controls/selector.h"
#include "ui/controls/text_box.h"
#include "ui/framework/text_component.h"
#include "ui/managers/oru_ui_data_mgr.h"
#include "ui/managers/ui_human.h"
#include "ui/managers/ui_scene_view.h"

namespace {

constexpr const char* kBriefingLaunchSound = "i_launch5.wav";
constexpr float kBriefingLaunchVolume = 0.25f;

// Per view: its container in "DETAILBOX" and its picture in "IMAGEBOX", in view order.
constexpr const char16_t* kBriefingViewNames[] = {u"BRIEFING_VIEW", u"OBJECTIVE_VIEW", u"EQUIPMENT_VIEW",
                                                  u"TEAM_VIEW", u"INTEL_VIEW"};
constexpr const char16_t* kBriefingImageNames[] = {u"BRIEFING", u"OBJECTIVE", u"EQUIPMENT", u"TEAM",
                                                   u"INTEL"};

KvComponent* BriefingChildOf(KvComponent* parent, const char16_t* name) {
    auto* box = dynamic_cast<KvContainer*>(parent);
    return box ? box->FindChild(name) : nullptr;
}

void BriefingEnable(KvComponent* control, bool on) {
    if (control) {
        control->SetState(KvComponent::kEnabled, on);
    }
}

} // namespace

SPBriefing::~SPBriefing() {
    ReleaseSoldiers();
}

void SPBriefing::ReleaseSoldiers() {
    for (UIHuman*& soldier : mSoldiers) {
        if (soldier && gOruUIDataMgr) {
            gOruUIDataMgr->DestroyHuman(soldier);
        }
        soldier = nullptr;
    }
}

void SPBriefing::CreateGraphics() {
    UIScreen::CreateGraphics();
    for (int32_t v = 0; v < kViews; ++v) {
        mViews[v] = FindChildPath(u"DETAILBOX", kBriefingViewNames[v]);
        mImages[v] = FindChildPath(u"IMAGEBOX", kBriefingImageNames[v]);
        mTexts[v] = dynamic_cast<UITextBox*>(BriefingChildOf(mViews[v], u"TEXT"));
        mPrev[v] = BriefingChildOf(mViews[v], u"PREV");
        mNext[v] = BriefingChildOf(mViews[v], u"NEXT");
    }
    mPlay = dynamic_cast<UITextComponent*>(BriefingChildOf(mViews[kBriefingView], u"PLAY"));
    mIntelList = dynamic_cast<UISelector*>(BriefingChildOf(mViews[kIntelView], u"INTEL_LIST"));
    mHeading = BriefingChildOf(mViews[kObjectiveView], u"HEADING");
    mSubtitle = FindChild(u"SUBTITLE");
    for (int32_t i = 0; i < kObjectiveButtons; ++i) {
        const char name[] = {'O', 'B', 'J', '_', static_cast<char>('0' + i), '\0'};
        mObjectiveButtons[i] = FindChildA(name);
    }
}

KvString SPBriefing::VoiceFileName(const MissionFile& mission) {
    const KvString map = mission.GetMapName().ToKvString();
    char name[64];
    std::snprintf(name, sizeof name, "%.3s_briefing.wav", map.Chars() ? map.Chars() : "");
    return KvString(name);
}

KvWString SPBriefing::ImageFileName(const MissionFile& mission) {
    const KvString base = mission.mFileName.GetBaseName();
    return KvWString(base + "_briefing.kvb");
}

void SPBriefing::SetVisible(bool on) {
    UIScreen::SetVisible(on);
    if (!on) {
        gIOruSoundMgr->EndSpeech();
        ReleaseSoldiers();
        return;
    }
    if (gOruStateMgr) {
        gOruStateMgr->ResetLoadCount();
    }
    const GameTypeFile* type = nullptr;
    if (gOruRulesMgr && gOruRulesMgr->HasGameType() && gOruRulesMgr->GetGameType() >= 0) {
        type = gIOruDataMgr->GetGameType(static_cast<uint16_t>(gOruRulesMgr->GetGameType()));
    }
    mMemberCount = kMaxMembers;
    if (type && type->mMaxNumberSinglePlayerMembers < kMaxMembers) {
        // A negative count is no squad, not a count to loop from.
        mMemberCount = type->mMaxNumberSinglePlayerMembers < 0 ? 0 : type->mMaxNumberSinglePlayerMembers;
    }
    for (int32_t i = 0; i < kMaxMembers; ++i) {
        if (i >= mMemberCount && mSoldiers[i] && gOruUIDataMgr) {
            gOruUIDataMgr->DestroyHuman(mSoldiers[i]);
        }
        UIHuman* soldier = nullptr;
        if (i < mMemberCount && gOruUIDataMgr) {
            const KvString name(kSoldierNames[i]);
            soldier = gOruUIDataMgr->FindHuman(name);
            soldier = soldier ? soldier : gOruUIDataMgr->CreateHuman(name);
        }
        mSoldiers[i] = soldier;
    }
    mMission = gIOruDataMgr->GetCurrentMission();
    if (!mMission) {
        KvLog("SPBriefing::SetVisible: no mission to brief");
    }

    const int32_t objectives = gOruRulesMgr ? static_cast<int32_t>(gOruRulesMgr->GetObjectiveCount()) : 0;
    for (int32_t i = 0; i < kObjectiveButtons; ++i) {
        KvComponent* button = mObjectiveButtons[i];
        SetControlText(button, i < objectives ? gOruRulesMgr->GetObjectiveText(i) : KvWString());
        BriefingEnable(button, i < objectives);
    }

    KvWString briefing;
    if (type) {
        SetControlText(mSubtitle, mMission ? mMission->GetMapName() : KvWString());
        BriefingEnable(mPlay, false);
        briefing = type->GetComment();
    } else {
        SetControlText(mSubtitle, mMission ? mMission->GetName() : KvWString());
        BriefingEnable(mPlay, true);
        if (mPlay) {
            mPlay->SetTextId(kPlayLabel);
        }
        briefing = mMission ? mMission->GetBriefing() : KvWString();
    }
    if (mTexts[kBriefingView]) {
        mTexts[kBriefingView]->SetText(briefing);
        mTexts[kBriefingView]->ResetScroll();
    }
    if (auto* image = dynamic_cast<UIImageBox*>(mImages[kBriefingView]); image && mMission) {
        image->SetImageFile(ImageFileName(*mMission));
    }
    mCampaignState = gIOruDataMgr->IsCampaignActive() ? gIOruDataMgr->GetCurrentCampaignState() : nullptr;
    mShowEquipment = gIOruDataMgr->IsCampaignActive() ? 0 : 1;
    for (int32_t v = 0; v < kViews; ++v) {
        if (mTexts[v]) {
            mTexts[v]->UpdateScrollButtons(mPrev[v], mNext[v]);
        }
    }
    if (UISceneView* view = gOruUIDataMgr ? gOruUIDataMgr->GetSceneView() : nullptr) {
        view->mSmallView = 0;
        view->SetCameraPreset();
    }
    BuildIntelList();
    if (mTexts[kIntelView]) {
        mTexts[kIntelView]->UpdateScrollButtons(mPrev[kIntelView], mNext[kIntelView]);
    }
    ShowObjective(0);
    ClickComponent(u"DETAILTAB_BRIEFING");
    if (!type && mMission) {
        PlayBriefingVoice();
    }
}

void SPBriefing::Update() {
    UIScreen::Update();
    for (UIHuman* soldier : mSoldiers) {
        if (soldier) {
            soldier->UpdateBoneAim();
        }
    }
    if (mPlay && mPlay->HasState(kEnabled) && mPlay->GetTextId() == kStopLabel &&
        !gIOruSoundMgr->IsSpeechPlaying()) {
        mPlay->SetTextId(kPlayLabel);
    }
}

void SPBriefing::UpdateChildren() {
    const bool team = mViews[kTeamView] && mViews[kTeamView]->HasState(kVisible);
    UpdateChildrenOverScene(team && !GetShellMapFile().IsEmpty());
}

void SPBriefing::PlayBriefingVoice() {
    if (mPlay) {
        mPlay->SetTextId(kStopLabel);
    }
    gIOruSoundMgr->EndSpeech();
    if (mMission) {
        gIOruSoundMgr->PlaySpeech(VoiceFileName(*mMission).Chars(), true, true);
    }
}

void SPBriefing::ShowView(int32_t view) {
    for (int32_t v = 0; v < kViews; ++v) {
        if (mViews[v]) {
            mViews[v]->SetVisible(v == view);
        }
        if (mImages[v]) {
            mImages[v]->SetVisible(v == view);
        }
    }
}

void SPBriefing::ShowBriefingTab() {
    ShowView(kBriefingView);
}
void SPBriefing::ShowObjectivesTab() {
    ShowView(kObjectiveView);
}
void SPBriefing::ShowEquipmentTab() {
    ShowView(kEquipmentView);
}
void SPBriefing::ShowTeamTab() {
    ShowView(kTeamView);
}
void SPBriefing::ShowIntelTab() {
    ShowView(kIntelView);
}

void SPBriefing::ShowTab(uint32_t tab) {
    switch (tab) {
    case 0:
        ShowBriefingTab();
        break;
    case 1:
        ShowObjectivesTab();
        break;
    case 2:
        mShowEquipment ? ShowEquipmentTab() : ShowTeamTab();
        break;
    case 3:
        ShowIntelTab();
        break;
    default:
        break;
    }
}

KvString SPBriefing::ObjectiveImageName(const MissionFile& mission, bool gameType, int32_t index) {
    const KvString base = mission.mFileName.GetBaseName();
    const std::string name =
        std::string(base.Chars() ? base.Chars() : "") +
        (gameType ? std::string("_briefing.kvb") : "_obj_" + std::to_string(index) + ".kvb");
    KvFileName file;
    file.FindNamed(KvString(name.c_str()));
    return !file.IsEmpty() && file.IsFound() ? KvString(name.c_str()) : KvString(kNoBriefingImage);
}

void SPBriefing::ShowObjective(int32_t index) {
    const int32_t objectives = gOruRulesMgr ? static_cast<int32_t>(gOruRulesMgr->GetObjectiveCount()) : 0;
    const bool listed = index >= 0 && index < objectives;
    // Only the four buttons can be current, whatever the index asked for.
    if (index >= 0 && index < kObjectiveButtons) {
        mObjectiveIndex = index;
    }
    SetControlText(mHeading, listed ? gOruRulesMgr->GetObjectiveText(index) : KvWString());
    if (UITextBox* text = mTexts[kObjectiveView]) {
        text->SetText(listed ? gOruRulesMgr->GetObjectiveDescription(index) : KvWString());
        text->ResetScroll();
        text->UpdateScrollButtons(mPrev[kObjectiveView], mNext[kObjectiveView]);
    }
    if (auto* image = dynamic_cast<UIImageBox*>(mImages[kObjectiveView]); image && mMission) {
        const bool gameType = gOruRulesMgr && gOruRulesMgr->HasGameType();
        image->SetImageFile(KvWString(ObjectiveImageName(*mMission, gameType, index)));
    }
    ShowObjectivesTab();
}

void SPBriefing::BuildIntelList() {
    mIntelEntries.clear();
    if (mIntelList) {
        ResetList(*mIntelList, "INTEL_0");
    }
    KvComponent* tab = FindChild(u"DETAILTAB_INTEL");
    const CampaignFile* campaign = mCampaignState ? gIOruDataMgr->GetCampaignFile() : nullptr;
    if (!mCampaignState || !campaign) {
        if (mIntelList) {
            mIntelList->Refresh();
            mIntelList->UpdateButtons();
        }
        if (mTexts[kIntelView]) {
            mTexts[kIntelView]->SetText(KvWString());
        }
        if (auto* image = dynamic_cast<UIImageBox*>(mImages[kIntelView])) {
            image->SetImageFile(KvWString(kNoBriefingImage));
        }
        BriefingEnable(tab, false);
        return;
    }
    BriefingEnable(tab, true);
    // No mission past the campaign's own list is read, whatever index the state holds.
    const int32_t last = std::min(mCampaignState->mMissionIndex, campaign->GetMissionCount() - 1);
    for (int32_t m = 0; m <= last; ++m) {
        const CampaignMission& mission = campaign->GetMission(m);
        for (int32_t e = 0; e < mission.mIntelligence.GetCount(); ++e) {
            mIntelEntries.emplace_back(m, e);
            KvWString name;
            if (const KvStrMgr* strings = GetStrMgr()) {
                strings->FindKey(name, mission.mIntelligence[e].mNameToken.Chars()
                                           ? mission.mIntelligence[e].mNameToken.Chars()
                                           : "");
            }
            if (mIntelList) {
                mIntelList->AddItem(name);
            }
        }
    }
    if (!mIntelList) {
        return;
    }
    // The newest entry selected, the list scrolled to show it last.
    const auto count = static_cast<int32_t>(mIntelEntries.size());
    const int32_t visible = mIntelList->GetShownSlots();
    if (visible < count) {
        mIntelList->mPageOffset = count - visible;
        mIntelList->mCursor = visible - 1;
    } else {
        mIntelList->mPageOffset = 0;
        mIntelList->mCursor = count - 1;
    }
    mIntelList->Refresh();
    mIntelList->UpdateButtons();
    if (count > 0) {
        const std::string row = "INTEL_" + std::to_string(mIntelList->mCursor);
        mIntelList->ClickComponent(KvWString(row.c_str()).Units());
    } else if (mTexts[kIntelView]) {
        // Nothing released yet: no text of an earlier showing may stand for this campaign's.
        mTexts[kIntelView]->SetText(KvWString());
    }
}

void SPBriefing::ShowIntel(int32_t row) {
    UITextBox* text = mTexts[kIntelView];
    const CampaignFile* campaign = gIOruDataMgr->GetCampaignFile();
    if (row >= 0 && static_cast<size_t>(row) < mIntelEntries.size() && campaign) {
        const auto [m, e] = mIntelEntries[static_cast<size_t>(row)];
        if (m < campaign->GetMissionCount() && e < campaign->GetMission(m).mIntelligence.GetCount()) {
            const CampaignIntelEntry& entry = campaign->GetMission(m).mIntelligence[e];
            KvWString description;
            if (const KvStrMgr* strings = GetStrMgr()) {
                strings->FindKey(description,
                                 entry.mDescriptionToken.Chars() ? entry.mDescriptionToken.Chars() : "");
            }
            if (text) {
                text->SetText(description);
            }
            if (auto* image = dynamic_cast<UIImageBox*>(mImages[kIntelView])) {
                image->SetImageFile(KvWString(entry.mBitmap.GetFileName()));
            }
        }
    } else if (text) {
        text->SetText(KvWString());
    }
    if (text) {
        text->ResetScroll();
        text->UpdateScrollButtons(mPrev[kIntelView], mNext[kIntelView]);
    }
}

void SPBriefing::StepObjective(int32_t step) {
    // Only the buttons there are can be stepped to, however many objectives the rules list.
    int32_t count = gOruRulesMgr ? static_cast<int32_t>(gOruRulesMgr->GetObjectiveCount()) : 0;
    count = count < kObjectiveButtons ? count : kObjectiveButtons;
    if (count <= 0) {
        return;
    }
    ShowObjective(((mObjectiveIndex + step) % count + count) % count);
}

void SPBriefing::ScrollView(const KvComponent& button, bool down) {
    int32_t view = kObjectiveView;
    for (const int32_t v : {kBriefingView, kEquipmentView, kIntelView}) {
        if (mViews[v] && button.GetParent() == mViews[v]) {
            view = v;
        }
    }
    if (UITextBox* text = mTexts[view]) {
        down ? text->ScrollDown(mPrev[view], mNext[view]) : text->ScrollUp(mPrev[view], mNext[view]);
    }
}

void SPBriefing::ProcessMessage(KvGameMessage* message) {
    KvComponent* control =
        message && message->GetId() == kMsgID_Activated ? KvUIComponentParam(message, 0) : nullptr;
    if (!control) {
        UIScreen::ProcessMessage(message);
        return;
    }
    const KvWString& name = control->GetName();
    if (name.EqualsUnits(u"BACK")) {
        Back();
    } else if (name.EqualsUnits(u"CONTINUE")) {
        Accept();
    } else if (NameStartsWith(name, u"DETAILTAB")) {
        ShowTab(control->GetStyle());
    } else if (name.EqualsUnits(u"PREV")) {
        ScrollView(*control, false);
    } else if (name.EqualsUnits(u"NEXT")) {
        ScrollView(*control, true);
    } else if (name.EqualsUnits(u"PREV_OBJECTIVE")) {
        StepObjective(-1);
    } else if (name.EqualsUnits(u"NEXT_OBJECTIVE")) {
        StepObjective(1);
    } else if (name.EqualsUnits(u"TEAM_SWITCH")) {
        ShowTeamTab();
        mShowEquipment = 0;
    } else if (name.EqualsUnits(u"EQUIPMENT_SWITCH")) {
        ShowEquipmentTab();
        mShowEquipment = 1;
    } else if (NameStartsWith(name, u"OBJ_")) {
        ShowObjective(static_cast<int32_t>(control->GetStyle()));
    } else if (NameStartsWith(name, u"INTEL_")) {
        const int32_t row = ActivatedRow(mIntelList, *control, mIntelEntries.size());
        if (row >= 0) {
            mIntelList->mCursor = row - mIntelList->mPageOffset;
            mIntelList->UpdateButtons();
            ShowIntel(row);
        }
    } else if (name.EqualsUnits(u"PLAY")) {
        if (mPlay && mPlay->GetTextId() == kStopLabel) {
            mPlay->SetTextId(kPlayLabel);
            gIOruSoundMgr->EndSpeech();
        } else {
            PlayBriefingVoice();
        }
    } else {
        UIScreen::ProcessMessage(message);
    }
}

void SPBriefing::Back() {
    CloseSelf();
    OpenScreenA(gIOruDataMgr->IsCampaignActive() ? "CAMPAIGN_MISSION" : "QUICK_MISSION", true);
}

void SPBriefing::Accept() {
    if (!gKvGameStateMgr) {
        KvLog("SPBriefing::Accept: no state manager");
        return;
    }
    gKvGameStateMgr->PushState();
    KvGameMessage* start = KvGameMessage::Create(kMsgID_StateChangeRequest);
    start->AddULong((gKvGameStateMgr->GetState() & 0x00FFFFFFu) | (kLaunchState << 24));
    PostToLocalPlayer(start);
    gIOruSoundMgr->PlaySound2D(kBriefingLaunchSound, kBriefingLaunchVolume);
}
