/*
 * Passes soldiers between players and the AI, and decides whom a player may watch. A request is
 * checked on the machine that owns the control group, which posts an assignment to the group; each
 * machine that receives it sets owner and activation state, and the machine of the player who took
 * the soldier goes on to reset his controls and have him observed. Soldiers travel as ids and are
 * looked up again at each step, so one that has gone comes back as null and is skipped. The
 * getters at the end answer from the state manager's ids or from the camera's followed soldier,
 * which need not be the same one.
 */
#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/typed_values.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/managers/game_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object_mgr.h"
#include "simulation/camera/sim_camera.h"
#include "simulation/simulation_mgr.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/rules_mgr.h"
#include "state/state_mgr.h"

namespace {

// The owner of this group acts as the server throughout: it grants requests, and soldiers that a
// player gives up return to it.
constexpr uint8_t kControlGroup = 1;
// While the connections close, every soldier passes to the local game's slot.
constexpr int8_t kControlClosingOwner = kPlayerSlot_LocalGame;
// These states are relative to the machine. A soldier is local where his own player sits and
// remote on the other machines; one without a player is AI on the server and remote elsewhere.
constexpr int32_t kControlStateLocal = 0;
constexpr int32_t kControlStateAI = 1;
constexpr int32_t kControlStateRemote = 2;

// Answers null for -1, for an id the object manager does not know and for an object that is not a
// controller, so callers have to test the result.
OruSimController* ControlFind(int32_t id) {
    if (id == -1 || !gKvGameObjectMgr) {
        return nullptr;
    }
    return dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(id));
}

// Takes over the caller's reference. It is dropped even when there is no message manager, so
// nothing leaks, and the caller must not touch the message afterwards.
void ControlPostToGroup(KvGameMessage* message, uint8_t mode) {
    message->SetRecipientsForGroup(kControlGroup, mode);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(kControlGroup, message, 0);
    }
    message->RemoveRef();
}

// The local post drops the message's reference itself.
void ControlPostLocal(KvGameMessage* message) {
    KvPostToLocalPlayer(message);
}

void ControlPostLong(uint16_t id, int32_t value) {
    KvGameMessage* message = KvGameMessage::Create(id);
    message->AddLong(value);
    ControlPostLocal(message);
}

// The name starts out empty, so that is what comes back if the network manager fills nothing in.
// The network manager itself must exist.
KvWString ControlSlotUserName(int8_t slot) {
    KvString name("");
    gIOruNetworkMgr->GetSlotUserName(slot, name);
    return KvWString(name);
}

// The answer travels in the assignment as a flag, so receivers go by the sender's decision and do
// not look at their own level.
bool ControlNamesPresent() {
    const uint8_t mode = gIOruStateMgr->GetLevel2();
    return mode == 2 || mode == 3;
}

// Gives -1 when there is no rules manager.
int32_t ControlCompanyOf(int8_t slot) {
    return gOruRulesMgr ? gOruRulesMgr->FindCompanyOfPlayer(slot, 1) : -1;
}

} // namespace

// In a local game any sender is accepted; otherwise only the group's owner is, and a refusal is
// logged under the handler's name. The message is dereferenced without a test, so callers check it
// first.
bool OruSimulationMgr::IsFromServer(const KvGameMessage* message, const char* handler) {
    if (gIOruNetworkMgr->IsLocalGame() || message->GetSender() == KvGroupOwner(kControlGroup)) {
        return true;
    }
    KvLog("OruSimulationMgr::", handler, ": message ", static_cast<int32_t>(message->GetId()),
          " from system ID ", static_cast<int32_t>(message->GetSender()),
          " refused, only the server sends it");
    return false;
}

