// The arms' own layer over the legs: the pose for what is held, the posture and the firing, and
// the timed arm actions (magazine change, weapon change, binoculars).
#include "animation/character/motion_manager_interface.h"
#include "animation/human/human_motion.h"
#include "animation/motion/motion_clip.h"
#include "framework/motion/motion_names.h"
#include "framework/objects/clock.h"

namespace {

const KvString kUpperBaseChannel; // never given text: the root's channel
// Positions in the bone map, to be turned into node names before a motion can be played on them.
constexpr int32_t kUpperRightBicep = 8;
constexpr int32_t kUpperNeck = 6;
constexpr int32_t kUpperLeftBicep = 11;
// Seconds the aim pose stays up after the last step that fired.
constexpr float kFirePoseHold = 1.3f;
// Seconds between two obstruction tests; the last answer is kept in the meantime.
constexpr float kPullUpRetest = 0.75f;
// Tells ShowProgress which action the bar stands for, a magazine change or a weapon change.
constexpr int32_t kIndicatorMagazine = 1;
constexpr int32_t kIndicatorWeapon = 8;

// Seconds of game time in this frame. Without a clock it is zero, so the timers here stand still.
float UpperFrameTime() {
    return gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
}

// What the arms are holding, as far as the choice of pose is concerned. Several motion types share
// one entry: 1, 6 and 7 are all kRifle.
enum Category {
    kNone,
    kPistol,
    kRifle,
    kScoped,
    kLauncher,
    kType3,
    kType5,
    kThrown,
    kBinoculars,
    kSensor,
    kPda
};

// Thrown and hand items are settled by their kind before the motion type is asked for, so for them
// that type plays no part. No owner, an unlisted hand item or an unlisted type gives kNone.
Category CategoryOf(IHumanMotionOwner* owner, bool alt) {
    if (!owner) {
        return kNone;
    }
    const int32_t kind = owner->GetHeldItemKind();
    if (kind == IHumanMotionOwner::kHeldThrownItem) {
        return kThrown;
    }
    if (kind == IHumanMotionOwner::kHeldHandItem) {
        switch (owner->GetHandItemType()) {
        case 0:
            return kBinoculars;
        case 2:
            return kPda;
        case 1:
        case 3:
        case 4:
        case 5:
            return kSensor;
        default:
            return kNone;
        }
    }
    switch (owner->GetHeldItemMotionType()) {
    case 0:
        return kPistol;
    case 1:
    case 6:
    case 7:
        return kRifle;
    case 2:
        return kScoped;
    case 3:
        // In the alternative set a type 3 weapon is treated as scoped throughout, so it also skips
        // the ready check in ChooseUpperBodyPose.
        return alt ? kScoped : kType3;
    case 4:
        return kLauncher;
    case 5:
        return kType5;
    default:
        return kNone;
    }
}

// An index outside the table gives the plain upright pose instead of reading past the end.
const char* NameOf(int32_t motion) {
    return motion >= 0 && motion < kMotionNameCount ? MotionNameCheck[motion] : "1000_upright_fire";
}

// A selector's aim pose, the ready pose where it has only the plain one.
const char* AimOrReady(int32_t motion) {
    // NameOf gives the plain pose for a bad index too, so that case also ends on the ready pose:
    // -1 becomes "1000_upright_fire" and then "186_tue_snp_rdy_c".
    const char* name = NameOf(motion);
    return KvString(name) == "1000_upright_fire" ? "186_tue_snp_rdy_c" : name;
}

// The sound frame counts at 60 frames a second, so 30 means half a second into the change.
struct MagazineMotion {
    const char* name;
    int32_t soundFrame;
};

} // namespace

