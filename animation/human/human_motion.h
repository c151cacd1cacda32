#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/containers/array.h"
#include "foundation/strings/string.h"

#include "foundation/maths/bounding_box.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/ray.h"
#include "foundation/maths/vector.h"

#include "animation/human/human_motion_set.h"

#include "animation/human/human_bone_map.h"
#include "animation/human/human_motion_owner.h"

class ActorFile;
class IMotionManager;
class KvBinaryReader;
class KvBinaryWriter;
class MotionClip;

// The soldier's motion controller: which motion plays, and what the soldier reads back of it
// (posture, the death and hit-reaction motions, the busy and device-use states, the aim offsets
// it poses the body with). Stand-in until motions are played: the state is plain members that
// the soldier and tests set; a frame's Update only turns the soldier's movement keys into a
// walking, running or sidestepping root speed, and Advance moves nothing.
// What is real: the character it owns (skeleton, geometry slots and the shared motions, loaded
// by Load), its bone map, and the queries on the motions that character plays.
class HumanMotion {
public:
    // Bits of the current motion's flags.
    static constexpr uint32_t kMotionFlagHitReaction = 1u << 6;
    static constexpr uint32_t kMotionFlagWoundReaction = 1u << 7;
    static constexpr int32_t kBusyStateCount = 3;
    static constexpr int32_t kDeviceUseStateCount = 2;

    // The animated character as the soldier measures it.
    struct Character {
        // Character space; a standing soldier until a character is loaded.
        KvBoundingBox mBox{KvVector3(-0.25f, -0.25f, 0.0f), KvVector3(0.25f, 0.25f, 1.8f)};
        // The head bone's rotation in character space; it turns the up axis onto where the head
        // looks, ahead along x until a character is loaded.
        KvQuaternion mHeadRotation{KvVector3(0.0f, 1.0f, 0.0f), kHalfPi};
        uint32_t mMotionFlags = 0;
        // The model file of each part, found through the data sources; empty for a part whose
        // model is not there.
        std::vector<KvString> mPartModels;
        void Refresh() {}
    };

    // Takes a new character from the display manager's factory (none without a display) and
    // draws the breathing phase from the shared generator.
    explicit HumanMotion(IHumanMotionOwner* owner);
    ~HumanMotion();
    HumanMotion(const HumanMotion&) = delete;
    HumanMotion& operator=(const HumanMotion&) = delete;

    void Update();
    void Advance() {}
    // Turns the step cycle by the distance the root speed covers in dt.
    void AdvanceSteps(float dt);
    // The controller's fixed 170-byte record within the soldier's stream. Fields this controller
    // does not hold yet keep their places as zeros, so stored saves keep their layout. A record
    // that falls short fails the reader and changes nothing; values out of range are brought back.
    static constexpr size_t kStateRecordBytes = 170;
    void SaveState(KvBinaryWriter& out) const;
    void RestoreState(KvBinaryReader& in);
    // The character of the actor's model names, one part each; false when it has no part.
    bool Load(const KvArray<KvString>& modelNames);
    // The actor's character files into the geometry slots, the bone map, the owner's attachment
    // names, the scale, then the motion set. A model that cannot be found or read gets one log
    // line and leaves its slot empty; the rest still loads.
    void Load(const ActorFile& actor);
    // Registers every motion of the set with the character; the first human reads the files,
    // later ones find them shared and only set their flags again.
    void LoadMotions();