// Example: the player in slot 2 steers soldier 10 and asks for 11. The server answers with slot 2,
// taken 11, given 10. Soldier 11 then gets owner 2 and becomes local on that player's machine,
// while 10 returns to the group's owner and to the AI.
void OruSimulationMgr::HandleControlTransfer(KvGameMessage* message) {
    if (!message) {
        return;
    }
    switch (message->GetId()) {
    case kMsgID_RequestControl: {
        // Only the server assigns soldiers, and only to the machine that asked.
        if (!mSwitchingEnabled || !KvOwnsGroup(kControlGroup) ||
            !KvHasParams(message, {kClassId_KvChar, kClassId_KvLong, kClassId_KvLong},
                         "OruSimulationMgr::HandleControlTransfer")) {
            return;
        }
        // The slot comes from the sender, not from the first parameter, so a request counts for
        // the machine that sent it.
        const int8_t slot = message->GetSender();
        const int32_t taken = message->GetParam(1)->GetLong();
        const int32_t given = message->GetParam(2)->GetLong();
        OruSimController* a = ControlFind(taken);
        // Only a soldier the AI steers can be taken. Of two requests for the same soldier, the one
        // that arrives after the first assignment was applied fails here, because his state is no
        // longer AI.
        if (!a || a->GetActivationState() != kControlStateAI) {
            return;
        }
        // A player takes only a soldier of his own company, and gives up only one he steers.
        ISimHuman* human = a->GetHuman();
        IOruRulesSoldier* soldier = human ? human->GetRulesSoldier() : nullptr;
        const int32_t company = ControlCompanyOf(slot);
        // Giving up nobody is allowed: with -1 or an unknown id this is null, and the ownership
        // test below is passed over.
        OruSimController* b = ControlFind(given);
        // Outside multiplayer the company does not matter. In multiplayer a soldier without a
        // rules record belongs to no side and is refused.
        const bool sameSide =
            !gIOruStateMgr->IsMultiplayer() || (soldier && soldier->GetCompanyIndex() == company);
        if (!sameSide || (b && b->GetOwner() != slot)) {
            KvLog("OruSimulationMgr::HandleControlTransfer: System ID ", static_cast<int32_t>(slot),
                  " may not take over human ", taken, " for ", given);
            return;
        }
        // Receivers read these parameters by index, so the order is fixed: slot, taken, given, the
        // name flag and then, if the flag is set, the two names.
        KvGameMessage* assign = KvGameMessage::Create(kMsgID_PlayerTookSoldier);
        assign->AddChar(slot);
        assign->AddLong(taken);
        assign->AddLong(given);
        const bool names = ControlNamesPresent();
        assign->AddBool(names);
        if (names) {
            ISimHuman* givenHuman = b ? b->GetHuman() : nullptr;
            // An empty string is added even when nobody is given up, because the player's name
            // must stay at index 5. The soldier given up gets his roster name back.
            assign->AddParam(KvUIStr::CreateWith(givenHuman ? givenHuman->GetRosterName() : KvWString()));
            assign->AddParam(KvUIStr::CreateWith(ControlSlotUserName(slot)));
        }
        ControlPostToGroup(assign, 1);
        break;
    }
    case kMsgID_PlayerTookSoldier: {
        if (!KvHasParams(message, {kClassId_KvChar, kClassId_KvLong, kClassId_KvLong},
                         "OruSimulationMgr::HandleControlTransfer") ||
            !IsFromServer(message, "HandleControlTransfer")) {
            return;
        }
        // Here the slot is read from the body, since the sender is the server and not the player
        // who asked. This relies on the sender check just above.
        const int8_t slot = message->GetParam(0)->GetChar();
        const int32_t taken = message->GetParam(1)->GetLong();
        OruSimController* a = ControlFind(taken);
        OruSimController* b = ControlFind(message->GetParam(2)->GetLong());
        const bool server = KvOwnsGroup(kControlGroup);
        const bool local = slot == KvLocalPlayerSlot();
        if (gIOruNetworkMgr->IsClosingConnections()) {
            if (a) {
                a->SetOwner(kControlClosingOwner);
            }
            if (b) {
                b->SetOwner(kControlClosingOwner);
            }
        } else {
            if (a) {
                a->SetOwner(slot);
            }
            if (b) {
                b->SetOwner(KvGroupOwner(kControlGroup));
            }
            // When the server's own player takes a soldier, his id is noted as the server's
            // soldier. This is skipped while connections close.
            if (slot == KvGroupOwner(kControlGroup)) {
                mServerSoldierId = taken;
            }
        }
        // Each soldier is handled on his own, so the handover still works when one of the two is
        // missing on this machine.
        if (a) {
            a->SetActivationState(local ? kControlStateLocal : kControlStateRemote);
        }
        if (b) {
            b->SetActivationState(server ? kControlStateAI : kControlStateRemote);
        }
        ISimHuman* humanA = a ? a->GetHuman() : nullptr;
        ISimHuman* humanB = b ? b->GetHuman() : nullptr;
        // The flag is read first, so the check for six parameters runs only when names were
        // announced. Owner and state are already set by now, so bad names cost only the display
        // names.
        if (message->GetParamBool(3) && KvHasParams(message,
                                                    {kClassId_KvChar, kClassId_KvLong, kClassId_KvLong,
                                                     kClassId_KvBool, kClassId_KvUIStr, kClassId_KvUIStr},
                                                    "OruSimulationMgr::HandleControlTransfer")) {
            if (humanB) {
                humanB->SetDisplayName(KvWString::KvWStringUnits(message->GetParam(4)->GetUIStr()));
            }
            if (humanA) {
                humanA->SetDisplayName(KvWString::KvWStringUnits(message->GetParam(5)->GetUIStr()));
            }
        }
        // Needs both soldiers, since it compares their flags. The message names the taken soldier
        // with true whichever of the two had the flag set, and goes to this machine's player and
        // to the server.
        if (humanA && humanB && humanA->GetViewFlag() != humanB->GetViewFlag()) {
            KvGameMessage* view = KvGameMessage::Create(kMsgID_ViewFlagChanged);
            view->AddLong(taken);
            view->AddBool(true);
            view->SetRecipient(KvLocalPlayerSlot());
            view->AddServerRecipient();
            if (gKvGameMessageMgr) {
                gKvGameMessageMgr->Post(view, 0);
            }
            view->RemoveRef();
        }
        if (a && local) {
            a->SetActivationState(kControlStateLocal);
            // This leads into the case below, where the soldier's controls are reset and the
            // message to observe him is sent.
            ControlPostLong(kMsgID_ControlledObject, taken);
            if (humanA) {
                humanA->ApplyPreferredFireMode();
            }
        }
        if (gKvGameObjectMgr && gKvGameObjectMgr->IsReplicating()) {
            KvGameMessage* active = KvGameMessage::Create(kMsgID_SetReplication);
            active->AddBool(true);
            ControlPostLocal(active);
        }
        // Depends on the slot alone, so it is posted even when the taken soldier was not found on
        // this machine.
        if (local) {
            KvGameMessage* input = KvGameMessage::Create(kMsgID_InputMissionStart);
            input->AddBool(false);
            ControlPostLocal(input);
        }
        break;
    }
    case kMsgID_ControlledObject: {
        if (!KvHasParams(message, {kClassId_KvLong}, "OruSimulationMgr::HandleControlTransfer")) {
            return;
        }
        const int32_t id = message->GetParam(0)->GetLong();
        // An id of -1 means that nothing is controlled, as posted when observer mode is entered,
        // and leaves controls and view as they are.
        if (id == -1 || gIOruNetworkMgr->IsClosingConnections()) {
            return;
        }
        OruSimController* controller = ControlFind(id);
        if (!controller) {
            return;
        }
        // A controller without a human skips the reset, but the message to observe it is still
        // sent.
        if (ISimHuman* human = controller->GetHuman()) {
            human->ResetControls();
            human->RequestReload();
        }
        KvGameMessage* view = KvGameMessage::Create(kMsgID_ObservedObject);
        view->AddLong(id);
        ControlPostToGroup(view, 0);
        break;
    }
    default:
        break;
    }
}