// Returns the pose for both arms, or null with stop set when the arms have been dealt with or must
// be left alone. The styles and free hands are tried first, then posture, held item and firing.
// The caller's blend stands unless a branch replaces it, and keep is set only by styles 1 and 2
// and the free-hands walk. Firing branches also restart the fire pose timer, so a call can change
// state.
const char* HumanMotion::ChooseUpperBodyPose(float& blend, bool& keep, bool& stop) {
    stop = false;
    const bool alt = mSecondMotionSet != 0;
    const Category category = CategoryOf(mOwner, alt);
    const bool firing = mOwner && mOwner->IsFiring();
    const bool aimFlag = mOwner && mOwner->IsAiming();
    // A shot counts as aiming for another 1.3 s, so the arms do not drop between single shots.
    const bool aiming = aimFlag || (mFirePoseHeld && mFirePoseTime < kFirePoseHold);
    const bool movingPlain = Moving() && !Style(1) && !Style(4) && !Style(5);
    const bool peekLeft = (mInputFlags & kMovePeekLeft) != 0;
    const bool peekRight = (mInputFlags & kMovePeekRight) != 0;
    if (Style(2)) {
        keep = true;
        return "1035_npc_bs_frm";
    }
    if (Style(1)) {
        keep = true;
        if (category == kPistol) {
            return (mInputFlags & kMoveForward) ? "2408_tsm_wf2_pistol" : "2417_tsm_id_bs_pistol";
        }
        return "1034_tsm_id_bs";
    }
    // One busy hand is enough to refuse the free-hands walk.
    if (mHandsFree && !(mOwner && (mOwner->IsHandBusy(0) || mOwner->IsHandBusy(1)))) {
        keep = true;
        return Style(4) ? "2003_tum_wlk4_b" : "2002_tum_wlk4_a";
    }
    if (Style(3)) {
        // During a posture change or a sidestep the arms do not copy the legs but take the fixed
        // pose below.
        if (!mPostureTransition && !(mInputFlags & (kMoveSidestepLeft | kMoveSidestepRight))) {
            // The arms follow the legs.
            stop = true;
            // With no base motion nothing is played, yet stop is still set, so the arms keep what
            // they have.
            if (mBaseMotion && mBaseMotion->GetName()) {
                PlayNamedOnArms(mBaseMotion->GetName()->Chars(), true, true, blend, false);
            }
            return nullptr;
        }
        return "1004_tue_nada_base";
    }
    // Comes before the posture switch, so in every posture this weapon gets no pose from here
    // until it is ready and no longer firing.
    if (category == kType3 && (firing || !mWeaponReady)) {
        UpdateWeaponReady();
        stop = true;
        return nullptr;
    }
    switch (mPosture) {
    case 0:
        switch (category) {
        case kPistol:
            if (firing) {
                // Repeated on every firing step, so the hold is counted from the last one and not
                // from the start of a burst.
                mFirePoseHeld = 1;
                mFirePoseTime = 0.0f;
                if (alt) {
                    return "1079_eue_fire_pst_recoil";
                }
                // Shots cut the caller's 15 frames to 5. The alternative set has already returned
                // by now and keeps the longer blend.
                blend = SnapBlend(5.0f);
                return movingPlain ? NameOf(ChooseStandPistolFireMotion()) : "1069_tue_fire_pstl_recoil";
            }
            if (aiming) {
                if (alt) {
                    return "873_eue_pst_aim_c";
                }
                return movingPlain ? NameOf(ChooseStandPistolAimMotion()) : "1003_upright_fire_pistol";
            }
            return alt ? "873_eue_pst_aim_c" : "162_tue_pst_rdy_c";
        case kRifle:
        case kScoped:
        case kLauncher:
            if (firing) {
                mFirePoseHeld = 1;
                mFirePoseTime = 0.0f;
                if (alt) {
                    return "1080_eue_fire_rfl_recoil";
                }
                blend = SnapBlend(5.0f);
                if (movingPlain) {
                    return NameOf(ChooseStandRifleFireMotion());
                }
                return category == kScoped ? "181_tue_snp_fire_c" : "1070_tue_fire_rfl_recoil";
            }
            if (aiming) {
                if (alt) {
                    return "1025_eue_base_hi";
                }
                return movingPlain ? NameOf(ChooseStandAimMotion()) : "1000_upright_fire";
            }
            if (alt) {
                if (mOwner && mOwner->GetActorAttribute() == 3) {
                    return "1025_eue_base_hi";
                }
                return Style(1) ? "089_tsm_base" : "1023_eue_base_lw";
            }
            return category == kScoped ? "1009_tue_snp_base" : "002_tum_cyc_a";
        case kType3:
            return aimFlag ? AimOrReady(ChooseStandAimMotion()) : "1009_tue_snp_base";
        case kType5:
            return "130_tue_atm_aim_c";
        case kThrown:
            return alt ? "1031_eue_base_grn" : "1007_tue_grenade_base";
        case kBinoculars:
            // With both peek keys down, left wins.
            return peekLeft ? "1053_tum_pkl_bi" : peekRight ? "1054_tum_pkr_bi" : "1005_tue_binoc_base";
        case kSensor:
            return "1008_tue_sensor_base";
        case kPda:
            return "1011_tue_pda_base";
        default:
            return "1000_upright_fire";
        }
    case 1:
        switch (category) {
        case kPistol:
            if (firing) {
                mFirePoseHeld = 1;
                mFirePoseTime = 0.0f;
                if (alt) {
                    return "873_eue_pst_aim_c";
                }
                return movingPlain ? NameOf(ChooseCrouchPistolFireMotion()) : "1074_tce_fire_pst_recoil";
            }
            if (aiming) {
                if (alt) {
                    return "873_eue_pst_aim_c";
                }
                return movingPlain ? NameOf(ChooseCrouchPistolAimMotion()) : "1073_tce_fire_pst";
            }
            // Firing and aiming are tested earlier, so the peek poses show only with the pistol at
            // rest.
            if (peekLeft) {
                return "1061_tcm_pkl_pst";
            }
            if (peekRight) {
                return "1062_tcm_pkr_pst";
            }
            return alt ? "873_eue_pst_aim_c" : "162_tue_pst_rdy_c";
        case kRifle:
        case kScoped:
        case kLauncher:
            if (firing) {
                mFirePoseHeld = 1;
                mFirePoseTime = 0.0f;
                blend = SnapBlend(5.0f);
                // Crouched rifles have no poses of their own for the alternative set; only
                // movement changes the choice.
                return movingPlain ? NameOf(ChooseCrouchRifleFireMotion()) : "1072_tce_fire_rfl_recoil";
            }
            if (aiming) {
                return movingPlain ? NameOf(ChooseCrouchAimMotion()) : "1001_crouch_fire";
            }
            return "301_tcm_cyc_a";
        case kType3:
            if (aimFlag || (mFirePoseHeld && mFirePoseTime < 1.6f)) {
                return AimOrReady(ChooseStandAimMotion());
            }
            return "1009_tue_snp_base";
        case kType5:
            return "1163_tcm_at4_base";
        case kThrown:
            return "1007_tue_grenade_base";
        case kBinoculars:
            return peekLeft ? "1059_tcm_pkl_bi" : peekRight ? "1060_tcm_pkr_bi" : "1005_tue_binoc_base";
        case kSensor:
            return "1008_tue_sensor_base";
        case kPda:
            return "1011_tue_pda_base";
        default:
            return "1000_upright_fire";
        }
    case 2:
        switch (category) {
        case kPistol:
            // Unlike the upright and crouched branches, the prone ones do not start the fire pose
            // hold, so the ready pose is back on the first step without fire.
            if (firing) {
                blend = 0.0f;
                return "557_tpe_pst_aim_c";
            }
            return "555_tpe_pst_rdy_c";
        case kRifle:
        case kScoped:
        case kLauncher:
            return firing ? "1071_tpe_fire_rfl_recoil" : "500_tpm_base";
        case kType3:
            return "500_tpm_base";
        case kThrown:
            return "1016_tpe_gre_base";
        case kBinoculars:
            return "1021_tpe_binoc_base";
        case kSensor:
            return "1017_tpe_senor_base";
        case kPda:
            return "1019_tpe_pda_base";
        default:
            return "1000_upright_fire";
        }
    default:
        return "1000_upright_fire";
    }
}

