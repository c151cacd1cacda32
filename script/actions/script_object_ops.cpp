// What the script's actions do to simulation objects: their flags, their leaving and return,
// and the items a mission gives.
#include "data/mission/mission_file.h"
#include "data/mission/setup_file.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/game_object_mgr.h"
#include "script/oru_script_mgr.h"
#include "simulation/oru_sim_controller.h"
#include "state/rules/rules_mgr.h"

namespace {

OruSimController* ControllerOfObject(int32_t objectId) {
    return OruScriptMgr::FindSimController(objectId);
}

// Both messages sent through here carry the object's id as their only operand, so they share one
// layout.
void PostObjectOpMessage(uint16_t id, int32_t objectId) {
    KvGameMessage* message = KvGameMessage::Create(id);
    message->AddLong(objectId);
    OruScriptMgr::PostToGroupOne(message);
}

} // namespace

// An object of another type comes back as null, because the cast fails. So does an id for which
// the manager returns null.
OruSimController* OruScriptMgr::FindSimController(int32_t objectId) {
    return gKvGameObjectMgr ? dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(objectId))
                            : nullptr;
}

// The script id leads to the setup entry, and the entry's mDoor leads to the controller. The first
// entry with the id decides: if its controller is missing or is no door, the answer is null and
// later entries are not tried.
OruSimController* OruScriptMgr::FindMissionDoor(int32_t doorId) {
    MissionFile* mission = gIOruDataMgr->GetCurrentMission();
    const SetupFile* setup = mission ? mission->mSetup.get() : nullptr;
    for (int32_t i = 0; setup && i < setup->mDoors.GetCount(); ++i) {
        if (setup->mDoors[i].mScriptId == doorId) {
            OruSimController* door = gIOruSimulationMgr->FindController(setup->mDoors[i].mDoor);
            return door && door->IsDoor() ? door : nullptr;
        }
    }
    return nullptr;
}

void OruScriptMgr::SetDamageable(int32_t objectId, bool on) {
    if (OruSimController* controller = ControllerOfObject(objectId)) {
        controller->mDamageable = on ? 1 : 0;
    }
}

void OruScriptMgr::SetPerceivable(int32_t objectId, bool on) {
    if (OruSimController* controller = ControllerOfObject(objectId)) {
        controller->mInAwareness = on ? 1 : 0;
    }
}

void OruScriptMgr::PostReturnToWorld(int32_t objectId) {
    PostObjectOpMessage(kMsgID_ReturnToWorld, objectId);
}

void OruScriptMgr::PostWithdraw(int32_t objectId) {
    PostObjectOpMessage(kMsgID_TakeOutOfWorld, objectId);
}

// Nothing is posted if the rules already list this object with this kind, or if its human already
// carries one. An object without a human skips the second test, so the message still goes out for
// it.
void OruScriptMgr::GiveItem(int32_t objectId, int32_t kind) {
    const uint32_t given = gOruRulesMgr ? gOruRulesMgr->GetTripleCount() : 0;
    for (uint32_t i = 0; i < given; ++i) {
        int32_t object = -1;
        int32_t itemKind = -1;
        // Only the object and the kind matter for the comparison, so the third output is not asked
        // for.
        gOruRulesMgr->GetTriple(static_cast<int32_t>(i), &object, &itemKind, nullptr);
        if (object == objectId && itemKind == kind) {
            return;
        }
    }
    OruSimController* controller = ControllerOfObject(objectId);
    const ISimHuman* human = controller ? controller->GetHuman() : nullptr;
    if (human && human->GetItemCountOfKind(kind) != 0) {
        return;
    }
    KvGameMessage* message = KvGameMessage::Create(kMsgID_AddTriple);
    message->AddLong(objectId);
    message->AddInt(kind);
    message->AddInt(1);
    PostToGroupOne(message);
}

// The range test comes first because shifting a 64-bit value by 64 or more is undefined. With low
// 0 and high 1, only slot 32 is in the mask.
bool OruScriptMgr::IsSlotInMask(uint32_t low, uint32_t high, uint32_t slot) {
    // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32.
    const uint64_t mask = static_cast<uint64_t>(high) << 32 | low;
    return slot < 64 && ((mask >> slot) & 1u) != 0;
}

void OruScriptMgr::SetRecipientMask(KvGameMessage* message, uint32_t low, uint32_t high) {
    if (message) {
        message->SetRecipients(static_cast<uint64_t>(high) << 32 | low);
    }
}
