// The script's actions on single objects and on every soldier of a unit: immunity and sight,
// moves, kills, kits, leaving and returning to the world, items, the mission's doors, targets,
// destruction and the soldier's attached effect.
#include <functional>

#include "foundation/diagnostics/log_stream.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "objects/scenery/sim_door.h"
#include "objects/vehicles/sim_vehicle.h"
#include "script/oru_script_mgr.h"
#include "simulation/oru_sim_controller.h"

namespace {

// Sends the object's id as the one parameter, the form that the refill, destroy and knock-down
// actions share. Nothing is changed here; the effect waits for the message's receivers.
void PostObjectMessage(uint16_t id, int32_t objectId) {
    KvGameMessage* message = KvGameMessage::Create(id);
    message->AddLong(objectId);
    OruScriptMgr::PostToGroupOne(message);
}

// The parameters go in by position: the door's object id, then -1, then the flag. The tests check
// all three places, so keep the order of the calls.
void PostDoorMessage(uint16_t id, int32_t doorId, bool value) {
    KvGameMessage* message = KvGameMessage::Create(id);
    message->AddLong(doorId);
    message->AddLong(-1);
    message->AddBool(value);
    OruScriptMgr::PostToGroupOne(message);
}

// The casualty report of a soldier killed by a shot to the head.
void PostKill(OruSimController& controller) {
    // A controller without a human part, such as a door bound to a script id, sends no report, so
    // action 40 does nothing to it.
    ISimHuman* human = controller.GetHuman();
    if (!human) {
        return;
    }
    KvGameMessage* message = KvGameMessage::Create(kMsgID_SoldierCasualty);
    message->AddLong(controller.GetId());
    message->AddUChar(7);
    message->AddUChar(3);
    message->AddFloat3(0.0f, 0.0f, 0.0f);
    message->AddFloat3(1.0f, 0.0f, 0.0f);
    // The death motion is picked once, before sending, so the recipients of this message are all
    // given the same number.
    message->AddInt(human->RandomHeadDeathMotion());
    OruScriptMgr::PostToGroupOne(message);
}

} // namespace

// The id is tried as an object first and as a unit only when that fails. An id bound as both, like
// 9 in the tests, therefore moves the single soldier and leaves the fire team alone.
void OruScriptMgr::WithdrawOrReturn(int32_t scriptId, bool withdraw) {
    const auto send = [withdraw](int32_t objectId) {
        if (withdraw) {
            PostWithdraw(objectId);
        } else {
            PostReturnToWorld(objectId);
        }
    };
    int32_t objectId = 0;
    if (BoundObject(scriptId, objectId)) {
        send(objectId);
        return;
    }
    uint32_t unit = 0;
    if (!BoundUnit(scriptId, unit)) {
        return;
    }
    // Here the address itself says how far the order goes, unlike the flag actions, whose number
    // picks the walk. The address of company 0, platoon 0 with 0xFF for its team reaches soldiers
    // 10, 11 and 12 in the test world.
    if (IsWholeCompany(unit)) {
        ForEachCompanyMember(unit, send);
    } else if (IsWholePlatoon(unit)) {
        ForEachPlatoonMember(unit, send);
    } else {
        ForEachTeamMember(unit, send);
    }
}

void OruScriptMgr::MoveActorToLocation(int32_t actorId, int32_t locationId) {
    OruSimController* controller = ActorController(actorId);
    ScriptLocation location;
    // The order of the tests matters: the controller is checked for null before it is asked its
    // kind, and the location is looked up only for something that can be moved.
    if (!controller || !(controller->IsHuman() || controller->IsVehicle()) ||
        !ResolveLocation(locationId, location)) {
        return;
    }
    const KvVector3 centre = location.GetCentre();
    // Through the object's own placement, so that its room, level and cells follow it.
    if (ISimHuman* human = controller->GetHuman()) {
        if (!human->TeleportTo(centre, nullptr)) {
            KvLog("OruScriptMgr: no floor for soldier ", controller->GetId(), " at (", centre.x, ", ",
                  centre.y, ", ", centre.z, "), he stays where he is");
        }
        return;
    }
    // The new position is written to both fields and the transform marked before the room and the
    // voxels are redone, because neither of those calls is handed the position.
    if (auto* vehicle = dynamic_cast<SimVehicle*>(controller)) {
        vehicle->mCurrentState.mPosition = centre;
        vehicle->mWorldPosition = centre;
        vehicle->MarkTransformDirty();
        vehicle->LocateRoom(vehicle->mRoom);
        vehicle->RelinkToVoxels();
    }
}

