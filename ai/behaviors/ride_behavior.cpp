/*
 * Boards a soldier on a vehicle, watches the vehicle while he rides, and ends once he is off. The
 * vehicle is found by name once and from then on by object id, which is looked up again on each
 * use. Boarding turns the phase to riding and posts the enter message; a dismount turns it to
 * left, and the update after that reports done. A ride whose vehicle is gone or dead skips that
 * extra update.
 */
#include "ai/behaviors/ride_behavior.h"

#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/game_object_mgr.h"
#include "objects/human/sim_human.h"
#include "objects/vehicles/sim_vehicle.h"

namespace {

constexpr uint8_t kRideServerGroup = 1;
constexpr int32_t kRideSeated = 3;

bool RideIsNoVehicle(const KvString& name) {
    return name == KvString("X");
}

} // namespace

void RideBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mPhase = in.ReadI32();
    ReadKvString(in, mVehicleName);
    // The id is not streamed, so it is found again by name. If that fails the read still stands,
    // and a ride in the boarding phase tries once more on its next update.
    mVehicleId = -1;
    if (in.Ok() && !RideIsNoVehicle(mVehicleName)) {
        FindVehicle();
    }
    EndRead(in);
}

void RideBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteI32(mPhase);
    WriteKvString(out, mVehicleName);
}

// Sets the id only on success, so a failed look-up leaves it as it was.
bool RideBehavior::FindVehicle() {
    OruSimController* controller = gIOruSimulationMgr->FindController(mVehicleName);
    if (!controller || !controller->IsVehicle() || !dynamic_cast<SimVehicle*>(controller)) {
        return false;
    }
    mVehicleId = controller->GetId();
    return true;
}

SimVehicle* RideBehavior::GetVehicle() const {
    if (mVehicleId < 0 || !gKvGameObjectMgr) {
        return nullptr;
    }
    auto* vehicle = dynamic_cast<SimVehicle*>(gKvGameObjectMgr->GetObject(mVehicleId));
    return vehicle && !vehicle->IsRemoved() ? vehicle : nullptr;
}

void RideBehavior::Dismount(AISoldier* soldier) {
    // Without a known vehicle there is nothing to leave, and the phase stays unchanged.
    if (mVehicleId < 0) {
        return;
    }
    soldier->LeaveVehicle();
    mPhase = kPhaseLeft;
}

void RideBehavior::UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) {
    (void)push;
    switch (mPhase) {
    case kPhaseBoarding: {
        SimHuman* human = soldier->GetSimHuman();
        if (!human) {
            return;
        }
        // An id that is already known skips the look-up. The name "X" skips it as well, but then
        // GetVehicle finds nothing and the soldier waits in this phase.
        if (mVehicleId < 0 && !RideIsNoVehicle(mVehicleName) && !FindVehicle()) {
            KvLog(soldier->GetName().Chars() ? soldier->GetName().Chars() : "",
                  ": WARNING -- no vehicle named ", mVehicleName.Chars() ? mVehicleName.Chars() : "",
                  " to ride, ending ride");
            *done = 1;
            return;
        }
        SimVehicle* vehicle = GetVehicle();
        if (!vehicle) {
            return;
        }
        soldier->SetStance(kRideSeated, -0.01f);
        // Changing the phase here is what keeps the enter message from being posted again on the
        // next update.
        mPhase = kPhaseRiding;
        if (gKvGameMessageMgr) {
            KvGameMessage* message = KvGameMessage::Create(kMsgID_EnterVehicle);
            message->AddLong(vehicle->GetId());
            message->AddLong(human->GetId());
            message->AddBool(mDriver);
            message->SetRecipientsMode1(kRideServerGroup);
            gKvGameMessageMgr->PostIfGroupOwner(kRideServerGroup, message, 0);
            message->RemoveRef();
        }
        if (soldier->mFireTeam) {
            soldier->mFireTeam->mEngagementAllowed = false;
        }
        return;
    }
    case kPhaseRiding: {
        SimVehicle* vehicle = GetVehicle();
        if (!vehicle || vehicle->IsDead()) {
            // A vehicle that is gone or wrecked holds nobody: off, and the ride is over.
            soldier->LeaveVehicle();
            mVehicleId = -1;
            mPhase = kPhaseLeft;
            *done = 1;
            return;
        }
        const KvVector3& v = vehicle->mCurrentState.mVelocity;
        // The limit is 0.1 m/s squared. A speed of 0.0999 gives about 0.00998 and lets him off,
        // while 3 gives 9 and keeps him aboard.
        if (vehicle->mDismount && KvVector3::Dot(v, v) < kStoppedSpeedSquared) {
            Dismount(soldier);
        }
        return;
    }
    default:
        *done = 1;
        return;
    }
}