// Plays one motion on both upper arms with the same settings, which keeps the two in step. Does
// nothing without a character or a name. The bone map must exist by then, as it is not tested.
void HumanMotion::PlayNamedOnArms(const char* motion, bool loop, bool takeOver, float blend, bool keep) {
    if (!mCharacterObject || !motion) {
        return;
    }
    const KvString name(motion);
    mCharacterObject->PlayMotion(name, loop, takeOver, blend, mBoneMap->GetBoneNodeName(kUpperLeftBicep),
                                 0.0f, keep, 0.0f);
    mCharacterObject->PlayMotion(name, loop, takeOver, blend, mBoneMap->GetBoneNodeName(kUpperRightBicep),
                                 0.0f, keep, 0.0f);
}

// One step of the arms. The first demand met ends it: a throw, a weapon change, a magazine change,
// binoculars, then the chosen pose, which an obstructed weapon may replace. The order matters, as
// a weapon change asked for together with a magazine change goes first.
void HumanMotion::UpdateUpperBody() {
    // Leaves before the timers, so the fire pose hold and the obstruction timer wait while a throw
    // has the arms.
    if (mThrowArmsBusy) {
        return;
    }
    // Tested before the frame's time is added, so the hold is dropped on the step after the timer
    // has gone past 1.3 s, and the timer goes back to zero with it.
    if (mFirePoseHeld && mFirePoseTime > kFirePoseHold) {
        mFirePoseHeld = 0;
    }
    if (mFirePoseHeld) {
        mFirePoseTime += UpperFrameTime();
    } else {
        mFirePoseTime = 0.0f;
    }
    float blend = SnapBlend(15.0f);
    bool keep = false;
    if (WantsWeaponChange()) {
        ChangeWeapon();
        return;
    }
    // Without an owner the type is -1, which ChangeMagazine answers with its default motion.
    const int32_t type = mOwner ? mOwner->GetHeldItemMotionType() : -1;
    if (WantsMagazineChange()) {
        mReloadHandled = 1;
        ChangeMagazine(type);
        return;
    }
    const Category category = CategoryOf(mOwner, mSecondMotionSet != 0);
    // The previous flags are included because on the release step the trigger is already gone from
    // the current ones. Without them UseBinoculars would miss that step and leave the binoculars
    // raised.
    if (category == kBinoculars && ((mActionFlags | mPrevActionFlags) & kActionTriggerBit)) {
        UseBinoculars();
        return;
    }
    bool stop = false;
    const char* pose = ChooseUpperBodyPose(blend, keep, stop);
    // The name is null here, and the arms have been handled.
    if (stop) {
        return;
    }
    // The weapon is tested for obstruction now and then, and pulled up while it is.
    if (mPullUpTimer > kPullUpRetest && mOwner && mOwner->MayTestObstruction()) {
        // The answer holds until the next test at least 0.75 s later, so the weapon does not
        // flutter up and down at the edge of an obstacle.
        mPullUpTimer = 0.0f;
        mPullUpState = mOwner->IsWeaponObstructed() ? 3 : 0;
    }
    mPullUpTimer += UpperFrameTime();
    const bool firing = mOwner && mOwner->IsFiring();
    const bool pullsUp =
        category == kRifle || category == kScoped || category == kLauncher || category == kType3;
    // Firing, aiming or lying down only hides the pull-up. The state stays, so the weapon goes
    // back up as soon as they end, without a new test.
    if (mPullUpState != 0 && !firing && pullsUp && !(mOwner && mOwner->IsAiming()) && mPosture != 2) {
        PlayPullUp(mPullUpState, type);
        return;
    }
    mPullUpPlaying = 0;
    PlayNamedOnArms(pose, true, true, blend, keep);
}

