// The base-channel cycles: idles, walks, runs and sidesteps, the velocity they drive, the
// direct posture setter and the pivots in place.
#include <cstring>

#include "animation/character/motion_manager_interface.h"
#include "animation/human/human_motion.h"
#include "animation/motion/motion_clip.h"
#include "framework/motion/motion_names.h"

namespace {

// Counted in clip frames, not in seconds or game frames.
constexpr float kCycleBlend = 20.0f;
constexpr float kPivotBlend = 10.0f;
const KvString kBaseChannel; // never given text: the root's channel
// Getting up from a seat, in the standard and the alternative motion set.
constexpr int32_t kMotionSeatedStandUp = 214;
constexpr int32_t kMotionSeatedStandUpAlt = 215;

// The type is -1 when there is no owner, which is neither a pistol nor scoped, so such a human
// falls through to the plain motions.
bool IsPistol(int32_t type) {
    return type == 0;
}
bool IsScoped(int32_t type) {
    return type == 2 || type == 3;
}

} // namespace

// The owner's snap flag turns the blend into a cut. Without an owner the full blend is used.
float HumanMotion::CycleBlend() const {
    return mOwner && mOwner->IsMotionSnapSet() ? 0.0f : kCycleBlend;
}

// Returns null for a posture outside 0 to 3, so callers must test the result. While standing,
// later choices overwrite earlier ones: a pistol in the second motion set with style 2 goes from
// 162_tue_pst_rdy_c to 873_eue_pst_aim_c and ends as 1035_npc_bs_frm.
const char* HumanMotion::ChooseIdle() const {
    const int32_t type = mOwner ? mOwner->GetHeldItemMotionType() : -1;
    switch (mPosture) {
    case 3:
        return mOwner && mOwner->IsInDrivingSeat() ? "2280_esa_drv_a" : "1039_tsa_base";
    case 0: {
        const char* idle = "002_tum_cyc_a";
        if (IsScoped(type)) {
            idle = "1009_tue_snp_base";
        } else if (IsPistol(type)) {
            idle = "162_tue_pst_rdy_c";
        }
        // The second set knows just pistol or not, so the scoped idle chosen above is lost here.
        if (mSecondMotionSet) {
            idle = IsPistol(type) ? "873_eue_pst_aim_c" : "1025_eue_base_hi";
        }
        // Styles have the last word over weapon and motion set. If several hold, 2 comes before 1
        // and 1 before 3.
        if (Style(2)) {
            idle = "1035_npc_bs_frm";
        } else if (Style(1)) {
            idle = IsPistol(type) ? "2417_tsm_id_bs_pistol" : "1034_tsm_id_bs";
        } else if (Style(3)) {
            idle = "1004_tue_nada_base";
        }
        return idle;
    }
    case 1:
        return Style(3) ? "1037_tce_nada" : "301_tcm_cyc_a";
    case 2: {
        const int32_t kind = mOwner ? mOwner->GetHeldItemKind() : IHumanMotionOwner::kHeldNothing;
        const bool bareHands = kind == IHumanMotionOwner::kHeldNothing ||
                               kind == IHumanMotionOwner::kHeldThrownItem ||
                               kind == IHumanMotionOwner::kHeldHandItem;
        // The conditional binds last, so any one of the three tests is enough for the first
        // motion.
        return Style(3) || IsPistol(type) || bareHands ? "1013_tpe_nada_base" : "500_tpm_base";
    }
    default:
        return nullptr;
    }
}

// Plays at once, unlike PlayIdleBlend, which queues. The third argument is true just for the
// seated posture, the same place where PlayCycle passes its claim.
void HumanMotion::PlayIdle() {
    const char* idle = ChooseIdle();
    if (idle && mCharacterObject) {
        mCharacterObject->PlayMotion(KvString(idle), true, mPosture == 3, CycleBlend(), kBaseChannel, 0.0f,
                                     true, 0.0f);
    }
}

