// Leaning out sideways, the eye point the camera and the sight use, and what a copy of the human
// takes over from the owner's replicated state.
#include "animation/character/motion_manager_interface.h"
#include "animation/human/human_motion.h"
#include "framework/motion/motion_names.h"
#include "framework/objects/clock.h"

namespace {

const KvString kPeekBaseChannel; // never given text: the root's channel
constexpr int32_t kPeekHeadBone = 7;
constexpr float kPeekBlend = 10.0f;
constexpr float kPeekHoldFrame = 60.0f;
constexpr float kPeekRecent = 0.9f;
const KvVector3 kProneEye(0.53337f, 0.0f, 0.307f);
// How fast the eye alone rises or sinks through a stance change on the move, metres a second.
constexpr float kEyeRate = 1.0f;
constexpr float kEyeLow = 1.0f;
constexpr float kEyeHigh = 1.5f;
constexpr float kLowestEye = 0.1f;

// The values index the first dimension of kPeekMotions, so the order here has to match the order
// of its rows.
enum PeekClass { kPeekDefault, kPeekGrenade, kPeekPistol, kPeekBinoculars };

// Left and right lean motions by class and posture (stand, crouch, prone, seated); 0 takes the
// default row.
constexpr int32_t kPeekMotions[4][4][2] = {
    {{105, 106}, {115, 116}, {134, 133}, {105, 106}},
    {{108, 110}, {113, 114}, {123, 122}, {108, 110}},
    {{117, 120}, {0, 0}, {127, 128}, {0, 0}},
    {{108, 110}, {113, 114}, {125, 126}, {0, 0}},
};

} // namespace

// Picks the table row from what is held, then the column from posture and side. The return value
// says whether the lean takes the whole body. Motion type 5 yields motion 0 and hold frame -1,
// which PlayPeek answers by ending the peek.
bool HumanMotion::ChoosePeekMotion(int32_t& motion, float& holdFrame, int32_t direction) {
    const int32_t type = mOwner ? mOwner->GetHeldItemMotionType() : -1;
    if (type == 5) {
        motion = 0;
        holdFrame = -1.0f;
        return false;
    }
    PeekClass kind = kPeekDefault;
    bool result = false;
    if (type == 1 || type == 2 || type == 3 || type == 4 || type == 6 || type == 7) {
        mBodyMotionSet = 1;
        result = true;
    } else {
        const int32_t held = mOwner ? mOwner->GetHeldItemKind() : IHumanMotionOwner::kHeldNothing;
        const bool handHeld = held == IHumanMotionOwner::kHeldHandItem;
        if (held == IHumanMotionOwner::kHeldNothing || held == IHumanMotionOwner::kHeldThrownItem ||
            (handHeld && mOwner->GetHandItemType() != 0)) {
            kind = kPeekGrenade;
            result = true;
        } else if (handHeld) {
            kind = kPeekBinoculars;
            // Of the postures, only prone gives this class a whole-body lean.
            result = mPosture == 2;
        } else {
            kind = type == 0 ? kPeekPistol : kPeekDefault;
        }
    }
    // A posture outside 0 to 3 is treated as standing, which keeps the table index in bounds.
    const int32_t posture = mPosture >= 0 && mPosture <= 3 ? mPosture : 0;
    const int32_t side = direction == 0 ? 0 : 1;
    motion = kPeekMotions[kind][posture][side];
    // The default row has no zeros, so one fallback is enough. A crouched pistol leaning left
    // reads 0 from its own row and takes 115 from the default row, at the same posture and side.
    if (motion == 0) {
        motion = kPeekMotions[kPeekDefault][posture][side];
    }
    holdFrame = kPeekHoldFrame;
    return result;
}

KvVector3 HumanMotion::HeadPosition() const {
    KvVector3 position;
    KvQuaternion rotation;
    if (mCharacterObject && mBoneMap) {
        mCharacterObject->GetBoneTransform(mBoneMap->GetBoneNodeName(kPeekHeadBone), position, rotation);
    }
    return position;
}

// Works on the edges between the previous and the current input flags: a new press records where
// the lean began, while a release or both keys together ends it. Otherwise the lean is asked for
// again on each call, until the hold frame is reached and it is pinned there.
void HumanMotion::PlayPeek(int32_t direction) {
    const float blend = mOwner && mOwner->IsMotionSnapSet() ? 0.0f : kPeekBlend;
    const uint16_t now = mInputFlags;
    const uint16_t before = mPrevInputFlags;
    const bool left = (now & kMovePeekLeft) != 0;
    const bool right = (now & kMovePeekRight) != 0;
    if ((left && !(before & kMovePeekLeft)) || (right && !(before & kMovePeekRight))) {
        // Both starting points are taken together, because UpdateViewOffset adds the head's travel
        // since the first to the second.
        mPeekHeadStart = HeadPosition();
        mPeekViewStart = mViewOffset;
    }
    if (((before & kMovePeekLeft) && !left) || ((before & kMovePeekRight) && !right) || (left && right)) {
        EndPeek();
        return;
    }
    int32_t motion = 0;
    float holdFrame = 0.0f;
    mBodyMotionSet = ChoosePeekMotion(motion, holdFrame, direction) ? 1 : 0;
    if (motion == 0) {
        EndPeek();
        return;
    }
    // The owner learns of the peek before the character is looked at, and also while a grenade
    // throw keeps the lean from starting below.
    if (mOwner) {
        mOwner->SetReplicatedPeek(direction == 0 ? 1 : 2);
    }
    if (!mCharacterObject) {
        return;
    }
    // Time and peek state are read before the play call, so they describe what was on the channel
    // until now.
    const float t = mCharacterObject->GetChannelTime(kPeekBaseChannel);
    const bool wasPeeking = IsPeeking();
    const KvString name(MotionNameCheck[motion]);
    // A throw on the base channel is not interrupted. mPeekActive then stays as it was, although
    // the owner has been told of the peek.
    if (!IsGrenadeThrowMotion(mBaseMotion)) {
        mCharacterObject->PlayMotion(name, false, true, blend, kPeekBaseChannel, 0.0f, true, 0.0f);
        mPeekActive = 1;
    }
    // Past the hold frame each call starts the motion again at frame 60 without a blend, so the
    // body stays leaned out instead of playing on to the end.
    if (wasPeeking && t >= holdFrame) {
        mCharacterObject->PlayMotion(name, false, true, 0.0f, kPeekBaseChannel, holdFrame, false, 0.0f);
    }
}

