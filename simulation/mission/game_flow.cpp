/*
 * Carries a mission from load to end of play by answering messages: a handler checks the parameter
 * types, in many cases also that the server sent it, and then changes simulation state or posts
 * the next message. Damage messages look up a controller by object id and hand the values on.
 * Finished waits choose the next step by their code. For a multiplayer mission the lobby
 * configuration picks one of three builders, which write the TOE files through WriteMPTOEFile and
 * leave their paths in mTOEFiles, counted by mTOEFileCount.
 */
#include <cstdio>
#include <string>

#include "data/files/kit_restriction.h"
#include "data/files/toe_file.h"
#include "data/mission/setup_entries.h"
#include "data/mission/setup_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_data.h"
#include "foundation/memory/typed_values.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/managers/game_mgr.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "framework/motion/motion_names.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/options/directories.h"
#include "simulation/awareness/awareness_mgr.h"
#include "simulation/simulation_mgr.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/rules_mgr.h"
#include "state/state_mgr.h"
#include "world/render/world_interface.h"

namespace {

constexpr uint8_t kFlowGroup = 1;
constexpr uint32_t kFlowLoadedSingle = 0x06011A00;
constexpr uint32_t kFlowLoadedNetworked = 0x06021A00;
constexpr uint32_t kFlowEndOfPlay = 0x04021A00;
constexpr int32_t kFlowLobbyCoop = 2;
constexpr int32_t kFlowLobbyCompanies = 3;
constexpr int32_t kFlowLobbyTeams = 4;
constexpr uint32_t kFlowEndTitleText = 0x26001E6;
constexpr uint32_t kFlowOneTeamText = 0x26001FA;
constexpr int8_t kFlowLastCompanySlot = 35;
// The status value on which HandlePlayerStatus records a slot as departed; other values are
// ignored.
constexpr uint8_t kFlowPlayerJoined = 1;

// Null when there is no object manager, no such object, or an object that is not a controller, so
// callers must test the result.
OruSimController* FlowFind(int32_t id) {
    return gKvGameObjectMgr ? dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(id)) : nullptr;
}

// Consumes the caller's reference, posted or not, so the message must not be touched afterwards.
// Recipients have to be set before the post.
void FlowPostIfServer(KvGameMessage* message, uint8_t mode) {
    message->SetRecipientsForGroup(kFlowGroup, mode);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(kFlowGroup, message, 0);
    }
    message->RemoveRef();
}

// The local post drops the message's reference itself.
void FlowPostLocal(KvGameMessage* message) {
    KvPostToLocalPlayer(message);
}

void FlowPostBool(uint16_t id, bool value) {
    KvGameMessage* message = KvGameMessage::Create(id);
    message->AddBool(value);
    FlowPostIfServer(message, 1);
}

void FlowPostState(uint32_t state) {
    KvGameMessage* message = KvGameMessage::Create(kMsgID_StateChangeRequest);
    message->AddULong(state);
    FlowPostLocal(message);
}

void FlowPostEmptyLocal(uint16_t id) {
    FlowPostLocal(KvGameMessage::Create(id));
}

const OruGameInfo* FlowGameInfo() {
    return gIOruStateMgr->GetOruGameInfo();
}

// Gives empty text when there is no string manager, so callers can append the result without a
// test.
KvWString FlowString(uint32_t id) {
    KvWString text;
    if (const KvStrMgr* strings = GetStrMgr()) {
        strings->GetString(text, id);
    }
    return text;
}

constexpr int32_t kFlowTeamCount = 4;
constexpr int32_t kFlowPlatoonDigitIndex = 6;
constexpr const char* kFlowPlatoonName = "_Platoon";
constexpr const char* kFlowFireTeamName = "_Alpha";

// The file part begins with a backslash because WriteMPTOEFile joins it to the folder as it
// stands.
struct FlowTeamFile {
    const char* mCompany;
    const char* mFile;
};
// Indexed by team number less one: team 1 is red, team 4 gold.
constexpr FlowTeamFile kFlowTeams[kFlowTeamCount] = {
    {"_Red Team", "\\Red_Avatar.toe"},
    {"_Blue Team", "\\Blue_Avatar.toe"},
    {"_Green Team", "\\Green_Avatar.toe"},
    {"_Gold Team", "\\Gold_Avatar.toe"},
};

