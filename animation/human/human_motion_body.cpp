// The body's aim twist, the ray test against the posed bones and the moving-fire pose choice.
#include <algorithm>
#include <cmath>

#include "animation/character/motion_manager_interface.h"
#include "animation/human/human_motion.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/maths.h"

namespace {

// In radians, about 40 degrees either way.
constexpr float kBodyAimMaxPitch = 0.6981f;
constexpr int32_t kBodySpineLow = 2;
constexpr int32_t kBodySpineMid = 3;
constexpr int32_t kBodySpineTop = 4;
constexpr int32_t kBodyHead = 7;
const KvVector3 kBodyUp(0.0f, 0.0f, 1.0f);

KvQuaternion BodyAxisAngle(const KvVector3& axis, float angle) {
    return KvQuaternion(axis, angle);
}

// Returns the product by value, so that it can be passed straight on as an argument.
KvQuaternion BodyProduct(const KvQuaternion& a, const KvQuaternion& b) {
    KvQuaternion out;
    QuaternionMultiply(out, a, b);
    return out;
}

} // namespace

// Turns the aim heading and pitch into small extra rotations on three spine bones and leaves the
// combined turn in mAimRotation. That result is computed even with no character object, but
// mBoneMap must be set, because the bone names are read before the character is tested.
void HumanMotion::UpdateBodyAim() {
    // An offset just past half a turn becomes the shorter turn the other way: 3.5 becomes about
    // -2.78.
    if (mAimOffset > kPi) {
        mAimOffset -= kTwoPi;
    }
    // The pitch turns about the body's side axis, found from where the human looks.
    KvVector3 look = mOwner ? mOwner->GetAimDirection() : KvVector3(1.0f, 0.0f, 0.0f);
    look.z = 0.0f;
    // This is the squared length of the horizontal part. It is compared with a tiny limit before
    // FastInvSqrt, which could not give a usable scale for zero.
    const float flat = look.x * look.x + look.y * look.y;
    const KvQuaternion orientation = mOwner ? mOwner->GetBodyOrientation() : KvQuaternion();
    KvVector3 local(1.0f, 0.0f, 0.0f);
    if (flat > 1e-12f) {
        const float inverse = FastInvSqrt(flat);
        look = KvVector3(look.x * inverse, look.y * inverse, 0.0f);
        // The inverse of a quaternion is its conjugate divided by its squared length, so an
        // orientation that is not quite of unit length still brings the look direction into the
        // body's frame correctly. A zero quaternion skips the division.
        const float norm = orientation.x * orientation.x + orientation.y * orientation.y +
                           orientation.z * orientation.z + orientation.w * orientation.w;
        KvQuaternion inverseOrientation = orientation.Conjugate();
        if (norm > 0.0f) {
            inverseOrientation = KvQuaternion(inverseOrientation.x / norm, inverseOrientation.y / norm,
                                              inverseOrientation.z / norm, inverseOrientation.w / norm);
        }
        inverseOrientation.RotateVector(local, look);
    }
    // Looking straight up or down leaves no horizontal part: the body's own facing (x in its
    // frame) gives the axis instead of a division by zero.
    const KvVector3 axis = KvVector3::Cross(local, kBodyUp);
    // The limit is written back to the member, so pitch beyond it is dropped and does not build up
    // from call to call.
    mAimPitch = std::clamp(mAimPitch, -kBodyAimMaxPitch, kBodyAimMaxPitch);
    float heading = mAimOffset;
    IMotionManager* character = mCharacterObject.get();
    const KvString& spineLow = mBoneMap->GetBoneNodeName(kBodySpineLow);
    const KvString& spineMid = mBoneMap->GetBoneNodeName(kBodySpineMid);
    const KvString& spineTop = mBoneMap->GetBoneNodeName(kBodySpineTop);
    // Prone, the spine takes heading only: half on the low bone, half on the top one, so 0.6
    // becomes 0.3 on each. While peeking the heading counts as zero. The pitch bends no bone here,
    // and mAimPitchHalf keeps its earlier value.
    if (mPosture == 2) {
        if (mPeekActive) {
            heading = 0.0f;
        }
        const KvQuaternion half = BodyAxisAngle(kBodyUp, heading / 2.0f);
        if (character) {
            character->PreRotateBone(spineLow, half);
            character->PreRotateBone(spineTop, half);
        }
        mAimRotation = BodyAxisAngle(kBodyUp, heading);
        return;
    }
    const float pitch = mAimPitch;
    mAimPitchHalf = pitch;
    const KvQuaternion q1 = BodyAxisAngle(kBodyUp, heading);
    const KvQuaternion q2 = BodyAxisAngle(kBodyUp, heading / 2.0f);
    const KvQuaternion q3 = BodyAxisAngle(axis, pitch);
    const KvQuaternion q4 = BodyAxisAngle(axis, pitch / 2.0f);
    if (character) {
        // The middle bone shares both turns, so that no single joint bends by the full angle. With
        // heading 0.8 and pitch 0.4, the low bone turns 0.4, the middle one turns 0.4 and pitches
        // 0.2, and the top one pitches 0.2.
        character->PreRotateBone(spineLow, q2);
        character->PreRotateBone(spineTop, q4);
        character->PreRotateBone(spineMid, BodyProduct(q2, q4));
    }
    // Negating all four parts of a quaternion leaves its rotation unchanged, so this is still the
    // full pitch combined with the full heading. Only the sign of the stored numbers differs,
    // which matters to code that compares or blends them.
    mAimRotation = BodyProduct(KvQuaternion(-q3.x, -q3.y, -q3.z, -q3.w), q1);
}

