/*
 * Keeps a soldier's body in step with the ground, seat or gun that carries him, and tests what
 * lies ahead of him. The position and heading in mState lead; the world position and orientation
 * are derived from them or from the seat, and the transform is marked dirty after each change.
 * Level, centre level, room and eye room describe one place and are moved together. The ground
 * tilt starts from the spine point, so the body points must be refreshed before it. Climbing and
 * obstruction are queries, yet both also leave a result in shared state.
 */
#include <cmath>

#include "animation/human/human_motion.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/maths.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_params.h"
#include "framework/objects/game_object_mgr.h"
#include "objects/human/sim_human.h"
#include "objects/weapons/sim_gun.h"
#include "simulation/camera/sim_camera.h"
#include "world/primitives/floor_triangle.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"
#include "world/scene/sim_settings.h"

namespace {

// The share of the remaining tilt closed on each call, not per second: with a fixed target, 20
// degrees off becomes 18, then 16.2.
constexpr float kTiltBlend = 0.1f;
// Where the ground samples start above the spine, and how far ahead and aside they reach.
constexpr float kGroundSampleRise = 1.7f;
// Applied ahead and aside at once, so a sample lies about 0.57 from the spine on the diagonal.
constexpr float kGroundSampleReach = 0.4f;
// The greatest height difference allowed between any two of the three samples.
constexpr float kGroundSampleAgreement = 1.2f;
constexpr float kGroundFallbackRise = 1.2f;
// The slope of a single triangle is read over this span.
constexpr float kSlopeSpan = 0.1f;
// About 1.49 radians, just short of straight up or down, where a look direction no longer has a
// yaw.
constexpr float kSeatPitchLimit = kHalfPi - 0.08f;
constexpr float kClimbReach = 0.8f;
constexpr float kClimbHalfReach = 0.4f;
constexpr float kClimbRise = 1.2f;
// The two limits below are 80 and 60 per cent of this reach.
constexpr float kObstructionReach = 1.2f;
constexpr float kObstructionFar = 0.96f;
constexpr float kObstructionNear = 0.72f;
// What the obstruction ray stops at: the ray mode of the soldiers' clearance tests.
constexpr uint32_t kObstructionRayMode = 0x838;

// The order fixes which entry of mLimbPoints each bone fills.
const int32_t kLimbBones[SimHuman::kLimbPointCount] = {8, 11, 13, 10};

KvVector2 BodyFlat(const KvVector3& v) {
    return KvVector2(v.x, v.y);
}

// The horizontal part of a direction, of unit length; ahead along x when it has none.
KvVector3 Horizontal(const KvVector3& v) {
    KvVector3 flat(v.x, v.y, 0.0f);
    // The length test alone would let NaN through, since every comparison with NaN is false; the
    // finite checks catch it.
    if (flat.LengthSquared() <= 1e-12f || !std::isfinite(flat.x) || !std::isfinite(flat.y)) {
        return KvVector3(1.0f, 0.0f, 0.0f);
    }
    return flat.Normalize();
}

float YawOf(const KvVector3& v) {
    return SimHumanState::WrapYaw(std::atan2(v.y, v.x));
}

// The floor below a point on a level, the level crossings on the way from `from` followed.
bool SampleFloor(KvSimLevel* level, const KvVector3& from, const KvVector3& point, KvVector3& floor) {
    if (!level) {
        return false;
    }
    // The walk starts on the level of `from`, so that point must lie on the level passed in.
    // Without a level or a floor the result is false and `floor` is left untouched.
    KvSimLevel* at = level->GetLevelAcross(BodyFlat(from), BodyFlat(point));
    const KvFloorTriangle* triangle = nullptr;
    float height = 0.0f;
    if (!at || !at->FindFloorBelow(point, triangle, height)) {
        return false;
    }
    floor = KvVector3(point.x, point.y, height);
    return true;
}

// The up axis onto the upward normal.
KvQuaternion TiltTowards(KvVector3 normal) {
    // Callers may pass a normal of either sign. Turned upward first, it cannot tip the soldier
    // upside down.
    if (normal.z < 0.0f) {
        normal = normal * -1.0f;
    }
    if (normal.LengthSquared() <= 1e-12f) {
        return KvQuaternion();
    }
    normal.Normalize();
    return KvQuaternion(KvVector3(0.0f, 0.0f, 1.0f), normal);
}

} // namespace

