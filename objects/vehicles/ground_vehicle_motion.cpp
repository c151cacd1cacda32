// The ground vehicle's move in one frame: speed toward the target, the firing lurch, the move cut
// into steps no longer than the vehicle, walls and vehicles ahead, soldiers run over, the hull
// turned to its facing and the wheels steered and spun.
#include <cmath>

#include "animation/human/human_motion.h"
#include "data/files/vehicle_file.h"
#include "framework/objects/clock.h"
#include "objects/human/sim_human.h"
#include "objects/vehicles/sim_ground_vehicle.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"
#include "world/rooms/voxel_contents.h"

namespace {

// The hull's own axes: x runs forward and z up. The side axis is -y, and SpinWheels counts the
// wheel angle down about it under forward throttle.
const KvVector3 kMotionUp{0.0f, 0.0f, 1.0f};
const KvVector3 kMotionForward{1.0f, 0.0f, 0.0f};
const KvVector3 kMotionSide{0.0f, -1.0f, 0.0f};
constexpr float kMotionPi = 3.14159265f;
// 40 degrees, the lock that SteerAngle clamps to on either side.
constexpr float kMaxSteer = kMotionPi * 0.22222222f;
// 45 degrees to either side of the facing, so the cone is 90 degrees wide in all.
constexpr float kBlockingCone = kMotionPi * 0.25f;
// More steps than any frame's move needs; a longer loop would be damaged numbers.
constexpr int32_t kMaxMoveSteps = 256;
constexpr uint8_t kRunOverBone = 3;
constexpr uint8_t kRunOverWound = 0x11;

float MotionNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

// Zero without a clock: speed then gains no step, and UpdateSpeed must guard its division by the
// frame time.
float MotionFrameTime() {
    return gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
}

// Takes off or adds one turn at most, which is enough for angles within three half turns of zero.
// The difference of two headings that each lie within half a turn is always inside that.
float MotionWrap(float angle) {
    if (std::fabs(angle) > kMotionPi) {
        angle = angle > 0.0f ? angle - 2.0f * kMotionPi : angle + 2.0f * kMotionPi;
    }
    return angle;
}

bool MotionSame(const KvVector3& a, const KvVector3& b) {
    return std::fabs(a.x - b.x) <= 1e-6f && std::fabs(a.y - b.y) <= 1e-6f && std::fabs(a.z - b.z) <= 1e-6f;
}

// A vector too short to divide by gives the default vector instead of infinities, so callers can
// test the result for zero length.
KvVector3 MotionUnit(const KvVector3& v) {
    const float length = v.Length();
    return length > 1e-9f ? v * (1.0f / length) : KvVector3();
}

} // namespace

// The wrap comes before the clamp so that the wheels turn the short way: 185 degrees becomes -175
// and then -40, where clamping first would give +40.
float SimGroundVehicle::SteerAngle(float heading, float facing) {
    const float steer = MotionWrap(heading - facing);
    return steer > kMaxSteer ? kMaxSteer : (steer < -kMaxSteer ? -kMaxSteer : steer);
}

