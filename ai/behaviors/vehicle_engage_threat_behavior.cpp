/*
 * Aims a vehicle's gun at mTargetPoint with an error and fires either aimed shots or bursts; it
 * also provides the ballistic aim point that the destroy order shares. UpdateGunner refreshes the
 * aim, checks the line of fire and then runs one phase. From kChoose the distance leads either
 * through kAim and kFire or through kBurst, and both ways return to kChoose. The phases share
 * mStateTime, which dates the current stage, and mAimError, whose sign gives the side of a burst.
 */
#include "ai/behaviors/vehicle_engage_threat_behavior.h"

#include <cmath>

#include "ai/vehicle/ai_vehicle.h"
#include "foundation/maths/intersection.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/random.h"
#include "foundation/maths/ray.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/managers/game_constants.h"
#include "framework/objects/clock.h"
#include "objects/vehicles/sim_vehicle.h"
#include "objects/weapons/sim_projectile.h"
#include "world/scene/sim_settings.h"

namespace {

// The game constants' gunnery values, by number: the error kept after a re-aim (least, most),
// the settle time of a burst, the least time the trigger is held, the aim time of an aimed
// shot, the shell's speed and the sweep of a burst.
constexpr int32_t kVETConstError1 = 58;
constexpr int32_t kVETConstError2 = 59;
constexpr int32_t kVETConstSettle = 60;
constexpr int32_t kVETConstTrigger = 62;
constexpr int32_t kVETConstAimTime = 64;
constexpr int32_t kVETConstShellSpeed = 65;
constexpr int32_t kVETConstSweep = 66;
constexpr float kVETLineClearance = 1.5f;
constexpr float kVETAimedTolerance = 0.2f;
constexpr float kVETPi = 3.14159265f;
// Elevations tried, in half degrees from -15 degrees up to 45.
constexpr int32_t kVETElevationSteps = 120;
constexpr float kVETLowestElevation = -kVETPi / 12.0f;
constexpr float kVETElevationStep = kVETPi / 360.0f;
constexpr float kVETHighestElevation = kVETPi / 4.0f;

// The fallback keeps the gunnery working while no game constants are loaded.
float VETConstant(int32_t number, float fallback) {
    const OruConstants* constants = GetOruConstants();
    return constants ? constants->GetFloat(number) : fallback;
}

float VETRandom(float lo, float hi) {
    return GetGlobalRandom().RangeFloat(lo, hi);
}

// A vector shorter than 1e-6 yields a default one instead of a division by almost nothing.
KvVector3 VETUnit(const KvVector3& v) {
    const float squared = v.LengthSquared();
    return squared > 1e-12f ? v * (1.0f / std::sqrt(squared)) : KvVector3();
}

} // namespace

// What every phase of one frame reads.
struct VehicleEngageThreatBehavior::Gun {
    AIVehicle* mAI = nullptr;
    SimVehicle* mVehicle = nullptr;
    float mNow = 0.0f;
    KvVector3 mView;
    int32_t mSlot = 0;
};

// Finds the elevation that carries the shell to the target, then returns the point straight above
// or below the target where a line at that elevation passes. With the muzzle at height 2, the
// target 50 away and 2 degrees of elevation, that is z = 2 + 50 * tan(2 degrees), about 3.75.
KvVector3 AIBallisticAimPoint(const KvVector3& target, const KvVector3& muzzle) {
    const float hx = target.x - muzzle.x;
    const float hy = target.y - muzzle.y;
    const float h2 = hx * hx + hy * hy;
    // Nothing to turn up from: the target itself.
    if (!(h2 > 1e-12f) || !std::isfinite(h2)) {
        return target;
    }
    const float h = std::sqrt(h2);
    const float v = VETConstant(kVETConstShellSpeed, 100.0f);
    const float g = SimProjectile::kGravity;
    const float rise = target.z - muzzle.z;
    // Stays at 45 degrees when no elevation tried reaches the target.
    float elevation = kVETHighestElevation;
    // Going upwards from the lowest angle finds the flat trajectory before any high one.
    for (int32_t i = 0; i <= kVETElevationSteps; ++i) {
        const float a = kVETLowestElevation + static_cast<float>(i) * kVETElevationStep;
        // The time to cover the ground distance. The cosine is positive from -15 to 45 degrees, so
        // the division holds.
        const float t = h / (v * std::cos(a));
        if (v * t * std::sin(a) - g * t * t / 2.0f >= rise) {
            elevation = a;
            break;
        }
    }
    const float c = std::cos(elevation);
    const KvVector3 launch(hx / h * c, hy / h * c, std::sin(elevation));
    float s = 0.0f;
    float u = 0.0f;
    if (!ClosestApproachOfLines(KvRay(muzzle, launch), KvRay(target, KvVector3(0.0f, 0.0f, 1.0f)), 0.001f, s,
                                u)) {
        return target;
    }
    // x and y are copied from the target, so rounding in the crossing cannot move the aim
    // sideways.
    return KvVector3(target.x, target.y, muzzle.z + s * launch.z);
}