// Stores the bone positions as they are now; readers such as the ground tilt see these copies
// until the next call.
void SimHuman::UpdateBodyPoints() {
    mSightPoint = GetBonePosition(kHumanBoneHeadId);
    mSpinePoint = GetBonePosition(kHumanBoneSpineRootId);
    for (int32_t i = 0; i < kLimbPointCount; ++i) {
        mLimbPoints[i] = GetBonePosition(kLimbBones[i]);
    }
}

namespace {

// Moves the stored tilt a step towards the target and builds the orientation from tilt and
// heading. The tilt is stored without the heading, so turning on a slope does not disturb the
// blend. The order of the factors matters, as quaternion products do not commute.
void ApplyTilt(SimHuman& human, const KvQuaternion& target) {
    KvQuaternion tilt;
    QuaternionSlerp(tilt, human.GetGroundTilt(), target, kTiltBlend);
    human.SetGroundTilt(tilt);
    const KvQuaternion heading(KvVector3(0.0f, 0.0f, 1.0f), human.mState.mHeading);
    QuaternionMultiply(human.mWorldOrientation, tilt, heading);
    human.MarkTransformDirty();
}

} // namespace

// Blends towards no tilt, so a leaning soldier straightens over several calls.
void SimHuman::UpdateUprightOrientation() {
    ApplyTilt(*this, KvQuaternion());
}

void SimHuman::UpdateGroundOrientation() {
    // Stays at no tilt when neither the samples nor the triangle give a slope, so the soldier
    // eases upright.
    KvQuaternion target;
    const KvVector3 facing = Horizontal(mState.mHeadingVector);
    // The facing turned a quarter to the left: (1, 0) gives (0, 1).
    const KvVector3 left(-facing.y, facing.x, 0.0f);
    const KvVector3 a = mSpinePoint + KvVector3(0.0f, 0.0f, kGroundSampleRise);
    const KvVector3 b = a + (facing + left) * kGroundSampleReach;
    const KvVector3 c = a + (facing - left) * kGroundSampleReach;
    KvVector3 fa;
    KvVector3 fb;
    KvVector3 fc;
    const bool found =
        SampleFloor(mLevel, a, a, fa) && SampleFloor(mLevel, a, b, fb) && SampleFloor(mLevel, a, c, fc);
    // All three pairs are needed: floors at 0, -0.7 and 0.7 are each within 1.2 of the first, but
    // the last two are 1.4 apart, as across a ledge.
    if (found && std::fabs(fa.z - fb.z) <= kGroundSampleAgreement &&
        std::fabs(fa.z - fc.z) <= kGroundSampleAgreement &&
        std::fabs(fb.z - fc.z) <= kGroundSampleAgreement) {
        // Facing along x on flat ground the edges are (0.4, 0.4) and (0.4, -0.4), whose cross
        // product points down with z -0.32; TiltTowards turns it up.
        target = TiltTowards(KvVector3::Cross(fb - fa, fc - fa));
    } else if (mLevel) {
        // Samples that miss or disagree: the slope of the one triangle underfoot.
        const KvVector3 p = mState.mPosition + KvVector3(0.0f, 0.0f, kGroundFallbackRise);
        const KvFloorTriangle* triangle = nullptr;
        float height = 0.0f;
        if (mLevel->FindFloorBelow(p, triangle, height) && triangle) {
            // The rise of the triangle's plane over the span along each axis. A floor climbing
            // 0.05 along x gives the normal (-0.05, 0, 0.1), which leans away from the climb.
            const float dx = triangle->HeightAt(p.x + kSlopeSpan, p.y) - height;
            const float dy = triangle->HeightAt(p.x, p.y + kSlopeSpan) - height;
            target = TiltTowards(KvVector3(-dx, -dy, kSlopeSpan));
        }
    }
    ApplyTilt(*this, target);
}