// mSpeed is a magnitude and the throttle bits carry the direction: 1 is forward, 2 is reverse, and
// forward wins if both are set. With neither bit the step and the sign are zero, so the speed is
// kept while the velocity is zero.
void SimGroundVehicle::UpdateSpeed() {
    const float dt = MotionFrameTime();
    float v = mCurrentState.mSpeed;
    const float t = mCurrentState.mTargetSpeed;
    const bool accelerating = std::fabs(t - v) > 1e-6f && t > v;
    const bool braking = std::fabs(t - v) > 1e-6f && t < v;
    float acceleration = mVehicleData ? mVehicleData->mAcceleration : 0.0f;
    float deceleration = mVehicleData ? mVehicleData->mDeceleration : 0.0f;
    // The lurch replaces the record's rates. From rest, 10 a second for 0.3 s reaches 3, and 5 a
    // second then brings that back to zero in the 0.6 s of the second phase.
    if (mLurchState == 1) {
        acceleration = deceleration = 10.0f;
    } else if (mLurchState == 2) {
        acceleration = deceleration = 5.0f;
    }
    float step = 0.0f;
    float sign = 0.0f;
    if (mCurrentState.mThrottle & 1u) {
        step = accelerating ? acceleration * dt : (braking ? deceleration * dt : 0.0f);
        sign = 1.0f;
    } else if (mCurrentState.mThrottle & 2u) {
        step = dt * (accelerating ? acceleration : deceleration);
        sign = -1.0f;
    }
    // A step that would pass the target lands on it: at 9.9 with target 10 and step 0.2 the speed
    // becomes 10, so it doesn't swing around the target.
    if (accelerating) {
        v = v + step < t ? v + step : t;
    } else if (braking) {
        v = v - step > t ? v - step : t;
    }
    mCurrentState.mVelocity = KvVector3();
    auto* driver = dynamic_cast<SimHuman*>(mDriver);
    // A wheeled vehicle without a living, seated driver stops dead instead of braking. The
    // velocity was cleared above, so returning here leaves it zero. A tracked vehicle goes on with
    // its speed.
    if (mWheeled && (!driver || driver->IsDead() || !driver->mInVehicle)) {
        mCurrentState.mTargetSpeed = 0.0f;
        mCurrentState.mSpeed = 0.0f;
        mCurrentState.mAcceleration = KvVector3();
        return;
    }
    mCurrentState.mVelocity = mForward * (sign * v);
    mCurrentState.mSpeed = v;
    mCurrentState.mAcceleration = dt > 0.0f ? mForward * ((step / dt) * sign) : KvVector3();
}

// Runs the two phases of the lurch. State 1 drives toward speed 5 for 0.3 s, forward or back by
// mLurchForwardFirst; state 2 drives the other way toward speed 0 for 0.6 s; then the state
// returns to 0. mLurchStart is reset between the phases, so each is timed from its own start.
void SimGroundVehicle::UpdateLurch(float now) {
    const bool forwardFirst = mLurchForwardFirst != 0;
    const auto throttle = [](bool forward) { return static_cast<uint8_t>(forward ? 1u : 2u); };
    if (mLurchState == 1) {
        if (now - mLurchStart < 0.3f) {
            mCurrentState.mTargetSpeed = 5.0f;
            mCurrentState.mThrottle = throttle(forwardFirst);
            return;
        }
        // Other machines leave the throttle alone at the change of phase; the state 2 branch sets
        // it for them on the next call.
        if (IsLocalAuthority()) {
            mCurrentState.mThrottle = throttle(!forwardFirst);
        }
        mLurchState = 2;
        mLurchStart = now;
    } else if (mLurchState == 2) {
        if (now - mLurchStart < 0.6f) {
            mCurrentState.mTargetSpeed = 0.0f;
            mCurrentState.mThrottle = throttle(!forwardFirst);
            return;
        }
        if (IsLocalAuthority()) {
            mCurrentState.mTargetSpeed = 0.0f;
            mCurrentState.mThrottle = 0;
        }
        mLurchState = 0;
    }
}