void OruSimulationMgr::HandleObserveHuman(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvChar, kClassId_KvLong}, "OruSimulationMgr::HandleObserveHuman")) {
        return;
    }
    // The requester is whoever sent the message, whatever its body says.
    const int8_t slot = message->GetSender();
    const int32_t id = message->GetParam(1)->GetLong();
    OruSimController* human = ControlFind(id);
    if (!human) {
        return;
    }
    // Single player games and slots that may observe anyone skip the company test.
    if (gIOruStateMgr->IsMultiplayer() && !CanObserveAnyone(slot)) {
        const int32_t owner = human->GetOwner();
        const int32_t requester = ControlCompanyOf(slot);
        // What counts is the company of the slot that owns the soldier, while a takeover compares
        // the soldier's own company index. A requester of company 1 is refused a soldier whose
        // owner is in company 2.
        const int32_t observee = ControlCompanyOf(static_cast<int8_t>(owner));
        if (requester != observee) {
            KvLog("OruSimulationMgr::HandleObserveHuman: System ID ", static_cast<int32_t>(slot),
                  " requested to observe human ", id, " whose owner is SystemID ", owner,
                  " but they do not share the same company.");
            KvLog("    Requestor: Company = ", requester);
            KvLog("    Observee:  Company = ", observee);
            return;
        }
    }
    KvGameMessage* view = KvGameMessage::Create(kMsgID_ObservedObject);
    view->AddLong(id);
    // Only the requester's view changes, so the message goes to his slot and not to the group.
    view->SetRecipient(slot);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(kControlGroup, view, 0);
    }
    view->RemoveRef();
}