void SimHuman::UpdateSeatedOrientation() {
    // The seat's rotation is taken whole, without blending. The stored ground tilt is not changed.
    mWorldOrientation = mSeatRotation;
    MarkTransformDirty();
}

void SimHuman::RelinkToVoxels() {
    KvSimController::RelinkToVoxels();
    // The rest is a fallback for a soldier whom the ordinary linking left without any voxel; it
    // looks his level up afresh from his position.
    if (!mVoxelLinks.IsEmpty() || !gKvSimScene) {
        return;
    }
    const KvVector3 p = mState.mPosition;
    KvSimLevel* level = gKvSimScene->FindLevelAt(p + KvVector3(0.0f, 0.0f, KvSimSettings::Get().mStepHeight));
    if (!level) {
        return;
    }
    mLevel = level;
    if (level->mRoom && level->mRoom != mRoom) {
        SetRoom(level->mRoom);
        // The first attempt was made with the old room, so the linking is repeated once the room
        // has changed.
        KvSimController::RelinkToVoxels();
    }
    mEyeRoom = mRoom;
    KvSimLevel* centre = gKvSimScene->FindLevelAt(p + mCollisionOffset);
    mCentreLevel = centre ? centre : level;
}

void SimHuman::SetSeatLevel(KvSimLevel* level) {
    if (!level) {
        return;
    }
    mLevel = level;
    mCentreLevel = level;
    if (level->mRoom && level->mRoom != mRoom) {
        SetRoom(level->mRoom);
    }
    mEyeRoom = mRoom;
}

// Places the soldier on a seat and turns him with it. With keepAim his look is set to the seat's
// facing; without it his look turns by as much as the seat has turned since the last call.
void SimHuman::SetSeatTransform(const KvVector3& position, const KvQuaternion& rotation, bool keepAim) {
    // Tested before anything is written, so a bad position leaves the old seat whole.
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) {
        KvLog("SimHuman::SetSeatTransform: game object id ", GetId(), " was given no position, seat kept");
        return;
    }
    mSeatRotation = rotation;
    KvVector3 turned;
    rotation.RotateVector(turned, KvVector3(1.0f, 0.0f, 0.0f));
    const KvVector3 facing = Horizontal(turned);
    mState.mPosition = position;
    mState.mHeadingVector = facing;
    mState.mHeading = YawOf(facing);
    if (keepAim) {
        mState.mLookDirection = facing;
        mState.UpdateAnglesFromDirection();
    } else {
        // Needs the facing of the previous call, which is why mSeatFacing is replaced only further
        // down. A seat that turns from yaw 0.5 to 0.7 moves a look yaw of 1.0 to 1.2.
        const float turn = YawOf(facing) - YawOf(mSeatFacing);
        mState.mLookYaw = SimHumanState::WrapYaw(mState.mLookYaw + turn);
        float pitch = mState.mLookPitch;
        pitch =
            pitch > kSeatPitchLimit ? kSeatPitchLimit : (pitch < -kSeatPitchLimit ? -kSeatPitchLimit : pitch);
        mState.mLookPitch = pitch;
        // Here the angles lead and the direction follows from them; the other branch goes the
        // opposite way.
        mState.UpdateLookDirection();
    }
    mSeatFacing = facing;
    mWorldPosition = position;
    mWorldOrientation = rotation;
    MarkTransformDirty();
}