void HumanMotion::EndPeek() {
    if (mOwner) {
        mOwner->SetReplicatedPeek(0);
    }
    mPeekActive = 0;
}

// The time limit keeps the eye tied to the head for a short while after the lean itself no longer
// plays.
bool HumanMotion::IsPeekingOrRecent() const {
    return IsPeeking() || mTimeSincePeek < kPeekRecent;
}

// The first matching case wins. A rising or sinking eye comes before the peek, and the peek before
// the flags of the base motion. A motion that matches no case leaves the offset at its default,
// which the lower limit at the end then lifts.
void HumanMotion::UpdateViewOffset() {
    KvVector3 v;
    const float dt = gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
    const uint32_t flags =
        mBaseMotion && mCharacterObject ? mCharacterObject->GetMotionFlags(mBaseMotion) : 0;
    if (!mBaseMotion) {
        // No motion plays: the eye stays at the feet, lifted below.
    } else if (mEyeRising) {
        // From 1.0 with frames of 0.1 s the height goes 1.1, 1.2 and on to 1.5; overshoot is cut
        // back so the change ends at exactly that height. The sideways parts keep their last
        // values.
        mEyeHeight += dt * kEyeRate;
        if (mEyeHeight > kEyeHigh) {
            mEyeRising = 0;
            mEyeHeight = kEyeHigh;
        }
        v = KvVector3(mViewOffset.x, mViewOffset.y, mEyeHeight);
    } else if (mEyeLowering) {
        mEyeHeight -= dt * kEyeRate;
        if (mEyeHeight < kEyeLow) {
            mEyeLowering = 0;
            mEyeHeight = kEyeLow;
        }
        v = KvVector3(mViewOffset.x, mViewOffset.y, mEyeHeight);
    } else if (IsPeekingOrRecent()) {
        const KvVector3 head = HeadPosition();
        v.x = (flags & kMotionFlagProne) ? kProneEye.x : 0.0f;
        // Only the head's movement since the key went down is added, so the eye starts the lean
        // without a jump: a head that moved 0.4 sideways moves the eye by 0.4.
        v.y = head.y + mPeekViewStart.y - mPeekHeadStart.y;
        v.z = head.z + mPeekViewStart.z - mPeekHeadStart.z;
    } else if (flags & kMotionFlagHitDeathOrPeek) {
        v = HeadPosition();
    } else if (flags & kMotionFlagEyeFollowsHead) {
        v = KvVector3(0.0f, 0.0f, HeadPosition().z);
    } else if (flags & kMotionFlagProneTransition) {
        const KvVector3 head = HeadPosition();
        v = KvVector3(head.x, 0.0f, head.z);
    } else if (flags & kMotionFlagStanding) {
        v = KvVector3(0.0f, 0.0f, kEyeHigh);
    } else if (flags & kMotionFlagCrouched) {
        v = KvVector3(0.0f, 0.0f, kEyeLow);
    } else if (flags & kMotionFlagProne) {
        v = kProneEye;
    } else if (flags & kMotionFlagSeated) {
        v = KvVector3(0.0f, 0.0f, kEyeLow);
    }
    mViewOffset = v;
    if (mViewOffset.z < kLowestEye) {
        mViewOffset.z = kLowestEye;
    }
}

void HumanMotion::ReconcileWithOwner() {
    if (!mOwner) {
        return;
    }
    // Both values come from another machine's snapshot: anything outside their ranges is ignored.
    const int32_t posture = mOwner->GetReplicatedPosture();
    // Standing, crouched and prone wait until more than a second has passed since the last change;
    // exactly 1.0 is still too early. Seated skips that wait, but neither overrides a running
    // transition.
    if (posture >= 0 && posture <= 2) {
        if (!mPostureTransition && mTimeSincePostureChange > 1.0f) {
            mPosture = posture;
        }
    } else if (posture == 3 && !mPostureTransition) {
        mPosture = 3;
    }
    const int32_t peek = mOwner->GetReplicatedPeek();
    const uint16_t word = mOwner->GetMovementWord();
    // One call clears at most one peek bit, the left first, and none while a peek is active here.
    // The other bits of the word are kept.
    if (peek == 0 && !mPeekActive) {
        if (word & kMovePeekLeft) {
            mOwner->SetMovementWord(static_cast<uint16_t>(word & ~kMovePeekLeft));
        } else if (word & kMovePeekRight) {
            mOwner->SetMovementWord(static_cast<uint16_t>(word & ~kMovePeekRight));
        }
    } else if (peek == 1) {
        mOwner->SetMovementWord(static_cast<uint16_t>(word | kMovePeekLeft));
    } else if (peek == 2) {
        mOwner->SetMovementWord(static_cast<uint16_t>(word | kMovePeekRight));
    }
}
