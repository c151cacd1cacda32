/*
 * Keeps the simulation's list of controllers, answers questions about objects by id, and turns
 * creation, deletion and take-out messages into changes of the list or entries in a queue. The
 * list runs between a head and a tail that are not controllers themselves, with a table beside it
 * for finding a controller by name. A listed controller has both links set and holds one reference
 * for the list, and the code reads those links as the mark of membership. Deletion and take-out do
 * not unlink anything here: they queue the controller, which stays listed until RemoveController
 * is called.
 */
#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/class_ids.h"
#include "framework/managers/game_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_params.h"
#include "framework/objects/game_object_mgr.h"
#include "simulation/simulation_mgr.h"

namespace {

// The classes whose objects the deletion and take-out messages queue.
bool RegistryHandlesClass(uint16_t classId) {
    // Wider than the set that HandleObjectCreated lists: 72, 76, 78, 81, 86 and 166 can be queued
    // for deletion or take-out but are not entered on creation.
    switch (classId) {
    case 57:
    case 61:
    case 70:
    case 71:
    case 72:
    case 76:
    case 78:
    case 81:
    case 83:
    case 85:
    case 86:
    case 166:
    case 173:
        return true;
    default:
        return false;
    }
}

// Null when there is no object manager, when the class is not one of those above, or when the
// object is not a controller. Callers then queue nothing.
OruSimController* RegistryControllerOf(int32_t objectId) {
    if (!gKvGameObjectMgr || !RegistryHandlesClass(gKvGameObjectMgr->GetObjectClassId(objectId))) {
        return nullptr;
    }
    return dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(objectId));
}

} // namespace

void OruSimulationMgr::AddController(OruSimController* controller) {
    // Either link being set means that the controller is already listed. Adding it again would
    // link it to itself or to the wrong neighbours and take a second reference that nothing gives
    // back.
    if (!controller || controller->mNext || controller->mPrevious) {
        return;
    }
    if (mControllerTable) {
        // A full table still lists the controller; it only cannot be found by name.
        mControllerTable->Add(controller->KvSimController::mName, controller);
    }
    AppendController(controller);
    // The list's own reference, given back by RemoveController.
    controller->AddRef();
}

void OruSimulationMgr::RemoveController(OruSimController* controller) {
    // The counterpart of the check in AddController: a controller that is not listed is left
    // alone, so a second removal cannot drop a reference the list does not hold.
    if (!controller || !controller->mNext || !controller->mPrevious) {
        return;
    }
    if (mControllerTable) {
        // The pair is removed, not the name, so another controller of the same name can still be
        // found. The name has to be the one the controller was added under.
        mControllerTable->RemovePair(controller->KvSimController::mName, controller);
    }
    // Needs no special case for the first or last controller, because the head and the tail always
    // stand on either side.
    controller->mPrevious->mNext = controller->mNext;
    controller->mNext->mPrevious = controller->mPrevious;
    // Null links mark the controller as unlisted, which lets it be added again later.
    controller->mNext = nullptr;
    controller->mPrevious = nullptr;
    // Comes last because it may be the final reference, and the controller is not touched after
    // it.
    controller->RemoveRef();
}

OruSimController* OruSimulationMgr::FindController(const KvString& name) const {
    return mControllerTable ? mControllerTable->Get(name) : nullptr;
}

// Answers for controllers whose GetHuman gives a soldier. For an unknown id or another kind of
// controller the result is null.
IOruRulesSoldier* OruSimulationMgr::GetSimHumanOrVehicle(int32_t objectId) const {
    auto* controller =
        gKvGameObjectMgr ? dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(objectId)) : nullptr;
    ISimHuman* human = controller ? controller->GetHuman() : nullptr;
    return human ? human->GetRulesSoldier() : nullptr;
}

