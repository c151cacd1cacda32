// The body's deaths and the full-body motions asked of it: the death choice and the dead step,
// hit reactions and stuns, the requested one-shot and looping motions, turns in place and the
// surrender.
#include <cmath>

#include "animation/character/motion_manager_interface.h"
#include "animation/human/human_motion.h"
#include "animation/motion/motion_clip.h"
#include "foundation/maths/random.h"
#include "framework/managers/game_constants.h"
#include "framework/motion/motion_names.h"
#include "framework/objects/clock.h"
#include "world/rooms/sim_level.h"
#include "world/scene/sim_scene.h"

namespace {

const KvString kReactionBaseChannel; // never given text: the root's channel
// The hand ids are the last bones of the arm ranges in GroupOfBone.
constexpr int32_t kReactionRightHand = 10;
constexpr int32_t kReactionLeftHand = 13;
constexpr float kReactionBlend = 20.0f;
constexpr float kSurrenderBlend = 15.0f;
// A floor this much higher or lower than the one under the human is no place to fall flat on.
constexpr float kFloorStep = 1.0f;
// Probes start this far above the human's position, so floor that is a little higher still lies
// below them.
constexpr float kProbeLift = 1.0f;
constexpr float kRunningDeathTime = 1.0f;

enum DeathBoneGroup { kGroupTorso, kGroupHead, kGroupRightArm, kGroupLeftArm, kGroupRightLeg, kGroupLeftLeg };

// Ids outside the listed ranges, negative ones included, count as torso, so a death can be chosen
// for whatever bone is passed.
DeathBoneGroup GroupOfBone(int32_t bone) {
    if (bone >= 5 && bone <= 7) {
        return kGroupHead;
    }
    if (bone >= 8 && bone <= 10) {
        return kGroupRightArm;
    }
    if (bone >= 11 && bone <= 13) {
        return kGroupLeftArm;
    }
    if (bone >= 14 && bone <= 17) {
        return kGroupRightLeg;
    }
    if (bone >= 18 && bone <= 21) {
        return kGroupLeftLeg;
    }
    return kGroupTorso;
}

// Both ends are included, so a table of n motions is drawn from with n - 1.
int32_t Draw(int32_t hi) {
    return GetGlobalRandom().RangeInt(0, hi);
}

bool Coin() {
    return GetGlobalRandom().NextBool();
}

KvVector3 WorldUp() {
    const KvConstants* constants = GetKvConstants();
    return constants
               ? KvVector3(constants->mUpDirection[0], constants->mUpDirection[1], constants->mUpDirection[2])
               : KvVector3(0.0f, 0.0f, 1.0f);
}

// Whether the floor under the probe is missing or a step away from the reference height.
bool ProbeIsUneven(const KvVector3& probe, float reference) {
    // The level is looked up from the probe, not from the human, since the probe may fall in a
    // neighbouring one.
    KvSimLevel* level = gKvSimScene ? gKvSimScene->FindLevelAt(probe) : nullptr;
    const KvFloorTriangle* floor = nullptr;
    float height = 0.0f;
    if (!level || !level->FindFloorBelow(probe, floor, height)) {
        return true;
    }
    // With the reference at 2.0, a floor at 1.2 is even and one at 1.0 already counts as a step,
    // as the limit itself is included.
    return std::fabs(height - reference) >= kFloorStep;
}

struct TurnAngle {
    int32_t motion;
    int32_t degrees;
};
// 143 is a turn in place, but reports no angle.
constexpr TurnAngle kTurnAngles[] = {{135, 180}, {137, 180}, {138, 180}, {139, 90},  {140, 270}, {143, 0},
                                     {145, 90},  {146, 270}, {147, 180}, {150, 180}, {151, 90},  {152, 270}};

} // namespace

// ---- deaths ----

namespace {

// The height of the floor under the owner itself; false when there is none to compare with.
bool ReferenceFloor(IHumanMotionOwner* owner, float& height) {
    // The floor search only runs with a level, so the position is never asked of a missing owner.
    KvSimLevel* level = owner ? owner->GetCurrentLevel() : nullptr;
    const KvFloorTriangle* floor = nullptr;
    return level && level->FindFloorBelow(owner->GetPosition(), floor, height);
}

} // namespace