    // What kind of motion plays on the base channel; false while it plays none.
    bool IsPlayingHitDeathOrPeek() const { return HasFlag(mBaseMotion, kMotionFlagHitDeathOrPeek); }
    bool IsPlayingHitOrDeath() const { return HasFlag(mBaseMotion, kMotionFlagHitOrDeath); }
    bool IsPlayingHitReaction() const { return HasFlag(mBaseMotion, kMotionFlagHit); }
    bool IsPlayingDeathMotion() const { return HasFlag(mBaseMotion, kMotionFlagDeath); }
    bool IsPeeking() const { return HasFlag(mBaseMotion, kMotionFlagPeek); }
    // Until the peek step plays the lean, the soldier's held peek keys count as a peek too.
    bool IsPeekHeld() const;
    // What kind a given motion is; false for none.
    bool IsStandingMotion(MotionClip* clip) const { return HasFlag(clip, kMotionFlagStanding); }
    bool IsCrouchedMotion(MotionClip* clip) const { return HasFlag(clip, kMotionFlagCrouched); }
    bool IsGrenadeThrowMotion(MotionClip* clip) const { return HasFlag(clip, kMotionFlagGrenadeThrow); }
    bool IsPostureTransitionMotion(MotionClip* clip) const {
        return HasFlag(clip, kMotionFlagPostureTransition);
    }
    // By name alone: the binocular motions carry no flag of their own.
    static bool IsBinocularRaiseMotion(MotionClip* clip);
    static bool IsBinocularUseMotion(MotionClip* clip);
    // The legs still walk: the motion that drives the left thigh is a walk, run or strafe cycle.
    // A cycle only queued does not count.
    bool IsPlayingWalkCycle() const;

    IMotionManager* GetCharacter() const { return mCharacterObject.get(); }
    const HumanBoneMap* GetBoneMap() const { return mBoneMap.get(); }

    // The skeleton as the hit tests see it. Until motions pose the body it stands still: each
    // bone a ball at its standing place, unrotated, and node i is bone i.
    static constexpr int32_t kBoneNodeCount = 22;
    // Model position and rotation of the bone; false for an id without a bone.
    bool GetBoneFrame(int32_t bone, KvVector3& position, KvQuaternion& rotation) const;
    // The human bone id of a skeleton node; 0 for a node outside the bone table.
    int32_t GetBoneIdOfNode(int32_t node) const;
    // The ray in world space against the soldier at `position` turned by `orientation`: the head
    // first, then the nearest of all bones. Gives the distance along the ray, the node and the
    // hit point in that node's frame.
    bool TestRayAgainstBones(const KvRay& ray, const KvQuaternion& orientation, const KvVector3& position,
                             float& distance, int32_t& node, KvVector3& pointInNode) const;
    // The death motion (motion-name index) for a hit on the bone; `blastDirection` is the
    // soldier's: 1 a blast from behind, 2 from ahead or the side, 0 none.
    int32_t ChooseDeathMotion(int32_t bone, int32_t blastDirection) const;
    // One of the upright head-hit death motions, at random.
    static int32_t RandomHeadDeathMotion();
    // Starts one of the surrender motions of the posture, drawn at random (prone and seated
    // have one each). Until motions play, the choice is only kept.
    void PlaySurrender();

    // Door use, manipulation and climbing as the soldier starts them. The stand-in plays none of
    // these motions: a use reaches its moment at once (mUseMoment, which the soldier answers with
    // its use request) and lasts until it is cancelled; a climb is over by the next Update.
    void StartDoorUse(bool open) {
        mDeviceUseStates[kDoorUse] = 1;
        mDoorOpens = open ? 1 : 0;
        mUseMoment = 1;
    }
    void StartManipulation(int32_t motion, float duration) {
        if (mManipulating) {
            return;
        }
        mManipulating = 1;
        mManipulationMotion = motion;
        mManipulationDuration = duration;
        mUseMoment = 1;
    }
    // The stand-in's manipulation lasts until the soldier lets the action go.
    void EndManipulation() { mManipulating = 0; }
    void StartClimb(int32_t kind) { mClimbKind = kind; }
    bool IsUsingDoor() const { return mDeviceUseStates[kDoorUse] != 0; }
    bool IsUsingSensor() const { return mDeviceUseStates[kSensorUse] != 0; }
    bool IsClimbing() const { return mClimbKind != 0; }
    void CancelDoorUse() { mDeviceUseStates[kDoorUse] = 0; }
    void CancelSensorUse() { mDeviceUseStates[kSensorUse] = 0; }
    void EndSensorUse() {
        mDeviceUseStates[kSensorUse] = 0;
        mUseComplete = 0;
    }

    // The height of each foot above its standing place: the stand-in lifts them in turn while
    // the soldier moves, so the feet come down as a walk's would.
    static constexpr float kStepLift = 0.1f;
    float GetFootLift(bool right) const;