// Teams 5 and 6 have no colour of their own.
constexpr int32_t kFlowTeamSlots = 6;
constexpr const char* kFlowSpareCompany = "_Company";

void FlowClearAssigned() {
    const int32_t highest = gIOruNetworkMgr->GetHighestPosition();
    for (int32_t i = 0; i <= highest; ++i) {
        if (OruPlayerInfo* player = gIOruNetworkMgr->GetPlayerAt(i)) {
            player->mAssigned = false;
        }
    }
}

// The multiplayer actor names carry their platoon's digit after "mp_plt".
KvString FlowActorWithDigit(const KvFileName& actor, char digit) {
    std::string name = actor.Chars() ? actor.Chars() : "";
    // Six characters or fewer leave no seventh to replace, so such a name comes back unchanged.
    // With digit '1', mp_plt3x becomes mp_plt1x.
    if (name.size() > static_cast<size_t>(kFlowPlatoonDigitIndex)) {
        name[kFlowPlatoonDigitIndex] = digit;
    }
    return KvString(name.c_str());
}

// The lobby's players of platoon p as one platoon of the company; a platoon nobody joined is
// left out.
void FlowAddPlatoon(OruSimulationMgr& sim, int32_t p, SetupFile& setup, SetupFileCompanyEntry& company) {
    SetupFilePlatoonEntry platoon;
    sim.AddPlayersToPlatoon(p, setup, platoon);
    // Returning here, before the platoon takes an id, keeps the numbering free of ids for platoons
    // that are not in the file.
    if (platoon.mTeamIds.GetCount() == 0) {
        return;
    }
    char name[24];
    std::snprintf(name, sizeof name, "%s%d", kFlowPlatoonName, p);
    platoon.mName = KvString(name);
    // The company refers to the platoon by this id, so it has to be set before both additions.
    platoon.mVaskId = setup.mNextEntryId++;
    setup.mPlatoons.Add(platoon);
    company.mPlatoonIds.Add(platoon.mVaskId);
}

} // namespace

void OruSimulationMgr::HandleCasualty(KvGameMessage* message) {
    if (!KvHasParams(message,
                     {kClassId_KvLong, kClassId_KvUChar, kClassId_KvUChar, kClassId_KvFloat3,
                      kClassId_KvFloat3, kClassId_KvInt},
                     "OruSimulationMgr::HandleCasualty") ||
        !IsFromServer(message, "HandleCasualty")) {
        return;
    }
    if (OruSimController* controller = FlowFind(message->GetParam(0)->GetLong())) {
        TakeCasualty(message, *controller);
    }
}

// Repeats the parameter check, so it can be handed a message that has not been through
// HandleCasualty; the sender is then the caller's concern. True means the casualty was applied.
bool OruSimulationMgr::TakeCasualty(KvGameMessage* message, OruSimController& controller) {
    if (!KvHasParams(message,
                     {kClassId_KvLong, kClassId_KvUChar, kClassId_KvUChar, kClassId_KvFloat3,
                      kClassId_KvFloat3, kClassId_KvInt},
                     "OruSimulationMgr::HandleCasualty")) {
        return false;
    }
    const uint8_t bone = message->GetParam(1)->GetUChar();
    const int32_t deathMotion = message->GetParam(5)->GetInt();
    // Wound records hold one place per bone, and the death motion indexes the motion names.
    if (bone < kHumanBoneSpineFirst || bone > kHumanBoneLegLast || deathMotion < 1 ||
        deathMotion >= kMotionNameCount) {
        KvLog("OruSimulationMgr::HandleCasualty: bone ", static_cast<int32_t>(bone), " or death motion ",
              deathMotion, " out of range, dropped");
        return false;
    }
    controller.ApplyCasualty(bone, message->GetParam(2)->GetUChar(), message->GetParam(3)->GetFloat3(),
                             message->GetParam(4)->GetFloat3(), deathMotion);
    return true;
}

void OruSimulationMgr::HandleStunEnd(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvLong}, "OruSimulationMgr::HandleStunEnd") ||
        !IsFromServer(message, "HandleStunEnd")) {
        return;
    }
    OruSimController* controller = FlowFind(message->GetParam(0)->GetLong());
    if (ISimHuman* human = controller ? controller->GetHuman() : nullptr) {
        human->ClearStunned();
    }
}