// Queues the idle for the present posture behind what is on the root's channel. The snap flag
// overrides the caller's blend here as well.
void HumanMotion::PlayIdleBlend(float blend) {
    const char* idle = ChooseIdle();
    if (idle && mCharacterObject) {
        const float frames = mOwner && mOwner->IsMotionSnapSet() ? 0.0f : blend;
        mCharacterObject->QueueMotion(KvString(idle), true, frames, kBaseChannel, 0.0f, 0.0f);
        // A motion set without the idle that the weapon or the motion set asks for gets the
        // posture's plain one: a change of posture ends only on an idle, and would wait for ever.
        const char* plain = PlainIdle();
        // Whether the idle was accepted is found by reading the queue back: an empty queue or
        // another name means it was not.
        const MotionClip* queued = mCharacterObject->GetChannelQueuedMotion(kBaseChannel);
        const KvString* name = queued ? queued->GetName() : nullptr;
        // Skipped when the plain idle is the one just tried, and for the seated posture, which has
        // no plain idle.
        if (plain && std::strcmp(plain, idle) != 0 && !(name && *name == idle)) {
            mCharacterObject->QueueMotion(KvString(plain), true, frames, kBaseChannel, 0.0f, 0.0f);
        }
    }
}

// The fallback for PlayIdleBlend, free of weapon, style and motion set. Other postures give null,
// meaning there is no fallback.
const char* HumanMotion::PlainIdle() const {
    switch (mPosture) {
    case 0:
        return "002_tum_cyc_a";
    case 1:
        return "301_tcm_cyc_a";
    case 2:
        return "500_tpm_base";
    default:
        return nullptr;
    }
}

// Turns a style number into the owner's matching query, so that the cycle tables can hold plain
// numbers. No owner or an unknown number counts as a style that does not hold.
bool HumanMotion::Style(int32_t style) const {
    if (!mOwner) {
        return false;
    }
    switch (style) {
    case 1:
        return mOwner->IsMotionStyle1();
    case 2:
        return mOwner->IsMotionStyle2();
    case 3:
        return mOwner->IsMotionStyle3();
    case 4:
        return mOwner->IsMotionStyle4();
    case 5:
        return mOwner->IsMotionStyle5();
    default:
        return false;
    }
}

// Shared end of the movement choices. A claim does two things: it marks mBodyMotionSet for the
// human and is passed to the character with the motion. The mark is set here but not cleared. A
// null motion leaves the channel as it is.
void HumanMotion::PlayCycle(const char* motion, bool claims) {
    if (!motion || !mCharacterObject) {
        return;
    }
    if (claims) {
        mBodyMotionSet = 1;
    }
    mCharacterObject->PlayMotion(KvString(motion), true, claims, CycleBlend(), kBaseChannel, 0.0f, true,
                                 0.0f);
}

// A style that replaces the table's cycle: the first that holds wins.
struct HumanMotionStyleCycle {
    int32_t style;
    const char* motion;
    // Passed on to PlayCycle as its claim.
    bool claims;
    // Raises mHandsFree when the row is chosen; a row without it leaves the flag as it was.
    bool handsFree;
};

// Returns false with nothing changed when no style holds, which tells the caller to play its
// default cycle. Table order is the priority, so moving a row changes the result for an owner with
// several styles.
bool HumanMotion::PlayStyleCycle(const HumanMotionStyleCycle* styles, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (Style(styles[i].style)) {
            if (styles[i].handsFree) {
                mHandsFree = 1;
            }
            PlayCycle(styles[i].motion, styles[i].claims);
            return true;
        }
    }
    return false;
}