void SimHuman::EnterSeat(const KvVector3& position, const KvQuaternion& rotation, KvSimLevel* level,
                         int32_t vehicleId) {
    mInVehicle = 1;
    mVehicleId = vehicleId;
    SetSeatLevel(level);
    // On entry there is no earlier facing of this seat to turn from, so the look starts along the
    // seat.
    SetSeatTransform(position, rotation, true);
    // The posture is held by both the motion and the state, and the two are set together.
    mMotion->SetPosture(static_cast<int32_t>(kPostureSeated));
    mState.mPostureA = kPostureSeated;
    mState.mItemFlags = static_cast<uint8_t>(mState.mItemFlags & ~kActionTrigger);
    uint16_t cleared = kInputRun | kInputShuffle;
    // While the free camera is active the moving flag is left as it is.
    if (!gFreeCameraActive) {
        cleared = static_cast<uint16_t>(cleared | kInputMoving);
    }
    mState.mActionFlags = static_cast<uint16_t>(mState.mActionFlags & ~cleared);
    mTurningLeft = 0;
    mTurningRight = 0;
}

// Puts the soldier back on his feet facing the given direction. A null level keeps the present
// one, and a position that is not finite keeps the one he sat at.
void SimHuman::ExitSeat(const KvVector3& direction, const KvVector3& position, KvSimLevel* level) {
    mInVehicle = 0;
    mVehicleId = -1;
    mSeatFacing = KvVector3(1.0f, 0.0f, 0.0f);
    if (level) {
        mLevel = level;
        mCentreLevel = level;
        if (level->mRoom && level->mRoom != mRoom) {
            SetRoom(level->mRoom);
        }
    }
    mEyeRoom = mRoom;
    if (std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z)) {
        mState.mPosition = position;
    } else {
        KvLog("SimHuman::ExitSeat: game object id ", GetId(),
              " was given no position, it stays where it sat");
    }
    const KvVector3 facing = Horizontal(direction);
    mState.mHeadingVector = facing;
    mState.mLookDirection = facing;
    mState.mHeading = YawOf(facing);
    mState.UpdateAnglesFromDirection();
    mMotion->SetPosture(0);
    mState.mPostureA = 0;
    mWorldPosition = mState.mPosition;
    MarkTransformDirty();
    // Comes last because it reads the new position, and may correct the level and room from it.
    RelinkToVoxels();
}

// The message carries two numbers; the gun's id is the second.
void SimHuman::HandleManGun(KvGameMessage* message) {
    if (!message || !KvHasParams(message, {kClassId_KvLong, kClassId_KvLong}, "SimHuman::ManGun")) {
        return;
    }
    ManGun(message->GetParam(1)->GetLong());
}

bool SimHuman::ManGun(int32_t gunId) {
    // With no manager or no such object the pointer is null, the cast gives null as well, and the
    // log branch below handles every case.
    KvGameObject* object = gKvGameObjectMgr ? gKvGameObjectMgr->GetObject(gunId) : nullptr;
    auto* gun = dynamic_cast<SimGun*>(object);
    if (!gun) {
        KvLog("SimHuman::ManGun: game object id ", GetId(), " was told to man object ", gunId,
              ", which is no mounted gun");
        return false;
    }
    // Firing is ended while the item actions are still those of the carried item, before the gun's
    // take their place.
    if (mState.mWeaponByte) {
        mState.mWeaponByte = 0;
        EndFiring();
    }
    mMannedGun = gun;
    mState.mPosition = gun->GetManningPosition();
    const KvVector3 facing = Horizontal(gun->GetFacingDirection());
    mState.mHeadingVector = facing;
    mState.mLookDirection = facing;
    mState.mHeading = YawOf(facing);
    mState.UpdateAnglesFromDirection();
    // The same four trigger events now work the gun instead of the held item.
    mItemActions[kItemPress] = &SimHuman::PressGunTrigger;
    mItemActions[kItemHold] = &SimHuman::HoldGunTrigger;
    mItemActions[kItemRelease] = &SimHuman::ReleaseGunTrigger;
    mItemActions[kItemIdle] = &SimHuman::GunTriggerIdle;
    if (gun->mRoom && gun->mRoom != mRoom) {
        SetRoom(gun->mRoom);
    }
    mEyeRoom = mRoom;
    if (gun->mLevel) {
        mLevel = gun->mLevel;
        mCentreLevel = gun->mLevel;
    }
    mWorldPosition = mState.mPosition;
    MarkTransformDirty();
    // Told last, when the soldier's position, facing, room and level already match the gun.
    gun->OnManned(this);
    return true;
}