    IHumanMotionOwner* GetOwner() const { return mOwner; }
    void SetPosture(int32_t posture) { mPosture = posture; }
    bool HasMotionFlag(uint32_t bit) const { return (mCharacter.mMotionFlags & bit) != 0; }
    bool IsBusy() const { return mBusyStates[0] || mBusyStates[1] || mBusyStates[2]; }
    bool IsUsingDevice() const { return mDeviceUseStates[0] || mDeviceUseStates[1]; }
    // The one-shot motion that has just ended, handed out once; 0 when none has since.
    int32_t TakeFinishedTurn() {
        const int32_t motion = mFinishedOneShot;
        mFinishedOneShot = 0;
        return motion;
    }

    Character mCharacter;
    // 0 stand, 1 crouch, 2 prone, 3 seated.
    int32_t mPosture = 0;
    uint8_t mPostureTransition = 0;
    int32_t mFinishedOneShot = 0;
    // Forward, sideways, up.
    KvVector3 mRootSpeed;
    KvVector3 mViewOffset;
    // The aim's yaw from the body heading, and its pitch, as the body is posed.
    float mAimOffset = 0.0f;
    float mAimPitch = 0.0f;
    uint8_t mDeathMotionFinished = 0;
    uint8_t mHitReactionPending = 0;
    // 0 front, 1 back, 2 right, 3 left.
    int32_t mHitReactionDirection = 0;
    // A motion-table index.
    int32_t mDeathMotion = 0;
    // A sensor device's use, then a door's.
    static constexpr int32_t kSensorUse = 0;
    static constexpr int32_t kDoorUse = 1;
    uint8_t mDeviceUseStates[kDeviceUseStateCount] = {};
    uint8_t mDoorOpens = 0;
    uint8_t mUseMoment = 0;
    uint8_t mManipulating = 0;
    int32_t mManipulationMotion = 0;
    float mManipulationDuration = 0.0f;
    // 1 a high ledge, 2 a low one; 0 when not climbing.
    int32_t mClimbKind = 0;
    float mClimbOffset = 0.0f;
    // Where the walk's step cycle is, in radians; it turns with the distance covered.
    float mStepPhase = 0.0f;
    uint8_t mUseStart = 0;
    uint8_t mUseComplete = 0;
    // A perform-action request is refused while any is set.
    uint8_t mBusyStates[kBusyStateCount] = {};
    uint8_t mAimingPose = 0;
    uint8_t mThrowRelease = 0;
    uint8_t mThrowStrength = 0;
    uint8_t mGunRelease = 0;
    // A placing action finished and its charge has not gone off yet.
    uint8_t mItemPlaced = 0;
    float mLandingRecoveryTimer = 0.0f;
    // Plays the second variant of each paired motion.
    uint8_t mSecondMotionSet = 0;
    // The soldier's input flags of this frame, and whether Update makes the root speed from
    // them (tests that give their own speed clear it).
    uint16_t mInputFlags = 0;
    uint8_t mRootSpeedFromInput = 1;

