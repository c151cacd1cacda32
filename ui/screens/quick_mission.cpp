/*
 * Fills a game-type list and a mission list from the data manager and turns the player's picks
 * into a lock request, a difficulty and the briefing screen. Showing the screen rebuilds the game
 * types, which rebuilds the missions; picking another game type rebuilds the missions alone.
 * Beside each list stands a vector of data-manager indices, row for row, and the selections are
 * row numbers into those vectors, not positions on the page. CreateGraphics has to run first,
 * since the control pointers are null until then.
 */
#include "ui/screens/quick_mission.h"

#include <string>
#include <string_view>

#include "data/files/game_type_file.h"
#include "data/mission/mission_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/mods/mods_system.h"
#include "framework/options/directories.h"
#include "state/game_state_mgr.h"
#include "state/rules/rules_mgr.h"
#include "ui/controls/image_box.h"
#include "ui/controls/selector.h"
#include "ui/framework/focus_tracker.h"
#include "ui/framework/text_component.h"
#include "ui/screens/load_menu.h"

namespace {

// The lock request of a mission, as the rules manager takes it.
constexpr uint16_t kQuickLockMissionRequest = 384;

// A game type's features, each of which a mission must offer to be played with it.
bool QuickMissionSuits(const MissionFile& mission, const GameTypeFile& type) {
    // Only features the type asks for are compared. A type with just mBases set takes a mission
    // with mGameTypes and mBases set, whatever its other features, and refuses one whose mBases is
    // 0.
    return mission.mGameTypes && (!type.mBases || mission.mBases) &&
           (!type.mCentralArea || mission.mCentralArea) && (!type.mPoints || mission.mPoints) &&
           (!type.mRecon || mission.mRecon);
}

} // namespace

// A control of another class leaves its pointer null. The fill methods then still build the id
// vectors and only leave out the display.
void SPQuickMission::CreateGraphics() {
    UIScreen::CreateGraphics();
    mTextBox = FindChildPath(u"BOX", u"TEXT");
    mMapShots = dynamic_cast<UIImageBox*>(FindChildPath(u"BOX", u"MAP_SHOTS"));
    mMissionList = dynamic_cast<UISelector*>(FindChildPath(u"BOX", u"MISSION_LIST"));
    mGameTypeList = dynamic_cast<UISelector*>(FindChildPath(u"GTFBOX", u"GAME_TYPE_LIST"));
}

void SPQuickMission::SetVisible(bool on) {
    // A repeated call with the same state must end here, or showing a screen already shown would
    // refill the lists and lose the player's selection.
    if (HasState(kVisible) == on) {
        return;
    }
    UIScreen::SetVisible(on);
    ClearSelection(mTextBox, mMapShots);
    if (!on) {
        return;
    }
    gIOruSoundMgr->PlayMenuMusic();
    SelectDifficulty();
    FillGameTypeList();
    UpdateSavedGamesButton();
}

// Finds the button by the current level: level 2 looks for DIFF2 in DIFFBOX, and without a rules
// manager level 0 is used. If there is no such button, the earlier selection stays.
void SPQuickMission::SelectDifficulty() {
    const int32_t difficulty = gOruRulesMgr ? gOruRulesMgr->GetDifficultyLevel() : 0;
    const std::string name = "DIFF" + std::to_string(difficulty);
    auto* box = dynamic_cast<KvContainer*>(FindChild(u"DIFFBOX"));
    KvComponent* button = box ? box->FindChildA(name.c_str()) : nullptr;
    if (!button) {
        return;
    }
    mSelectedDifficulty = button;
    if (auto* text = dynamic_cast<UITextComponent*>(button); text && text->GetFocusTracker()) {
        text->GetFocusTracker()->SetFocus(button);
    }
}

