/*
 * Runs the single-player briefing screen, which shows the mission's text, objectives, intel,
 * equipment and squad, then writes that squad out and asks for the launch. SetVisible does the
 * loading: it fixes the member count, mission and campaign state first, because the team, outfit
 * and intel builders read them. After that, ProcessMessage turns control activations into view
 * changes, row selections, scrolling, voice playback, Back or Accept. In a campaign the squad
 * lives in two records, the current one being edited and the mission's own in mHistory, and it is
 * copied between them on loading and on accepting.
 */
#include "ui/screens/sp_briefing.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "data/files/actor_file.h"
#include "data/files/campaign_file.h"
#include "data/files/campaign_state_file.h"
#include "data/files/game_type_file.h"
#include "data/files/gun_file.h"
#include "data/files/hand_held_item_file.h"
#include "data/files/inventory.h"
#include "data/files/outfit_file.h"
#include "data/files/projectile_file.h"
#include "data/files/toe_file.h"
#include "data/mission/mission_file.h"
#include "data/mission/setup_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_data.h"
#include "foundation/files/file_name.h"
#include "foundation/maths/random.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/mods/mods_system.h"
#include "framework/options/directories.h"
#include "render/objects/geometry_object.h"
#include "scene/world/world_object.h"
#include "state/default_state_mgr.h"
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
#include "ui/screens/kit_items.h"

namespace {

constexpr const char* kBriefingLaunchSound = "i_launch5.wav";
constexpr float kBriefingLaunchVolume = 0.25f;

// Per view: its container in "DETAILBOX" and its picture in "IMAGEBOX", in view order.
constexpr const char16_t* kBriefingViewNames[] = {u"BRIEFING_VIEW", u"OBJECTIVE_VIEW", u"EQUIPMENT_VIEW",
                                                  u"TEAM_VIEW", u"INTEL_VIEW"};
constexpr const char16_t* kBriefingImageNames[] = {u"BRIEFING", u"OBJECTIVE", u"EQUIPMENT", u"TEAM",
                                                   u"INTEL"};

// A null or non-container parent gives null through the dynamic_cast, so lookups can be chained on
// a layout that lacks a view without testing each step.
KvComponent* BriefingChildOf(KvComponent* parent, const char16_t* name) {
    auto* box = dynamic_cast<KvContainer*>(parent);
    return box ? box->FindChild(name) : nullptr;
}

// Accepts null, so callers can pass the result of a lookup straight in.
void BriefingEnable(KvComponent* control, bool on) {
    if (control) {
        control->SetState(KvComponent::kEnabled, on);
    }
}

} // namespace

// The soldiers are destroyed through the UI data manager and not deleted here, so closing the
// screen has to hand them back.
SPBriefing::~SPBriefing() {
    ReleaseSoldiers();
}

// Runs on hiding and again on destruction. Clearing each pointer makes the second run harmless,
// and the reference in the loop is what lets it clear the member and not a copy. When the manager
// is already gone, the pointers are dropped without a destroy call.
void SPBriefing::ReleaseSoldiers() {
    for (UIHuman*& soldier : mSoldiers) {
        if (soldier && gOruUIDataMgr) {
            gOruUIDataMgr->DestroyHuman(soldier);
        }
        soldier = nullptr;
    }
}

// Looks up the controls once and caches them for the other methods. A control the layout lacks, or
// one of another type, stays null, which is why later code tests nearly every pointer before use.
void SPBriefing::CreateGraphics() {
    // The base class comes first, as the lookups below search the children of this screen.
    UIScreen::CreateGraphics();
    for (int32_t v = 0; v < kViews; ++v) {
        mViews[v] = FindChildPath(u"DETAILBOX", kBriefingViewNames[v]);
        mImages[v] = FindChildPath(u"IMAGEBOX", kBriefingImageNames[v]);
        mTexts[v] = dynamic_cast<UITextBox*>(BriefingChildOf(mViews[v], u"TEXT"));
        // PREV and NEXT carry the same names in the different views, so they are found through
        // their own view. ScrollView later tells them apart by parent for the same reason.
        mPrev[v] = BriefingChildOf(mViews[v], u"PREV");
        mNext[v] = BriefingChildOf(mViews[v], u"NEXT");
    }
    mPlay = dynamic_cast<UITextComponent*>(BriefingChildOf(mViews[kBriefingView], u"PLAY"));
    mIntelList = dynamic_cast<UISelector*>(BriefingChildOf(mViews[kIntelView], u"INTEL_LIST"));
    mOutfitList = dynamic_cast<UISelector*>(BriefingChildOf(mViews[kEquipmentView], u"OUTFIT_LIST"));
    mHeading = BriefingChildOf(mViews[kObjectiveView], u"HEADING");
    mSubtitle = FindChild(u"SUBTITLE");
    for (int32_t i = 0; i < kObjectiveButtons; ++i) {
        // Builds "OBJ_0", "OBJ_1" and so on. The single character added to '0' gives a valid digit
        // for indices 0 to 9.
        const char name[] = {'O', 'B', 'J', '_', static_cast<char>('0' + i), '\0'};
        mObjectiveButtons[i] = FindChildA(name);
    }
}

// The voice file is named after the first three characters of the map name: a map called
// "m01_caves" gives "m01_briefing.wav". The precision in the format also bounds the result, at
// most 16 characters and the terminator, well inside the buffer.
KvString SPBriefing::VoiceFileName(const MissionFile& mission) {
    const KvString map = mission.GetMapName().ToKvString();
    char name[64];
    // `map` is a named local so that its characters outlive the call, and a null pointer is
    // replaced because "%s" must not be given one.
    std::snprintf(name, sizeof name, "%.3s_briefing.wav", map.Chars() ? map.Chars() : "");
    return KvString(name);
}

// Unlike the voice file, the picture uses the whole base name of the mission file: base name "m01"
// gives "m01_briefing.kvb".
KvWString SPBriefing::ImageFileName(const MissionFile& mission) {
    const KvString base = mission.mFileName.GetBaseName();
    return KvWString(base + "_briefing.kvb");
}