// The type list and the getters have to change together, since the getters read by position what
// the list has checked. Damage for an id that finds no controller is ignored.
void OruSimulationMgr::HandleObjectDamage(KvGameMessage* message) {
    if (!KvHasParams(message,
                     {kClassId_KvLong, kClassId_KvULong, kClassId_KvUChar, kClassId_KvFloat3,
                      kClassId_KvFloat3, kClassId_KvFloat3},
                     "OruSimulationMgr::HandleObjectDamage") ||
        !IsFromServer(message, "HandleObjectDamage")) {
        return;
    }
    if (OruSimController* controller = FlowFind(message->GetParam(0)->GetLong())) {
        controller->ApplyDestruction(message->GetParam(1)->GetULong(), message->GetParam(2)->GetUChar(),
                                     message->GetParam(3)->GetFloat3(), message->GetParam(4)->GetFloat3(),
                                     message->GetParam(5)->GetFloat3());
    }
}

void OruSimulationMgr::HandleVehicleDamage(KvGameMessage* message) {
    if (!KvHasParams(
            message,
            {kClassId_KvLong, kClassId_KvULong, kClassId_KvUShort, kClassId_KvFloat3, kClassId_KvFloat3},
            "OruSimulationMgr::HandleVehicleDamage") ||
        !IsFromServer(message, "HandleVehicleDamage")) {
        return;
    }
    if (OruSimController* controller = FlowFind(message->GetParam(0)->GetLong())) {
        controller->ApplyVehicleDamage(message->GetParam(1)->GetULong(), message->GetParam(2)->GetUShort(),
                                       message->GetParam(3)->GetFloat3(), message->GetParam(4)->GetFloat3());
    }
}

// Has no server check, so the name is judged on its own: rifleman.kit passes in capitals too,
// sub/rifleman.kit and an empty name do not.
void OruSimulationMgr::HandleKitChange(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvLong, kClassId_KvStr}, "OruSimulationMgr::HandleKitChange")) {
        return;
    }
    // The name comes from a peer: a kit of the kits folder, never a path.
    const char* kit = message->GetParam(1)->GetStr();
    if (!IsBareKitFileName(kit)) {
        KvLog("OruSimulationMgr::HandleKitChange: refused a kit name that is not a bare kit file name");
        return;
    }
    EquipFromKitFile(message->GetParam(0)->GetLong(), KvFileName(kit));
}