// Posting -1 releases the controlled soldier: the handler above stops at that value, so no
// controls are reset and no view is sent.
void OruSimulationMgr::HandleObserverModeEntered(KvGameMessage* message) {
    (void)message;
    ControlPostLong(kMsgID_ControlledObject, -1);
}

// Control goes to the soldier the camera follows at this moment. Without a camera or a followed
// soldier the id is -1, as on entering observer mode.
void OruSimulationMgr::HandleObserverModeLeft(KvGameMessage* message) {
    (void)message;
    OruSimController* followed = mSimCamera ? mSimCamera->GetFollowed() : nullptr;
    ControlPostLong(kMsgID_ControlledObject, followed ? followed->GetId() : -1);
}

// Looks up the controlled id, while GetViewedController looks up the observed one; while a player
// watches somebody else the two can differ. Null when the id leads to no controller.
OruSimController* OruSimulationMgr::GetPlayerController() const {
    return ControlFind(static_cast<int32_t>(gIOruStateMgr->GetControlledObjectId()));
}

// Returns the id as stored, without checking that such a soldier still exists.
int32_t OruSimulationMgr::GetLocalSoldierId() const {
    return static_cast<int32_t>(gIOruStateMgr->GetControlledObjectId());
}

IOruSimController* OruSimulationMgr::GetPlayerInterface() const {
    return GetPlayerController();
}

OruSimController* OruSimulationMgr::GetViewedController() const {
    return ControlFind(static_cast<int32_t>(gIOruStateMgr->GetObservedObjectId()));
}

IOruSimController* OruSimulationMgr::GetViewedInterface() const {
    return GetViewedController();
}

// From mode 2 upward the camera's own place is the answer. In modes 0 and 1 it is the eye point of
// the followed soldier, so a third-person camera drawn 2.75 behind him still reports his eyes.
// With nobody to follow the result is the zero vector.
void OruSimulationMgr::GetViewPosition(KvVector3& out) const {
    const int32_t mode = mSimCamera ? mSimCamera->GetMode() : 0;
    if (mSimCamera && (mode >= 3 || mode == 2)) {
        out = mSimCamera->GetPosition();
        return;
    }
    OruSimController* followed = mSimCamera ? mSimCamera->GetFollowed() : nullptr;
    ISimHuman* human = followed ? followed->GetHuman() : nullptr;
    out = human ? human->GetEyePoint() : KvVector3();
}

IOruSimController* OruSimulationMgr::GetCameraFollowed() const {
    return mSimCamera ? mSimCamera->GetFollowed() : nullptr;
}

// Gives the camera's real position in every mode, unlike GetViewPosition. Without a camera it
// returns false and leaves out untouched, so callers must test the result before using it.
bool OruSimulationMgr::GetCameraPosition(KvVector3& out) const {
    if (!mSimCamera) {
        return false;
    }
    out = mSimCamera->GetPosition();
    return true;
}

// An observer has a view flag of his own, kept by the camera; otherwise the flag belongs to the
// followed soldier. Without a camera, a followed soldier or his human the answer is 0.
uint8_t OruSimulationMgr::GetViewFlag() const {
    if (gIOruStateMgr->IsObserverFlagSet()) {
        return mSimCamera ? mSimCamera->GetViewFlag() : 0;
    }
    OruSimController* followed = mSimCamera ? mSimCamera->GetFollowed() : nullptr;
    ISimHuman* human = followed ? followed->GetHuman() : nullptr;
    return human ? human->GetViewFlag() : 0;
}