// Has to be called on every step of the change: the first call starts the motion and sets its
// length, later ones play the sound once, advance the timer and end it.
void HumanMotion::ChangeMagazine(int32_t type) {
    if (mOwner) {
        mOwner->ClearReloadRequest();
    }
    const float blend = SnapBlend(20.0f);
    // Postures other than crouched and prone, seated included, use the standing column.
    const int32_t column = mPosture == 1 ? 1 : mPosture == 2 ? 2 : 0;
    // Used for types the switch does not list, -1 among them.
    MagazineMotion motion{"166_tue_rfl_mag", 30};
    switch (type) {
    case 0:
    case 7: {
        const MagazineMotion rows[3] = {{mSecondMotionSet ? "875_eue_pst_mag" : "161_tue_pst_mag", 30},
                                        {"420_tce_pst_mag", 30},
                                        {"559_tpe_pst_mag", 30}};
        motion = rows[column];
        break;
    }
    case 1:
    case 5:
    case 6: {
        // Types 2 and 3 use the same motion but sound at frame 80: that is 1.33 s, against 1.67 s
        // here.
        MagazineMotion standing{"183_tue_snp_mag3", 100};
        if (mSecondMotionSet) {
            standing = mOwner && mOwner->GetActorAttribute() == 3 ? MagazineMotion{"862_eue_rfl_mag1", 75}
                                                                  : MagazineMotion{"1027_eue_rfl_mag1_x", 80};
        }
        const MagazineMotion rows[3] = {standing, {"405_tce_rfl_mag", 50}, {"535_tpe_rfl_mag", 50}};
        motion = rows[column];
        break;
    }
    case 2:
    case 3: {
        const MagazineMotion rows[3] = {
            {"183_tue_snp_mag3", 80}, {"405_tce_rfl_mag", 50}, {"552_tpe_snp_mag3", 40}};
        motion = rows[column];
        break;
    }
    case 4: {
        const MagazineMotion rows[3] = {
            {"2036_tue_grl_fire_c", 130}, {"407_tce_grl_mag", 100}, {"2133_tpe_grl_fire_c", 150}};
        motion = rows[column];
        break;
    }
    default:
        break;
    }
    // The table is read again on every call, but once the change runs only the sound frame still
    // counts; the motion itself is not exchanged if the posture changes.
    if (!mReloading) {
        int32_t frames = 0;
        const KvString name(motion.name);
        if (mCharacterObject) {
            // A soldier who is prone, or standing or crouched without moving, gives the whole body
            // to the change. Otherwise only the arms play it, and the legs go on walking.
            if (mPosture == 2 || ((mPosture == 0 || mPosture == 1) && !Moving())) {
                mCharacterObject->PlayMotion(name, false, true, blend, kUpperBaseChannel, 0.0f, true, 0.0f);
                mBodyMotionSet = 1;
                mReloadArmsOnly = 0;
                if (MotionClip* clip = mCharacterObject->GetChannelQueuedMotion(kUpperBaseChannel)) {
                    frames = clip->GetLength();
                }
            } else {
                PlayNamedOnArms(motion.name, false, true, blend, true);
                mReloadArmsOnly = 1;
                // PlayNamedOnArms has just put the motion on this channel, so its length can be
                // read from there.
                if (MotionClip* clip = mCharacterObject->GetChannelQueuedMotion(
                        mBoneMap->GetBoneNodeName(kUpperRightBicep))) {
                    frames = clip->GetLength();
                }
            }
        }
        mReloading = 1;
        mReloadSoundPlayed = 0;
        mReloadFrames = frames;
        mReloadTimer = 0.0f;
        // Frames at 60 a second: 120 frames last 2 s. If no clip was queued the duration is 0, and
        // the change ends on the first later call whose timer is above zero.
        mReloadDuration = static_cast<float>(frames) / 60.0f;
        ShowProgress(0.0f, kIndicatorMagazine);
    } else if (static_cast<float>(motion.soundFrame) / 60.0f < mReloadTimer && !mReloadSoundPlayed) {
        // Marked before playing, since the time test stays true for the rest of the change.
        mReloadSoundPlayed = 1;
        if (mOwner) {
            mOwner->PlayReloadSound();
        }
    }
    // Tested before this frame's time is added, so the change ends on the call after the timer
    // passes the duration.
    if (mReloadTimer > mReloadDuration) {
        mReloading = 0;
        mReloadSoundPlayed = 0;
        mReloadArmsOnly = 0;
        HideProgress();
    }
    mReloadTimer += UpperFrameTime();
    // Once the change is over its bar stays down.
    if (mReloading) {
        // The bar runs 0.15 ahead: half way through it gets 0.65, and it reaches 1 with 85 per
        // cent of the time gone.
        ShowProgress(mReloadDuration > 0.0f ? mReloadTimer / mReloadDuration + 0.15f : 1.0f,
                     kIndicatorMagazine);
    }
}