// The head stands for the whole body: if it has a capsule with a radius above zero, the posed
// bones are used for ray tests. A true result also means that mCharacterObject is set, which
// IntersectRay relies on.
bool HumanMotion::HasBoneVolumes() const {
    if (!mCharacterObject || mCharacterObject->GetBoneCount() < 1) {
        return false;
    }
    float radius = 0.0f;
    return mCharacterObject->GetBoneCapsuleRadius(mBoneMap->GetBoneNodeName(kBodyHead), radius) &&
           radius > 0.0f;
}

bool HumanMotion::IntersectRay(const KvRay& ray, const KvQuaternion& orientation, const KvVector3& position,
                               int32_t& bone, float& fraction, KvVector3& point) const {
    if (!HasBoneVolumes()) {
        return IntersectStandingPose(ray, orientation, position, bone, fraction, point);
    }
    const KvQuaternion c = orientation.Conjugate();
    KvVector3 origin;
    KvVector3 direction;
    // The ray is moved into the body's frame by taking off the position first and then undoing the
    // turn; the other order would rotate about the wrong point. The conjugate undoes the turn only
    // for an orientation of unit length.
    c.RotateVector(origin, ray.mOrigin - position);
    c.RotateVector(direction, ray.mDirection);
    const KvRay local(origin, direction);
    IMotionManager* character = mCharacterObject.get();
    // The head is tried alone first, so a ray through both a raised arm and the head reports the
    // head, even if the arm is nearer.
    if (character->IntersectRayBone(mBoneMap->GetBoneNodeName(kBodyHead), local, bone, fraction, point)) {
        return true;
    }
    return character->IntersectRay(local, bone, fraction, point);
}