// Looks 1.5 ahead, to both sides and behind, and one bad probe settles it. Without a floor under
// the human there is nothing to compare with, and the answer is uneven.
bool HumanMotion::IsSurroundingFloorUneven() const {
    float reference = 0.0f;
    if (!ReferenceFloor(mOwner, reference)) {
        return true;
    }
    const KvVector3 position = mOwner->GetPosition();
    const KvVector3 ahead = mOwner->GetFacingDirection() * 1.5f;
    const KvVector3 up = WorldUp();
    // Quarter turns in radians about the up direction. The first needs no rotation, so the offset
    // keeps the value it was given.
    const float angles[4] = {0.0f, 1.570795f, 3.14159f, 4.712385f};
    for (float angle : angles) {
        KvVector3 offset = ahead;
        if (angle != 0.0f) {
            KvQuaternion(up, angle).RotateVector(offset, ahead);
        }
        KvVector3 probe = position + offset;
        probe.z += kProbeLift;
        if (ProbeIsUneven(probe, reference)) {
            return true;
        }
    }
    return false;
}

// A running death needs clear, level floor in the line of the run as well as around the human. A
// human with no floor of its own cannot have one.
bool HumanMotion::CanDieRunning() const {
    float reference = 0.0f;
    if (!ReferenceFloor(mOwner, reference)) {
        return false;
    }
    const KvVector3 position = mOwner->GetPosition();
    const KvVector3 facing = mOwner->GetFacingDirection();
    // The body travels forward in these deaths, so the line is tested every half metre up to two.
    for (float reach : {0.5f, 1.0f, 1.5f, 2.0f}) {
        KvVector3 probe = position + facing * reach;
        probe.z += kProbeLift;
        if (ProbeIsUneven(probe, reference)) {
            return false;
        }
    }
    // The ring of floor probes is the last condition, so it is only paid for when everything
    // cheaper already holds.
    return (mInputFlags & kMoveForward) && mSpeedMode == 2 && mPosture == 0 && mRunTime > kRunningDeathTime &&
           !Style(1) && !Style(2) && !IsSurroundingFloorUneven();
}