// Runs one action, taking its operands from the script's stack, last pushed first. Operands are
// popped even when an id is unbound, or they would be left for the next action. A number that does
// not belong here is reported through handled; the return value is true on each path.
bool OruScriptMgr::RunActorAction(int32_t action, bool& handled) {
    handled = true;
    // The walk is 0 for a fire team, 1 for a platoon and 2 for a company, whatever the width of
    // the address. A whole platoon's address walked as a fire team reaches nobody, while a fire
    // team's address walked as a company reaches the entire company.
    const auto eachMember = [this](int32_t walk, uint32_t unit, const std::function<void(int32_t)>& visit) {
        if (walk == 0) {
            ForEachTeamMember(unit, visit);
        } else if (walk == 1) {
            ForEachPlatoonMember(unit, visit);
        } else {
            ForEachCompanyMember(unit, visit);
        }
    };
    switch (action) {
    case 35:
    case 36:
    case 37:
    case 38: {
        int32_t objectId = 0;
        if (BoundObject(PopInt(), objectId)) {
            if (action <= 36) {
                SetDamageable(objectId, action == 36);
            } else {
                SetPerceivable(objectId, action == 38);
            }
        }
        return true;
    }
    case 39: {
        // The location lies above the actor on the stack, so it is popped in a statement of its
        // own. As two arguments of one call the pops would have no fixed order.
        const int32_t location = PopInt();
        MoveActorToLocation(PopInt(), location);
        return true;
    }
    case 40: {
        if (OruSimController* controller = ActorController(PopInt())) {
            PostKill(*controller);
        }
        return true;
    }
    case 42: {
        KvString kit("");
        GetScriptString(PopInt(), kit);
        int32_t objectId = 0;
        if (BoundObject(PopInt(), objectId)) {
            KvGameMessage* message = KvGameMessage::Create(kMsgID_KitChange);
            message->AddLong(objectId);
            message->AddStr(kit.Chars() ? kit.Chars() : "");
            PostToGroupOne(message);
        }
        return true;
    }
    case 43:
    case 44:
        WithdrawOrReturn(PopInt(), action == 43);
        return true;
    case 50:
    case 53:
    case 128:
    case 129: {
        KvString name("");
        GetScriptString(PopInt(), name);
        // These four actions find their object by its name in the simulation, not by a bound
        // script id. An unknown name ends the action with its operand already taken.
        OruSimController* controller = gIOruSimulationMgr->FindController(name);
        if (!controller) {
            return true;
        }
        switch (action) {
        case 50:
            if (controller->IsTarget()) {
                PostObjectMessage(kMsgID_RaiseTarget, controller->GetId());
            }
            break;
        case 53:
            PostObjectMessage(kMsgID_DestroyObject, controller->GetId());
            break;
        case 128:
            PostWithdraw(controller->GetId());
            break;
        // Only 129 arrives here, since the outer labels let in four numbers and the other three
        // have their own cases.
        default:
            PostReturnToWorld(controller->GetId());
            break;
        }
        return true;
    }
    case 51:
    case 52:
    case 140:
    case 141: {
        // The operand is the id of a door entry in the mission, not a bound handle. An entry that
        // names something else, like the crate under 31 in the tests, fails the cast and is passed
        // over.
        const auto* door = dynamic_cast<const SimDoor*>(FindMissionDoor(PopInt()));
        if (!door) {
            return true;
        }
        // A door in its swing is neither: an order repeated meanwhile would turn it back.
        if (action == 52) {
            if (door->mOpen && !door->IsSwinging()) {
                PostDoorMessage(kMsgID_CloseDoor, door->GetId(), false);
            }
        } else if (door->IsDoorClosed()) {
            // On a shut door 51 sends the operate message with true, 140 the lock message with
            // true and 141 the lock message with false.
            PostDoorMessage(action == 51 ? kMsgID_OperateDoor : kMsgID_SetDoorLocked, door->GetId(),
                            action != 141);
        }
        return true;
    }
    case 58: {
        int32_t objectId = 0;
        const bool bound = BoundObject(PopInt(), objectId);
        // The item is popped before the binding is looked at, so that an unbound id still clears
        // both words.
        const int32_t item = PopInt();
        if (bound) {
            GiveItem(objectId, item);
        }
        return true;
    }
    case 66:
    case 67:
    case 68:
    case 69:
    case 70:
    case 71:
    case 72:
    case 73:
    case 74:
    case 75:
    case 76:
    case 77: {
        uint32_t unit = 0;
        if (BoundUnit(PopInt(), unit)) {
            // Pairs of actions: fire team, platoon, company; the first of each pair clears.
            const bool sight = action >= 72;
            // Action 75, for example: 75 - 66 is 9, 9 % 6 is 3 and 3 / 2 is 1, a platoon; 9 is
            // odd, so the flag is set; and 75 is past 71, so it is sight. The platoon can be
            // perceived again.
            const int32_t walk = ((action - 66) % 6) / 2;
            const bool on = (action - 66) % 2 != 0;
            eachMember(walk, unit, [sight, on](int32_t objectId) {
                if (sight) {
                    SetPerceivable(objectId, on);
                } else {
                    SetDamageable(objectId, on);
                }
            });
        }
        return true;
    }
    case 80:
    case 127: {
        int32_t objectId = 0;
        if (BoundObject(PopInt(), objectId)) {
            PostObjectMessage(action == 80 ? kMsgID_RefillInventory : kMsgID_DestroyObject, objectId);
        }
        return true;
    }
    case 99:
    case 100: {
        uint32_t unit = 0;
        const bool bound = BoundUnit(PopInt(), unit);
        const int32_t item = PopInt();
        if (bound) {
            eachMember(action == 99 ? 0 : 1, unit, [item](int32_t objectId) { GiveItem(objectId, item); });
        }
        return true;
    }
    case 142:
    case 143: {
        int32_t objectId = 0;
        if (BoundObject(PopInt(), objectId)) {
            KvGameMessage* message = KvGameMessage::Create(kMsgID_SetAttachedLight);
            message->AddLong(objectId);
            message->AddBool(action == 142);
            PostToGroupOne(message);
        }
        return true;
    }
    default:
        // Nothing has been popped at this point, so the operands are still there for whoever
        // handles the number.
        handled = false;
        return true;
    }
}
