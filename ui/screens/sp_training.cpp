/*
 * Lists the training drills as rows, shows the name and picture of the chosen one and starts it.
 * SetVisible fills the rows and then clicks the first, so the opening selection runs through
 * ProcessMessage just as a player's click does. mSelectedTraining carries the choice from there to
 * Accept. Accept writes the squad file, posts the mission lock, pushes the current state and asks
 * for the loading state, in that order; a failed squad write stops it before anything is posted.
 */
#include "ui/screens/sp_training.h"

#include <cstdio>
#include <string>

#include "data/files/toe_file.h"
#include "data/mission/mission_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_data.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/options/directories.h"
#include "state/default_state_mgr.h"
#include "state/game_state_mgr.h"
#include "state/state_mgr.h"
#include "ui/controls/image_box.h"
#include "ui/framework/text_component.h"
#include "ui/screens/single_player_shared.h"

namespace {

// Belongs in the top byte of the state word; Accept shifts it up by 24 bits.
constexpr uint32_t kTrainingLoadingState = 4;

} // namespace

KvString SPTraining::MissionFileName(int32_t index) {
    char name[32];
    // Indexes count from 0 and files from 1, padded to two digits: index 4 gives "t05.mis".
    std::snprintf(name, sizeof name, "t%02d.mis", index + 1);
    return KvString(name);
}

void SPTraining::CreateGraphics() {
    UIScreen::CreateGraphics();
    mTextBox = FindChildPath(u"BOX", u"TEXT");
    mMapShots = dynamic_cast<UIImageBox*>(FindChildPath(u"BOX", u"MAP_SHOTS"));
}

void SPTraining::SetVisible(bool on) {
    // Tested before the base call, which changes the flag: afterwards the two would agree and the
    // rows would not be filled.
    if (HasState(kVisible) == on) {
        return;
    }
    UIScreen::SetVisible(on);
    // Runs on hiding as well as showing, so no name or picture of an earlier drill is left if the
    // rows cannot be listed.
    ClearSelection(mTextBox, mMapShots);
    if (!on) {
        return;
    }
    mSelectedTraining = 0;
    auto* box = dynamic_cast<KvContainer*>(FindChild(u"BOX"));
    const int32_t first = box ? box->IndexOfChild(u"TRAINING0") : -1;
    if (first < 0) {
        KvLog("SPTraining::SetVisible: no TRAINING0 row to list the drills in");
        return;
    }
    // The rows are found by place; a drill the data lacks leaves its row off, and one line names
    // every such drill.
    std::string missing;
    for (int32_t i = 0; i < kMissions; ++i) {
        // Rows must follow TRAINING0 without a gap in child order: with TRAINING0 at child 2,
        // drill index 4 is child 6. A child with another name ends the listing.
        KvComponent* row = box->GetChild(first + i);
        if (!row || !NameStartsWith(row->GetName(), u"TRAINING")) {
            break;
        }
        const KvString file = MissionFileName(i);
        const MissionFile* mission = SPMissionOfFile(file);
        SetControlText(row, mission ? mission->GetName() : KvWString());
        row->SetState(kEnabled, mission != nullptr);
        if (!mission) {
            missing += std::string(missing.empty() ? "" : " ") + file.Chars();
        }
    }
    if (!missing.empty()) {
        KvLog("SPTraining::SetVisible: not in the data, their rows are off: ", missing);
    }
    // Comes after the loop because the click copies the row's text into the text box.
    box->ClickChild(box->FindChild(u"TRAINING0"));
}

void SPTraining::ProcessMessage(KvGameMessage* message) {
    const uint16_t id = message ? message->GetId() : 0;
    if (id == kMsgID_Highlight) {
        return;
    }
    KvComponent* control = id == kMsgID_Activated ? KvUIComponentParam(message, 0) : nullptr;
    if (!control) {
        UIScreen::ProcessMessage(message);
        return;
    }
    const KvWString& name = control->GetName();
    if (name.EqualsUnits(u"BACK")) {
        Back();
    } else if (name.EqualsUnits(u"ACCEPT")) {
        Accept();
    } else if (NameStartsWith(name, u"TRAINING")) {
        // The value is layout data: one that names no drill selects nothing.
        const int32_t value = SPRowValue(*control);
        if (value < 0 || value >= kMissions) {
            return;
        }
        mSelectedTraining = value;
        if (KvContainer* box = control->GetParent()) {
            // Siblings such as the text and picture are skipped by name, and disabled rows keep
            // the variant they have.
            for (int32_t i = 0; i < box->GetChildCount(); ++i) {
                KvComponent* row = box->GetChild(i);
                if (row && row->HasState(kEnabled) && NameStartsWith(row->GetName(), u"TRAINING")) {
                    row->SetVariant(row == control ? UITextComponent::kSelected : UITextComponent::kNormal);
                }
            }
        }
        SetControlText(mTextBox, GetControlText(control));
        SPShowMapShots(mMapShots, SPMissionOfFile(MissionFileName(value)));
    } else {
        UIScreen::ProcessMessage(message);
    }
}

bool SPTraining::WriteSquad() {
    KvFileData* files = GetFileData();
    const auto* folders =
        gKvGameStateMgr ? dynamic_cast<const OruDirectories*>(gKvGameStateMgr->GetDirectories()) : nullptr;
    if (!files || !folders || folders->mTemporary.IsEmpty()) {
        KvLog("SPTraining::Accept: no temporary folder for the training squad");
        return false;
    }
    TOEFile squad;
    // Register finds the squad by name through the data sources, while RegisterPath below takes
    // the full path of the copy.
    if (!squad.Load(files->Register(KvString(kSquadFile)))) {
        KvLog("SPTraining::Accept: no training squad in ", kSquadFile, ", the drill does not start");
        return false;
    }
    CreateDirectoryPath(folders->mTemporary + "\\");
    const KvFileName path(folders->mTemporary + "\\avatar.toe");
    if (!squad.Save(files->RegisterPath(path))) {
        KvLog("SPTraining::Accept: could not write the training squad to ", path);
        return false;
    }
    return true;
}

void SPTraining::Accept() {
    // The mission reads the player's team from the squad file as it loads, so it is written
    // before anything asks for the load.
    if (!WriteSquad()) {
        return;
    }
    const KvString file = MissionFileName(mSelectedTraining);
    KvGameMessage* lock = KvGameMessage::Create(kMsgID_LoadMission);
    lock->AddStr(file.Chars());
    lock->AddBool(false);
    lock->SetRecipientsMode0(1);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(1, lock, 0);
    }
    // Gives back the reference from Create, whether or not the message was posted.
    lock->RemoveRef();
    if (!gKvGameStateMgr) {
        return;
    }
    gKvGameStateMgr->PushState();
    // Set before the state changes: the loading screen that change opens reads it.
    gIOruStateMgr->SetTrainingSession(true);
    KvGameMessage* change = KvGameMessage::Create(kMsgID_StateChangeRequest);
    // The mask clears the old top byte before the new one is put in; otherwise their bits would
    // mix. Lower bytes of 0x010A00 give 0x04010A00.
    change->AddULong((gKvGameStateMgr->GetState() & 0x00FFFFFFu) | (kTrainingLoadingState << 24));
    PostToLocalPlayer(change);
}

// Replaces the base behaviour of reopening the opener: the way out is a message.
void SPTraining::Back() {
    CloseSelf();
    PostToLocalPlayer(KvGameMessage::Create(kMsgID_QuitToMenu));
}