// The causes are tried in order: blast, vehicle, running, then posture with the bone that was hit.
// The result is an index into MotionNameCheck, played later by UpdateDead.
int32_t HumanMotion::ChooseDeathMotion(int32_t bone) const {
    // Tossed on each call, whether or not there was a blast, so the draws that follow do not
    // depend on the blast direction.
    const bool coin = Coin();
    const bool running = CanDieRunning();
    const bool slotOne = mOwner && mOwner->GetCurrentSlot() == 1;
    const int32_t blast = mOwner ? mOwner->GetBlastDirection() : 0;
    const bool upright = mPosture == 0 || mPosture == 1;
    // A blast decides only on one side of the coin. On the other the choice goes on below as if
    // there had been none.
    if (blast == 1 && upright && coin) {
        return 530;
    }
    if (blast == 2 && upright && coin) {
        return 531;
    }
    // Directions other than 1 to 3 share the default motion.
    if (mVehicleImpact) {
        switch (mVehicleImpactDirection) {
        case 1:
            return 559;
        case 2:
            return 561;
        case 3:
            return 562;
        default:
            return 560;
        }
    }
    const DeathBoneGroup group = GroupOfBone(bone);
    if (running) {
        if (group == kGroupLeftArm) {
            return 569;
        }
        if (group == kGroupRightArm) {
            return 565;
        }
        // 565 and 569 are left out because they belong to the two arms above.
        static constexpr int32_t kRunning[7] = {563, 564, 566, 567, 568, 570, 571};
        return kRunning[Draw(6)];
    }
    switch (mPosture) {
    case 0: {
        // Uneven ground comes before the slot and the bone, so a head hit on a stair still draws
        // from this short list.
        if (IsSurroundingFloorUneven()) {
            static constexpr int32_t kUneven[4] = {539, 550, 548, 553};
            return kUneven[Draw(3)];
        }
        if (slotOne) {
            return 551;
        }
        switch (group) {
        case kGroupHead:
            return RandomHeadDeathMotion();
        case kGroupLeftArm:
            return 528;
        case kGroupRightArm:
            return 545;
        case kGroupLeftLeg:
            return 544;
        case kGroupRightLeg:
            return 546;
        default:
            break;
        }
        // The 0 at index 7 only holds the place of the draw handled below and is never returned.
        // On draw 7, bone 2 gives 558 and bone 4 gives 556. For the other torso bones 556
        // therefore comes up on two draws of nine, 6 and 7.
        static constexpr int32_t kTorso[9] = {548, 549, 550, 551, 552, 521, 556, 0, 553};
        const int32_t draw = Draw(8);
        if (draw == 7) {
            // The guts only for a hit low in the spine.
            return bone == 1 || bone == 2 ? 558 : 556;
        }
        return kTorso[draw];
    }
    case 1: {
        // For a crouched human the slot overrides the bone, even for a head hit.
        if (slotOne) {
            return 592;
        }
        switch (group) {
        case kGroupHead: {
            static constexpr int32_t kHead[6] = {579, 580, 581, 582, 583, 578};
            return kHead[Draw(5)];
        }
        case kGroupLeftArm:
            return 584;
        case kGroupRightArm: {
            static constexpr int32_t kRightArm[3] = {588, 589, 587};
            return kRightArm[Draw(2)];
        }
        case kGroupLeftLeg:
            return Coin() ? 586 : 585;
        case kGroupRightLeg:
            return Coin() ? 591 : 590;
        default: {
            static constexpr int32_t kTorso[4] = {592, 593, 594, 595};
            return kTorso[Draw(3)];
        }
        }
    }
    case 2:
        // The left arm has no case of its own here and shares the torso's motion.
        switch (group) {
        case kGroupHead: {
            static constexpr int32_t kHead[4] = {598, 596, 599, 600};
            return kHead[Draw(3)];
        }
        case kGroupLeftLeg:
            return 597;
        case kGroupRightLeg:
            return 602;
        case kGroupRightArm:
            return 601;
        default:
            return 596;
        }
    case 3: {
        int32_t motion = 0;
        if (!mSecondMotionSet) {
            motion = Coin() ? 574 : 573;
        } else {
            motion = Coin() ? 573 : 574;
            // In a vehicle the first pick is thrown away and a new coin chooses between the two
            // seated vehicle deaths. This applies to the second motion set only.
            if (mOwner && mOwner->IsInVehicle()) {
                motion = Coin() ? 576 : 577;
            }
        }
        return motion;
    }
    default:
        return 521;
    }
}

// Runs repeatedly after death: it lets go of the hands, asks for the chosen motion until that has
// become the base motion, and then watches it for its end.
void HumanMotion::UpdateDead() {
    const float blend = mOwner && mOwner->IsMotionSnapSet() ? 0.0f : kReactionBlend;
    HideProgress();
    if (!mCharacterObject) {
        return;
    }
    // Both hands are freed first, since an anchor left in place would hold them to the weapon or
    // gun while the body falls.
    mCharacterObject->ReleaseBoneAnchor(mBoneMap->GetBoneNodeName(kReactionRightHand), kAnchorRelease);
    mCharacterObject->ReleaseBoneAnchor(mBoneMap->GetBoneNodeName(kReactionLeftHand), kAnchorRelease);
    if (IsPlayingDeathMotion()) {
        const float t = mCharacterObject->GetChannelTime(kReactionBaseChannel);
        // The motion counts as over two frames before its end: a clip of 100 frames is done at
        // frame 98. The base motion cannot be null here, because a death motion is playing.
        if (static_cast<float>(mBaseMotion->GetLength() - 2) <= t) {
            mDeathMotionDone = 1;
        }
        return;
    }
    // Index 0 stands for no motion, and the upper bound protects the name table.
    if (mDeathMotion >= 1 && mDeathMotion < kMotionNameCount) {
        mCharacterObject->PlayMotion(KvString(MotionNameCheck[mDeathMotion]), false, true, blend,
                                     kReactionBaseChannel, 0.0f, true, 0.0f);
    }
}

// ---- hit reactions and requested motions ----