// Showing rebuilds the screen's whole content, so nothing of an earlier mission or campaign is
// relied on. Hiding stops the voice and gives the soldiers back. The order of the steps below
// matters: member count, soldiers, mission and campaign state have to be in place before LoadTeam,
// BuildOutfitList and BuildIntelList run.
void SPBriefing::SetVisible(bool on) {
    UIScreen::SetVisible(on);
    if (!on) {
        gIOruSoundMgr->EndSpeech();
        ReleaseSoldiers();
        return;
    }
    gIOruStateMgr->ResetLoadCount();
    const GameTypeFile* type = nullptr;
    // The game type is signed in the rules manager and negative when unset, so the sign is tested
    // before the cast to an unsigned id. A non-null `type` from here on means a game type mission,
    // which has its own comment text and no spoken briefing.
    if (gOruRulesMgr && gOruRulesMgr->HasGameType() && gOruRulesMgr->GetGameType() >= 0) {
        type = gIOruDataMgr->GetGameType(static_cast<uint16_t>(gOruRulesMgr->GetGameType()));
    }
    // mMemberCount ends between 0 and kMaxMembers whatever the game type says, and loops over
    // mSoldiers and the team rows depend on that range.
    mMemberCount = kMaxMembers;
    if (type && type->mMaxNumberSinglePlayerMembers < kMaxMembers) {
        // A negative count is no squad, not a count to loop from.
        mMemberCount = type->mMaxNumberSinglePlayerMembers < 0 ? 0 : type->mMaxNumberSinglePlayerMembers;
    }
    for (int32_t i = 0; i < kMaxMembers; ++i) {
        // A soldier left from an earlier showing with a larger squad is destroyed here, before its
        // slot is overwritten with null below.
        if (i >= mMemberCount && mSoldiers[i] && gOruUIDataMgr) {
            gOruUIDataMgr->DestroyHuman(mSoldiers[i]);
        }
        UIHuman* soldier = nullptr;
        if (i < mMemberCount && gOruUIDataMgr) {
            const KvString name(kSoldierNames[i]);
            // An existing human of that name is taken over before a new one is made, so showing
            // the screen twice without hiding it does not create the same soldier again.
            soldier = gOruUIDataMgr->FindHuman(name);
            soldier = soldier ? soldier : gOruUIDataMgr->CreateHuman(name);
        }
        mSoldiers[i] = soldier;
    }
    // The mission may be null. That is logged and the screen still fills, with blank texts in
    // place of the mission's.
    mMission = gIOruDataMgr->GetCurrentMission();
    if (!mMission) {
        KvLog("SPBriefing::SetVisible: no mission to brief");
    }

    // Buttons past the objective count are blanked and disabled, and GetObjectiveText is not
    // reached for them. Without a rules manager the count is 0, so the pointer is not used either.
    const int32_t objectives = gOruRulesMgr ? static_cast<int32_t>(gOruRulesMgr->GetObjectiveCount()) : 0;
    for (int32_t i = 0; i < kObjectiveButtons; ++i) {
        KvComponent* button = mObjectiveButtons[i];
        SetControlText(button, i < objectives ? gOruRulesMgr->GetObjectiveText(i) : KvWString());
        BriefingEnable(button, i < objectives);
    }

    KvWString briefing;
    if (type) {
        SetControlText(mSubtitle, mMission ? mMission->GetMapName() : KvWString());
        // PLAY is off for a game type, matching the end of this method, where the voice is started
        // only without one.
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
        // Scrolling goes back to the top, since the box may still stand where the previous text
        // was left.
        mTexts[kBriefingView]->ResetScroll();
    }
    if (auto* image = dynamic_cast<UIImageBox*>(mImages[kBriefingView]); image && mMission) {
        image->SetImageFile(ImageFileName(*mMission));
    }
    // A null mCampaignState is how the other methods recognise play outside a campaign, so it is
    // set again on each showing.
    mCampaignState = gIOruDataMgr->IsCampaignActive() ? gIOruDataMgr->GetCurrentCampaignState() : nullptr;
    if (mCampaignState) {
        // Clears the places of the current record before LoadTeam fills them, so that members of
        // the last squad do not linger in places the new one leaves empty.
        for (PersistentActor& place : mCampaignState->mCurrentRecord.mActors) {
            place.ResetPlace();
        }
    }
    // Chooses which half of the shared third tab opens first: the team in a campaign, the
    // equipment otherwise. The switch buttons change it later.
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
    // The team precedes the outfits because ShowOutfit puts the primary weapon in a soldier's
    // hands only once LoadTeam has initialised that soldier.
    LoadTeam();
    BuildOutfitList();
    BuildIntelList();
    if (mTexts[kEquipmentView]) {
        mTexts[kEquipmentView]->UpdateScrollButtons(mPrev[kEquipmentView], mNext[kEquipmentView]);
    }
    if (mTexts[kIntelView]) {
        mTexts[kIntelView]->UpdateScrollButtons(mPrev[kIntelView], mNext[kIntelView]);
    }
    // ShowObjective ends by switching to the objective view, so the briefing tab is clicked after
    // it. In the other order the screen would open on the objectives.
    ShowObjective(0);
    ClickComponent(u"DETAILTAB_BRIEFING");
    if (!type && mMission) {
        PlayBriefingVoice();
    }
}

// Besides aiming the soldiers, this watches the voice. Speech can end by itself without any
// message handled here, so the PLAY button's label is polled back from stop to play.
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
    // The scene is asked for only while the team view is up and a shell map is named. In the other
    // views the children are updated without it.
    const bool team = mViews[kTeamView] && mViews[kTeamView]->HasState(kVisible);
    UpdateChildrenOverScene(team && !GetShellMapFile().IsEmpty());
}

// Restarts the voice from the beginning, ending any speech still running first. The label changes
// to stop even if no speech follows, and Update then puts an enabled button back to play.
void SPBriefing::PlayBriefingVoice() {
    if (mPlay) {
        mPlay->SetTextId(kStopLabel);
    }
    gIOruSoundMgr->EndSpeech();
    if (mMission) {
        gIOruSoundMgr->PlaySpeech(VoiceFileName(*mMission).Chars(), true, true);
    }
}

// Exactly the view and picture with this index are shown and the others hidden. An index outside
// the range would hide them all.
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

// `tab` is the style number of the clicked tab control. There are four tabs for five views, as tab
// 2 stands for both equipment and team. Unknown numbers leave the current view alone.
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

// A game type uses the mission's briefing picture for each objective. Otherwise the name carries
// the zero-based index: base name "m01" and index 2 give "m01_obj_2.kvb". If the data sources do
// not hold the file, the common no-picture image is returned, so the result always names something
// to show.
KvString SPBriefing::ObjectiveImageName(const MissionFile& mission, bool gameType, int32_t index) {
    const KvString base = mission.mFileName.GetBaseName();
    const std::string name =
        std::string(base.Chars() ? base.Chars() : "") +
        (gameType ? std::string("_briefing.kvb") : "_obj_" + std::to_string(index) + ".kvb");
    KvFileName file;
    file.FindNamed(KvString(name.c_str()));
    return !file.IsEmpty() && file.IsFound() ? KvString(name.c_str()) : KvString(kNoBriefingImage);
}

// Accepts any index. One outside the rules' list blanks the heading and text, which is what
// happens for index 0 when a mission has no objectives.
void SPBriefing::ShowObjective(int32_t index) {
    const int32_t objectives = gOruRulesMgr ? static_cast<int32_t>(gOruRulesMgr->GetObjectiveCount()) : 0;
    const bool listed = index >= 0 && index < objectives;
    // Only the four buttons can be current, whatever the index asked for.
    if (index >= 0 && index < kObjectiveButtons) {
        // Remembered as the starting point for StepObjective, so an index without a button must
        // not get in.
        mObjectiveIndex = index;
    }
    SetControlText(mHeading, listed ? gOruRulesMgr->GetObjectiveText(index) : KvWString());
    if (UITextBox* text = mTexts[kObjectiveView]) {
        text->SetText(listed ? gOruRulesMgr->GetObjectiveDescription(index) : KvWString());
        text->ResetScroll();
        // The scroll buttons depend on the text's length and position, so they are updated after
        // both have been set.
        text->UpdateScrollButtons(mPrev[kObjectiveView], mNext[kObjectiveView]);
    }
    if (auto* image = dynamic_cast<UIImageBox*>(mImages[kObjectiveView]); image && mMission) {
        const bool gameType = gOruRulesMgr && gOruRulesMgr->HasGameType();
        image->SetImageFile(KvWString(ObjectiveImageName(*mMission, gameType, index)));
    }
    ShowObjectivesTab();
}