// Runs in two phases across many steps. The old weapon is put away until 80 per cent of its
// motion, then the new item is selected and drawn, and half way through the draw the change counts
// as done.
void HumanMotion::ChangeWeapon() {
    if (!mOwner) {
        return;
    }
    // A request for slot 1 with nothing in it is withdrawn here, before a motion is chosen for it.
    if (mOwner->IsSlotRequested(1) && !mOwner->HasItem(1)) {
        mOwner->WithdrawSlotRequest(1);
        mSwitchingWeapon = 0;
        mDrawing = 0;
        return;
    }
    const float blend = SnapBlend(15.0f);
    int32_t target = -1;
    // The lowest requested slot wins. The target is looked up on each call and is -1 when no
    // request is left.
    for (int32_t slot = 0; slot < 4 && target < 0; ++slot) {
        if (mOwner->IsSlotRequested(slot)) {
            target = slot;
        }
    }
    if (!mSwitchingWeapon) {
        int32_t holster = 0;
        mHolsterFrames = ChooseHolsterMotion(holster);
        mDrawFrames = ChooseDrawMotion(target);
        // Returns before mSwitchingWeapon is set, so no timer, motion or bar has been started.
        if (mPosture == 2 && mDrawMotion == 341) {
            // That weapon is not drawn lying down.
            mOwner->WithdrawSlotRequest(0);
            mOwner->WithdrawSlotRequest(1);
            return;
        }
        mDrawTimer = 0.0f;
        mHolsterTimer = 0.0f;
        mDrawDuration = static_cast<float>(mDrawFrames) / 60.0f;
        mHolsterDuration = static_cast<float>(mHolsterFrames) / 60.0f;
        PlayNamedOnArms(NameOf(holster), true, true, blend, true);
        ShowProgress(0.0f, kIndicatorWeapon);
        mSwitchingWeapon = 1;
        mHolstering = 1;
    }
    // With a 60-frame motion, 1 s long, the draw takes over once the timer is past 0.8 s.
    if (mHolstering && mHolsterTimer > 0.8f * mHolsterDuration) {
        mHolstering = 0;
        mDrawing = 1;
        PlayNamedOnArms(NameOf(mDrawMotion), false, true, blend, true);
        mDrawTimer = 0.0f;
        // If the request has gone by now the draw still plays, but no item is selected.
        if (target >= 0) {
            mOwner->SelectItem(static_cast<int8_t>(target));
        }
    }
    if (mDrawing && mDrawTimer > 0.5f * mDrawDuration) {
        mSwitchingWeapon = 0;
        mDrawing = 0;
        // Clears all four slots, so another weapon asked for during the change is forgotten and
        // does not start a new one.
        for (int32_t slot = 0; slot < 4; ++slot) {
            mOwner->WithdrawSlotRequest(slot);
        }
        HideProgress();
    }
    const float dt = UpperFrameTime();
    // Only one phase runs at a time, and the other timer is held at zero so that its phase starts
    // from the beginning.
    if (mHolstering) {
        mHolsterTimer += dt;
        mDrawTimer = 0.0f;
    } else if (mDrawing) {
        mDrawTimer += dt;
        mHolsterTimer = 0.0f;
    }
    const float total = mHolsterDuration + mDrawDuration;
    // Once the change is over its bar stays down.
    if ((mHolstering || mDrawing) && total > 0.0f) {
        // The draw counts from the full holster time, although that phase was cut at 80 per cent.
        // With 1 s for each, the bar goes from 0.8 / 2 + 0.15 = 0.55 to 0.65 at the switch.
        const float done = mHolstering ? mHolsterTimer : mDrawTimer + mHolsterDuration;
        ShowProgress(done / total + 0.15f, kIndicatorWeapon);
    }
}

