// Falling and landing, using a door (open, close or pick its lock) and manipulating an object,
// with the held item put away before and taken up after.
#include "animation/character/motion_manager_interface.h"
#include "animation/human/human_motion.h"
#include "framework/motion/motion_names.h"
#include "framework/objects/clock.h"

namespace {

// Both blends are in frames and go through SnapBlend before each play.
constexpr float kFallBlend = 15.0f;
constexpr float kUseBlend = 10.0f;
// Seconds, from which StartUseMotion takes off the length of the matching door motion.
constexpr float kUnlockTime = 3.0f;
constexpr int32_t kIndicatorDoor = 0;
constexpr int32_t kIndicatorUnlock = 9;
constexpr int32_t kIndicatorObject = 10;
// Bones for PlayOn's second argument; whole-body plays pass 0 there.
constexpr int32_t kUseLeftBicep = 11;
constexpr int32_t kUseRightBicep = 8;

// Time stands at zero without a clock, so a use with a positive length starts but does not reach
// its end.
float UseNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}
float UseFrameTime() {
    return gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
}

struct DoorMotion {
    int32_t use;
    float duration;
    int32_t unlock;
};

} // namespace

// The first call starts the fall, and later ones change nothing until the owner reports a landing.
// mFallTime grows only in the landing branch, so it measures the landing and not the time in the
// air. With 0.1 s steps and a limit of 0.716667 s, the eighth landing call finds 0.7 and the ninth
// finds 0.8, which ends it.
void HumanMotion::UpdateFall() {
    const float blend = SnapBlend(kFallBlend);
    if (!mFalling && !mLanding) {
        mFalling = 1;
        PlayOn(MotionIndexOf(KvString("1051_tua_fall")), 0, false, true, blend);
        mFallTime = 0.0f;
        return;
    }
    if (mOwner && mOwner->HasLanded()) {
        mFalling = 0;
        mLanding = 1;
        PlayOn(MotionIndexOf(KvString("1052_tua_fall_land")), 0, false, false, blend);
        if (mFallTime > mLandTime || mOwner->IsDead()) {
            // With mFalling already clear, clearing mLanding means that one more call would begin
            // a new fall, so the calls have to stop here.
            mOwner->ClearLanded();
            mLanding = 0;
        }
        mFallTime += UseFrameTime();
    }
}

// ---- door use ----

void HumanMotion::StartDoorUse(bool open) {
    // With no skeleton there is no motion to time the use by, so its moment is set at once.
    // Otherwise this just leaves a request for UpdateUse.
    if (!HasSkeleton()) {
        mDeviceUseStates[kDoorUse] = 1;
        mDoorOpens = open ? 1 : 0;
        mUseMoment = 1;
        return;
    }
    if (!mUseActive && (mPosture == 0 || mPosture == 1)) {
        mUseRequested = 1;
        mUseUnlock = 0;
        mDoorOpens = open ? 1 : 0;
    }
}

void HumanMotion::CancelDoorUse() {
    mDeviceUseStates[kDoorUse] = 0;
    CancelUse();
}

void HumanMotion::StartManipulation(int32_t motion, float duration) {
    if (HasSkeleton()) {
        RequestSecondUse(motion, duration);
        return;
    }
    // A second start is ignored until EndManipulation clears the flag.
    if (mManipulating) {
        return;
    }
    mManipulating = 1;
    mManipulationMotion = motion;
    mManipulationDuration = duration;
    mUseMoment = 1;
}

void HumanMotion::EndManipulation() {
    mManipulating = 0;
    CancelSecondUse();
}

// mUsePhase runs 0 put away, 1 in use, 2 take up, 3 done, and is shared with UpdateSecondUse.
// Picking a lock passes through all four; opening or closing starts at 1 and jumps to 3, with the
// item kept in hand. mUseActive stays set in phase 3 until CancelUse.
void HumanMotion::UpdateUse() {
    if (mUseRequested) {
        // Taken before the posture check, so a refused request does not come back when the human
        // stands up.
        mUseRequested = 0;
        // Prone and seated have no door motion to time the use by.
        if (mPosture != 0 && mPosture != 1) {
            return;
        }
        mUseActive = 1;
        if (mUseUnlock) {
            BeginHolster();
            mUseIndicatorKind = kIndicatorUnlock;
        } else {
            mUsePhase = 1;
            mUseIndicatorKind = kIndicatorDoor;
            StartUseMotion();
        }
        ShowProgress(0.0f, mUseIndicatorKind);
        return;
    }
    switch (mUsePhase) {
    case 0:
        UpdateHolster();
        // The motion starts in the same update that ends the holster, so mUseEnd is set before
        // phase 1 first reads it.
        if (mUsePhase == 1) {
            StartUseMotion();
        }
        break;
    case 1: {
        const float span = mUseEnd - mUseStartTime;
        ShowProgress(span > 0.0f ? (UseNow() - mUseStartTime) / span : 1.0f, mUseIndicatorKind);
        // Both branches below leave phase 1 at once, which is why the target is requested a single
        // time.
        if (UseNow() >= mUseEnd) {
            if (mOwner) {
                mOwner->RequestUseTarget();
            }
            HideProgress();
            if (mUseUnlock) {
                UpdateDraw();
            } else {
                mUsePhase = 3;
            }
        }
        break;
    }
    case 2:
        UpdateDraw();
        break;
    default:
        break;
    }
}

