/*
 * Works a vehicle's gun through a cycle of laying, aiming and firing, with at most one change of
 * state per update. The target is looked up by name and the ballistic aim point recomputed each
 * time, so the gun follows movement on either side. Only a named target found dead sets done; a
 * missing target or a dead vehicle of its own just leaves the order standing.
 */
#include "ai/behaviors/vehicle_destroy_target_behavior.h"

#include "ai/behaviors/destroy_target_behavior.h"
#include "ai/behaviors/vehicle_engage_threat_behavior.h"
#include "ai/vehicle/ai_vehicle.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/managers/game_constants.h"
#include "framework/objects/clock.h"
#include "objects/vehicles/sim_vehicle.h"
#include "simulation/oru_sim_controller.h"

namespace {

constexpr int32_t kVDTConstAimTime = 64;
// The turret must come this near the aim point before the gun is ready.
constexpr float kVDTTolerance = 3.14159265f / 90.0f;
constexpr float kVDTFirstDelay = 2.0f;
constexpr float kVDTNextDelayLeast = 2.0f;
constexpr float kVDTNextDelayMost = 5.0f;

float VDTAimTime() {
    const OruConstants* constants = GetOruConstants();
    return constants ? constants->GetFloat(kVDTConstAimTime) : 7.5f;
}

} // namespace

// The delay is not part of the record, so after a load the value drawn here applies to the next
// shot.
VehicleDestroyTargetBehavior::VehicleDestroyTargetBehavior()
    : mFireDelay(GetGlobalRandom().RangeFloat(0.0f, kVDTFirstDelay)) {}

// Read takes the fields in this same order, with the name between the time and the state.
void VehicleDestroyTargetBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteI32(mTargetId);
    out.WriteF32(mStateTime);
    WriteKvString(out, mTargetName);
    out.WriteI32(mState);
    WriteVector3(out, mAimPoint);
    WriteVector3(out, mTargetPos);
    out.WriteF32(mAimError);
    out.WriteI32(mReserved1);
    out.WriteI32(mReserved2);
}

void VehicleDestroyTargetBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mTargetId = in.ReadI32();
    mStateTime = in.ReadF32();
    ReadKvString(in, mTargetName);
    mState = in.ReadI32();
    ReadVector3(in, mAimPoint);
    ReadVector3(in, mTargetPos);
    mAimError = in.ReadF32();
    mReserved1 = in.ReadI32();
    mReserved2 = in.ReadI32();
    // A phase no frame knows: the gun is laid again.
    if (mState < kLay || mState > kFiring) {
        mState = kLay;
    }
    EndRead(in);
}

void VehicleDestroyTargetBehavior::UpdateVehicle(AIVehicle* vehicle, uint8_t* done, AIBehavior** push) {
    (void)push;
    SimVehicle* own = vehicle->GetVehicle();
    if (!own || own->IsDead()) {
        return;
    }
    if (mTargetName.IsEmpty()) {
        mTargetPos = KvVector3(kDefaultTarget[0], kDefaultTarget[1], kDefaultTarget[2]);
    } else {
        IOruSimController* target = AIFindNamedTarget(mTargetName);
        // State and time stay as they are, so while aiming, the time the target is missing still
        // counts towards the aim time.
        if (!target) {
            return;
        }
        if (target->IsDead()) {
            *done = 1;
            return;
        }
        mTargetId = target->GetControllerId();
        mTargetPos = target->GetSightPoint();
    }
    vehicle->CancelRestTurret();
    const KvVector3 muzzle = own->GetMuzzlePosition(static_cast<int32_t>(vehicle->GetSelectedWeapon()));
    mAimPoint = AIBallisticAimPoint(mTargetPos, muzzle);
    const float now = gKvClock ? gKvClock->GetGameTime() : 0.0f;
    switch (mState) {
    case kLay:
        mStateTime = now;
        own->SetTurretTolerance(kVDTTolerance);
        vehicle->SetTurretTarget(mAimPoint);
        own->SetTurretTarget(mAimPoint);
        mState = kAiming;
        break;
    case kAiming:
        own->SetTurretTarget(mAimPoint);
        vehicle->SetTurretTarget(mAimPoint);
        // Going back to kLay restarts the clock at the next update. A gun that bears throughout
        // waits the full sum: 7.5 seconds and a delay of 1.2 make 8.7.
        if (!own->IsTurretWithinLimits()) {
            mState = kLay;
        } else if (own->IsTurretWithinTolerance() && now - mStateTime >= VDTAimTime() + mFireDelay) {
            mState = kFiring;
            mStateTime = now;
        }
        break;
    default:
        own->SetTurretTarget(mAimPoint);
        // There is no time limit: the state holds until the turret is aimed. The new delay of 2 to
        // 5 seconds puts shots at least 9.5 seconds apart with the fallback aim time.
        if (own->IsTurretAimed()) {
            vehicle->PullTrigger();
            mState = kLay;
            mFireDelay = GetGlobalRandom().RangeFloat(kVDTNextDelayLeast, kVDTNextDelayMost);
        }
        break;
    }
}