// Gathers the intel of the campaign's missions up to the current one. mIntelEntries holds a
// (mission, entry) pair for each list row in the same order, and ShowIntel uses the row number as
// an index into it, so the two have to grow together.
void SPBriefing::BuildIntelList() {
    mIntelEntries.clear();
    if (mIntelList) {
        ResetList(*mIntelList, "INTEL_0");
    }
    KvComponent* tab = FindChild(u"DETAILTAB_INTEL");
    const CampaignFile* campaign = mCampaignState ? gIOruDataMgr->GetCampaignFile() : nullptr;
    // Outside a campaign the list, text and picture are emptied and the tab is disabled, so a
    // campaign shown earlier leaves nothing behind.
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
    // The current mission is included. With a mission index of 2, the entries of missions 0, 1 and
    // 2 are listed. A campaign without missions makes `last` -1 at most and the loop does not run.
    for (int32_t m = 0; m <= last; ++m) {
        const CampaignMission& mission = campaign->GetMission(m);
        for (int32_t e = 0; e < mission.mIntelligence.GetCount(); ++e) {
            // Stored even if the string lookup finds no name or there is no list control, which
            // keeps the numbering independent of the display.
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
    // With 12 entries and 5 slots the page offset becomes 7 and the cursor 4, so entry 7 + 4 = 11,
    // the newest, is selected in the bottom slot. With 3 entries the offset is 0 and the cursor 2.
    if (visible < count) {
        mIntelList->mPageOffset = count - visible;
        mIntelList->mCursor = visible - 1;
    } else {
        mIntelList->mPageOffset = 0;
        // An empty list gives a cursor of -1, meaning nothing selected. The click below is skipped
        // in that case.
        mIntelList->mCursor = count - 1;
    }
    mIntelList->Refresh();
    mIntelList->UpdateButtons();
    if (count > 0) {
        // The slot controls are named by their position on the page, so the name is built from the
        // cursor and not from the entry's number.
        const std::string row = "INTEL_" + std::to_string(mIntelList->mCursor);
        mIntelList->ClickComponent(KvWString(row.c_str()).Units());
    } else if (mTexts[kIntelView]) {
        // Nothing released yet: no text of an earlier showing may stand for this campaign's.
        mTexts[kIntelView]->SetText(KvWString());
    }
}

// `row` counts from the top of the whole list, not of the visible page. A row outside the list
// clears the text, and the scroll state is refreshed in either case.
void SPBriefing::ShowIntel(int32_t row) {
    UITextBox* text = mTexts[kIntelView];
    const CampaignFile* campaign = gIOruDataMgr->GetCampaignFile();
    if (row >= 0 && static_cast<size_t>(row) < mIntelEntries.size() && campaign) {
        const auto [m, e] = mIntelEntries[static_cast<size_t>(row)];
        // The stored pair is checked against the campaign file again, because that file is fetched
        // afresh here and not kept from the time the list was built.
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

namespace {

// The first item of an outfit's first kit, as (data id, class), to find a like outfit by.
bool BriefingFirstItem(const OutfitFile& outfit, uint16_t& id, bool& firearm, bool& thrown) {
    // The outputs are written only when the result is true. An outfit without kits, a kit that
    // cannot be loaded and an empty first slot all give false, so such outfits do not match any
    // other.
    if (outfit.mKitFileNames.GetCount() < 1) {
        return false;
    }
    Inventory kit;
    if (!UILoadKit(kit, outfit.mKitFileNames[0]) || kit.GetSlotCount() < 1 || !kit.GetItem(0)) {
        return false;
    }
    id = kit.GetItemId(0);
    firearm = kit.IsFirearm(0);
    thrown = kit.IsThrownItem(0);
    return true;
}

// In kit slot order: the index into this array is also the slot number in the inventory. The names
// are prefixes of the control names, as in "PRIMARY_IMAGE0" for member 0.
constexpr const char* kBriefingSlotNames[] = {"PRIMARY", "SECONDARY", "ITEM1", "ITEM2"};
constexpr int32_t kBriefingShownSlots = 4;
constexpr int32_t kBriefingKitsPerOutfit = 3;

} // namespace

// Gives the outfit file name last kept for the current mission, which WriteTeamSetup stores in
// mText on accepting. It is empty outside a campaign or before any record exists, and
// BuildOutfitList then falls back to the first candidate.
KvString SPBriefing::RememberedOutfit() const {
    if (!mCampaignState || mCampaignState->mHistory.GetCount() == 0) {
        return KvString("");
    }
    // An index past the records stands for the first mission's, before anything is read.
    int32_t index = mCampaignState->mMissionIndex;
    if (index < 0 || index >= mCampaignState->mHistory.GetCount()) {
        index = 0;
    }
    return mCampaignState->mHistory[index].mText;
}

// Works in stages: collect candidate names without duplicates, turn them into rows, find the row
// for the remembered outfit, then fill the list and show the selection. mOutfitIndices maps a row
// to the data manager's outfit index and must stay in step with the rows.
void SPBriefing::BuildOutfitList() {
    mOutfitIndices.clear();
    if (mOutfitList) {
        ResetList(*mOutfitList, "OUTFIT_0");
    }
    std::vector<KvString> candidates;
    // Skips a name already collected, since a mission may name an outfit that is also unlocked.
    // The first occurrence keeps its place, so the mission's own outfits come before the unlocked
    // ones.
    const auto offer = [&candidates](const KvString& name) {
        for (const KvString& already : candidates) {
            if (already == name) {
                return;
            }
        }
        candidates.push_back(name);
    };
    if (mMission) {
        for (int32_t i = 0; i < mMission->mAvailableOutfits.GetCount(); ++i) {
            offer(mMission->mAvailableOutfits[i].GetFileName());
        }
    }
    // A campaign is limited to the outfits its mission names. Outside one, the unlocked outfits
    // are offered as well.
    if (!gIOruDataMgr->IsCampaignActive()) {
        for (int32_t i = 0; i < gIOruDataMgr->GetOutfitCount(); ++i) {
            const OutfitFile* outfit = gIOruDataMgr->GetOutfit(i);
            if (outfit && gIOruDataMgr->IsOutfitUnlocked(outfit->mFileName)) {
                KvString name = outfit->mFileName.GetFileName();
                name.MakeLower();
                offer(name);
            }
        }
    }
    KvString remembered = RememberedOutfit();
    if (remembered.IsEmpty() && !candidates.empty()) {
        remembered = candidates.front();
    }
    std::vector<KvWString> rows;
    KvWString rememberedRow;
    bool rememberedFound = false;
    for (const KvString& name : candidates) {
        const int32_t index = gIOruDataMgr->FindOutfitIndex(name);
        const OutfitFile* outfit = index < 0 ? nullptr : gIOruDataMgr->GetOutfit(index);
        if (!outfit) {
            KvLog("SPBriefing::BuildOutfitList: Could not find outfit ", name);
            continue;
        }
        // Outfits with another number of kits are logged and left out. The skip comes before both
        // push_back calls, so rows and mOutfitIndices stay the same length.
        if (outfit->mKitFileNames.GetCount() != kBriefingKitsPerOutfit) {
            KvLog("SPBriefing::BuildOutfitList: Found outfit ", outfit->mFileName, " that had",
                  outfit->mKitFileNames.GetCount(), " kits instead of 3.");
            continue;
        }
        rows.push_back(UIKeyText(outfit->mNameToken));
        mOutfitIndices.push_back(index);
        if (name == remembered) {
            rememberedRow = rows.back();
            rememberedFound = true;
        }
    }
    // The campaign's outfit no longer offered: the first offered whose first kit opens with the
    // same item stands for it.
    if (!rememberedFound && !remembered.IsEmpty()) {
        const int32_t index = gIOruDataMgr->FindOutfitIndex(remembered);
        const OutfitFile* old = index < 0 ? nullptr : gIOruDataMgr->GetOutfit(index);
        uint16_t id = 0;
        bool firearm = false;
        bool thrown = false;
        // The item's id alone is not enough for a match: the firearm and thrown flags must agree
        // too, as the id belongs to a data class.
        if (old && BriefingFirstItem(*old, id, firearm, thrown)) {
            for (const KvString& name : candidates) {
                const int32_t other = gIOruDataMgr->FindOutfitIndex(name);
                const OutfitFile* outfit = other < 0 ? nullptr : gIOruDataMgr->GetOutfit(other);
                uint16_t otherId = 0;
                bool otherFirearm = false;
                bool otherThrown = false;
                if (outfit && BriefingFirstItem(*outfit, otherId, otherFirearm, otherThrown) &&
                    otherId == id && otherFirearm == firearm && otherThrown == thrown) {
                    rememberedRow = UIKeyText(outfit->mNameToken);
                    rememberedFound = true;
                    break;
                }
            }
        }
    }
    // Row 0 stays selected when no row carries the remembered outfit's text, for example because
    // the match found above was not turned into a row.
    auto selected = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (rememberedFound && rows[r].EqualsString(rememberedRow)) {
            selected = static_cast<int32_t>(r);
        }
    }
    if (KvComponent* start = FindChild(u"CONTINUE")) {
        if (rows.empty() && start->HasState(kEnabled)) {
            KvLog("SPBriefing::BuildOutfitList: the mission offers no outfit; CONTINUE is disabled");
        }
        // With no rows there is nothing to equip the squad with, so CONTINUE is disabled here.
        // Accept makes the same check before launching.
        start->SetState(kEnabled, !rows.empty());
    }
    // Without a list control the selected outfit is still shown in the equipment view.
    if (!mOutfitList) {
        ShowOutfit(selected);
        return;
    }
    for (const KvWString& row : rows) {
        mOutfitList->AddItem(row);
    }
    const int32_t visible = mOutfitList->GetShownSlots();
    const auto count = static_cast<int32_t>(rows.size());
    // A row on the first page keeps the list unscrolled. Otherwise the row goes to the top of the
    // page unless that would run past the end. With 10 rows and 4 slots, row 5 gives offset 5 and
    // cursor 0, while row 8 gives offset min(8, 6) = 6 and cursor 2. Offset plus cursor is the
    // selected row in each case.
    if (selected < visible) {
        mOutfitList->mPageOffset = 0;
        mOutfitList->mCursor = selected;
    } else {
        mOutfitList->mPageOffset = std::min(selected, count - visible);
        mOutfitList->mCursor = selected - mOutfitList->mPageOffset;
    }
    mOutfitList->Refresh();
    mOutfitList->UpdateButtons();
    ShowOutfit(selected);
}

// Returns the row in the whole list, or -1 when there is none. Without a list control the first
// outfit counts as chosen. The range check matters because callers index mOutfitIndices with the
// result.
int32_t SPBriefing::GetSelectedOutfitRow() const {
    if (mOutfitIndices.empty()) {
        return -1;
    }
    const int32_t row = mOutfitList ? mOutfitList->mPageOffset + mOutfitList->mCursor : 0;
    return row >= 0 && static_cast<size_t>(row) < mOutfitIndices.size() ? row : -1;
}

KvComponent* SPBriefing::EquipmentControl(const std::string& name) const {
    // The rows stand in the equipment view: a picture box holds no controls of its own.
    auto* view = dynamic_cast<KvContainer*>(mViews[kEquipmentView]);
    return view ? view->FindChildA(name.c_str()) : nullptr;
}

// Fills the equipment rows and the description for one outfit, a kit per member. It first hides or
// blanks the rows of all kMaxMembers, then writes just what the kits hold, so a smaller kit or
// squad does not keep the last outfit's items. An invalid row leaves the rows as they are and
// empties the description.
void SPBriefing::ShowOutfit(int32_t row) {
    KvWString text;
    const OutfitFile* outfit = row >= 0 && static_cast<size_t>(row) < mOutfitIndices.size()
                                   ? gIOruDataMgr->GetOutfit(mOutfitIndices[static_cast<size_t>(row)])
                                   : nullptr;
    if (outfit) {
        SetControlText(EquipmentControl("OUTFIT_NAME"), UIKeyText(outfit->mNameToken));
        for (int32_t m = 0; m < kMaxMembers; ++m) {
            const std::string member = std::to_string(m);
            if (KvComponent* owner = EquipmentControl("OWNER_NAME" + member)) {
                owner->SetVisible(false);
            }
            for (const char* slot : kBriefingSlotNames) {
                if (KvComponent* image = EquipmentControl(std::string(slot) + "_IMAGE" + member)) {
                    image->SetVisible(false);
                }
                SetControlText(EquipmentControl(std::string(slot) + "_NAME" + member), KvWString());
                SetControlText(EquipmentControl(std::string(slot) + "_COUNT" + member), KvWString());
            }
        }
        text = UIKeyText(outfit->mDescriptionToken) + "{br}";
        // File names of items already described. Members often carry the same item, and its
        // description should appear once in the text although each member's row shows it.
        std::vector<KvString> described;
        // Kit m belongs to member m, so members beyond the number of kits get no row, and neither
        // do kits beyond the squad.
        const int32_t members = std::min(mMemberCount, outfit->mKitFileNames.GetCount());
        for (int32_t m = 0; m < members; ++m) {
            Inventory kit;
            if (!UILoadKit(kit, outfit->mKitFileNames[m])) {
                continue;
            }
            const std::string member = std::to_string(m);
            if (KvComponent* owner = EquipmentControl("OWNER_NAME" + member)) {
                owner->SetVisible(true);
            }
            // A kit may have more slots than the screen has columns. The extra ones are not shown
            // and their descriptions are left out too.
            for (int32_t j = 0; j < kit.GetSlotCount() && j < kBriefingShownSlots; ++j) {
                const auto slot = static_cast<int8_t>(j);
                UIKitItem item;
                // An empty slot is skipped with its column left blank. Later items do not move up,
                // because the column stands for the slot number.
                if (!kit.GetItem(slot) || !UIKitItemOf(kit, slot, item)) {
                    continue;
                }
                const std::string prefix = kBriefingSlotNames[j];
                if (auto* image = dynamic_cast<UIImageBox*>(EquipmentControl(prefix + "_IMAGE" + member))) {
                    image->SetImageFile(KvWString(UIKitPictureName(item)));
                    image->SetVisible(true);
                }
                const KvWString itemName = UIKeyText(*item.mNameToken);
                SetControlText(EquipmentControl(prefix + "_NAME" + member), itemName);
                SetControlText(EquipmentControl(prefix + "_COUNT" + member), UIKitCountText(kit, slot));
                KvString file = item.mFile->GetFileName();
                // Lower case makes two spellings of one file name count as the same item in the
                // search below.
                file.MakeLower();
                if (std::find(described.begin(), described.end(), file) == described.end()) {
                    described.push_back(file);
                    text += KvWString("{br}");
                    text += itemName;
                    text += KvWString("{br}");
                    text += UIKeyText(*item.mDescriptionToken);
                    text += KvWString("{br}");
                }
                // Slot 0 is the primary item, the one the soldier in the team view holds. The
                // soldier has to be initialised first, which LoadTeam does, and a failed
                // initialisation just leaves the hands as they were.
                if (j == 0 && mSoldiers[m] && mSoldiers[m]->IsInitialized()) {
                    mSoldiers[m]->AttachHandItem(mSoldiers[m]->LoadPartModel(*item.mModel),
                                                 item.mThrown ? 1 : 0);
                }
            }
        }
    }
    if (UITextBox* box = mTexts[kEquipmentView]) {
        box->SetText(text);
        box->ResetScroll();
        box->UpdateScrollButtons(mPrev[kEquipmentView], mNext[kEquipmentView]);
    }
}

KvComponent* SPBriefing::TeamControl(const std::string& name) const {
    auto* view = dynamic_cast<KvContainer*>(mViews[kTeamView]);
    return view ? view->FindChildA(name.c_str()) : nullptr;
}

// Writes one squad row, with dashes for the figures, and hides its medals. A null actor blanks the
// row. LoadCampaignTeam calls this first and then overwrites the dashes with the campaign's
// numbers.
void SPBriefing::ShowTeamRow(int32_t member, const ActorFile* actor) {
    const std::string k = std::to_string(member);
    KvWString status;
    if (actor) {
        if (const KvStrMgr* strings = GetStrMgr()) {
            strings->GetString(status, kStatusText);
        }
    }
    SetControlText(TeamControl("ACTOR_NAME" + k), UIActorDisplayName(actor));
    SetControlText(TeamControl("STATUS_VALUE" + k), status);
    SetControlText(TeamControl("MISSIONCOUNT_VALUE" + k), KvWString(actor ? "-" : ""));
    SetControlText(TeamControl("HITSTATS_VALUE" + k), KvWString(actor ? "-/-/-" : ""));
    SetControlText(TeamControl("KILLSTATS_VALUE" + k), KvWString(actor ? "-" : ""));
    if (auto* awards = dynamic_cast<KvContainer*>(TeamControl("MEDAL_DISPLAY" + k))) {
        for (int32_t i = 0; i < awards->GetChildCount(); ++i) {
            if (KvComponent* award = awards->GetChild(i)) {
                award->SetVisible(false);
            }
        }
    }
}

// Returns up to `members` different indices below poolSize. Random numbers are drawn freely first.
// If two are equal, the whole draw is repeated with each member given a separate stretch of the
// pool, so duplicates cannot occur and no retry loop is needed.
std::vector<int32_t> SPBriefing::DrawRecruits(int32_t poolSize, int32_t members, KvRandom& random) {
    std::vector<int32_t> picks;
    if (members <= 0) {
        return picks;
    }
    if (poolSize < members) {
        // Fewer recruits than places: each is taken once, the rest stay empty.
        for (int32_t k = 0; k < poolSize; ++k) {
            picks.push_back(k);
        }
        return picks;
    }
    bool alike = false;
    for (int32_t k = 0; k < members; ++k) {
        picks.push_back(random.RangeInt(0, poolSize - 1));
        for (int32_t j = 0; j < k; ++j) {
            // The flag is never cleared again, so one equal pair anywhere is enough to cause the
            // second draw.
            alike = alike || picks[static_cast<size_t>(j)] == picks.back();
        }
    }
    if (alike) {
        // The pool has at least as many entries as members here, so the step is 1 or more. For 10
        // recruits and 3 members it is 3, and the draws come from 0 to 2, 3 to 5 and 6 to 8.
        // Recruit 9 can be picked only by the first draw.
        const int32_t step = poolSize / members;
        for (int32_t k = 0; k < members; ++k) {
            picks[static_cast<size_t>(k)] = random.RangeInt(k * step, k * step + step - 1);
        }
    }
    return picks;
}

// Fills mRecruitFiles for kMaxMembers slots. Slots without a recruit get an empty name, which is
// how LoadTeam and LoadCampaignTeam know to leave them out.
void SPBriefing::PickRandomTeam() {
    KvArray<KvFileName> pool(10);
    if (const KvModsSystem* mods = GetModsSystem()) {
        mods->ListFiles(pool, KvFileName(kRecruitFolder), KvString("atr"));
    }
    const int32_t n = pool.GetCount();
    if (n < mMemberCount) {
        KvLog("SPBriefing::PickRandomTeam: ", n, " recruits in ", kRecruitFolder, " for ", mMemberCount,
              " members; the rest of the squad stays empty");
    }
    const std::vector<int32_t> picks = DrawRecruits(n, mMemberCount, GetGlobalRandom());
    for (int32_t k = 0; k < kMaxMembers; ++k) {
        const int32_t pick = static_cast<size_t>(k) < picks.size() ? picks[static_cast<size_t>(k)] : -1;
        mRecruitFiles[k] = pick >= 0 && pick < n ? KvString(pool[pick].GetFileName()) : KvString("");
    }
}

// mActorIds has two meanings: in a campaign the id is a place in the current record, outside one
// it is the data manager's actor id. 0xFFFF marks no actor in both. In a campaign, a place not in
// use gives null even though it may still have an actor object.
ActorFile* SPBriefing::GetActorFile(int32_t member) const {
    if (member < 0 || member >= kMaxMembers || mActorIds[member] == 0xFFFF) {
        return nullptr;
    }
    if (mCampaignState) {
        PersistentActor* place = GetPersistentActor(mActorIds[member]);
        return place && place->mInUse ? place->mActor.get() : nullptr;
    }
    return gIOruDataMgr->GetActor(mActorIds[member]);
}

PersistentActor* SPBriefing::GetPersistentActor(int32_t place) const {
    if (!mCampaignState || place < 0 || place >= CampaignTeamRecord::kPlaceCount) {
        return nullptr;
    }
    return &mCampaignState->mCurrentRecord.mActors[place];
}

// Gives the mission's own squad record, or null outside a campaign. An index past the records
// falls back to record 0, as in RememberedOutfit, so that both work on the same record. The
// pointer leads into mHistory, so adding to that array may make it stale.
CampaignTeamRecord* SPBriefing::MissionRecord() const {
    if (!mCampaignState) {
        return nullptr;
    }
    // A campaign without records gets its first mission's, so there is one to fill.
    if (mCampaignState->mHistory.GetCount() == 0) {
        mCampaignState->mHistory.Add(CampaignTeamRecord());
    }
    const int32_t index = mCampaignState->mMissionIndex;
    return &mCampaignState->mHistory[index >= 0 && index < mCampaignState->mHistory.GetCount() ? index : 0];
}

namespace {

// The actor file into the place's own actor, the place named by its bare file name; the file's
// skills with `takeSkills`.
bool BriefingLoadActor(PersistentActor& place, const KvFileName& path, bool takeSkills) {
    // The place needs an actor object before Load can be called on it.
    place.EnsureActor();
    KvFileData* files = GetFileData();
    if (!files || path.IsEmpty() || !place.mActor->Load(files->RegisterPath(path))) {
        KvLog("PersistentActor::LoadActor: Could not load actor file ", path.GetFileName());
        return false;
    }
    // The actor keeps the full path while the place keeps the bare name. LoadCampaignTeam looks
    // the bare name up again, so the record does not depend on where the file lies.
    place.mActor->mFileName = path;
    place.mActorFileName = KvFileName(path.GetFileName());
    // Taken for a new recruit. For a stored member it is left off, as the file's starting skills
    // would overwrite those in the record.
    if (takeSkills) {
        place.mWeapon = place.mActor->mWeapon;
        place.mStamina = place.mActor->mStamina;
        place.mStealth = place.mActor->mStealth;
        place.mLeadership = place.mActor->mLeadership;
    }
    return true;
}

// The file of that bare name as the data sources hold it; empty when none does.
KvFileName BriefingFind(const KvString& bare) {
    KvFileName file;
    if (!bare.IsEmpty()) {
        file.FindNamed(bare);
    }
    return !file.IsEmpty() && file.IsFound() ? file : KvFileName("");
}

void BriefingUse(CampaignTeamRecord& team, const KvString& bare) {
    // Keeps mFileNames free of duplicates. RecruitMember reads this list to see which recruits
    // have been used.
    for (int32_t i = 0; i < team.mFileNames.GetCount(); ++i) {
        if (team.mFileNames[i].GetFileName() == bare) {
            return;
        }
    }
    team.mFileNames.Add(KvFileName(bare));
}

// Every field but the actor objects, which stay with their places.
void BriefingSwapPlaces(PersistentActor& a, PersistentActor& b) {
    PersistentActor kept;
    kept = a;
    a = b;
    b = kept;
}

// The squad kept for the mission: the current places with their actors' skills and files.
void BriefingKeepTeam(CampaignTeamRecord& kept, const CampaignTeamRecord& current) {
    // Copies the unused places too, so a member who has left the current squad does not survive in
    // the kept one.
    for (int32_t k = 0; k < CampaignTeamRecord::kPlaceCount; ++k) {
        kept.mActors[k] = current.mActors[k];
        if (kept.mActors[k].mInUse && current.mActors[k].mActor) {
            // The skills are read from the actor object and not from the place, so the record gets
            // the values the actor has now.
            const ActorFile& actor = *current.mActors[k].mActor;
            kept.mActors[k].mWeapon = actor.mWeapon;
            kept.mActors[k].mStamina = actor.mStamina;
            kept.mActors[k].mStealth = actor.mStealth;
            kept.mActors[k].mLeadership = actor.mLeadership;
            kept.mActors[k].mActorFileName = actor.mFileName;
        }
    }
    kept.mFileNames = current.mFileNames;
    kept.mText = current.mText;
}

} // namespace

KvWString SPBriefing::HitText(const PersistentActor& place) {
    // The multiplication is done in 64 bits so that a large hit count cannot overflow before the
    // division. 7 shots with 3 hits give 300 / 7 = 42 and the text "7/3/42%". No shots give 0 and
    // avoid dividing by zero.
    int32_t accuracy = place.mShots > 0 ? static_cast<int32_t>(int64_t{place.mHits} * 100 / place.mShots) : 0;
    // Hits may outnumber shots: 5 shots with 8 hits would give 160, which is shown as 100.
    accuracy = std::min(accuracy, 100);
    const std::string text = std::to_string(place.mShots) + "/" + std::to_string(place.mHits) + "/" +
                             std::to_string(accuracy) + "%";
    return KvWString(text.c_str());
}

// Puts a new recruit into the place, choosing a file the campaign has not used yet. The chosen
// name is added to the team's list at the end, so the next call in the same round cannot take it
// again.
void SPBriefing::RecruitMember(CampaignTeamRecord& team, PersistentActor& place, int32_t member) {
    KvArray<KvFileName> pool(10);
    if (const KvModsSystem* mods = GetModsSystem()) {
        mods->ListFiles(pool, KvFileName(kRecruitFolder), KvString("atr"));
    }
    const int32_t n = pool.GetCount();
    if (n > 0) {
        // Starts at a random file and walks round the pool once. With 5 files and start 3 the
        // order is 3, 4, 0, 1, 2, so a free file is found if there is one, without drawing
        // repeatedly.
        const int32_t start = GetGlobalRandom().RangeInt(0, n - 1);
        for (int32_t c = 0; c < n; ++c) {
            const KvString bare = pool[(start + c) % n].GetFileName();
            bool used = false;
            for (int32_t i = 0; i < team.mFileNames.GetCount(); ++i) {
                used = used || team.mFileNames[i].GetFileName() == bare;
            }
            if (!used) {
                mRecruitFiles[member] = bare;
                break;
            }
        }
    }
    const KvString bare = mRecruitFiles[member];
    // Reset comes before loading so that the fallen member's data does not carry over, and mInUse
    // is set after it.
    place.Reset();
    const KvFileName path = BriefingFind(bare);
    if (path.IsEmpty()) {
        // Even without a file the place gets an actor object, as it is marked in use below and
        // GetActorFile will hand that object out.
        place.EnsureActor();
        KvLog("PersistentActor::LoadActor: Could not load actor file ", bare);
    } else {
        BriefingLoadActor(place, path, true);
    }
    place.mInUse = 1;
    BriefingUse(team, bare);
}

// Moves members with status 2 behind the others and then puts recruits in their places. Since the
// first place belongs to the player in WriteTeamSetup, a surviving member takes it whenever there
// is one.
void SPBriefing::ReplaceFallenMembers(CampaignTeamRecord& team) {
    constexpr int32_t kFallen = 2;
    const int32_t members = std::min(mMemberCount, static_cast<int32_t>(CampaignTeamRecord::kPlaceCount));
    for (int32_t i = 0; i < members; ++i) {
        if (team.mActors[i].mStatus != kFallen) {
            continue;
        }
        for (int32_t j = i + 1; j < members; ++j) {
            if (team.mActors[j].mStatus != kFallen) {
                BriefingSwapPlaces(team.mActors[i], team.mActors[j]);
            }
        }
    }
    bool recruited = false;
    for (int32_t i = 0; i < members; ++i) {
        if (team.mActors[i].mStatus == kFallen) {
            RecruitMember(team, team.mActors[i], i);
            recruited = true;
        }
    }
    // Saved at once, but only if someone was replaced, so the random choice of recruits holds when
    // the state is loaded again.
    if (recruited) {
        SaveCampaignState();
    }
}

// Writes the state under its own base name with the extension ".csf" in the current saved games
// folder. Without a campaign, folders or file data it returns quietly, and a failed write is
// logged without stopping the briefing.
void SPBriefing::SaveCampaignState() const {
    const KvDirectories* folders = gKvGameStateMgr ? gKvGameStateMgr->GetDirectories() : nullptr;
    KvFileData* files = GetFileData();
    if (!mCampaignState || !folders || !files) {
        return;
    }
    KvFileName path(mCampaignState->mFileName.GetBaseName() + ".csf");
    path = KvFileName(folders->mCurrentSavedGames + "\\" + path.GetFileName());
    if (!mCampaignState->Save(files->RegisterPath(path))) {
        KvLog("SPBriefing: could not save the campaign state to ", path);
    }
}

// Fills the current record, either from the squad already kept for this mission or from a fresh
// random one, and then shows it. It needs mCampaignState to be set, which LoadTeam checks.
void SPBriefing::LoadCampaignTeam() {
    CampaignTeamRecord& current = mCampaignState->mCurrentRecord;
    CampaignTeamRecord& mission = *MissionRecord();
    const int32_t members = std::min(mMemberCount, static_cast<int32_t>(CampaignTeamRecord::kPlaceCount));
    // A first place in use means a squad was already kept for this mission. It is reused, so
    // opening the briefing again does not draw different soldiers.
    if (mission.mActors[0].mInUse) {
        ReplaceFallenMembers(mission);
        for (int32_t k = 0; k < CampaignTeamRecord::kPlaceCount; ++k) {
            PersistentActor& place = current.mActors[k];
            place.ResetPlace();
            // Copying a place leaves the actor object behind, so the actor has to be loaded again
            // from its file just below.
            place = mission.mActors[k];
            if (place.mInUse) {
                // The stored skills win over the file's.
                if (BriefingLoadActor(place, BriefingFind(place.mActorFileName.GetFileName()), false)) {
                    place.mActor->mWeapon = place.mWeapon;
                    place.mActor->mStamina = place.mStamina;
                    place.mActor->mStealth = place.mStealth;
                    place.mActor->mLeadership = place.mLeadership;
                }
            }
        }
        current.mFileNames = mission.mFileNames;
        current.mText = mission.mText;
    } else {
        PickRandomTeam();
        for (int32_t k = 0; k < members; ++k) {
            const KvFileName path = BriefingFind(mRecruitFiles[k]);
            if (path.IsEmpty()) {
                // A slot without a usable file is left empty and the rest of the squad still
                // loads.
                continue;
            }
            PersistentActor& place = current.mActors[k];
            if (!BriefingLoadActor(place, path, true)) {
                continue;
            }
            place.mInUse = 1;
            BriefingUse(current, KvString(path.GetFileName()));
        }
        // The fresh squad goes into the mission's record before saving, which makes the branch
        // above find it next time.
        BriefingKeepTeam(mission, current);
    }
    SaveCampaignState();
    for (int32_t k = 0; k < members; ++k) {
        // Here the id is the place number, which is how GetActorFile reads it in a campaign.
        mActorIds[k] = static_cast<uint16_t>(k);
        const PersistentActor& place = current.mActors[k];
        const std::string row = std::to_string(k);
        ShowTeamRow(k, place.mInUse ? place.mActor.get() : nullptr);
        if (!place.mInUse) {
            continue;
        }
        SetControlText(TeamControl("MISSIONCOUNT_VALUE" + row),
                       KvWString(std::to_string(place.mMissions).c_str()));
        SetControlText(TeamControl("HITSTATS_VALUE" + row), HitText(place));
        SetControlText(TeamControl("KILLSTATS_VALUE" + row), KvWString(std::to_string(place.mKills).c_str()));
        if (auto* awards = dynamic_cast<KvContainer*>(TeamControl("MEDAL_DISPLAY" + row))) {
            // Child number a stands for decoration a, and both counts bound the loop.
            for (int32_t a = 0; a < awards->GetChildCount() && a < PersistentActor::kDecorationCount; ++a) {
                KvComponent* award = awards->GetChild(a);
                if (award && place.mDecorations[a] > 0) {
                    award->SetVisible(true);
                    // The stored value is one higher than the style, because 0 means not awarded:
                    // a value of 1 selects style 0 and a value of 3 style 2. ShowTeamRow has
                    // hidden the medals beforehand.
                    award->SetStyle(static_cast<uint32_t>(place.mDecorations[a] - 1));
                }
            }
        }
    }
}

// Sets the actor ids, fills the team rows and then dresses the soldiers. The ids are cleared
// first, so a slot nobody fills reads as empty in GetActorFile.
void SPBriefing::LoadTeam() {
    for (uint16_t& id : mActorIds) {
        id = 0xFFFF;
    }
    if (mCampaignState) {
        LoadCampaignTeam();
    } else {
        PickRandomTeam();
        for (int32_t k = 0; k < kMaxMembers; ++k) {
            if (k < mMemberCount && !mRecruitFiles[k].IsEmpty()) {
                mActorIds[k] = gIOruDataMgr->GetActorId(mRecruitFiles[k]);
            }
            ShowTeamRow(k, k < mMemberCount ? GetActorFile(k) : nullptr);
        }
    }
    // Both ways of loading meet here, as GetActorFile hides where an actor comes from. A slot
    // without a soldier or actor, or one that fails to initialise, is skipped and the others still
    // appear.
    for (int32_t k = 0; k < mMemberCount && k < kMaxMembers; ++k) {
        UIHuman* soldier = mSoldiers[k];
        ActorFile* actor = GetActorFile(k);
        if (!soldier || !actor || !soldier->Initialize(actor)) {
            continue;
        }
        // The character is asked for after Initialize has succeeded, and the bone aim is updated
        // once it stands in its final position.
        if (KvWorldObject* character = soldier->GetCharacter()) {
            character->SetPosition(
                KvVector3(kSoldierPositions[k][0], kSoldierPositions[k][1], kSoldierPositions[k][2]));
        }
        soldier->UpdateBoneAim();
    }
}

// Turns the squad and chosen outfit into a setup of one company, one platoon and one team, and
// saves it as avatar.toe in the temporary folder. In a campaign it also records the outfit and
// squad for the mission. That part comes before the folder checks, so it happens even when no file
// can be written.
void SPBriefing::WriteTeamSetup() {
    TOEFile* toe = gIOruDataMgr->ResetTOE();
    if (!toe || !toe->mSetup) {
        KvLog("SPBriefing::WriteTeamSetup: no team setup to write");
        return;
    }
    SetupFile& setup = *toe->mSetup;
    SetupFileCompanyEntry company;
    // Ids come from the setup's own counter, so each entry made here gets a different one.
    company.mScriptId = setup.mNextEntryId++;
    company.mName = KvString("_Company");
    company.mAllied = 0;
    SetupFilePlatoonEntry platoon;
    platoon.mScriptId = setup.mNextEntryId++;
    platoon.mName = KvString("_Platoon");
    SetupFileTeamEntry team;
    team.mScriptId = setup.mNextEntryId++;
    team.mName = KvString("_Alpha");
    const int32_t row = GetSelectedOutfitRow();
    const OutfitFile* outfit =
        row < 0 ? nullptr : gIOruDataMgr->GetOutfit(mOutfitIndices[static_cast<size_t>(row)]);
    for (int32_t k = 0; k < mMemberCount && k < kMaxMembers; ++k) {
        SetupFileActorEntry actor;
        actor.mVaskId = setup.mNextEntryId++;
        actor.mScriptId = 0;
        const ActorFile* file = GetActorFile(k);
        const KvString name = file ? file->mActorName : KvString("");
        actor.mName = KvString("_") + (name.Chars() ? name.Chars() : "");
        if (file) {
            actor.mFile = file->mFileName;
        }
        // Member k takes kit k, the same pairing ShowOutfit displays. A member beyond the kits
        // goes without.
        if (outfit && k < outfit->mKitFileNames.GetCount()) {
            actor.mKit = KvFileName(outfit->mKitFileNames[k]);
        }
        actor.mHasPosition = 0;
        actor.mStance = 0;
        actor.mIdle = 0;
        actor.mEasy = actor.mNormal = actor.mHard = 1;
        actor.mHidden = 0;
        actor.mCampaignLoad = gIOruDataMgr->IsCampaignActive() ? 1 : 0;
        // The first member belongs to the local player, the others have the owner -1.
        actor.mOwner = k == 0 ? KvLocalPlayerSlot() : -1;
        actor.mPlatoonLeader = 0;
        team.mActorIds.Add(actor.mVaskId);
        setup.mActors.Add(actor);
    }
    company.mPlatoonIds.Add(platoon.mVaskId);
    platoon.mTeamIds.Add(team.mVaskId);
    setup.mCompanies.Add(company);
    setup.mPlatoons.Add(platoon);
    setup.mTeams.Add(team);

    if (mCampaignState && outfit) {
        CampaignTeamRecord& current = mCampaignState->mCurrentRecord;
        // The outfit name is set before the record is copied, so it reaches the mission's record,
        // where RememberedOutfit looks for it at the next briefing.
        current.mText = outfit->mFileName.GetFileName();
        BriefingKeepTeam(*MissionRecord(), current);
    }
    const KvDirectories* directories = gKvGameStateMgr ? gKvGameStateMgr->GetDirectories() : nullptr;
    const auto* engine = dynamic_cast<const OruDirectories*>(directories);
    // The engine's set names its temporary folder; a plain one has it below its root.
    const KvString folder = engine        ? engine->mTemporary
                            : directories ? directories->mRoot + "\\data\\temp"
                                          : KvString("");
    KvFileData* files = GetFileData();
    if (folder.IsEmpty() || !files) {
        KvLog("SPBriefing::WriteTeamSetup: no temporary folder for avatar.toe");
        return;
    }
    // The folder may not exist yet, so it is created before the file is saved into it.
    CreateDirectoryPath(folder + "\\");
    const KvFileName path(folder + "\\avatar.toe");
    if (!toe->Save(files->RegisterPath(path))) {
        KvLog("SPBriefing::WriteTeamSetup: could not write ", path);
    }
}

void SPBriefing::StepObjective(int32_t step) {
    // Only the buttons there are can be stepped to, however many objectives the rules list.
    int32_t count = gOruRulesMgr ? static_cast<int32_t>(gOruRulesMgr->GetObjectiveCount()) : 0;
    count = count < kObjectiveButtons ? count : kObjectiveButtons;
    if (count <= 0) {
        return;
    }
    // Wraps round at both ends. In C++ the remainder of a negative number is negative, so the
    // count is added once more: with 3 objectives, stepping back from 0 gives -1 % 3 = -1, then 2.
    // Stepping on from 2 gives 3 % 3 = 0.
    ShowObjective(((mObjectiveIndex + step) % count + count) % count);
}

void SPBriefing::ScrollView(const KvComponent& button, bool down) {
    // The view is found from the button's parent. The objective view is the default for buttons
    // whose parent is none of the three tested.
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

// Handles activated controls by name and passes the rest, including other messages, to the base
// class. Tabs and objective buttons carry their number in their style, while list rows are worked
// out from the list.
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
        // Remembered for ShowTab, so leaving the tab and coming back opens the half that was last
        // seen.
        mShowEquipment = 0;
    } else if (name.EqualsUnits(u"EQUIPMENT_SWITCH")) {
        ShowEquipmentTab();
        mShowEquipment = 1;
    } else if (NameStartsWith(name, u"OBJ_")) {
        ShowObjective(static_cast<int32_t>(control->GetStyle()));
    } else if (NameStartsWith(name, u"OUTFIT_")) {
        // A negative row is ignored, as when an empty slot is clicked. Otherwise the row counts in
        // the whole list, and subtracting the page offset gives the cursor: row 7 at offset 5 puts
        // the cursor on slot 2.
        const int32_t row = ActivatedRow(mOutfitList, *control, mOutfitIndices.size());
        if (row >= 0) {
            mOutfitList->mCursor = row - mOutfitList->mPageOffset;
            mOutfitList->UpdateButtons();
            ShowOutfit(row);
        }
    } else if (NameStartsWith(name, u"INTEL_")) {
        const int32_t row = ActivatedRow(mIntelList, *control, mIntelEntries.size());
        if (row >= 0) {
            mIntelList->mCursor = row - mIntelList->mPageOffset;
            mIntelList->UpdateButtons();
            ShowIntel(row);
        }
    } else if (name.EqualsUnits(u"PLAY")) {
        // One button both starts and stops the voice, and its label is the only record of which
        // comes next.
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

// Returns to the screen that fits the kind of play: the campaign's mission screen or the quick
// mission one.
void SPBriefing::Back() {
    CloseSelf();
    OpenScreenA(gIOruDataMgr->IsCampaignActive() ? "CAMPAIGN_MISSION" : "QUICK_MISSION", true);
}

// Starts the mission. The state manager and outfit are checked before anything is written, so a
// refused start leaves the state and files untouched.
void SPBriefing::Accept() {
    if (!gKvGameStateMgr) {
        KvLog("SPBriefing::Accept: no state manager");
        return;
    }
    // Without an outfit there are no kits to send the squad with.
    if (GetSelectedOutfitRow() < 0) {
        KvLog("SPBriefing::Accept: no outfit chosen; the mission does not start");
        return;
    }
    // The squad is written before the launch is requested, so the setup does not lag behind the
    // state change.
    WriteTeamSetup();
    gKvGameStateMgr->PushState();
    KvGameMessage* start = KvGameMessage::Create(kMsgID_StateChangeRequest);
    // Only the top byte of the state is replaced by the launch state; the lower 24 bits are kept.
    // A current state of 0x03000012, for instance, contributes 0x000012.
    start->AddULong((gKvGameStateMgr->GetState() & 0x00FFFFFFu) | (kLaunchState << 24));
    PostToLocalPlayer(start);
    gIOruSoundMgr->PlaySound2D(kBriefingLaunchSound, kBriefingLaunchVolume);
}