    // Motion-driven parts of the controller. The motions are the shared table's; none is owned.
    MotionClip* mBaseMotion = nullptr;
    MotionClip* mLeftArmMotion = nullptr;
    MotionClip* mRightArmMotion = nullptr;
    // 1 walk, 2 run, 3 fast.
    int32_t mSpeedMode = 1;
    // A stand-in for the peek step: the soldier's peek keys are held.
    uint8_t mPeekActive = 0;
    // The motion index of the weapon change's draw motion.
    int32_t mDrawMotion = 1;
    // The HUD progress indicator of the current action, -1 none.
    int32_t mProgressIndicator = -1;
    // Landing time after which a landing ends in any case.
    float mLandTime = 0.7166667f;
    uint8_t mWeaponReady = 1;
    // The spine twist toward the aim kept from the previous step.
    KvQuaternion mAimRotation;
    // Where this human is in its breathing cycle, so soldiers breathe out of step.
    float mBreathPhase = 0.0f;
    float mTimeSincePeek = 100.0f;
    // The timers and flags of the actions the body performs; times are seconds of game time.
    uint8_t mThrowActive = 0;
    uint8_t mThrowPending = 0;
    float mThrowTime = 0.0f;
    float mThrowTimer = 0.0f;
    float mThrowLength = 0.0f;
    float mReleaseTime = 0.0f;
    uint8_t mThrowArmsBusy = 0;
    uint8_t mReloadSoundPlayed = 0;
    uint8_t mReloading = 0;
    int32_t mReloadFrames = 0;
    float mReloadTimer = 0.0f;
    float mReloadDuration = 0.0f;
    uint8_t mReloadArmsOnly = 0;
    uint8_t mReloadHandled = 0;
    uint8_t mBodyMotionSet = 0;
    float mAimPitchHalf = 0.0f;
    uint8_t mSwitchingWeapon = 0;
    uint8_t mHolstering = 0;
    uint8_t mDrawing = 0;
    int32_t mDrawFrames = 0;
    int32_t mHolsterFrames = 0;
    float mDrawTimer = 0.0f;
    float mHolsterTimer = 0.0f;
    float mDrawDuration = 0.0f;
    float mHolsterDuration = 0.0f;
    uint8_t mBinocularsUp = 0;
    uint8_t mHandItemActive = 0;
    float mHandItemTimer = 0.0f;
    float mHandItemDuration = 0.0f;
    uint8_t mHandItemPlaying = 0;
    uint8_t mHandItemDone = 0;
    uint8_t mSensorActive = 0;
    float mSensorTimer = 0.0f;
    float mSensorDuration = 0.0f;
    uint8_t mSensorRequested = 0;
    uint8_t mFirePoseHeld = 0;
    float mFirePoseTime = 0.0f;
    uint8_t mOneShotActive = 0;
    float mOneShotDuration = 0.0f;
    float mOneShotElapsed = 0.0f;
    uint8_t mHandsFree = 0;
    uint8_t mUseRequested = 0;
    uint8_t mUseUnlock = 0;
    uint8_t mUseActive = 0;
    float mUseEnd = 0.0f;
    uint8_t mSecondUseRequested = 0;
    uint8_t mSecondUseActive = 0;
    float mSecondUseStart = 0.0f;
    float mSecondUseEnd = 0.0f;
    int32_t mSecondUseMotion = 0;
    float mSecondUseDuration = 0.0f;
    int32_t mUsePhase = 0;
    int32_t mClimbState = 0;
    float mClimbDuration = 0.0f;
    float mClimbTimer = 0.0f;
    uint8_t mFalling = 0;
    uint8_t mLanding = 0;
    float mFallTime = 0.0f;
    uint8_t mPullUpPlaying = 0;
    // Set by the owner while he has given up; the update then starts a surrender once.
    uint8_t mSurrenderRequested = 0;
    uint8_t mSurrendered = 0;
    int32_t mSurrenderMotion = 0;
    uint8_t mOnMountedGun = 0;
    uint8_t mMountingGun = 0;
    int32_t mHolsterMotion = 0;
    uint8_t mLeavingMountedGun = 0;
    uint8_t mDismountingGun = 0;
    float mReadyDuration = 0.0f;
    float mReadyTimer = 0.0f;
    int32_t mPullUpState = 0;
    float mPullUpTimer = 0.0f;
    uint8_t mVehicleImpact = 0;
    int32_t mVehicleImpactDirection = 0;
    KvVector3 mPeekHeadStart;
    KvVector3 mPeekViewStart;
    float mRunTime = 0.0f;
    float mTurnTimer = 0.0f;
    float mTurnDuration = 0.0f;
    uint8_t mTurnActive = 0;
    uint8_t mTurnPending = 0;
    int32_t mTurnMotion = 0;
    float mTimeSincePostureChange = 0.0f;
    uint8_t mEyeRising = 0;
    uint8_t mEyeLowering = 0;
    float mEyeHeight = 0.0f;
    int32_t mUseIndicatorKind = 0;

private:
    bool HasFlag(MotionClip* clip, uint32_t bit) const;

    std::unique_ptr<IMotionManager> mCharacterObject;
    IHumanMotionOwner* mOwner;
    std::unique_ptr<HumanBoneMap> mBoneMap;
};
