// A calm soldier standing about: fidgets, the special idle poses a mission gives him, and the
// chatter that goes with what he plays.
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "animation/human/human_motion.h"
#include "foundation/maths/random.h"
#include "framework/objects/clock.h"
#include "objects/human/sim_human.h"

namespace {

constexpr int32_t kAIIdleSetA[] = {442, 445, 446};
constexpr int32_t kAIIdleSetB[] = {440, 441, 444, 446, 447, 450};
constexpr int32_t kAIIdleSetC[] = {440, 441, 442, 443, 446, 449};
constexpr int32_t kAIIdleSetD[] = {431, 432, 435};
constexpr int32_t kAIIdleSetE[] = {431, 436, 435};
constexpr int32_t kAIIdleSetF[] = {440, 441, 442, 446, 447, 448};

// Callers count on hi being drawable: AIIdlePick passes N - 1 and the percent draws pass 100.
int32_t AIIdleInt(int32_t lo, int32_t hi) {
    return GetGlobalRandom().RangeInt(lo, hi);
}

float AIIdleUnit() {
    return GetGlobalRandom().RangeFloat(0.0f, 1.0f);
}

bool AIIdleEven() {
    return AIIdleUnit() < 0.5f;
}

template <size_t N> int32_t AIIdlePick(const int32_t (&set)[N]) {
    return set[AIIdleInt(0, static_cast<int32_t>(N) - 1)];
}

// A new pick from the set of modes 4, 5, 8, 9, 10 and 11; 0 for the others.
int32_t AIIdleSetPick(int32_t mode) {
    // Serves first and later picks alike and ignores what played last, so the same motion may come
    // twice running.
    switch (mode) {
    case 4:
        return AIIdlePick(kAIIdleSetA);
    case 5:
        return AIIdlePick(kAIIdleSetB);
    case 8:
        return AIIdlePick(kAIIdleSetC);
    case 9:
        return AIIdlePick(kAIIdleSetD);
    case 10:
        return AIIdlePick(kAIIdleSetE);
    case 11:
        return AIIdlePick(kAIIdleSetF);
    default:
        return 0;
    }
}

// The line of a chatter draw r from 1 to 100, by the bounds below which 25, 16, 28, 22 and 24
// are said; above them, r mod 16.
int32_t AIIdleChatterLine(int32_t r, const int32_t (&bounds)[5]) {
    static constexpr int32_t kLines[5] = {25, 16, 28, 22, 24};
    for (int32_t i = 0; i < 5; ++i) {
        if (r < bounds[i]) {
            return kLines[i];
        }
    }
    return r % 16;
}

} // namespace

// The result tells the caller whether to loop the motion or play it once; motion is 0 where the
// mode has none.
bool AISoldier::FirstSpecialIdleMotion(int32_t mode, int32_t& motion) {
    // Indexed by mode. Zeros mark mode 0 and the modes the switch handles itself.
    static constexpr int32_t kFirst[] = {0, 419, 437, 422, 0, 0, 434, 0, 0, 0, 0, 0, 424, 430, 428};
    motion = 0;
    switch (mode) {
    case 4:
    case 5:
    case 8:
    case 9:
    case 10:
    case 11:
        motion = AIIdleSetPick(mode);
        return false;
    case 7:
        motion = AIIdleEven() ? 449 : 440;
        return false;
    case 15:
        motion = 474;
        return true;
    case 16:
        motion = 473;
        return true;
    case 17:
        motion = AIIdleUnit() < 0.5f ? (AIIdleEven() ? 395 : 396) : 397;
        return false;
    case 18:
        motion = 398;
        return true;
    default:
        // The range test keeps a mode outside 0 to 14 from reading past the table.
        motion =
            mode >= 0 && mode < static_cast<int32_t>(sizeof kFirst / sizeof kFirst[0]) ? kFirst[mode] : 0;
        return false;
    }
}