// The second parameter decides; the first is checked for type but not read. The id test comes
// first because the handler can be called directly with another message.
void OruSimulationMgr::HandleWaitFinished(KvGameMessage* message) {
    if (!message || message->GetId() != kMsgID_SyncWaitFinished ||
        !KvHasParams(message, {kClassId_KvInt, kClassId_KvULong}, "OruSimulationMgr::HandleWaitFinished")) {
        return;
    }
    switch (message->GetParam(1)->GetULong()) {
    // A single machine has nobody to wait for, so replication and mission input are set at once.
    case kFlowLoadedSingle:
        FlowPostState(kFlowLoadedSingle);
        FlowPostBool(kMsgID_SetReplication, true);
        FlowPostBool(kMsgID_InputMissionStart, false);
        break;
    // Replication and mission input are not set here; the synchronised start branch does that once
    // the wait with its own code ends.
    case kFlowLoadedNetworked:
        FlowPostIfServer(KvGameMessage::Create(kMsgID_BroadcastFullState), 0);
        FlowPostState(kFlowLoadedNetworked);
        gIOruStateMgr->SendStateToGroup(kFlowGroup, true, false, true, true);
        break;
    case kMissionStartWaitCode: {
        SelectObserveesForAll();
        const uint64_t present = KvGroupMask(kFlowGroup, 3);
        for (int8_t slot = 1; slot <= kFlowLastCompanySlot; ++slot) {
            // A slot that holds a company but is missing from the group goes on the departed list.
            // A result of -1 means the slot has no company, and without a rules manager this loop
            // lists nobody.
            if (gOruRulesMgr && gOruRulesMgr->FindCompanyOfPlayer(slot, 1) != -1 &&
                (present & KvSlotBit(slot)) == 0) {
                HandleDepartedPlayer(slot);
            }
        }
        FlowPostBool(kMsgID_SetReplication, true);
        FlowPostBool(kMsgID_InputMissionStart, false);
        const uint8_t minor = gIOruStateMgr->GetLevel2();
        // With minor 1, a single machine, there are no other players to wait for, so no line is
        // sent.
        if (minor == 2 || minor == 3) {
            KvGameMessage* status = KvGameMessage::Create(kMsgID_StatusLine);
            status->AddUInt(0xFFFFFFFFu);
            status->AddStr("Waiting for other players.");
            status->AddFloat(0.0f);
            status->AddBool(false);
            status->AddBool(false);
            FlowPostIfServer(status, 1);
        }
        break;
    }
    case kFlowEndOfPlay: {
        const OruGameInfo* info = FlowGameInfo();
        // A team left without an opponent goes back to the lobby.
        if (info && info->mLobbyConfig == kFlowLobbyTeams && !HasAtLeastTwoTeams()) {
            KvWString text = FlowString(kFlowEndTitleText);
            text += FlowString(kFlowOneTeamText);
            KvGameMessage* line = KvGameMessage::Create(kMsgID_ChatLine);
            line->AddChar(KvGroupOwner(kFlowGroup));
            line->AddChar(0);
            line->AddParam(KvUIStr::CreateWith(text));
            line->AddChar(0);
            FlowPostIfServer(line, 1);
            if (info->IsTimerOn()) {
                KvGameMessage* timer = KvGameMessage::Create(kMsgID_SetupTimeAssignment);
                timer->AddFloat(info->GetTimerValue());
                FlowPostIfServer(timer, 1);
            }
            // This path pushes no state and asks for no state change: the return to the lobby is
            // its one local request.
            FlowPostEmptyLocal(kMsgID_ReturnToLobby);
            break;
        }
        // Pushed before the change is requested, so that what is kept is the state play ended in.
        // The last flag of SendStateToGroup is false here but true after a networked load.
        gIOruStateMgr->PushState();
        FlowPostState(kFlowEndOfPlay);
        gIOruStateMgr->SendStateToGroup(kFlowGroup, true, false, true, false);
        FlowPostEmptyLocal(kMsgID_ReturnToLobby);
        break;
    }
    default:
        break;
    }
}

void OruSimulationMgr::ResetAwareness() {
    if (mAwarenessMgr) {
        mAwarenessMgr->Reset();
    }
}

void OruSimulationMgr::RefreshHumanActorRecords() {
    // The first real controller follows mControllerHead, and mControllerTail only marks the end.
    // The null test also stops the walk if the chain ends without reaching the tail.
    for (OruSimController* c = mControllerHead.mNext; c && c != &mControllerTail; c = c->mNext) {
        if (ISimHuman* human = c->IsHuman() ? c->GetHuman() : nullptr) {
            human->RefreshActorRecord();
        }
    }
}

// Adds the slot without looking for an earlier entry, so deciding whether it belongs there is up
// to the caller.
void OruSimulationMgr::HandleDepartedPlayer(int8_t slot) {
    mDepartedPlayers.push_back(slot);
}

void OruSimulationMgr::HandleControllerCount(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvUShort}, "OruSimulationMgr::HandleControllerCount") ||
        !IsFromServer(message, "HandleControllerCount")) {
        return;
    }
    // Stored even when it is 0, but then nothing else happens; a count of 12 resets awareness and
    // refreshes the records.
    mControllerCount = message->GetParam(0)->GetUShort();
    if (mControllerCount >= 1) {
        ResetAwareness();
        RefreshHumanActorRecords();
        // The other machines learn the console's switch with every mission the server loads.
        if (mChickenSwitch && KvOwnsGroup(kFlowGroup)) {
            KvGameMessage* chicken = KvGameMessage::Create(kMsgID_ProjectileSubstitute);
            chicken->AddBool(mChickenSwitch);
            FlowPostIfServer(chicken, 3);
        }
    }
}

// Takes in what HandleControllerCount sends out on the machine that owns the group.
void OruSimulationMgr::HandleProjectileSubstitute(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvBool}, "OruSimulationMgr::HandleProjectileSubstitute") ||
        !IsFromServer(message, "HandleProjectileSubstitute")) {
        return;
    }
    mChickenSwitch = message->GetParam(0)->GetBool();
}