// Speed modes run from 1 for walking through 2 for running to 3 for fast. Any other value plays
// nothing and the channel keeps its motion. Mode 3 looks at the motion set but not at styles, so
// style 4 there still gets 086_tum_w1.
void HumanMotion::ForwardStand() {
    const bool alt = mSecondMotionSet != 0;
    switch (mSpeedMode) {
    case 3:
        PlayCycle(alt ? "830_eum_w1" : "086_tum_w1", false);
        break;
    case 2: {
        // An owner with styles 1 and 3 gets 094_tsm_wf3, since style 1 stands earlier; when
        // walking, style 1 is first of all.
        static const HumanMotionStyleCycle kStyles[] = {{2, "929_npc_cwr_wlk3", true, false},
                                                        {4, "2003_tum_wlk4_b", true, true},
                                                        {5, "2002_tum_wlk4_a", true, true},
                                                        {1, "094_tsm_wf3", false, false},
                                                        {3, "2018_tum_wlk3_nw", true, false}};
        if (!PlayStyleCycle(kStyles, std::size(kStyles))) {
            PlayCycle(alt ? "832_eum_w3" : "088_tum_w3", false);
        }
        break;
    }
    case 1: {
        static const HumanMotionStyleCycle kStyles[] = {{1, "090_tsm_wf2", false, false},
                                                        {2, "921_npc_wlk2", true, false},
                                                        {3, "2016_tum_wlk2_nw", true, false}};
        if (!PlayStyleCycle(kStyles, std::size(kStyles))) {
            PlayCycle(alt ? "831_eum_w2" : "087_tum_w2", false);
        }
        break;
    }
    default:
        break;
    }
}

// Crouching has no cycles of the second motion set, and style 3 is the one style that matters, at
// speeds 1 and 2.
void HumanMotion::ForwardCrouch() {
    static const HumanMotionStyleCycle kFast[] = {{3, "2062_tcm_wlk3_nw", true, false}};
    static const HumanMotionStyleCycle kWalk[] = {{3, "2061_tcm_wlk2_nw", true, false}};
    switch (mSpeedMode) {
    case 3:
        PlayCycle("321_tcm_wk1", false);
        break;
    case 2:
        if (!PlayStyleCycle(kFast, std::size(kFast))) {
            PlayCycle("2065_tcm_wlk3", false);
        }
        break;
    case 1:
        if (!PlayStyleCycle(kWalk, std::size(kWalk))) {
            PlayCycle("325_tcm_wk2", false);
        }
        break;
    default:
        break;
    }
}

// Thrown and hand items count as no weapon, and so does a missing owner. The prone cycles depend
// on this.
bool HumanMotion::HoldsNoWeapon() const {
    const int32_t kind = mOwner ? mOwner->GetHeldItemKind() : IHumanMotionOwner::kHeldNothing;
    return kind == IHumanMotionOwner::kHeldNothing || kind == IHumanMotionOwner::kHeldThrownItem ||
           kind == IHumanMotionOwner::kHeldHandItem;
}

// Prone movement does not look at the speed mode, so one cycle serves every speed.
void HumanMotion::ForwardProne() {
    PlayCycle(HoldsNoWeapon() || Style(3) ? "2115_tpm_mf_grn" : "505_tpm_mf", false);
}

// Walking and running backward share a cycle, and fast has its own without styles. Style 3 is
// tried before style 2 here, unlike in the forward tables.
void HumanMotion::BackwardStand() {
    const bool alt = mSecondMotionSet != 0;
    if (mSpeedMode == 3) {
        PlayCycle(alt ? "827_eum_wb1" : "083_tum_wb1", false);
        return;
    }
    if (mSpeedMode != 1 && mSpeedMode != 2) {
        return;
    }
    static const HumanMotionStyleCycle kStyles[] = {{1, "092_tsm_wb2", false, false},
                                                    {3, "2017_tum_wbk2_nw", true, false},
                                                    {2, "924_npc_wlkb3", true, false}};
    if (!PlayStyleCycle(kStyles, std::size(kStyles))) {
        PlayCycle(alt ? "829_eum_wb2" : "085_tum_wb2", false);
    }
}