// mTargetPoint is not saved, so it has to be set again after a load before UpdateGunner runs.
void VehicleEngageThreatBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteI32(mTargetId);
    out.WriteF32(mStateTime);
    out.WriteI32(mState);
    WriteVector3(out, mAimPoint);
    out.WriteF32(mAimError);
    // Two words no one reads.
    out.WriteF32(0.0f);
    out.WriteF32(0.0f);
}

void VehicleEngageThreatBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mTargetId = in.ReadI32();
    mStateTime = in.ReadF32();
    mState = in.ReadI32();
    ReadVector3(in, mAimPoint);
    mAimError = in.ReadF32();
    in.ReadF32();
    in.ReadF32();
    // A phase no frame knows would leave the gun idle: it chooses again.
    if (mState < kChoose || mState > kBlocked) {
        mState = kChoose;
    }
    EndRead(in);
}

// Moves the point by the length of mAimError, in a direction drawn anew on each call from half a
// turn about the up axis. An error of 0.3 shifts it by 0.3 to a random side, and 0 leaves it
// unchanged.
KvVector3 VehicleEngageThreatBehavior::AimWithError(const KvVector3& point) const {
    const KvConstants* constants = GetKvConstants();
    const KvVector3 up = constants ? KvVector3(constants->mUpDirection[0], constants->mUpDirection[1],
                                               constants->mUpDirection[2])
                                   : KvVector3(0.0f, 0.0f, 1.0f);
    const KvVector3 x =
        constants ? KvVector3(constants->mSecondAxis[0], constants->mSecondAxis[1], constants->mSecondAxis[2])
                  : KvVector3(1.0f, 0.0f, 0.0f);
    KvVector3 across;
    KvQuaternion(up, VETRandom(0.0f, kVETPi)).RotateVector(across, x);
    return point + across * mAimError;
}

void VehicleEngageThreatBehavior::UpdateGunner(AIVehicle* vehicle) {
    Gun gun;
    gun.mAI = vehicle;
    gun.mVehicle = vehicle ? vehicle->GetVehicle() : nullptr;
    if (!gun.mVehicle) {
        return;
    }
    gun.mNow = gKvClock ? gKvClock->GetGameTime() : 0.0f;
    gun.mView = gun.mVehicle->GetViewPoint();
    gun.mSlot = static_cast<int32_t>(vehicle->GetSelectedWeapon());
    vehicle->CancelRestTurret();
    // Replaces whatever aim point a phase stored in the last frame, so a lasting shift has to be
    // in mTargetPoint or mAimError.
    mAimPoint = AimWithError(mTargetPoint);
    // The line is tested to 10 units past the aim point, so what stands just behind the target
    // counts too.
    const KvVector3 beyond = mAimPoint + VETUnit(mAimPoint - gun.mView) * 10.0f;
    if (!gIOruSimulationMgr->IsLineOfFireClear(static_cast<OruSimController*>(gun.mVehicle), beyond,
                                               kVETLineClearance)) {
        // Breaks off any phase. Once the line is clear the gun starts over from kChoose, and the
        // aim time begins again.
        mState = kBlocked;
    } else if (mState == kBlocked) {
        mState = kChoose;
    }
    switch (mState) {
    case kChoose:
        ChooseMode(gun);
        break;
    case kAim:
        AimPhase(gun);
        break;
    case kFire:
        FirePhase(gun);
        break;
    case kBurst:
        BurstPhase(gun);
        break;
    default:
        // A friend stands in the way: the weapon waits.
        break;
    }
}

void VehicleEngageThreatBehavior::Lay(Gun& gun) {
    gun.mVehicle->SetTurretTarget(mAimPoint);
    gun.mAI->SetTurretTarget(mAimPoint);
}

void VehicleEngageThreatBehavior::ChooseMode(Gun& gun) {
    // Both modes count from here: the aim time of an aimed shot and the settle time of a burst.
    mStateTime = gun.mNow;
    const float d = (gun.mView - mAimPoint).Length();
    if (gun.mAI->UseBurstAt(d)) {
        StartBurst(gun);
    } else {
        StartAimed(gun);
    }
}