namespace {

// The first wounded group found decides, so a human hit in both head and arm reacts with the head.
// With alt set, each limb and the head have one fixed motion and only the torso still draws.
int32_t StandingHitReaction(const IHumanMotionOwner& owner, bool alt) {
    if (owner.IsHeadWounded()) {
        static constexpr int32_t kHead[4] = {475, 477, 481, 489};
        return alt ? 492 : kHead[Draw(3)];
    }
    if (owner.IsLeftLegWounded()) {
        return alt ? 495 : Coin() ? 480 : 476;
    }
    if (owner.IsRightLegWounded()) {
        return alt ? 496 : Coin() ? 484 : 487;
    }
    if (owner.IsLeftArmWounded()) {
        return alt ? 494 : Coin() ? 478 : 479;
    }
    if (owner.IsRightArmWounded()) {
        // The coin falls whichever set plays.
        const bool coin = Coin();
        return alt ? 491 : coin ? 482 : 483;
    }
    if (alt) {
        return Coin() ? 497 : 498;
    }
    static constexpr int32_t kTorso[4] = {485, 486, 488, 493};
    return kTorso[Draw(3)];
}

// Uses the same order of groups as the standing choice. A wounded right leg has a single motion
// and takes no draw.
int32_t CrouchedHitReaction(const IHumanMotionOwner& owner) {
    if (owner.IsHeadWounded()) {
        static constexpr int32_t kHead[3] = {510, 511, 512};
        return kHead[Draw(2)];
    }
    if (owner.IsLeftLegWounded()) {
        return Coin() ? 513 : 499;
    }
    if (owner.IsRightLegWounded()) {
        return 514;
    }
    if (owner.IsLeftArmWounded()) {
        return Coin() ? 509 : 508;
    }
    if (owner.IsRightArmWounded()) {
        return Coin() ? 515 : 516;
    }
    // Repeated entries act as weights: 515 and 516 come up on two draws of five each, 517 on one.
    static constexpr int32_t kTorso[5] = {516, 517, 515, 515, 516};
    return kTorso[Draw(4)];
}

} // namespace

// Chooses by posture between a single reaction and a looping stun. A prone human gets no motion
// from here, because its posture leaves the index at 0, and a seated one returns early.
void HumanMotion::PlayHitReaction() {
    mPeekActive = 0;
    HideProgress();
    const float blend = mOwner && mOwner->IsMotionSnapSet() ? 0.0f : kReactionBlend;
    // Called while a reaction still plays, it blends back to the idle instead of starting another,
    // and this holds without an owner too.
    if (IsPlayingHitReaction()) {
        PlayIdleBlend(kReactionBlend);
        return;
    }
    if (!mOwner) {
        return;
    }
    const bool stunned = mOwner->IsStunned();
    const bool newlyHit = mHitReactionPending != 0;
    int32_t motion = 0;
    bool loop = false;
    float startFrame = 0.0f;
    if (mPosture == 0) {
        // A fresh hit comes before the stun: the loop plays only when no new reaction is pending.
        if (stunned && !newlyHit) {
            loop = true;
            motion = mSecondMotionSet ? 616 : 615;
        } else {
            motion = StandingHitReaction(*mOwner, mSecondMotionSet != 0);
        }
    } else if (mPosture == 1) {
        if (stunned && !newlyHit) {
            loop = true;
            motion = 617;
        } else {
            motion = CrouchedHitReaction(*mOwner);
        }
        startFrame = 10.0f;
    } else if (mPosture == 3) {
        return;
    }
    if (motion != 0 && mCharacterObject) {
        mCharacterObject->PlayMotion(KvString(MotionNameCheck[motion]), loop, true, blend,
                                     kReactionBaseChannel, startFrame, true, 0.0f);
    }
    // The stun fraction is above 0.9 only near its start. Moving the motions on by a random time
    // then keeps humans stunned together from swaying in step.
    if (stunned && mOwner->GetStunFraction() > 0.9f && mCharacterObject) {
        mCharacterObject->AdvanceMotions(GetGlobalRandom().RangeFloat(0.0f, 0.5f));
    }
}