// The range is checked first so that a speed of 0 does not start the style's cycle. Style 3
// replaces the fast cycle too, which it does not do when crouching forward.
void HumanMotion::BackwardCrouch() {
    if (mSpeedMode < 1 || mSpeedMode > 3) {
        return;
    }
    static const HumanMotionStyleCycle kStyles[] = {{3, "2063_tcm_wbk2_nw", true, false}};
    if (!PlayStyleCycle(kStyles, std::size(kStyles))) {
        PlayCycle(mSpeedMode == 3 ? "322_tcm_wbk_1" : "326_tcm_wbk_2", false);
    }
}

void HumanMotion::BackwardProne() {
    PlayCycle(HoldsNoWeapon() || Style(3) ? "2116_tpm_mb_grn" : "506_tpm_mb", false);
}

// Sidesteps take no account of styles; the motion set and whether the speed is 3 decide.
void HumanMotion::LeftStand() {
    const bool alt = mSecondMotionSet != 0;
    if (mSpeedMode == 3) {
        PlayCycle(alt ? "809_eum_ssl_1" : "009_tum_ssl_1", false);
    } else if (mSpeedMode == 1 || mSpeedMode == 2) {
        PlayCycle(alt ? "811_eum_ssl_2" : "011_tum_ssl_2", false);
    }
}

void HumanMotion::LeftCrouch() {
    if (mSpeedMode == 3) {
        PlayCycle("309_tcm_ssl_1", false);
    } else if (mSpeedMode == 1 || mSpeedMode == 2) {
        PlayCycle("311_tcm_ssl_2", false);
    }
}

// Style 3 is not consulted here, unlike in the forward and backward prone choices, so with a gun
// it still gets 507_tpm_ml.
void HumanMotion::LeftProne() {
    PlayCycle(HoldsNoWeapon() ? "2117_tpm_ml_grn" : "507_tpm_ml", false);
}

void HumanMotion::RightStand() {
    const bool alt = mSecondMotionSet != 0;
    if (mSpeedMode == 3) {
        PlayCycle(alt ? "812_eum_ssr_1" : "012_tum_ssr_1", false);
    } else if (mSpeedMode == 1 || mSpeedMode == 2) {
        PlayCycle(alt ? "814_eum_ssr_2" : "014_tum_ssr_2", false);
    }
}

void HumanMotion::RightCrouch() {
    if (mSpeedMode == 3) {
        PlayCycle("310_tcm_ssr_1", false);
    } else if (mSpeedMode == 1 || mSpeedMode == 2) {
        PlayCycle("312_tcm_ssr_2", false);
    }
}

void HumanMotion::RightProne() {
    PlayCycle(HoldsNoWeapon() ? "2118_tpm_mr_grn" : "508_tpm_mr", false);
}

// Asks the character for the root's velocity as its present motions drive it. The move methods
// call this after choosing their cycle.
KvVector3 HumanMotion::BaseVelocity() const {
    KvVector3 v;
    if (mCharacterObject) {
        mCharacterObject->GetBoneVelocity(v, kBaseChannel);
    }
    return v;
}

// On a diagonal the forward speed is turned by about 30 degrees: 1.2 becomes x 1.039 and y 0.6,
// with the length kept. If both sidestep flags are set, left wins. Without a sidestep, or when
// prone, y is not written and keeps what it had.
void HumanMotion::ApplyForwardVelocity() {
    const KvVector3 v = BaseVelocity();
    mRootSpeed.x = v.x;
    if (mPosture == 2) {
        return;
    }
    if (mInputFlags & kMoveSidestepLeft) {
        mRootSpeed.y = 0.5f * v.x;
        mRootSpeed.x = 0.866f * v.x;
    } else if (mInputFlags & kMoveSidestepRight) {
        mRootSpeed.y = -0.5f * v.x;
        mRootSpeed.x = 0.866f * v.x;
    }
}