// Machines that are not observing leave at the first test, with names and view untouched.
void OruSimulationMgr::HandleHumanReplaced(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvLong, kClassId_KvLong}, "OruSimulationMgr::HandleHumanReplaced") ||
        !gIOruStateMgr->IsObserverFlagSet()) {
        return;
    }
    const int32_t oldId = message->GetParam(0)->GetLong();
    const int32_t newId = message->GetParam(1)->GetLong();
    if (gIOruNetworkMgr->IsClosingConnections()) {
        OruSimController* oldController = FlowFind(oldId);
        OruSimController* newController = FlowFind(newId);
        ISimHuman* oldHuman = oldController ? oldController->GetHuman() : nullptr;
        ISimHuman* newHuman = newController ? newController->GetHuman() : nullptr;
        if (oldHuman && newHuman) {
            // Copied before the old human's own name is overwritten with his actor number; in the
            // other order both would end up with the number.
            newHuman->SetDisplayName(oldHuman->GetDisplayName());
            char number[16];
            std::snprintf(number, sizeof number, "%d", oldHuman->GetActorNumber());
            oldHuman->SetDisplayName(KvWString(number));
        }
    }
    // An observer watching something else keeps his view. If 10 is watched and 10 is replaced by
    // 11, the message carries 11.
    if (static_cast<int32_t>(gIOruStateMgr->GetObservedObjectId()) == oldId) {
        KvGameMessage* view = KvGameMessage::Create(kMsgID_ObservedObject);
        view->AddLong(newId);
        view->SetRecipientsForGroup(kFlowGroup, 0);
        if (gKvGameMessageMgr) {
            // Posted without the group owner test of FlowPostIfServer, as an observing machine
            // need not own the group.
            gKvGameMessageMgr->Post(view, 0);
        }
        view->RemoveRef();
    }
}

void OruSimulationMgr::HandlePlayerStatus(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvChar, kClassId_KvUChar}, "OruSimulationMgr::HandlePlayerStatus")) {
        return;
    }
    const int8_t slot = message->GetParam(0)->GetChar();
    const uint8_t minor = gIOruStateMgr->GetLevel2();
    // A slot counts as departed only with the right status value, group ownership on this machine,
    // minor 2 or 3 and level 3 at 6. The owner's own slot, the two reserved slots and players the
    // rules count as fallen are left out; without a rules manager that last test is skipped. In
    // minor 2, slot 4 with status 1 is listed, with status 0 it is not.
    if (message->GetParam(1)->GetUChar() != kFlowPlayerJoined || !KvOwnsGroup(kFlowGroup) ||
        slot == KvGroupOwner(kFlowGroup) || gIOruStateMgr->GetLevel3() != 6 || (minor != 2 && minor != 3) ||
        (gOruRulesMgr && gOruRulesMgr->IsFallenPlayer(slot)) || slot == kPlayerSlot_Journal ||
        slot == kPlayerSlot_LocalGame) {
        return;
    }
    HandleDepartedPlayer(slot);
}

// True means that the file was written and has an entry in mTOEFiles. The name is joined to the
// folder directly, so it brings its own separator: \Red_Avatar.toe lands inside the folder.
bool OruSimulationMgr::WriteMPTOEFile(const char* name, const SetupFile& setup) {
    KvFileData* files = GetFileData();
    // A full list stops the write, so no file is written that the list cannot name, and the index
    // below stays within bounds.
    if (!files || mTOEFileCount >= kTOEFileCount) {
        return false;
    }
    // Without the game's folders there is no temporary folder to write into.
    const auto* directories = dynamic_cast<const OruDirectories*>(gIOruStateMgr->GetDirectories());
    if (!directories || directories->mTemporary.IsEmpty()) {
        KvLog("OruSimulationMgr::HandleCreateMPToe: no temporary folder for ", name);
        return false;
    }
    const KvString& folder = directories->mTemporary;
    CreateDirectoryPath(folder + "\\");
    const KvFileName path(folder + name);
    TOEFile toe;
    *toe.mSetup = setup;
    if (!toe.Save(files->RegisterPath(path))) {
        KvLog("OruSimulationMgr::HandleCreateMPToe: could not write ", path);
        return false;
    }
    // Done after a successful save, so a failed one leaves no entry and does not use up a place.
    mTOEFiles[mTOEFileCount++] = path;
    return true;
}