// The order matters. UpdateOrientation refreshes mForward, which UpdateSpeed turns into a
// velocity, and Integrate turns that into the wanted end position. The path from start to end is
// then walked again in checked steps, and these decide where the vehicle really stands.
void SimGroundVehicle::UpdateMovement() {
    UpdateOrientation();
    const KvVector3 start = mCurrentState.mPosition;
    const float now = MotionNow();
    // The first frame takes its motion from the received state, so the vehicle doesn't start from
    // rest or swing round from a default facing. The position is not taken here.
    if (!mMotionStarted) {
        mMotionStarted = 1;
        mCurrentState.mVelocity = mReceivedState.mVelocity;
        mCurrentState.mSpeed = mReceivedState.mVelocity.Length();
        mCurrentState.mFacing = mReceivedState.mFacing;
        mCurrentState.mHeading = mReceivedState.mHeading;
        mCurrentState.mFacingDir = mReceivedState.mFacingDir;
    }
    // Before UpdateSpeed, which reads the target, throttle and lurch state set here.
    if (mLurchState != 0) {
        UpdateLurch(now);
    }
    if (IsLocalAuthority()) {
        UpdateSpeed();
    }
    mCurrentState.Integrate(now, mReceivedState.mFacing);
    const KvVector3 end = mCurrentState.mPosition;

    KvVector3 centre;
    float radius = 0.0f;
    if (!mBox.IsEmpty()) {
        mBox.GetBoundingSphere(centre, radius);
    }
    // An empty box, or one with a damaged size, falls back to 0.05, so the steps below keep a
    // usable length.
    radius = radius > 0.05f && std::isfinite(radius) ? radius : 0.05f;
    // Terrain following works on mCurrentState.mPosition, so the position is put in there and read
    // back with its corrected height before the level change is worked out.
    const auto follow = [&](const KvVector3& from, KvVector3& position) {
        mCurrentState.mPosition = position;
        if (mWheeled) {
            mWheelsSettled = FollowTerrainWheeled() ? 1 : 0;
        } else {
            FollowTerrainTracked();
        }
        position = mCurrentState.mPosition;
        MoveToLevelAcross(from, position);
    };
    KvVector3 prev = start;
    bool blocked = false;
    mCollided = 0;
    // With radius 2 and a move of 5, the steps end at 1.9 and 3.8; the 1.2 left is within the
    // radius and goes to the final move below. Steps shorter than the radius keep a thin obstacle
    // from being jumped.
    for (int32_t steps = 0; steps < kMaxMoveSteps && !blocked; ++steps) {
        const float dx = end.x - prev.x;
        const float dy = end.y - prev.y;
        // Height is left out because terrain following sets it. Written as a negation, the test
        // also ends the loop when a coordinate is not a number.
        if (!(dx * dx + dy * dy > radius * radius)) {
            break;
        }
        KvVector3 position = prev + MotionUnit(end - prev) * (radius * 0.95f);
        // When blocked, CheckMove has set the position back to prev, so the terrain step below
        // settles the vehicle where it already stood.
        blocked = CheckMove(prev, position);
        mCollided = blocked ? 1 : 0;
        follow(prev, position);
        prev = position;
    }
    const bool still = MotionSame(mCurrentState.mVelocity, KvVector3());
    if (!blocked) {
        KvVector3 position = end;
        if (CheckMove(prev, position)) {
            mCollided = 1;
        }
        follow(prev, position);
    } else {
        mCurrentState.mPosition = prev;
    }
    if (mWheeled) {
        UpdateWheeledSounds();
        // Wheels don't turn against an obstacle or while the velocity is zero.
        if (!mCollided && !still) {
            SpinWheels();
        }
    } else {
        UpdateTrackedEffects();
    }
    UpdateBodySway();
}

void SimGroundVehicle::UpdateAfterMove() {
    SimVehicle::UpdateAfterMove();
    RelinkToVoxels();
    // On the authority the received state mirrors its own, so the next Integrate is given its own
    // facing.
    if (IsLocalAuthority()) {
        mReceivedState.Copy(mCurrentState);
    }
}

// Returns whether the move is blocked, and then also puts position back to prev. A vehicle that
// hasn't moved skips the wall test but still sweeps for vehicles and soldiers. With no level
// found, the move passes unchecked.
bool SimGroundVehicle::CheckMove(const KvVector3& prev, KvVector3& position) {
    const bool moved = !MotionSame(prev, position);
    KvSimRoom* room = mRoom;
    bool wall = false;
    if (moved) {
        if (!mLevel && mRoom) {
            mLevel = mRoom->FindLevelAt(prev + kMotionUp);
        }
        if (!mLevel) {
            return false;
        }
        KvSimLevel* level =
            mLevel->GetLevelAcross(KvVector2(prev.x, prev.y), KvVector2(position.x, position.y));
        level = level ? level : mLevel;
        room = level->mRoom ? level->mRoom : room;
        uint8_t canopy = 0;
        const KvQuaternion turn(kMotionUp, mCurrentState.mFacing);
        if (level->RectangleOverlaps(position, turn, KvVector2(mBox.mMin.x, mBox.mMin.y),
                                     KvVector2(mBox.mMax.x, mBox.mMax.y), mBox.mMax.z - mBox.mMin.z, canopy,
                                     false, true)) {
            position = prev;
            wall = true;
        }
    }
    // Swept even after a wall hit, from the restored position, so soldiers at the hull are still
    // run over.
    const bool vehicle = SweepControllers(room, position, moved);
    if (vehicle) {
        position = prev;
    }
    return wall || vehicle;
}