// The first call starts the motion and notes its length, and later calls add up frame time. Once
// that exceeds the length, the request is withdrawn from the owner so that it does not start
// again.
void HumanMotion::PlayOneShotMotion() {
    const float blend = mOwner && mOwner->IsMotionSnapSet() ? 0.0f : kReactionBlend;
    const int32_t requested = mOwner ? mOwner->GetOneShotMotion() : 0;
    if (!mOneShotActive) {
        mOneShotActive = 1;
        // A request that cannot be played keeps a duration of 0, so it is over as soon as any time
        // has been counted.
        mOneShotDuration = 0.0f;
        if (requested >= 1 && requested < kMotionNameCount && mCharacterObject) {
            mCharacterObject->PlayMotion(KvString(MotionNameCheck[requested]), false, true, blend,
                                         kReactionBaseChannel, 0.0f, true, 0.0f);
            // The clip is fetched from the queue directly after the play call to learn its length.
            // At 60 frames a second, 90 frames last 1.5 s.
            if (MotionClip* clip = mCharacterObject->GetChannelQueuedMotion(kReactionBaseChannel)) {
                mOneShotDuration = static_cast<float>(clip->GetLength()) * (1.0f / 60.0f);
            }
        }
        mOneShotElapsed = 0.0f;
        if (IsTurnMotion(requested)) {
            // The turn state is set up alongside the one-shot, and TakeTurnReport later reads the
            // pending flag and the motion from it.
            mTurnActive = 1;
            mTurnPending = 1;
            mTurnTimer = 0.0f;
            mTurnDuration = mOneShotDuration;
            mTurnMotion = requested;
        }
    } else if (mOneShotElapsed > mOneShotDuration) {
        mOneShotActive = 0;
        if (mOwner) {
            mOwner->SetOneShotMotion(0);
        }
    }
    mOneShotElapsed += gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
}

void HumanMotion::PlayLoopingMotion() {
    const float blend = mOwner && mOwner->IsMotionSnapSet() ? 0.0f : kReactionBlend;
    const int32_t requested = mOwner ? mOwner->GetLoopingMotion() : 0;
    // No request is 0 and fails the range check. A valid one is asked for again on each call and
    // is told to keep a motion that is already playing.
    if (requested >= 1 && requested < kMotionNameCount && mCharacterObject) {
        mCharacterObject->PlayMotion(KvString(MotionNameCheck[requested]), true, true, blend,
                                     kReactionBaseChannel, 0.0f, true, 0.0f);
    }
}

// Standing and crouched humans draw one of three motions each. Any other posture takes 220, which
// is also in the crouched set.
void HumanMotion::PlaySurrender() {
    const float blend = mOwner && mOwner->IsMotionSnapSet() ? 0.0f : kSurrenderBlend;
    int32_t motion = 220;
    if (mPosture == 1) {
        static constexpr int32_t kCrouched[3] = {219, 220, 221};
        // The range 1 to 3 includes both ends, so taking off one gives the indices 0 to 2.
        motion = kCrouched[GetGlobalRandom().RangeInt(1, 3) - 1];
    } else if (mPosture == 0) {
        static constexpr int32_t kStanding[3] = {216, 217, 218};
        motion = kStanding[GetGlobalRandom().RangeInt(1, 3) - 1];
    }
    if (mCharacterObject) {
        mCharacterObject->PlayMotion(KvString(MotionNameCheck[motion]), false, true, blend,
                                     kReactionBaseChannel, 0.0f, true, 0.0f);
    }
    // Set even without a character, so the state does not depend on a model being loaded.
    mSurrendered = 1;
}

// Membership in the table is what makes a motion a turn, so 143 counts despite its angle of 0.
bool HumanMotion::IsTurnMotion(int32_t motion) {
    for (const TurnAngle& turn : kTurnAngles) {
        if (turn.motion == motion) {
            return true;
        }
    }
    return false;
}

// Hands out the end of a turn once: the pending flag is cleared by the call that returns true. The
// angle is filled in either way, from the last turn motion, so 140 gives 270 even while the turn
// still runs. Callers must go by the return value.
bool HumanMotion::TakeTurnReport(int32_t& angle) {
    angle = 0;
    const bool finished = !mTurnActive && mTurnPending;
    if (finished) {
        mTurnPending = 0;
    }
    for (const TurnAngle& turn : kTurnAngles) {
        if (turn.motion == mTurnMotion) {
            angle = turn.degrees;
        }
    }
    return finished;
}