// Gives each player who takes part a company and a file of his own. The entries are built from the
// inside out, actor, team, platoon, company, because the outer one stores the id of the inner. All
// four draw on one counter: if it starts at n, the actor gets n and the company n + 3.
void OruSimulationMgr::CreateSoloTOEFiles() {
    const OruGameInfo* info = FlowGameInfo();
    const bool dedicated = gIOruStateMgr->IsModeFlagSet(kStateFlag_AutoServe);
    const int32_t highest = gIOruNetworkMgr->GetHighestPosition();
    for (int32_t i = 0; i <= highest; ++i) {
        const OruPlayerInfo* player = gIOruNetworkMgr->GetPlayerAt(i);
        if (!player || player->mObserver || (dedicated && player->mSystemId == KvLocalPlayerSlot())) {
            continue;
        }
        const KvString name(player->mUserName.Chars() ? player->mUserName.Chars() : "");
        SetupFile setup;
        SetupFileActorEntry actor;
        // Digit 1 for everybody, since a solo company has a single platoon.
        const KvString actorFile = FlowActorWithDigit(player->mActorFile, '1');
        if (!actorFile.IsEmpty()) {
            actor.mFile = KvFileName(actorFile);
        }
        const KvString kit(player->mKitFile.Chars() ? player->mKitFile.Chars() : "");
        // The player's own kit wins; without one the game's restrictions supply a kit for his
        // actor.
        actor.mKit = KvFileName(kit.IsEmpty() ? OruSimulationMgr::GetRestrictedKit(info, actorFile) : kit);
        actor.mOwner = player->mSystemId;
        actor.mName = KvString("_") + name;
        actor.mVaskId = setup.mNextEntryId++;
        SetupFileTeamEntry team;
        team.mVaskId = setup.mNextEntryId++;
        team.mName = KvString(kFlowFireTeamName);
        team.mActorIds.Add(actor.mVaskId);
        SetupFilePlatoonEntry platoon;
        platoon.mVaskId = setup.mNextEntryId++;
        platoon.mName = KvString(kFlowPlatoonName);
        platoon.mTeamIds.Add(team.mVaskId);
        SetupFileCompanyEntry company;
        company.mVaskId = setup.mNextEntryId++;
        company.mName = KvString("_") + name + "'s Company";
        company.mPlatoonIds.Add(platoon.mVaskId);
        setup.mActors.Add(actor);
        setup.mTeams.Add(team);
        setup.mPlatoons.Add(platoon);
        setup.mCompanies.Add(company);
        char file[32];
        // The system id keeps the names apart: system 5 writes \Company5.toe.
        std::snprintf(file, sizeof file, "\\Company%d.toe", static_cast<int32_t>(player->mSystemId));
        WriteMPTOEFile(file, setup);
    }
}

void OruSimulationMgr::PlaceLobbyPlayers() {
    const OruGameInfo* info = FlowGameInfo();
    // Random teams take everyone's mark away first, so that AssignOpenPositions places all players
    // anew rather than just those still unassigned.
    if (info && info->mRandomTeams) {
        FlowClearAssigned();
    }
    AssignOpenPositions();
    // The builders place every player again from the position he holds now.
    FlowClearAssigned();
    mTOEFileCount = 0;
}

void OruSimulationMgr::CreateTeamTOEFiles() {
    PlaceLobbyPlayers();
    const OruGameInfo* info = FlowGameInfo();
    // Collects for team k the platoons whose company number is k; both numbers start at 1. If
    // platoons 1 and 3 have company 2, the blue file holds _Platoon1 and _Platoon3, as far as
    // anyone joined them.
    for (int32_t k = 1; k <= kFlowTeamSlots; ++k) {
        SetupFile setup;
        SetupFileCompanyEntry company;
        company.mName = KvString(k <= kFlowTeamCount ? kFlowTeams[k - 1].mCompany : kFlowSpareCompany);
        for (int32_t p = 1; p <= kFlowTeamCount; ++p) {
            if (info && info->mPlatoonCompany[p] == k) {
                FlowAddPlatoon(*this, p, setup, company);
            }
        }
        if (company.mPlatoonIds.GetCount() == 0) {
            KvLog("CreateTeamTOEFiles: Nobody on ", company.mName, ", team ", k);
            continue;
        }
        company.mVaskId = setup.mNextEntryId++;
        setup.mCompanies.Add(company);
        // A spare team's file lands beside the folder, its name without a separator; each carries
        // its team's number, or the second would overwrite the first.
        char spare[24];
        std::snprintf(spare, sizeof spare, "%s%d.toe", kFlowSpareCompany, k);
        WriteMPTOEFile(k <= kFlowTeamCount ? kFlowTeams[k - 1].mFile : spare, setup);
    }
}

