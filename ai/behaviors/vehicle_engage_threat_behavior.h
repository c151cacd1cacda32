#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>

#include "ai/core/ai_behavior.h"

// A vehicle's gunner: it lays the weapon on a target point and fires aimed shots after a long
// aim, or sweeps short bursts across the point where the vehicle's range test says so, and holds
// while a friend stands in the line of fire. Its owner, the vehicle's engagement, runs it off any
// stack and keeps its phase between frames.
class VehicleEngageThreatBehavior final : public AIBehaviorOf<114, 14, 2> {
public:
    enum State : int32_t { kChoose = 0, kAim = 1, kFire = 2, kBurst = 3, kBlocked = 4 };
    // Fields after the base.
    static constexpr size_t kRecordSize = 4 + 4 + 4 + 12 + 4 + 8;

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    // One frame of the gunner for the vehicle.
    void UpdateGunner(AIVehicle* vehicle);
    // The point moved by the aim error in a random direction of the half circle toward +y (or,
    // for a negative error, toward -y).
    KvVector3 AimWithError(const KvVector3& point) const;

    int32_t mTargetId = 0;
    float mStateTime = FLT_MAX;
    int32_t mState = kChoose;
    KvVector3 mAimPoint;
    KvVector3 mTargetPoint;
    float mAimError = 1.0f;

private:
    struct Gun;
    void ChooseMode(Gun& gun);
    void StartAimed(Gun& gun);
    void Reaim(Gun& gun);
    void AimPhase(Gun& gun);
    void FirePhase(Gun& gun);
    void StartBurst(Gun& gun);
    void BurstPhase(Gun& gun);
    void Lay(Gun& gun);
};

// Where to lay a gun at the muzzle so that its shell, fired at the game's vehicle projectile
// speed, falls on the target: the lowest elevation from -15 to 45 degrees that reaches the
// target's height, 45 degrees when none does, as the point above or below the target that the
// launch line passes. A target straight above or below the muzzle is aimed at as it is.
KvVector3 AIBallisticAimPoint(const KvVector3& target, const KvVector3& muzzle);