IOruRulesVehicle* OruSimulationMgr::GetVehicle(int32_t objectId, int32_t* company) const {
    auto* controller =
        gKvGameObjectMgr ? dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(objectId)) : nullptr;
    auto* vehicle =
        controller && controller->IsVehicle() ? dynamic_cast<IOruRulesVehicle*>(controller) : nullptr;
    // The company is written only when a vehicle was found. Otherwise the caller's variable keeps
    // its value.
    if (vehicle && company) {
        *company = controller->GetCompanyIndex();
    }
    return vehicle;
}

bool OruSimulationMgr::GetObjectOwner(int32_t objectId, int8_t* owner) const {
    const KvGameObject* object = gKvGameObjectMgr ? gKvGameObjectMgr->GetObject(objectId) : nullptr;
    if (!object) {
        return false;
    }
    if (owner) {
        *owner = object->GetOwner();
    }
    return true;
}

// Also false for an id without an object, so false does not prove that the AI steers it. The
// player is written only when the answer is true.
bool OruSimulationMgr::IsPlayerControlled(int32_t objectId, int8_t* player) const {
    const KvGameObject* object = gKvGameObjectMgr ? gKvGameObjectMgr->GetObject(objectId) : nullptr;
    // The AI drives the active objects; a player's soldier, here or on another machine, is not.
    if (!object || object->IsActive()) {
        return false;
    }
    if (player) {
        *player = object->GetOwner();
    }
    return true;
}

void OruSimulationMgr::HandleObjectCreated(KvGameMessage* message) {
    if (!message || message->GetParamCount() < 1) {
        return;
    }
    // The object leads; without it (its reference could not be taken) its id stands alone.
    auto* controller = dynamic_cast<OruSimController*>(message->GetParam(0));
    if (!controller) {
        // The id is the last parameter in both forms: the second when the object leads and the
        // first when it stands alone.
        const KvObject* id = message->GetParam(message->GetParamCount() - 1);
        if (id && id->GetClassId() == kClassId_KvLong && gKvGameObjectMgr) {
            controller = dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(id->GetLong()));
        }
    }
    if (!controller) {
        return;
    }
    switch (controller->GetClassId()) {
    case 57:
        // The local player's own new soldier is taken into view.
        if (controller->IsLocalAuthority() && !controller->IsActive()) {
            // Posted only for a class 57 object that this machine has authority over and the AI
            // does not drive, so AI soldiers created here do not take the view.
            KvGameMessage* controlled = KvGameMessage::Create(kMsgID_ControlledObject);
            controlled->AddLong(controller->GetId());
            KvPostToLocalPlayer(controlled);
        }
        AddController(controller);
        break;
    case 61:
    case 70:
    case 71:
    case 83:
    case 85:
    case 173:
        AddController(controller);
        break;
    default:
        break;
    }
}

void OruSimulationMgr::HandleDeleteObject(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvLong}, "OruSimulationMgr::HandleDeleteObject") ||
        !IsFromServer(message, "HandleDeleteObject")) {
        return;
    }
    OruSimController* controller = RegistryControllerOf(message->GetParam(0)->GetLong());
    if (!controller) {
        return;
    }
    // Queued while still linked, so the walk below still passes over this controller too.
    mRemovalQueue.PushBack(controller);
    // Soldiers may hold the doomed controller as their fire-team reference. Each listed one is
    // told to let go now, before the controller is removed.
    for (OruSimController* c = mControllerHead.mNext; c && c != &mControllerTail; c = c->mNext) {
        if (ISimHuman* human = c->GetHuman()) {
            human->ClearFireTeamReference(controller);
        }
    }
}

void OruSimulationMgr::HandleRemoveFromWorld(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvLong}, "OruSimulationMgr::HandleRemoveFromWorld")) {
        return;
    }
    // Take-out has a queue of its own and, unlike deletion, leaves the fire-team references as
    // they are.
    if (OruSimController* controller = RegistryControllerOf(message->GetParam(0)->GetLong())) {
        mTakeOutQueue.PushBack(controller);
    }
}