// Candidates come from the voxels this vehicle is linked to, which UpdateAfterMove refreshes.
// Overlapping vehicles in the blocking cone stop the move; humans go to RunOverHuman and don't
// block.
bool SimGroundVehicle::SweepControllers(KvSimRoom* room, const KvVector3& position, bool moved) {
    (void)room;
    const KvQuaternion turn = GetWorldOrientation();
    const KvVector3 at = moved ? position : GetWorldPosition();
    // A controller can be linked to several voxels. The fresh stamp marks those already handled,
    // and marks this vehicle too, so it never meets itself.
    gKvVoxelQueryStamps.Next();
    const uint32_t stamp = gKvVoxelQueryStamps.mControllers;
    mQueryStamp = stamp;
    bool blocked = false;
    for (KvVoxelControllerLink* own = mVoxelLinks.mFirst; own; own = own->mNextOfController) {
        for (KvVoxelControllerLink* link = own->mVoxel ? own->mVoxel->mControllers.mFirst : nullptr; link;
             link = link->mNextOfVoxel) {
            KvVoxelOccupant* occupant = link->mController;
            if (!occupant || occupant->mQueryStamp == stamp) {
                continue;
            }
            occupant->mQueryStamp = stamp;
            auto* other = dynamic_cast<OruSimController*>(occupant);
            if (!other || other == this || other->mCollision2DKind == kCollisionNone) {
                continue;
            }
            if (other->IsVehicle()) {
                if (other->mBox.IsEmpty() || mBox.IsEmpty() ||
                    !mBox.OverlapsOriented(turn, at, other->mBox, other->GetWorldOrientation(),
                                           other->GetWorldPosition())) {
                    continue;
                }
                const KvVector3 toOther = MotionUnit(other->GetWorldPosition() - at);
                float cosine = KvVector3::Dot(mCurrentState.mFacingDir, toOther);
                // Rounding can push the product just past 1, where acos has no result.
                cosine = cosine > 1.0f ? 1.0f : (cosine < -1.0f ? -1.0f : cosine);
                if (std::acos(cosine) <= kBlockingCone) {
                    blocked = true;
                }
            } else if (other->IsHuman()) {
                RunOverHuman(other);
            }
        }
    }
    return blocked;
}

// Posts the wound from the authority alone, so the machines don't each report it. The soldier must
// overlap the hull in height and width, stand at the face being driven into, and the vehicle must
// be fast enough.
void SimGroundVehicle::RunOverHuman(OruSimController* human) {
    auto* soldier = dynamic_cast<SimHuman*>(human);
    if (!soldier || !IsLocalAuthority() || soldier->IsDead() || mBox.IsEmpty()) {
        return;
    }
    KvVector3 p;
    // The conjugate undoes the hull's rotation, giving the soldier's place along the hull's own
    // axes.
    GetWorldOrientation().Conjugate().RotateVector(p, soldier->GetPosition() + soldier->mCollisionOffset -
                                                          mCurrentState.mPosition);
    const float radius = soldier->mCylinder2DRadius;
    const float height = soldier->mCylinder2DHeight;
    if (p.z > mBox.mMax.z || p.z + height < mBox.mMin.z ||
        std::fabs(p.y) > ((mBox.mMax.y - mBox.mMin.y) + radius) * 0.5f) {
        return;
    }
    // With a hull 4 long and a soldier of radius 0.3 the reach is 2.3, so forward throttle accepts
    // x from 2.1 to 2.5 and reverse from -2.5 to -2.1.
    const float reach = (mBox.mMax.x - mBox.mMin.x) * 0.5f + radius;
    float along = 0.0f;
    if (mCurrentState.mThrottle & 1u) {
        if (p.x < reach - 0.2f || p.x > reach + 0.2f) {
            return;
        }
        along = 1.0f;
    } else if (mCurrentState.mThrottle & 2u) {
        if (p.x < -reach - 0.2f || p.x > 0.2f - reach) {
            return;
        }
        along = -1.0f;
    } else {
        return;
    }
    if (mCurrentState.mSpeed < (mWheeled ? kRunOverSpeedWheeled : kRunOverSpeedTracked)) {
        return;
    }
    // The soldier is thrown the way the vehicle drives.
    KvVector3 direction(mCurrentState.mFacingDir.x * along, mCurrentState.mFacingDir.y * along, 0.0f);
    direction = MotionUnit(direction);
    soldier->PostWound(kRunOverBone, kRunOverWound, p, direction,
                       soldier->GetMotion().ChooseDeathMotion(kRunOverBone));
}