void VehicleEngageThreatBehavior::StartAimed(Gun& gun) {
    // Drops the sweep a former burst may have left; the scaling in Reaim keeps 0 at 0.
    mAimError = 0.0f;
    Reaim(gun);
    gun.mVehicle->SetTurretTolerance(kVETAimedTolerance);
    Lay(gun);
    mState = kAim;
}

void VehicleEngageThreatBehavior::Reaim(Gun& gun) {
    // With the fallbacks the factor lies between 0.2 and 0.9, so an error can only shrink: 0.3
    // times 0.5 leaves 0.15.
    mAimError *= VETRandom(VETConstant(kVETConstError1, 0.2f), VETConstant(kVETConstError2, 0.9f));
    if (gun.mAI->mWeaponChoice.mMode == AIVehicleWeaponChoice::kThrown) {
        mAimPoint =
            AIBallisticAimPoint(AimWithError(mTargetPoint), gun.mVehicle->GetMuzzlePosition(gun.mSlot));
    } else {
        mAimPoint = AimWithError(mTargetPoint);
    }
    mState = kAim;
}

void VehicleEngageThreatBehavior::AimPhase(Gun& gun) {
    Lay(gun);
    // Choosing again restarts the aim time and may switch to a burst if the distance has changed.
    if (!gun.mVehicle->IsTurretWithinLimits()) {
        mState = kChoose;
    } else if (gun.mNow - mStateTime >= VETConstant(kVETConstAimTime, 7.5f)) {
        mState = kFire;
        mStateTime = gun.mNow;
    } else {
        Reaim(gun);
    }
}

// The trigger is pulled in each frame the turret is aimed, until the trigger time, 0.25 seconds by
// fallback, is over. If the turret is not aimed within it, the phase ends without a pull.
void VehicleEngageThreatBehavior::FirePhase(Gun& gun) {
    Lay(gun);
    if (gun.mVehicle->IsTurretAimed()) {
        gun.mAI->PullTrigger();
    }
    if (gun.mNow - mStateTime >= VETConstant(kVETConstTrigger, 0.25f)) {
        Reaim(gun);
        // Has to follow Reaim, which sets kAim.
        mState = kChoose;
    }
}

void VehicleEngageThreatBehavior::StartBurst(Gun& gun) {
    const KvVector3 u = VETUnit(mTargetPoint - gun.mVehicle->GetMuzzlePosition(gun.mSlot));
    const KvVector3 side = KvVector3::Cross(KvSimSettings::Get().mUpAxis, u);
    // The fallback sweep of 0.15 gives an offset of 0.3 to the side of the target.
    mAimError = 2.0f * VETConstant(kVETConstSweep, 0.15f);
    // Swept from the side the weapon points to, seen from above.
    if (KvVector3::Cross(gun.mVehicle->GetMuzzleDirection(gun.mSlot), u).z < 0.0f) {
        mAimError = -mAimError;
    }
    const float rise = VETRandom(0.1f, 0.3f);
    mAimPoint = mTargetPoint + side * mAimError;
    mAimPoint.z = mTargetPoint.z + rise;
    // The target point is raised as well because the next frames build their aim from it. Doing so
    // after mAimPoint.z is set counts the rise once.
    mTargetPoint.z += rise;
    // The sign of the error only gives the side, so its size is used: 0.3 allows about 0.58,
    // against 0.2 for an aimed shot.
    gun.mVehicle->SetTurretTolerance(2.0f * std::tanh(std::fabs(mAimError)));
    gun.mAI->SetTurretTarget(mAimPoint);
    mState = kBurst;
}

void VehicleEngageThreatBehavior::BurstPhase(Gun& gun) {
    const float e = gun.mNow - mStateTime;
    const float settle = VETConstant(kVETConstSettle, 0.25f);
    // Both times are drawn anew in each frame, so start and end are a matter of chance. With the
    // fallback of 0.25 the trigger is never pulled before 0.25 seconds and is pulled in each frame
    // from 0.75 on; the burst ends at 0.75 seconds at the earliest and by 2.75 for certain.
    const float a = VETRandom(settle, settle + 0.5f);
    const float b = VETRandom(0.5f, 2.0f);
    Lay(gun);
    if (e >= a) {
        gun.mAI->PullTrigger();
    }
    if (e >= a + b) {
        mState = kChoose;
    }
}