void OruSimulationMgr::CreateCoopTOEFiles() {
    PlaceLobbyPlayers();
    SetupFile setup;
    SetupFileCompanyEntry company;
    // Coop uses platoon 1 alone; if nobody is in it, no file is written.
    FlowAddPlatoon(*this, 1, setup, company);
    if (company.mPlatoonIds.GetCount() == 0) {
        return;
    }
    const KvPlayerInfo* local = gIOruStateMgr->GetLocalPlayerInfo();
    company.mName =
        KvString("_") + KvString(local && local->mUserName.Chars() ? local->mUserName.Chars() : "");
    company.mVaskId = setup.mNextEntryId++;
    setup.mCompanies.Add(company);
    WriteMPTOEFile("\\coop_avatar.toe", setup);
}

void OruSimulationMgr::HandleCreateMPToe(KvGameMessage* message) {
    // Only the host decides the forces: a peer's request would rewrite everybody's files.
    if (!message || (message->IsFromNetwork() && !IsFromServer(message, "HandleCreateMPToe"))) {
        return;
    }
    const OruGameInfo* info = FlowGameInfo();
    const int32_t config = info ? info->mLobbyConfig : 0;
    // Tested before anything is cleared, so a bad configuration leaves the previous files listed.
    // Missing game info counts as 0 and is refused too.
    if (config != kFlowLobbyCoop && config != kFlowLobbyCompanies && config != kFlowLobbyTeams) {
        KvLog("HandleCreateMPToe - Invalid lobby configuration");
        return;
    }
    // The files of the last mission go.
    mTOEFileCount = 0;
    // The data manager must read the new files, not what it kept under the same names.
    gIOruDataMgr->ResetTOE();
    if (config == kFlowLobbyCoop) {
        CreateCoopTOEFiles();
    } else if (config == kFlowLobbyCompanies) {
        // Relies on the count cleared above, as this builder does not go through
        // PlaceLobbyPlayers, which clears it for the other two.
        CreateSoloTOEFiles();
    } else {
        CreateTeamTOEFiles();
    }
}

void OruSimulationMgr::HandleSkybox(KvGameMessage* message) {
    if (!KvHasParams(message,
                     {kClassId_KvStr, kClassId_KvBool, kClassId_KvUInt, kClassId_KvUInt, kClassId_KvUInt,
                      kClassId_KvFloat, kClassId_KvFloat},
                     "OruSimulationMgr::HandleSkybox")) {
        return;
    }
    const char* text = message->GetParam(0)->GetStr();
    // A missing text becomes an empty name, so SetSkybox is handed a valid pointer either way.
    const KvFileName name(text ? text : "");
    GetWorldInterface().SetSkybox(&name, message->GetParam(1)->GetBool(), message->GetParam(2)->GetUInt(),
                                  message->GetParam(3)->GetUInt(), message->GetParam(4)->GetUInt(),
                                  message->GetParam(5)->GetFloat(), message->GetParam(6)->GetFloat());
}

// The values go to the display manager in message order and unchanged, so a new fog parameter must
// be added to the type list and the call alike.
void OruSimulationMgr::HandleFog(KvGameMessage* message) {
    if (!KvHasParams(message,
                     {kClassId_KvBool, kClassId_KvUInt, kClassId_KvUInt, kClassId_KvUInt, kClassId_KvFloat,
                      kClassId_KvFloat},
                     "OruSimulationMgr::HandleFog")) {
        return;
    }
    gIOruDisplayMgr->SetFog(message->GetParam(0)->GetBool(), message->GetParam(1)->GetUInt(),
                            message->GetParam(2)->GetUInt(), message->GetParam(3)->GetUInt(),
                            message->GetParam(4)->GetFloat(), message->GetParam(5)->GetFloat());
}