bool AISoldier::NextSpecialIdleMotion(int32_t mode, int32_t& motion, int32_t current) {
    const float r = AIIdleUnit();
    // A branch that matches nothing keeps the current motion, which is then played again.
    motion = current;
    switch (mode) {
    case 1:
        // After 419 the motions 420 and 429 alternate, with one chance in ten of leaving through
        // 421. From there 433, 425 and 426 follow in 40, 25 and 35 percent, and each of these
        // three can lead back to 419.
        if (current == 419) {
            motion = 420;
        } else if (current == 420 || current == 429) {
            motion = r >= 0.1f ? (current == 420 ? 429 : 420) : 421;
        } else if (current == 421) {
            motion = r < 0.4f ? 433 : (r < 0.65f ? 425 : 426);
        } else if (current == 425 || current == 426) {
            motion = r >= 0.25f ? 433 : 419;
        } else if (current == 433) {
            motion = r < 0.25f ? 419 : (r < 0.5f ? 433 : (r < 0.75f ? 425 : 426));
        }
        return false;
    case 2:
        // 437 leads to 438 and 441 in turn, until a tenth of the draws takes 439. Then 446 comes,
        // and half the time 440 and 446 again, otherwise 437 from the start.
        if (current == 437) {
            motion = 438;
        } else if (current == 438 || current == 441) {
            motion = r >= 0.1f ? (current == 438 ? 441 : 438) : 439;
        } else if (current == 446) {
            motion = r >= 0.5f ? 440 : 437;
        } else {
            motion = 446;
        }
        return false;
    case 3:
        // This mode and modes 6, 7, 12 and 13 come back to one motion, 446 in mode 7 and 433 in
        // the rest, after each of the others.
        motion = current == 433 ? (AIIdleEven() ? 422 : 423) : 433;
        return false;
    case 4:
    case 5:
    case 8:
    case 9:
    case 10:
    case 11:
        motion = AIIdleSetPick(mode);
        return false;
    case 6:
        motion = current == 433 ? (AIIdleEven() ? 434 : 430) : 433;
        return false;
    case 7:
        motion = current == 446 ? (AIIdleEven() ? 449 : 440) : 446;
        return false;
    case 12:
        motion = current == 433 ? 424 : 433;
        return false;
    case 13:
        motion = current == 433 ? (r < 0.4f ? 430 : (r < 0.7f ? 425 : 424)) : 433;
        return false;
    case 14:
        // Mode 14 begins with 428, so from there it alternates between 433 and a random one of 424
        // to 428.
        if (current == 433) {
            motion = AIIdleInt(424, 428);
        } else if (current >= 424 && current <= 428) {
            motion = 433;
        }
        return false;
    case 15:
        motion = 474;
        return true;
    case 16:
        motion = 473;
        return true;
    case 17:
        // 397 repeats in three of four draws, and 395 and 396 share the rest; both go straight
        // back to 397.
        motion = current == 397 ? (r >= 0.75f ? (AIIdleEven() ? 395 : 396) : 397) : 397;
        return false;
    case 18:
        motion = 398;
        return true;
    default:
        motion = 0;
        return false;
    }
}

// Needs mHuman set. The mode is the human's creation code, and 0 leaves all as it was.
void AISoldier::StartSpecialIdle() {
    const auto mode = static_cast<int32_t>(mHuman->mCreationCode);
    if (mode == 0) {
        return;
    }
    mSpecialIdle = 1;
    int32_t motion = 0;
    if (FirstSpecialIdleMotion(mode, motion)) {
        mHuman->SetLoopingMotion(motion);
    } else {
        mHuman->SetOneShotMotion(motion);
    }
    mSpecialIdleMotion = motion;
    // Modes 14, 15 and 17 keep what he holds; of the others, up to 4 take slot 1 and the rest slot
    // 3.
    if (mode != 14 && mode != 15 && mode != 17) {
        const auto slot = static_cast<int8_t>(mode <= 4 ? 1 : 3);
        mHuman->SelectItem(slot);
        // The snapshot wants what the character now holds, so the check sends no other slot.
        mControls->mSelectedSlot = static_cast<uint8_t>(slot);
        SendItemSelection();
    }
}

