// State updates from the machine that drives the vehicle: the arrival rhythm, the server's check,
// and the dead reckoning that carries the copies toward where the driven vehicle will be.
#include <cmath>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/maths.h"
#include "framework/messages/game_message.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "objects/vehicles/sim_vehicle.h"
#include "world/rooms/sim_level.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr uint8_t kVehicleStateGroup = 1;
constexpr float kVehicleSnapLift = 2.0f;

} // namespace

// The arrival is timed first, then the server judges the update, then it is decoded into
// mReceivedState, and last ApplyNetworkState brings mCurrentState after it. A sender that may not
// speak is dropped before the timing, so it cannot disturb the average.
void SimVehicle::HandleStateUpdate(KvGameMessage* message) {
    if (!message || !IsStateSenderAllowed(*message)) {
        return;
    }
    const bool authority = IsLocalAuthority();
    const bool server = KvOwnsGroup(kVehicleStateGroup);
    // Comes before the server's check, which takes the new average; a refused update still counts
    // as an arrival.
    RecordUpdateArrival(gKvClock ? gKvClock->GetGameTime() : 0.0f);
    if (server && !mCurrentState.IsPlausibleUpdate(*message, mAverageInterval)) {
        // The sender's vehicle stays where the server has it, and the sender hears so.
        SetPeriodicUpdate(true);
        ResetUpdateTime();
        return;
    }
    // Kept because ApplyUpdate overwrites it: a slot outside the inventory costs the update only
    // its weapon, and the rest is still used.
    const int8_t keptWeapon = mReceivedState.mWeapon;
    if (!mReceivedState.ApplyUpdate(*message, 1)) {
        KvLog("SimVehicle::HandleStateUpdate: damaged state update for vehicle ", GetId(), ", ignored");
        return;
    }
    const int32_t weapon = mReceivedState.mWeapon;
    if (weapon != kNoWeapon && (weapon < 0 || weapon >= mInventory.GetSlotCount())) {
        KvLog("SimVehicle::HandleStateUpdate: vehicle ", GetId(), " was sent weapon ", weapon,
              ", which it does not have; its weapon stays");
        mReceivedState.mWeapon = keptWeapon;
    }
    if (server) {
        ApplyNetworkState(0);
        ResetUpdateTime();
        return;
    }
    // A machine with authority takes the sent place outright. Any other copy glides there unless
    // it is too far off; both sides of that comparison are squared, which saves a root.
    bool snap = authority;
    if (!authority && KvVector3::Subtract(mReceivedState.mPosition, mCurrentState.mPosition).LengthSquared() >
                          kSnapDistance2) {
        snap = true;
    }
    ApplyNetworkState(snap ? 1 : 0);
}

void SimVehicle::RecordUpdateArrival(float time) {
    // Shifts from the oldest end, so each time is copied before it is overwritten.
    for (int32_t i = kArrivalCount - 1; i > 0; --i) {
        mArrivalTimes[i] = mArrivalTimes[i - 1];
    }
    mArrivalTimes[0] = time;
    // The factor is 1/15, the number of intervals between the newest and oldest entries, so it
    // must change together with kArrivalCount. An arrival at 33.2 with the oldest at 30.2 gives
    // 3.0 / 15 = 0.2.
    mAverageInterval = (time - mArrivalTimes[kArrivalCount - 1]) * 0.06666667f;
    mLate = 0;
    mExpectedUpdateTime = time + mAverageInterval;
}

void SimVehicle::ApplyNetworkState(uint8_t snap) {
    SimVehicleState& current = mCurrentState;
    const SimVehicleState& received = mReceivedState;
    const float t = mAverageInterval;
    const bool reckoning = t > 0.0f && std::isfinite(t);
    if (!reckoning) {
        current.mTurnRate = 0.0f;
    }
    const bool destroyed = IsDestroyed();
    if (destroyed || (StopsWithoutDriver() && !mDriver)) {
        current.mVelocity = KvVector3();
        current.mAcceleration = KvVector3();
        current.mSpeed = 0.0f;
    }
    if (!snap && reckoning) {
        // Skipped for a destroyed vehicle, so the zero velocity set above stands.
        if (!destroyed) {
            // Turns the short way round: from 0 to 350 degrees is 350, which becomes -10. One
            // correction is enough while the facings lie less than a turn and a half apart.
            float d = received.mFacing - current.mFacing;
            if (std::fabs(d) > kPi) {
                d += d > 0.0f ? -kTwoPi : kTwoPi;
            }
            current.mTurnRate = d / t;
            const KvVector3 predicted =
                received.mPosition + (received.mVelocity + received.mAcceleration * t) * t;
            current.mVelocity = (predicted - current.mPosition) * (1.0f / t);
        }
    } else {
        current.mPosition = received.mPosition;
        current.mVelocity = received.mVelocity;
        // Moved along with the current position, so the jump does not show as a step between the
        // two states.
        mPreviousState.mPosition = received.mPosition;
        KvVector3 probe = received.mPosition;
        probe.z += kVehicleSnapLift;
        KvSimLevel* level = gKvSimScene ? gKvSimScene->FindLevelAt(probe) : nullptr;
        // Where no level with a room is found, the old room and level stay.
        if (level && level->mRoom) {
            mLevel = level;
            SetRoom(level->mRoom);
            mEyeRoom = level->mRoom;
            mWeaponRoom = level->mRoom;
        }
    }
    current.mHeadingDir = received.mHeadingDir;
    current.mThrottle = received.mThrottle;
    current.mHeading = received.mHeading;
    current.mTurretFlags = received.mTurretFlags;
    current.mAimPoint = received.mAimPoint;
    current.mWeapon = received.mWeapon;
    // Compared with the previous state because current.mWeapon has already been overwritten.
    if (current.mWeapon != mPreviousState.mWeapon) {
        SelectWeapon(current.mWeapon);
    }
}