// The rows on display and mGameTypeIds grow together, so a row number is valid for both. With
// three game types of which only index 2 fits, the ids become 3, 2.
void SPQuickMission::FillGameTypeList() {
    mGameTypeIds.clear();
    const int32_t types = gIOruDataMgr->GetGameTypeCount();
    std::vector<KvWString> rows;
    KvWString singlePlayer;
    if (const KvStrMgr* strings = GetStrMgr()) {
        strings->GetString(singlePlayer, (38u << 20) | 424u);
    }
    rows.push_back(singlePlayer);
    mGameTypeIds.push_back(static_cast<uint32_t>(types));
    for (int32_t i = 0; i < types; ++i) {
        const GameTypeFile* type = gIOruDataMgr->GetGameType(static_cast<uint16_t>(i));
        // A game type with a script of its own runs rules a quick mission does not set up.
        if (!type || type->mLobbyCfg != 1 ||
            (type->mScript && !type->mScript->GetScriptCompiled().IsEmpty())) {
            continue;
        }
        KvWString name = type->GetName();
        name.MakeUpper();
        rows.push_back(name);
        mGameTypeIds.push_back(static_cast<uint32_t>(i));
    }
    if (mGameTypeList) {
        ResetList(*mGameTypeList, "GTF_0");
        for (const KvWString& row : rows) {
            mGameTypeList->AddItem(row);
        }
        mGameTypeList->Refresh();
        mGameTypeList->UpdateButtons();
    }
    // Set before the missions are filled, because FillMissionList reads it through
    // SelectedGameType and would otherwise list the missions of the row chosen earlier.
    mSelectedGameType = 0;
    FillMissionList();
}

const GameTypeFile* SPQuickMission::SelectedGameType() const {
    // The id of the single-player row is the count of game types, which names none.
    const size_t at = static_cast<size_t>(mSelectedGameType);
    // A row outside the vector, or a vector not yet filled, also ends up with the count, so it is
    // treated as the single-player row.
    const uint32_t id =
        at < mGameTypeIds.size() ? mGameTypeIds[at] : static_cast<uint32_t>(gIOruDataMgr->GetGameTypeCount());
    return static_cast<int64_t>(id) < gIOruDataMgr->GetGameTypeCount()
               ? gIOruDataMgr->GetGameType(static_cast<uint16_t>(id))
               : nullptr;
}

// Rebuilds the rows and mMissionIds from scratch with an insertion by name. Callers need it again
// after anything that changes what suits, such as an unlocked mission, since nothing is checked
// later.
void SPQuickMission::FillMissionList() {
    mHasMissions = 0;
    const GameTypeFile* type = SelectedGameType();
    struct Row {
        KvWString mName;
        uint32_t mIndex;
    };
    std::vector<Row> rows;
    const int32_t count = gIOruDataMgr->GetMissionCount();
    for (int32_t i = 0; i < count; ++i) {
        const MissionFile* mission = gIOruDataMgr->GetMission(static_cast<uint16_t>(i));
        if (!mission) {
            continue;
        }
        // Without a game type only mSinglePlayer counts, and with one only the mission's game-type
        // features do, so a mission may appear under both.
        const bool suits = type ? QuickMissionSuits(*mission, *type) : mission->mSinglePlayer != 0;
        if (!suits || (mission->mRequiresUnlocking && !gIOruDataMgr->IsMissionUnlocked(mission->mFileName))) {
            continue;
        }
        // After every name that is not greater, so equal names keep index order.
        const KvWString name = mission->GetName();
        auto place = rows.begin();
        while (place != rows.end() && !(name < place->mName)) {
            ++place;
        }
        // Village, Bridge, Bridge at indices 0, 1, 2: the first Bridge goes before Village, the
        // second passes its equal and stops at Village, giving ids 1, 2, 0.
        rows.insert(place, Row{name, static_cast<uint32_t>(i)});
        mHasMissions = 1;
    }
    mMissionIds.clear();
    if (mMissionList) {
        ResetList(*mMissionList, "MISSION_0");
    }
    for (const Row& row : rows) {
        if (mMissionList) {
            mMissionList->AddItem(row.mName);
        }
        mMissionIds.push_back(row.mIndex);
    }
    // The first row counts as selected without a click, so Accept can start it right after a fill.
    mSelectedMission = 0;
    if (mMissionList) {
        mMissionList->Refresh();
        mMissionList->UpdateButtons();
    }
    EnableChild("ACCEPT", !rows.empty());
}