namespace {

// One selector's rows: the no-movement pose, then per group forward, backward, sidestep left and
// sidestep right. Groups: healthy walk, run, fast; leg-wounded walk or run, fast.
struct MovingFireRows {
    int32_t still;
    // Indexed as group, then direction. ChooseMovingFire finds entries by position alone, so
    // reordering rows or columns means changing its numbers too.
    int32_t rows[5][4];
};

constexpr MovingFireRows kStandAim = {228,
                                      {{228, 273, 277, 281},
                                       {228, 273, 277, 281},
                                       {228, 273, 265, 279},
                                       {228, 325, 277, 281},
                                       {228, 273, 317, 279}}};
constexpr MovingFireRows kStandRifleFire = {253,
                                            {{253, 253, 278, 282},
                                             {253, 274, 278, 282},
                                             {253, 253, 276, 280},
                                             {253, 316, 278, 282},
                                             {253, 253, 318, 280}}};
constexpr MovingFireRows kStandPistolAim = {231,
                                            {{303, 299, 309, 313},
                                             {305, 299, 309, 313},
                                             {301, 307, 297, 311},
                                             {305, 323, 329, 315},
                                             {303, 326, 331, 333}}};
constexpr MovingFireRows kStandPistolFire = {252,
                                             {{304, 300, 310, 314},
                                              {306, 300, 310, 314},
                                              {302, 298, 308, 312},
                                              {306, 324, 330, 328},
                                              {304, 327, 332, 334}}};
// The third row repeats the still pose in all directions, so a healthy crouched human in the fast
// group keeps 229 whichever way it moves.
constexpr MovingFireRows kCrouchAim = {229,
                                       {{275, 267, 270, 272},
                                        {275, 275, 269, 271},
                                        {229, 229, 229, 229},
                                        {319, 321, 269, 271},
                                        {319, 321, 270, 272}}};
constexpr MovingFireRows kCrouchRifleFire = {254,
                                             {{266, 268, 270, 272},
                                              {266, 268, 270, 272},
                                              {254, 254, 254, 254},
                                              {320, 322, 270, 272},
                                              {320, 322, 270, 272}}};
constexpr MovingFireRows kCrouchPistolAim = {229,
                                             {{292, 287, 293, 295},
                                              {42, 42, 293, 295},
                                              {42, 285, 289, 291},
                                              {42, 321, 293, 295},
                                              {42, 285, 289, 291}}};
constexpr MovingFireRows kCrouchPistolFire = {257,
                                              {{284, 288, 294, 296},
                                               {257, 257, 294, 296},
                                               {257, 286, 290, 283},
                                               {257, 322, 294, 296},
                                               {257, 286, 290, 283}}};

} // namespace

// The table comes in as an untyped pointer and is cast without a check, so callers must pass a
// MovingFireRows. With kStandAim, a wounded leg, speed mode 2 and backward input, the group is 3
// and the result 325.
int32_t HumanMotion::ChooseMovingFire(const void* table) const {
    const auto& rows = *static_cast<const MovingFireRows*>(table);
    const bool wounded = mOwner && (mOwner->IsLeftLegWounded() || mOwner->IsRightLegWounded());
    int32_t group = -1;
    if (mSpeedMode >= 1 && mSpeedMode <= 3) {
        // Healthy modes 1, 2 and 3 map to groups 0, 1 and 2. With either leg wounded, modes 1 and
        // 2 share group 3, and mode 3 uses group 4.
        group = wounded ? (mSpeedMode == 3 ? 4 : 3) : mSpeedMode - 1;
    }
    if (group < 0) {
        return rows.still;
    }
    const int32_t* row = rows.rows[group];
    // The order of these tests settles mixed input: right wins over forward, but forward wins over
    // left. In the first row of kStandPistolAim, forward with right gives 313, and forward with
    // left gives 303.
    if (mInputFlags & kMoveSidestepRight) {
        return row[3];
    }
    if (mInputFlags & kMoveForward) {
        return row[0];
    }
    if (mInputFlags & kMoveBackward) {
        return row[1];
    }
    if (mInputFlags & kMoveSidestepLeft) {
        return row[2];
    }
    // Reached when the speed mode says moving but none of the four direction flags is set.
    return rows.still;
}

int32_t HumanMotion::ChooseStandAimMotion() const {
    return ChooseMovingFire(&kStandAim);
}
int32_t HumanMotion::ChooseStandRifleFireMotion() const {
    return ChooseMovingFire(&kStandRifleFire);
}
int32_t HumanMotion::ChooseStandPistolAimMotion() const {
    return ChooseMovingFire(&kStandPistolAim);
}
int32_t HumanMotion::ChooseStandPistolFireMotion() const {
    return ChooseMovingFire(&kStandPistolFire);
}
int32_t HumanMotion::ChooseCrouchAimMotion() const {
    return ChooseMovingFire(&kCrouchAim);
}
int32_t HumanMotion::ChooseCrouchRifleFireMotion() const {
    return ChooseMovingFire(&kCrouchRifleFire);
}
int32_t HumanMotion::ChooseCrouchPistolAimMotion() const {
    return ChooseMovingFire(&kCrouchPistolAim);
}
// In this table the two fast rows are equal, so sidestepping right in speed mode 3 gives 283 with
// or without a leg wound.
int32_t HumanMotion::ChooseCrouchPistolFireMotion() const {
    return ChooseMovingFire(&kCrouchPistolFire);
}