void AISoldier::UpdateIdle() {
    if (!mHuman || !mFireTeam || mFireTeam->mAlertLevel != 0 || !mHuman->IsActive() ||
        (mFireTeam->mAutonomous && mHuman->mAlertLevel == 3)) {
        return;
    }
    // Comes before the posture tests, so a seated or surrendered man or one at a gun still
    // chatters.
    UpdateChatter();
    const int32_t posture = mHuman->GetMotion().mPosture;
    if (mSurrendered || posture == static_cast<int32_t>(SimHuman::kPostureSeated) || mHuman->IsManningGun() ||
        IsPeeking()) {
        return;
    }
    const bool playing = mHuman->mOneShotMotion != 0 || mHuman->mLoopMotion != 0;
    // A special idle shuts out the fidgets: nothing new starts until the last motion ends, and a
    // stored motion of 0 begins the mode afresh.
    if (mSpecialIdle) {
        if (!playing) {
            const auto mode = static_cast<int32_t>(mHuman->mCreationCode);
            int32_t motion = 0;
            const bool looping = mSpecialIdleMotion == 0
                                     ? FirstSpecialIdleMotion(mode, motion)
                                     : NextSpecialIdleMotion(mode, motion, mSpecialIdleMotion);
            if (looping) {
                mHuman->SetLoopingMotion(motion);
            } else {
                mHuman->SetOneShotMotion(motion);
            }
            mSpecialIdleMotion = motion;
        }
        return;
    }
    // The delay is drawn anew and the idle time reset even when no fidget fits, so the next try
    // waits 10 to 20 seconds.
    if (mIdleTime > mFidgetDelay && !playing) {
        mFidgetDelay = GetGlobalRandom().RangeFloat(10.0f, 20.0f);
        if (const int32_t fidget = ChooseFidget(posture)) {
            mHuman->SetOneShotMotion(fidget);
        }
        mIdleTime = 0.0f;
    }
    if (mHuman->mState.mActionFlags & SimHuman::kInputMoving) {
        mIdleTime = 0.0f;
    } else {
        mIdleTime += gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
    }
}

// Called with mHuman and mFireTeam known to be set. 0 means nothing suits his posture and item,
// and UpdateIdle then plays nothing.
int32_t AISoldier::ChooseFidget(int32_t posture) const {
    const bool pistol = HoldsPistol();
    const bool thrown = HoldsThrownItem();
    if (posture == 1) {
        return 389 + AIIdleInt(0, 3);
    }
    if (!mFireTeam->mAutonomous) {
        if (posture == 0 && pistol) {
            return 404 + AIIdleInt(0, 2);
        }
        if (posture == 0 && thrown) {
            return 413 + AIIdleInt(0, 2);
        }
        if (!pistol && !thrown) {
            return 383 + AIIdleInt(0, 4);
        }
        return 0;
    }
    if (posture == 0 && !mHuman->IsMotionStyle1()) {
        return 0;
    }
    if (posture != 0 && posture != 2) {
        return 0;
    }
    if (pistol) {
        return AIIdleEven() ? 409 : 410;
    }
    if (thrown) {
        return AIIdleEven() ? 411 : 412;
    }
    return 395 + AIIdleInt(0, 2);
}

void AISoldier::UpdateChatter() {
    if (!mFireTeam->mChatter) {
        return;
    }
    mChatterTimer -= gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
    if (mChatterTimer > 0.0f) {
        return;
    }
    const int32_t r = AIIdleInt(1, 100);
    // The one-shot playing now sets the talk; with none, the last special idle motion does, and
    // without either the run-out timer has this tried again next frame.
    const int32_t m = mHuman->mOneShotMotion != 0 ? mHuman->mOneShotMotion : mSpecialIdleMotion;
    if (m == 0) {
        return;
    }
    float wait = 0.0f;
    const int32_t line = ChatterLine(m, r, wait);
    if (line < 0) {
        mChatterTimer = -1000.0f;
        return;
    }
    mFireTeam->SayChatter(line, mHumanObjectId, 0.0f);
    mChatterTimer = wait;
}

// The first range that holds the motion gives line and wait. Fidgets 383 to 392 and 413 to 415 lie
// in none, so they get -1 and wait is left as it came.
int32_t AISoldier::ChatterLine(int32_t motion, int32_t r, float& wait) {
    KvRandom& random = GetGlobalRandom();
    if (motion == 473 || motion == 474) {
        wait = random.RangeFloat(6.0f, 10.0f);
        return r < 10 ? 16 : 17;
    }
    if (motion >= 395 && motion <= 412) {
        wait = random.RangeFloat(14.0f, 20.0f);
        // With these bounds r = 1 says 25, 2 to 9 say 16, 10 says 28, 11 to 14 say 22, 15 to 19
        // say 24, and r = 37 gives 37 mod 16 = 5.
        return AIIdleChatterLine(r, {2, 10, 11, 15, 20});
    }
    if (motion >= 79 && motion <= 83) {
        wait = random.RangeFloat(12.0f, 22.0f);
        return AIIdleChatterLine(r, {5, 10, 20, 40, 45});
    }
    if (motion >= 419 && motion <= 461) {
        wait = random.RangeFloat(10.0f, 18.0f);
        return AIIdleChatterLine(r, {5, 10, 30, 50, 55});
    }
    return -1;
}