// Raises the binoculars on the first call, moves on to the looking motion as the raise runs out,
// and lowers them when the trigger is let go. The neck plays the raising and looking motions along
// with the arms.
void HumanMotion::UseBinoculars() {
    const float blend = SnapBlend(10.0f);
    const bool prone = mPosture == 2;
    const char* use = prone ? "1022_tpe_binoc_use_base" : "1006_tue_binoc_use_base";
    // Returns at once, so the raise is under way before a release or the looking motion is
    // considered.
    if (!mBinocularsUp) {
        mBinocularsUp = 1;
        const char* raise = prone ? "562_tpe_binoc_bgn" : "135_tue_binoc_bgn";
        PlayNamedOnArms(raise, false, true, blend, true);
        PlayOn(MotionIndexOf(KvString(raise)), kUpperNeck, false, true, blend);
        return;
    }
    // Down on the step before and up on this one. UpdateUpperBody lets this step through because
    // it looks at both sets of flags.
    const bool released = (mPrevActionFlags & kActionTriggerBit) && !(mActionFlags & kActionTriggerBit);
    if (released) {
        mBinocularsUp = 0;
        PlayNamedOnArms(prone ? "563_tpe_binoc_end" : "137_tue_binoc_end", false, true, blend, true);
        return;
    }
    // The looking motion starts within the last 15 frames of the raise, so the two blend without a
    // stop: a 60-frame raise hands over after frame 45.
    if (IsBinocularRaiseMotion(mLeftArmMotion) && mCharacterObject &&
        mCharacterObject->GetChannelTime(mBoneMap->GetBoneNodeName(kUpperLeftBicep)) >
            static_cast<float>(mLeftArmMotion->GetLength() - 15)) {
        PlayNamedOnArms(use, false, true, blend, true);
        PlayOn(MotionIndexOf(KvString(use)), kUpperNeck, false, true, blend);
    } else if (IsBinocularUseMotion(mLeftArmMotion)) {
        PlayNamedOnArms(use, false, true, blend, false);
        PlayOn(MotionIndexOf(KvString(use)), kUpperNeck, false, true, blend, 0.0f, false);
    }
}