// Returns 1 for a high step, 2 for a low one and 0 for no climb. The extra height is written
// before the way is tested, so it counts only when the result is not 0.
int32_t SimHuman::TestClimb() {
    if (!gKvSimScene || !mLevel) {
        return 0;
    }
    const KvVector3 base = mState.mPosition + mCollisionOffset;
    const KvVector3 facing = Horizontal(mState.mHeadingVector);
    const KvVector3 probe = base + facing * kClimbReach + KvVector3(0.0f, 0.0f, kClimbRise);
    KvSimLevel* ahead = gKvSimScene->FindLevelAt(probe);
    const KvFloorTriangle* triangle = nullptr;
    float top = 0.0f;
    float below = 0.0f;
    if (!ahead || !ahead->FindFloorBelow(probe, triangle, top)) {
        return 0;
    }
    const KvVector3 raisedBase = base + KvVector3(0.0f, 0.0f, kClimbRise);
    if (!mLevel->FindFloorBelow(raisedBase, triangle, below)) {
        return 0;
    }
    // Both floors are found from the same raised height, so this is the step itself. A step of 1.1
    // gives 1 with 0.1 extra; one of 0.85 gives 2 with 0.05 extra.
    const float h = top - below;
    int32_t result = 0;
    if (h >= 1.0f && h <= 1.2f) {
        result = 1;
        mMotion->mClimbExtraHeight = h - 1.0f;
    } else if (h >= 0.79f && h < 1.0f) {
        result = 2;
        mMotion->mClimbExtraHeight = h - 0.8f;
    }
    KvSimLevel* second = mCentreLevel ? mCentreLevel : mLevel;
    const KvVector3 start(base.x, base.y, top);
    // Walks the body's cylinder at the height of the upper floor, first half way and then the full
    // reach, both from the start. One blocked walk rules the climb out.
    for (float reach : {kClimbHalfReach, kClimbReach}) {
        KvVector3 end = start + facing * reach;
        uint8_t canopy = 0;
        uint8_t wallResult = 0;
        const KvWallSegment* wall = nullptr;
        if (second->WalkFloorSegment(start, end, mCylinder2DRadius, mCylinder2DHeight, false, canopy,
                                     wallResult, wall, true, true, false)) {
            return 0;
        }
    }
    return result;
}

int32_t SimHuman::GetObstructionLevel() {
    int32_t level = 0;
    if (mRoom) {
        const KvVector3 neck = GetBonePosition(kHumanBoneNeckId);
        KvRayHitInfo hit;
        if (mRoom->CastRay(KvRay(neck, mState.mLookDirection), hit, kObstructionReach, this,
                           kObstructionRayMode, 1, 0)) {
            // The nearer the hit, the higher the level: 1.0 gives 1, 0.8 gives 2 and 0.5 gives 3.
            // No hit leaves 0.
            const float d = hit.mDistance;
            level = d > kObstructionFar ? 1 : (d > kObstructionNear ? 2 : 3);
        }
    }
    // A cover index that is set replaces whatever the ray found.
    if (mCoverIndex != 0) {
        level = mCoverIndex;
    }
    // Other machines still get the level returned, but only the authority writes the posture flag.
    if (IsLocalAuthority()) {
        mState.mPostureFlag = level != 0 ? 1 : 0;
    }
    return level;
}