// A backward cycle has a negative x, so the signs of y are the reverse of the forward ones: for
// left, -0.5 * -1.2 = +0.6, which is still to the left.
void HumanMotion::ApplyBackwardVelocity() {
    const KvVector3 v = BaseVelocity();
    mRootSpeed.x = v.x;
    if (mPosture == 2) {
        return;
    }
    if (mInputFlags & kMoveSidestepLeft) {
        mRootSpeed.y = -0.5f * v.x;
        mRootSpeed.x = 0.866f * v.x;
    } else if (mInputFlags & kMoveSidestepRight) {
        mRootSpeed.y = 0.5f * v.x;
        mRootSpeed.x = 0.866f * v.x;
    }
}

// The cycle is chosen before the velocity is read. A seated human gets no cycle here, but its root
// speed is still taken from whatever the channel plays.
void HumanMotion::MoveForward() {
    switch (mPosture) {
    case 0:
        ForwardStand();
        break;
    case 1:
        ForwardCrouch();
        break;
    case 2:
        ForwardProne();
        break;
    default:
        break;
    }
    ApplyForwardVelocity();
}

void HumanMotion::MoveBackward() {
    switch (mPosture) {
    case 0:
        BackwardStand();
        break;
    case 1:
        BackwardCrouch();
        break;
    case 2:
        BackwardProne();
        break;
    default:
        break;
    }
    ApplyBackwardVelocity();
}

// Takes only y from the sidestep's own clip and leaves x alone.
void HumanMotion::MoveLeft() {
    switch (mPosture) {
    case 0:
        LeftStand();
        break;
    case 1:
        LeftCrouch();
        break;
    case 2:
        LeftProne();
        break;
    default:
        break;
    }
    mRootSpeed.y = BaseVelocity().y;
}

void HumanMotion::MoveRight() {
    switch (mPosture) {
    case 0:
        RightStand();
        break;
    case 1:
        RightCrouch();
        break;
    case 2:
        RightProne();
        break;
    default:
        break;
    }
    mRootSpeed.y = BaseVelocity().y;
}

// Changes posture at once, with no motion and no transition. The value is stored as given, but the
// owner is told only of 0 to 3.
void HumanMotion::SetPosture(int32_t posture) {
    mPosture = posture;
    if (posture >= 0 && posture <= 3 && mOwner) {
        mOwner->SetReplicatedPosture(posture);
    }
}

// A human standing still plays the stance motion; a moving one has just its eye height changed.
// The posture becomes 1 straight away, so movement and idles are chosen for crouching while the
// transition is still running.
void HumanMotion::BeginCrouch() {
    if (!Moving()) {
        PlayStanceMotion("995_tts_u_c");
    } else if (!mPostureTransition) {
        // On the move the legs keep their cycle; only the eye sinks.
        mEyeLowering = 1;
        mEyeHeight = 1.5f;
    }
    mPostureTransition = 1;
    mPosture = 1;
    ApplyForwardVelocity();
}

void HumanMotion::BeginStand() {
    // Leaving a seat skips the question of room, and without an owner there is nobody to ask. If
    // there is no room, posture and transition stay untouched and just the velocity is refreshed.
    if (mPosture == 3 || !mOwner || mOwner->HasRoomToStand()) {
        // Comes before the test for movement because getting up from a seat has its own motion,
        // moving or not.
        if (mPosture == 3) {
            PlayStanceMotion(
                MotionNameCheck[mSecondMotionSet ? kMotionSeatedStandUpAlt : kMotionSeatedStandUp]);
        } else if (!Moving()) {
            PlayStanceMotion("993_tts_c_u");
        } else if (!mPostureTransition) {
            mEyeRising = 1;
            mEyeHeight = 1.0f;
        }
        mPostureTransition = 1;
        mPosture = 0;
    }
    ApplyForwardVelocity();
}