void SimGroundVehicle::UpdateOrientation() {
    const float steer = SteerAngle(mCurrentState.mHeading, mCurrentState.mFacing);
    if (mSceneNode) {
        KvVector3 up;
        // The tilt already on the node is recovered from where it sends the up axis, then combined
        // with a yaw from the current facing, so turning keeps the slope of the ground.
        mSceneNode->GetLocalOrientation().RotateVector(up, kMotionUp);
        const KvQuaternion tilt(kMotionUp, up);
        const KvQuaternion yaw(kMotionUp, mCurrentState.mFacing);
        KvQuaternion turn;
        QuaternionMultiply(turn, tilt, yaw);
        mSceneNode->SetLocalTransform(mSceneNode->GetLocalPosition(), turn, mSceneNode->GetLocalScale());
    }
    MarkTransformDirty();
    if (!mWheeled) {
        GetWorldOrientation().RotateVector(mForward, kMotionForward);
        return;
    }
    const int32_t n = mWheels.GetCount();
    // The direction below needs a front and a rear wheel on both sides; with fewer than four the
    // hull's own forward axis serves.
    if (n < 4) {
        GetWorldOrientation().RotateVector(mForward, kMotionForward);
        return;
    }
    const auto point = [&](int32_t i) {
        const VehicleWheel& w = mWheels[i];
        KvVector3 p = w.mRestPosition;
        p.z -= w.mLength - w.mRestLength;
        return ToWorldPoint(p);
    };
    // The first half of the wheels is the left side and the second half the right, each from front
    // to rear. With four wheels the pairs are 0 and 1, then 2 and 3, and the mean of both
    // directions follows the ground under the wheels.
    const KvVector3 left = MotionUnit(point(0) - point(n / 2 - 1));
    const KvVector3 right = MotionUnit(point(n / 2) - point(n - 1));
    const KvVector3 forward = MotionUnit((left + right) * 0.5f);
    // Wheels that coincide give no direction; the last good one is kept.
    if (forward.LengthSquared() > 0.0f) {
        mForward = forward;
    }
    mWheels[0].mSteerAngle = steer;
    mWheels[n / 2].mSteerAngle = steer;
}

// Turns the distance rolled into an angle: speed 8 on a radius of 0.4 over 0.05 s is 1 radian. All
// wheels share the first wheel's radius.
void SimGroundVehicle::SpinWheels() {
    if (mWheels.GetCount() == 0 || !(mWheels[0].mRestRadius > 0.0f)) {
        return;
    }
    float spin = (mCurrentState.mSpeed / mWheels[0].mRestRadius) * MotionFrameTime();
    if (mCurrentState.mThrottle & 1u) {
        spin = -spin;
    }
    // A damaged value added to mSpinAngle would stay there for good.
    if (!std::isfinite(spin)) {
        return;
    }
    for (VehicleWheel& wheel : mWheels) {
        KvQuaternion turn;
        QuaternionMultiply(turn, KvQuaternion(kMotionUp, wheel.mSteerAngle),
                           KvQuaternion(kMotionSide, wheel.mSpinAngle));
        if (wheel.mNode) {
            wheel.mNode->SetLocalTransform(wheel.mNode->GetLocalPosition(), turn,
                                           wheel.mNode->GetLocalScale());
        }
        float angle = wheel.mSpinAngle + spin;
        if (angle > 2.0f * kMotionPi) {
            angle -= 2.0f * kMotionPi;
        } else if (angle < 0.0f) {
            angle += 2.0f * kMotionPi;
        }
        wheel.mSpinAngle = angle;
    }
}

// A deflating tyre shrinks in a straight line from its rest radius to 0.7 of it over one second,
// so half a second gives 0.85. mFlat stays set afterwards; clearing mDeflating ends the work.
void SimGroundVehicle::UpdateModelAnimation() {
    SimVehicle::UpdateModelAnimation();
    const float now = MotionNow();
    for (VehicleWheel& wheel : mWheels) {
        if (!wheel.mFlat || !wheel.mDeflating) {
            continue;
        }
        const float t = now - wheel.mDeflateStart;
        if (t > 1.0f) {
            wheel.mRadius = 0.7f * wheel.mRestRadius;
            wheel.mDeflating = 0;
        } else {
            wheel.mRadius = wheel.mRestRadius + t * (0.7f * wheel.mRestRadius - wheel.mRestRadius);
        }
    }
}
