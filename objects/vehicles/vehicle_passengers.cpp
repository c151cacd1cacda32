// Soldiers boarding, riding in and leaving a vehicle.
#include <cmath>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/class_ids.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object_mgr.h"
#include "objects/human/sim_human.h"
#include "objects/vehicles/sim_vehicle.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr uint8_t kVehicleSeatGroup = 1;
// Raises the eject point before the floor is looked for, so a point level with the floor is
// searched from above it.
constexpr float kVehicleEjectLift = 1.0f;

// Boarding and leaving come from clients: only a soldier's own player, or the server, moves him.
SimHuman* VehicleSeatHuman(const KvGameMessage* message, const char* origin, int32_t vehicleId) {
    const int32_t id = message->GetParam(1)->GetLong();
    // The cast gives null both for an id that names nothing and for an object that is not a
    // soldier, so either one ends the request without a log line.
    auto* human = gKvGameObjectMgr ? dynamic_cast<SimHuman*>(gKvGameObjectMgr->GetObject(id)) : nullptr;
    if (!human) {
        return nullptr;
    }
    const int8_t sender = message->GetSender();
    if (sender != human->GetOwner() && sender != KvGroupOwner(kVehicleSeatGroup)) {
        KvLog(origin, ": message ", message->GetId(), " for soldier ", id, " in vehicle ", vehicleId,
              " from slot ", static_cast<int32_t>(sender), ", which does not control him, dropped");
        return nullptr;
    }
    return human;
}

// Boarding and the later following of the seat both take their turn from here, so a soldier does
// not swing round on the first update after he sits down.
KvQuaternion VehicleSeatTurn(const KvVector3& direction) {
    return KvQuaternion(KvVector3(1.0f, 0.0f, 0.0f), direction);
}

} // namespace

// A request passes through a chain of refusals before anything is changed: control of the soldier,
// a driver already there, the soldier already aboard, his distance, and a free seat of the right
// kind. The seat, mDriver and the soldier himself are then changed together.
void SimVehicle::HandleEnterVehicle(KvGameMessage* message) {
    static const char* const kOrigin = "SimVehicle::HandleEnterVehicle";
    if (!KvHasParams(message, {kClassId_KvLong, kClassId_KvLong, kClassId_KvBool}, kOrigin)) {
        return;
    }
    // The seat and door points are measured against the soldier's world position, so the vehicle's
    // own transform has to be current first.
    UpdateWorldTransform();
    SimHuman* human = VehicleSeatHuman(message, kOrigin, GetId());
    if (!human) {
        return;
    }
    const bool driver = message->GetParam(2)->GetBool();
    if (driver && mDriver) {
        return;
    }
    const auto humanId = static_cast<uint32_t>(human->GetId());
    for (int32_t i = 0; i < mSeats.GetCount(); ++i) {
        // Matched by id and not by pointer, because after a load an occupied seat may hold only
        // the id.
        if (mSeats[i].mOccupied && mSeats[i].mOccupantId == humanId) {
            return;
        }
    }
    // Only a soldier beside one of its doors or seats climbs in.
    const KvVector3 at = human->GetPosition();
    bool near = false;
    for (int32_t i = 0; i < mSeats.GetCount() && !near; ++i) {
        KvVector3 point;
        KvVector3 direction;
        // Kept squared to match LengthSquared. One seat or door within reach is enough, and it
        // need not belong to the seat he is given.
        const float reach2 = SimHuman::kUseDistance * SimHuman::kUseDistance;
        near = (GetSeat(i, point, direction) && (point - at).LengthSquared() <= reach2) ||
               (GetEjectPoint(i, point, direction) && (point - at).LengthSquared() <= reach2);
    }
    if (!near) {
        KvLog(kOrigin, ": soldier ", human->GetId(), " is not beside vehicle ", GetId(), ", he stays out");
        return;
    }
    int32_t chosen = -1;
    for (int32_t i = 0; i < mSeats.GetCount() && chosen < 0; ++i) {
        // The kind of seat must match the request: a passenger is never moved to a free driver's
        // seat, and a driver never gets a passenger's. The lowest free index wins.
        if (!mSeats[i].mOccupied && (mSeats[i].mDriverSeat != 0) == driver) {
            chosen = i;
        }
    }
    if (chosen < 0) {
        return;
    }
    VehicleSeat& seat = mSeats[chosen];
    seat.mOccupied = 1;
    seat.mOccupant = human;
    // The id is stored beside the pointer because SeatedHuman finds the occupant by it, and it is
    // the id that goes into a saved game.
    seat.mOccupantId = humanId;
    if (seat.mDriverSeat) {
        mDriver = human;
        human->mDriverFlag = 1;
    }
    KvVector3 position;
    KvVector3 direction;
    GetSeat(chosen, position, direction);
    KvSimLevel* level = gKvSimScene ? gKvSimScene->FindLevelAt(position) : nullptr;
    human->EnterSeat(position, VehicleSeatTurn(direction), level, GetId());
}