void HumanMotion::StartUseMotion() {
    // Stands for postures other than 0 and 1, which can still arise if the posture changes while
    // the item is put away.
    DoorMotion door{197, 1.083333f, 198};
    if (mPosture == 0) {
        const int32_t type = mOwner ? mOwner->GetHeldItemMotionType() : -1;
        if (mSecondMotionSet) {
            door = {191, 0.583333f, 201};
        } else if (type == 2 || type == 3) {
            door = {197, 1.083333f, 198};
        } else {
            door = {192, 0.833333f, 199};
        }
    } else if (mPosture == 1) {
        door = {196, 0.7f, 200};
    }
    // A crouched lock-pick lasts 3.0 - 0.7 = 2.3 s, and a scoped one standing 3.0 - 1.083333 =
    // 1.916667 s.
    const float duration = mUseUnlock ? kUnlockTime - door.duration : door.duration;
    mUseStartTime = UseNow();
    mUseEnd = mUseStartTime + duration;
    PlayOn(mUseUnlock ? door.unlock : door.use, 0, mUseUnlock != 0, true, SnapBlend(kUseBlend));
    ShowProgress(0.0f, mUseIndicatorKind);
}

// ---- object use ----

void HumanMotion::RequestSecondUse(int32_t motion, float duration) {
    // Only an active use blocks a new one; a request still waiting is overwritten.
    if (mSecondUseActive) {
        return;
    }
    mSecondUseRequested = 1;
    mSecondUseMotion = motion;
    mSecondUseDuration = duration;
}

// Unlike a door opening, an object's use goes through both holster and draw, and its motion and
// length come from the request.
void HumanMotion::UpdateSecondUse() {
    if (mSecondUseRequested) {
        mSecondUseRequested = 0;
        if (mPosture != 0 && mPosture != 1) {
            return;
        }
        mSecondUseActive = 1;
        BeginHolster();
        ShowProgress(0.0f, kIndicatorObject);
        return;
    }
    switch (mUsePhase) {
    case 0:
        UpdateHolster();
        if (mUsePhase == 1) {
            // Timing starts after the holster, so putting the item away does not shorten the use.
            mSecondUseStart = UseNow();
            mSecondUseEnd = mSecondUseStart + mSecondUseDuration;
            PlayOn(mSecondUseMotion, 0, true, true, SnapBlend(kUseBlend));
            ShowProgress(0.0f, kIndicatorObject);
        }
        break;
    case 1: {
        const float span = mSecondUseEnd - mSecondUseStart;
        ShowProgress(span > 0.0f ? (UseNow() - mSecondUseStart) / span : 1.0f, kIndicatorObject);
        if (UseNow() >= mSecondUseEnd) {
            if (mOwner) {
                mOwner->RequestUseTarget();
            }
            HideProgress();
            UpdateDraw();
        }
        break;
    }
    case 2:
        UpdateDraw();
        break;
    default:
        break;
    }
}

// Brings the item back at once, without the draw motion. A request not yet taken up has put
// nothing away, so just its flag is dropped. mUsePhase is left as it is, because the next start
// sets it.
void HumanMotion::CancelUse() {
    if (mUseActive) {
        if (mOwner) {
            mOwner->SetItemHolstered(false);
        }
        HideProgress();
    }
    mUseRequested = 0;
    mUseActive = 0;
}

void HumanMotion::CancelSecondUse() {
    if (mSecondUseActive) {
        if (mOwner) {
            mOwner->SetItemHolstered(false);
        }
        HideProgress();
    }
    mSecondUseRequested = 0;
    mSecondUseActive = 0;
}

// ---- the held item put away and taken up ----

void HumanMotion::BeginHolster() {
    mUsePhase = 0;
    // The chosen length is in frames: 80 frames become 1.333 s.
    mHolsterDuration = static_cast<float>(ChooseHolsterMotion(mHolsterMotion)) / 60.0f;
    mHolsterTimer = 0.0f;
}

void HumanMotion::UpdateHolster() {
    mHolsterTimer += UseFrameTime();
    if (mHolsterTimer > mHolsterDuration) {
        if (mOwner) {
            mOwner->SetItemHolstered(true);
        }
        mUsePhase = 1;
        return;
    }
    // Asked for again in each update until the time is up, on the two arms and not the body.
    PlayOn(mHolsterMotion, kUseLeftBicep, false, true, SnapBlend(kUseBlend));
    PlayOn(mHolsterMotion, kUseRightBicep, false, true, SnapBlend(kUseBlend));
}

void HumanMotion::UpdateDraw() {
    // The first call, coming from phase 1, only picks the motion and resets the timer; playing and
    // timing begin with the next call.
    if (mUsePhase < 2) {
        mUsePhase = 2;
        const uint8_t slot = mOwner ? mOwner->GetCurrentSlot() : 0xFF;
        // Slot 0xFF means no current slot and is passed on as -1.
        mDrawDuration = static_cast<float>(ChooseDrawMotion(slot == 0xFF ? -1 : slot)) / 60.0f;
        mDrawTimer = 0.0f;
        return;
    }
    mDrawTimer += UseFrameTime();
    PlayOn(mDrawMotion, kUseLeftBicep, false, true, SnapBlend(kUseBlend));
    PlayOn(mDrawMotion, kUseRightBicep, false, true, SnapBlend(kUseBlend));
    if (mDrawTimer > mDrawDuration) {
        if (mOwner) {
            mOwner->SetItemHolstered(false);
        }
        mUsePhase = 3;
    }
}