// Meant to be called repeatedly while a transition runs. It ends when the base motion has become
// one that fits the new posture; for a posture other than 0 or 1 that cannot happen here.
void HumanMotion::UpdatePostureTransition() {
    if (!mPostureTransition) {
        return;
    }
    const bool arrived =
        (mPosture == 0 && IsStandingMotion(mBaseMotion)) || (mPosture == 1 && IsCrouchedMotion(mBaseMotion));
    if (arrived) {
        mPostureTransition = 0;
        mTimeSincePostureChange = 0.0f;
        // The replicated posture follows on arrival and not when the change begins, and only where
        // the owner has authority over the motion.
        if (mOwner && mOwner->IsMotionAuthority()) {
            mOwner->SetReplicatedPosture(mPosture);
        }
    }
    // Queues the new posture's idle on every call of a running transition, the arriving one
    // included. That idle is what the test above waits for after the stance motion.
    PlayIdleBlend(kCycleBlend);
}

// Plays once without looping and without a claim, so the idle queued by UpdatePostureTransition
// can follow it.
void HumanMotion::PlayStanceMotion(const char* motion) {
    if (mCharacterObject) {
        mCharacterObject->PlayMotion(KvString(motion), false, false, CycleBlend(), kBaseChannel, 0.0f, true,
                                     0.0f);
    }
}

// Picks one turning motion by overwriting, as ChooseIdle does. Turning left with type 0 in the
// second set goes through 1075, 1081 and 1077 and ends at 1083_eum_pivot_pst_l. Postures without a
// pivot return early, so motion is set by the time it is played.
void HumanMotion::Pivot(bool left) {
    const float blend = mOwner && mOwner->IsMotionSnapSet() ? 0.0f : kPivotBlend;
    bool takeOver = true;
    const int32_t type = mOwner ? mOwner->GetHeldItemMotionType() : -1;
    const char* motion = nullptr;
    if (mPosture == 0) {
        // Style 3 has no pivot and stays on its idle, both standing and crouched.
        if (Style(3)) {
            PlayIdle();
            return;
        }
        motion = left ? "1075_tum_pivot_l" : "1076_tum_pivot_r";
        if (type == 0) {
            motion = left ? "1081_tum_pivot_pst_l" : "1082_tum_pivot_pst_r";
        } else if (type == 2) {
            motion = left ? "1087_tum_pivot_snlw_l" : "1088_tum_pivot_snlw_r";
        }
        // The second set discards the choice made above, including the one for type 2. Type 0 is
        // tested before style 1 and so wins over it.
        if (mSecondMotionSet) {
            motion = left ? "1077_eum_pivot_l" : "1078_eum_pivot_r";
            if (type == 0) {
                motion = left ? "1083_eum_pivot_pst_l" : "1084_eum_pivot_pst_r";
            } else if (Style(1)) {
                motion = left ? "1085_tsm_pivot_l" : "1086_tsm_pivot_r";
            }
        } else {
            // Standing pivots of the standard set do not take over; those of the second set keep
            // the true from the start.
            takeOver = false;
        }
    } else if (mPosture == 1) {
        if (Style(3)) {
            PlayIdle();
            return;
        }
        // Crouched, the motion set plays no part and the held item's type alone decides whether
        // the pivot takes over.
        takeOver = type == 1 || type == 6 || type == 7;
        motion = left ? "1089_tcm_pivot_l" : "1090_tcm_pivot_r";
    } else if (mPosture == 2) {
        PlayIdle();
        return;
    } else {
        return;
    }
    if (mCharacterObject) {
        mCharacterObject->PlayMotion(KvString(motion), false, takeOver, blend, kBaseChannel, 0.0f, true,
                                     0.0f);
    }
}

void HumanMotion::PivotLeft() {
    Pivot(true);
}
void HumanMotion::PivotRight() {
    Pivot(false);
}