// Finds the soldier's seat by his id, looks for a door with a level under it, and only then frees
// the seat and puts him on the floor. A dead soldier is not let out this way.
void SimVehicle::HandleLeaveVehicle(KvGameMessage* message) {
    static const char* const kOrigin = "SimVehicle::HandleLeaveVehicle";
    if (!KvHasParams(message, {kClassId_KvLong, kClassId_KvLong}, kOrigin)) {
        return;
    }
    SimHuman* human = VehicleSeatHuman(message, kOrigin, GetId());
    if (!human || human->IsDead()) {
        return;
    }
    if (mDriver == human) {
        mDriver = nullptr;
    }
    const auto humanId = static_cast<uint32_t>(human->GetId());
    for (int32_t i = 0; i < mSeats.GetCount(); ++i) {
        VehicleSeat& seat = mSeats[i];
        if (!seat.mOccupied || seat.mOccupantId != humanId) {
            continue;
        }
        // An eject point above no floor sends him out through the driver's door.
        const int32_t candidates[2] = {i, 0};
        KvVector3 position;
        KvVector3 direction;
        KvSimLevel* level = nullptr;
        // Seat 0 has only its own door to try, while any other seat falls back to door 0. The
        // search ends at the first point where the scene finds a level, and position and direction
        // then belong to that door.
        for (int32_t k = 0; k < (i > 0 ? 2 : 1) && !level; ++k) {
            if (GetEjectPoint(candidates[k], position, direction)) {
                position.z += kVehicleEjectLift;
                level = gKvSimScene ? gKvSimScene->FindLevelAt(position) : nullptr;
            }
        }
        if (!level) {
            return;
        }
        seat.mOccupied = 0;
        seat.mOccupant = nullptr;
        // The same mark for nobody that SeatedHuman and loading put into an empty seat.
        seat.mOccupantId = 0xFFFFFFFFu;
        const KvFloorTriangle* floor = nullptr;
        float height = position.z;
        // Takes back the lift by setting him on the floor found below; with no floor found he
        // comes out at the lifted height.
        if (level->FindFloorBelow(position, floor, height)) {
            position.z = height;
        }
        human->ExitSeat(direction, position, level);
        return;
    }
}

// Asking for the occupant can change the vehicle: a seat whose id no longer names a soldier is
// emptied on the spot, and mDriver is cleared if it was his. The index must lie within mSeats, as
// it is not checked here.
SimHuman* SimVehicle::SeatedHuman(int32_t seat) {
    VehicleSeat& s = mSeats[seat];
    if (!s.mOccupied) {
        return nullptr;
    }
    // The occupant is looked up by id: a soldier who left the game leaves his seat free.
    auto* human =
        gKvGameObjectMgr
            ? dynamic_cast<SimHuman*>(gKvGameObjectMgr->GetObject(static_cast<int32_t>(s.mOccupantId)))
            : nullptr;
    if (!human) {
        // The old pointer is only compared and never followed, since the soldier behind it may be
        // gone.
        if (s.mDriverSeat || mDriver == s.mOccupant) {
            mDriver = nullptr;
        }
        s.mOccupied = 0;
        s.mOccupant = nullptr;
        s.mOccupantId = 0xFFFFFFFFu;
    }
    return human;
}

// Besides carrying the occupants along, this pass goes through SeatedHuman for each seat and so
// frees those whose soldier has left the game. A seat without a point in the model leaves its
// occupant where he is.
void SimVehicle::UpdatePassengers() {
    for (int32_t i = 0; i < mSeats.GetCount(); ++i) {
        SimHuman* human = SeatedHuman(i);
        if (!human) {
            continue;
        }
        KvVector3 position;
        KvVector3 direction;
        if (GetSeat(i, position, direction)) {
            human->SetSeatTransform(position, VehicleSeatTurn(direction), false);
        }
    }
}

// The new room is searched first and the whole scene after it, because a seat can reach over into
// a neighbouring room while the vehicle crosses. A null room goes straight to the scene.
void SimVehicle::MoveOccupantsToRoom(KvSimRoom* room) {
    for (int32_t i = 0; i < mSeats.GetCount(); ++i) {
        SimHuman* human = SeatedHuman(i);
        if (!human) {
            continue;
        }
        KvVector3 position;
        KvVector3 direction;
        GetSeat(i, position, direction);
        KvSimLevel* level = room ? room->FindLevelAt(position) : nullptr;
        if (!level && gKvSimScene) {
            level = gKvSimScene->FindLevelAt(position);
        }
        if (!level) {
            KvLog("SimVehicle: Couldn't find a room for passenger at location ", position.x, " ", position.y,
                  " ", position.z);
            // One passenger without a level keeps the one he had, and the others are still moved.
            continue;
        }
        human->SetSeatLevel(level);
    }
}

// Goes by the stored pointers and not by ids, so a seat that holds only an id after a load does
// not count. A null controller never enters the loop and gives false.
bool SimVehicle::IsAboard(const IOruSimController* controller) const {
    for (int32_t i = 0; controller && i < mSeats.GetCount(); ++i) {
        const VehicleSeat& seat = mSeats[i];
        if (seat.mOccupied && seat.mOccupant &&
            static_cast<const IOruSimController*>(seat.mOccupant) == controller) {
            return true;
        }
    }
    return false;
}