// Only activations that carry a control are handled here; other messages go to the base class. An
// activation whose name matches no branch does nothing and is not passed on.
void SPQuickMission::ProcessMessage(KvGameMessage* message) {
    KvComponent* control =
        message && message->GetId() == kMsgID_Activated ? KvUIComponentParam(message, 0) : nullptr;
    if (!control) {
        UIScreen::ProcessMessage(message);
        return;
    }
    const KvWString& name = control->GetName();
    if (NameStartsWith(name, u"MISSION")) {
        const int32_t row = ActivatedRow(mMissionList, *control, mMissionIds.size());
        if (row < 0) {
            return;
        }
        // The cursor counts from the top of the page, the selection from the top of the list: row
        // 2 with the page offset at 1 puts the cursor on 1.
        mMissionList->mCursor = row - mMissionList->mPageOffset;
        mMissionList->UpdateButtons();
        mSelectedMission = row;
        SetControlText(mTextBox, GetControlText(control));
        const MissionFile* mission =
            gIOruDataMgr->GetMission(static_cast<uint16_t>(mMissionIds[static_cast<size_t>(row)]));
        if (mMapShots && mission) {
            mMapShots->SetImageFile(KvWString(mission->mMapShots.Chars() ? mission->mMapShots.Chars() : ""));
        }
    } else if (NameStartsWith(name, u"DIFF")) {
        mSelectedDifficulty = control;
    } else if (NameStartsWith(name, u"GTF_")) {
        const int32_t row = ActivatedRow(mGameTypeList, *control, mGameTypeIds.size());
        if (row < 0) {
            return;
        }
        mGameTypeList->mCursor = row - mGameTypeList->mPageOffset;
        mGameTypeList->UpdateButtons();
        mSelectedGameType = row;
        // The refill also takes the mission selection back to row 0, so a row number from the old
        // list is never used with the new ids.
        FillMissionList();
    } else if (name.EqualsUnits(u"BACK")) {
        Back();
    } else if (name.EqualsUnits(u"ACCEPT")) {
        Accept();
    } else if (name.EqualsUnits(u"SAVED_GAMES")) {
        CloseSelf();
        OpenScreenA("SAVED_GAMES", true);
    }
}

// Works from the selected row rather than from the button's state, so it checks the mission itself
// and leaves the screen open when there is none. Otherwise the order is folders, lock request,
// difficulty, briefing.
void SPQuickMission::Accept() {
    const size_t at = static_cast<size_t>(mSelectedMission);
    const MissionFile* mission =
        at < mMissionIds.size() ? gIOruDataMgr->GetMission(static_cast<uint16_t>(mMissionIds[at])) : nullptr;
    if (!mission) {
        KvLog("SPQuickMission::Accept: no mission selected");
        return;
    }
    KvFileName path(mission->mFileName);
    path.Find();
    KvString mod;
    KvDirectories* folders = gKvGameStateMgr ? gKvGameStateMgr->GetDirectories() : nullptr;
    // Both a mod and the directories object are needed to move the folders. Failing that, the
    // folders keep their values and the start goes on.
    if (KvModsSystem::GetModPathFromFilename(path, mod) && folders) {
        folders->mCurrentReplays = mod + "\\save\\replay";
        // The closing backslash is added for the creation call only; the stored path goes without
        // it.
        CreateDirectoryPath(folders->mCurrentReplays + "\\");
        folders->mCurrentSavedGames = mod + "\\save\\game";
        CreateDirectoryPath(folders->mCurrentSavedGames + "\\");
    } else {
        KvLog("SPQuickMission::Accept: Could not set save path");
    }

    const GameTypeFile* type = SelectedGameType();
    KvGameMessage* lock = KvGameMessage::Create(kQuickLockMissionRequest);
    lock->AddStr(path.Chars() ? path.Chars() : "");
    // Tells the receiver whether a game-type file name follows: the single-player row sends two
    // parameters, a game type three.
    lock->AddBool(type != nullptr);
    if (type) {
        lock->AddStr(type->mFileName.Chars() ? type->mFileName.Chars() : "");
    }
    lock->SetRecipientsMode0(1);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(1, lock, 0);
    }
    // Releases the reference held since Create, whether or not there was a manager to post to, so
    // it must stay after the last use of the message.
    lock->RemoveRef();

    if (gOruRulesMgr && mSelectedDifficulty) {
        // The level comes from the button's style, while SelectDifficulty goes by the digit in its
        // name. The layout has to keep the two equal, or the level read back selects a different
        // button.
        gOruRulesMgr->SetDifficultyLevel(static_cast<int32_t>(mSelectedDifficulty->GetStyle()));
    }
    CloseSelf();
    OpenScreenA("SINGLE_BRIEFING", true);
}

void SPQuickMission::Back() {
    CloseSelf();
    PostToLocalPlayer(KvGameMessage::Create(kMsgID_QuitToMenu));
}

// One listed save is enough, so the callback returns false at the first entry instead of counting
// them.
void SPQuickMission::UpdateSavedGamesButton() {
    bool found = false;
    ForEachListedSave(KvString(""), [&found](SaveListEntry&&) {
        found = true;
        return false;
    });
    EnableChild("SAVED_GAMES", found);
}
