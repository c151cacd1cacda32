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
struct KvMatrix33;
class IMotionManager;
class KvBinaryReader;
class KvBinaryWriter;
class MotionClip;
struct HumanMotionStyleCycle;

// The soldier's motion controller: which motion plays, and what the soldier reads back of it
// (posture, the death and hit-reaction motions, the busy and device-use states, the aim offsets
// it poses the body with). It owns the character (skeleton, geometry slots and the shared
// motions, loaded by Load) and its bone map. With a skeleton, a frame plays the locomotion and
// idle cycles, climbs, throws, sensor placements and hand-held item uses on the character, twists
// the spine toward the aim and poses the body; the other behaviours are still plain members that
// the soldier and tests set. Without a skeleton the movement keys give fixed speeds.
class HumanMotion {
public:
    // Bits of the current motion's flags.
    static constexpr uint32_t kMotionFlagHitReaction = 1u << 6;
    static constexpr uint32_t kMotionFlagWoundReaction = 1u << 7;
    static constexpr int32_t kBusyStateCount = 3;
    static constexpr int32_t kDeviceUseStateCount = 2;
    // The frames over which a hand lets go of what it was anchored to.
    static constexpr float kAnchorRelease = 10.0f;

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

    // Bits of the soldier's movement word and action byte the motions read.
    static constexpr uint16_t kMoveForward = 0x1;
    static constexpr uint16_t kMoveBackward = 0x2;
    static constexpr uint16_t kMoveSidestepLeft = 0x4;
    static constexpr uint16_t kMoveSidestepRight = 0x8;
    static constexpr uint16_t kMoveRun = 0x10;
    static constexpr uint16_t kMoveFast = 0x20;
    static constexpr uint16_t kMovePeekLeft = 0x40;
    static constexpr uint16_t kMovePeekRight = 0x80;
    static constexpr uint16_t kMoveStanceToggle = 0x100;
    static constexpr uint8_t kActionTriggerBit = 0x1;
    static constexpr uint8_t kActionReloadBit = 0x2;

    // With a loaded skeleton a frame chooses the body's motion (climb, sensor, throw, hand-held
    // item, else the cycle of the movement keys or the idle), advances the channels and twists
    // the spine toward the aim; the velocity is the playing motions'. Without one the stand-in
    // turns the movement keys into fixed walking, running and sidestepping speeds.
    void Update();
    // The puff is due while cos(rate x (time + phase)) is above 0.99; short frames ask for it
    // several times around one peak. Asked at the top of every update, for the owner's breath.
    void UpdateBreathPuff(float gameTime);
    // Poses the skeleton from its channels and rebuilds its bounds; nothing once the death
    // motion is done or without a skeleton.
    void Advance();
    // 1 walk, 2 run (bit 4), 3 fast (bit 5).
    void UpdateSpeedMode();
    // Turns the step cycle by the distance the root speed covers in dt.
    void AdvanceSteps(float dt);
    // The controller's fixed 170-byte record within the soldier's stream, then the character's
    // animation state (a bone at rest without a character). A record or a state that falls short,
    // holds a value out of its range or a float that is no number fails the reader and changes
    // nothing; a sound one leaves the character posed as it was saved.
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
    // A loaded skeleton plays the motions; without one the stand-in answers.
    bool PlaysMotions() const { return HasSkeleton(); }
    const HumanBoneMap* GetBoneMap() const { return mBoneMap.get(); }

    // The skeleton as the hit tests see it: the posed bones of a loaded character whose head has
    // a volume; else each bone a ball at its standing place, unrotated, and node i is bone i.
    static constexpr int32_t kBoneNodeCount = 22;
    bool HasBoneVolumes() const;
    // Character-space position and rotation of the bone; false for an id without a bone.
    bool GetBoneFrame(int32_t bone, KvVector3& position, KvQuaternion& rotation) const;
    // The size the character gives the bone's node: its ball's radius; 0 for an id without one.
    float GetBoneSize(int32_t bone) const;
    // The human bone id of a skeleton node; 0 for a node outside the bone table.
    int32_t GetBoneIdOfNode(int32_t node) const;
    // The ray in world space against the human at `position` turned by `orientation`: the head
    // first, and only when it misses, every bone. Gives the node hit, the hit fraction and the hit
    // point in that node's frame; the standing balls answer a fraction of 1.
    bool IntersectRay(const KvRay& ray, const KvQuaternion& orientation, const KvVector3& position,
                      int32_t& bone, float& fraction, KvVector3& point) const;
    // Spreads the aim heading and pitch over the three spine bones for the next pose and keeps
    // their whole turn in mAimRotation.
    void UpdateBodyAim();
    // The arm pose that matches the legs while aiming or firing, as a motion-table index.
    int32_t ChooseStandAimMotion() const;
    int32_t ChooseStandRifleFireMotion() const;
    int32_t ChooseStandPistolAimMotion() const;
    int32_t ChooseStandPistolFireMotion() const;
    int32_t ChooseCrouchAimMotion() const;
    int32_t ChooseCrouchRifleFireMotion() const;
    int32_t ChooseCrouchPistolAimMotion() const;
    int32_t ChooseCrouchPistolFireMotion() const;

    // The base-channel cycles. The idle plays at once or, blended, once the motion playing nears
    // its end; the direction dispatchers play the posture's cycle and take its velocity.
    void PlayIdle();
    void PlayIdleBlend(float blend);
    void MoveForward();
    void MoveBackward();
    void MoveLeft();
    void MoveRight();
    void ForwardStand();
    void ForwardCrouch();
    void ForwardProne();
    void BackwardStand();
    void BackwardCrouch();
    void BackwardProne();
    void LeftStand();
    void LeftCrouch();
    void LeftProne();
    void RightStand();
    void RightCrouch();
    void RightProne();
    void ApplyForwardVelocity();
    void ApplyBackwardVelocity();
    // A stance change from standing to crouching, and from any other posture to standing (not
    // under a low ceiling unless seated). On the move only the eye height changes. The posture
    // is the target one at once; the change ends when the base channel plays a motion of it.
    void BeginCrouch();
    void BeginStand();
    void UpdatePostureTransition();
    // One turning step in place.
    void PivotLeft();
    void PivotRight();

    // Climbing onto a ledge of the kind the owner found (1 high, 2 low).
    void BeginClimb(int32_t kind);
    void UpdateClimb();
    void ApplyClimbVelocity();
    // One step of a throw, of a sensor placement and of a hand-held item's use; the use is false
    // when the owner holds no such item or has none left.
    void UpdateThrow();
    void PlaceSensor();
    bool UseHandItem();
    void EndSensorUse();
    // The death motion (motion-table index) for a killing hit on the bone, from what killed
    // the human, the floor around it, its posture and the shared generator. It changes nothing
    // but the generator.
    int32_t ChooseDeathMotion(int32_t bone) const;
    // A running death needs level floor ahead; falling flat needs it all round. Without a floor
    // under the human itself the floor counts as uneven.
    bool CanDieRunning() const;
    bool IsSurroundingFloorUneven() const;
    // One step of the dead body: it plays the chosen death motion once, and marks it done two
    // frames before its end.
    void UpdateDead();
    // One of the upright head-hit death motions, at random.
    static int32_t RandomHeadDeathMotion();
    // The full-body motions other parts of the game ask for: a flinch at a wound or the stagger
    // of a stun, the owner's one-shot and looping requests and the surrender.
    void PlayHitReaction();
    void PlayOneShotMotion();
    void PlayLoopingMotion();
    void PlaySurrender();
    // The turns in place among the one-shot motions. The report is true once after a requested
    // turn has played out; the angle (degrees) is that of the last requested turn in any case.
    static bool IsTurnMotion(int32_t motion);
    bool TakeTurnReport(int32_t& angle);

    // Leaning out: the lean for the held item and posture, its hold frame and whether the
    // whole body is the lean's; one peek step; the eye point; and what a copy of the human takes
    // over from the owner's replicated posture and peek.
    bool ChoosePeekMotion(int32_t& motion, float& holdFrame, int32_t direction);
    void PlayPeek(int32_t direction);
    bool IsPeekingOrRecent() const;
    void UpdateViewOffset();
    void ReconcileWithOwner();

    // The weapon in the hands: whether a weapon or magazine change is wanted, the put-away and
    // take-up motions (frames; the take-up's index goes to mDrawMotion), the ready cycle of a
    // weapon worked between shots, the pulled-up pose of an obstructed one, the mounted gun, and
    // the left hand on a two-handed weapon.
    bool WantsWeaponChange() const;
    bool WantsMagazineChange() const;
    int32_t ChooseHolsterMotion(int32_t& motion) const;
    int32_t ChooseDrawMotion(int32_t slot);
    void UpdateWeaponReady();
    void PlayPullUp(int32_t state, int32_t type);
    void UpdateMountedGun();
    void AimMountedGun();
    bool MayHoldWeapon() const;
    void PlaceHandOnWeapon();

    // Falling and landing, a door's use and an object's, each timed by the game clock.
    void UpdateFall();
    void UpdateUse();
    void UpdateSecondUse();
    void RequestSecondUse(int32_t motion, float duration);
    void CancelUse();
    void CancelSecondUse();
    void StartUseMotion();
    void BeginHolster();
    void UpdateHolster();
    void UpdateDraw();

    // The arms' own layer: poses, the magazine change, the weapon change and the binoculars.
    void UpdateUpperBody();
    void ChangeMagazine(int32_t type);
    void ChangeWeapon();
    void UseBinoculars();

    // Door use, manipulation and climbing as the soldier starts them. With a skeleton they are
    // the timed uses above, refused prone and seated. The stand-in plays none of these motions:
    // a use reaches its moment at once (mUseMoment, which the soldier answers with its use
    // request) and lasts until it is cancelled; a climb is over by the next Update.
    void StartDoorUse(bool open);
    void StartManipulation(int32_t motion, float duration);
    void EndManipulation();
    bool IsUsingDoor() const { return mDeviceUseStates[kDoorUse] != 0 || mUseActive || mUseRequested; }
    bool IsUsingSensor() const { return mDeviceUseStates[kSensorUse] != 0; }
    bool IsClimbing() const { return mClimbState != 0; }
    void CancelDoorUse();
    void CancelSensorUse() { mDeviceUseStates[kSensorUse] = 0; }

    // The height of each foot above its standing place: the stand-in lifts them in turn while
    // the soldier moves, so the feet come down as a walk's would.
    static constexpr float kStepLift = 0.1f;
    float GetFootLift(bool right) const;

    IHumanMotionOwner* GetOwner() const { return mOwner; }
    // The posture, and for 0 to 3 also the owner's replicated one.
    void SetPosture(int32_t posture);
    bool HasMotionFlag(uint32_t bit) const { return (mCharacter.mMotionFlags & bit) != 0; }
    bool IsBusy() const { return mBusyStates[0] || mBusyStates[1] || mBusyStates[2]; }
    bool IsUsingDevice() const { return mDeviceUseStates[0] || mDeviceUseStates[1]; }

    Character mCharacter;
    // 0 stand, 1 crouch, 2 prone, 3 seated.
    int32_t mPosture = 0;
    uint8_t mPostureTransition = 0;
    // Forward, sideways, up.
    KvVector3 mRootSpeed;
    KvVector3 mViewOffset;
    // The aim's yaw from the body heading, and its pitch, as the body is posed.
    float mAimOffset = 0.0f;
    float mAimPitch = 0.0f;
    uint8_t mDeathMotionDone = 0;
    // The soldier sets it when a wound is applied; with a skeleton each step then keeps it equal
    // to whether a hit reaction plays.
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
    // How much higher than its motion climbs the ledge is, metres.
    float mClimbExtraHeight = 0.0f;
    // Where the walk's step cycle is, in radians; it turns with the distance covered.
    float mStepPhase = 0.0f;
    uint8_t mUseStart = 0;
    uint8_t mUseComplete = 0;
    // A perform-action request is refused while any is set.
    uint8_t mBusyStates[kBusyStateCount] = {};
    uint8_t mAimingPose = 0;
    // The owner let the trigger go: release the throw, overhand (1) or underhand (0).
    uint8_t mThrowRequested = 0;
    int32_t mThrowKind = 0;
    // A placing action finished and its charge has not gone off yet.
    uint8_t mItemPlaced = 0;
    float mLandingRecoveryTimer = 0.0f;
    // Plays the second variant of each paired motion.
    uint8_t mSecondMotionSet = 0;
    // The soldier's input flags of this frame, and whether Update makes the root speed from
    // them (tests that give their own speed clear it).
    uint16_t mInputFlags = 0;
    uint16_t mPrevInputFlags = 0;
    uint8_t mActionFlags = 0;
    uint8_t mPrevActionFlags = 0;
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
    // Game times at which the door's use motion started and at which the use ends.
    float mUseStartTime = 0.0f;
    float mUseEnd = 0.0f;
    uint8_t mSecondUseRequested = 0;
    uint8_t mSecondUseActive = 0;
    float mSecondUseStart = 0.0f;
    float mSecondUseEnd = 0.0f;
    int32_t mSecondUseMotion = 0;
    float mSecondUseDuration = 0.0f;
    int32_t mUsePhase = 0;
    // 1 a high ledge, 2 a low one; 0 when not climbing.
    int32_t mClimbState = 0;
    float mClimbDuration = 0.0f;
    float mClimbTimer = 0.0f;
    uint8_t mFalling = 0;
    uint8_t mLanding = 0;
    float mFallTime = 0.0f;
    uint8_t mPullUpPlaying = 0;
    uint8_t mSurrendered = 0;
    uint8_t mOnMountedGun = 0;
    uint8_t mMountingGun = 0;
    int32_t mHolsterMotion = 0;
    uint8_t mLeavingMountedGun = 0;
    uint8_t mDismountingGun = 0;
    float mReadyDuration = 0.0f;
    float mReadyTimer = 0.0f;
    int32_t mPullUpState = 0;
    float mPullUpTimer = 0.0f;
    // A vehicle struck the human, from the front (0), back (1), right (2) or left (3).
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
    bool HasSkeleton() const;
    void UpdateStandIn();
    // The clocks every step keeps, dead or alive: peek, posture change, running and turning.
    void UpdateTimers();
    // The least of the body's choice of motion for the actions built so far.
    void UpdateBodyState();
    bool IntersectStandingPose(const KvRay& ray, const KvQuaternion& orientation, const KvVector3& position,
                               int32_t& bone, float& fraction, KvVector3& point) const;
    int32_t ChooseMovingFire(const void* table) const;
    float CycleBlend() const;
    const char* ChooseIdle() const;
    // The idle every motion set has for the posture; null seated.
    const char* PlainIdle() const;
    bool Style(int32_t style) const;
    bool HoldsNoWeapon() const;
    void PlayCycle(const char* motion, bool claims);
    void PlayStanceMotion(const char* motion);
    bool PlayStyleCycle(const HumanMotionStyleCycle* styles, size_t count);
    KvVector3 BaseVelocity() const;
    void Pivot(bool left);
    void ShowProgress(float fraction, int32_t kind);
    void HideProgress();
    bool IsThrowPeeking() const;
    KvVector3 HeadPosition() const;
    void EndPeek();
    // Everything from the trigger on: throws and hand-held items, the firing stance, the stance
    // toggle and the direction dispatch.
    void UpdateTriggerAndMovement();
    // The cycle of the first movement key held; false when none is.
    bool MoveInDirection();
    bool Moving() const {
        return (mInputFlags & (kMoveForward | kMoveBackward | kMoveSidestepLeft | kMoveSidestepRight)) != 0;
    }
    float SnapBlend(float blend) const;
    void PlayOn(int32_t motion, int32_t bone, bool loop, bool takeOver, float blend, float startFrame = 0.0f,
                bool keep = true);
    void PlayOnArms(int32_t motion, bool loop, bool takeOver, float blend, float startFrame = 0.0f,
                    bool keep = true);
    void PlayNamedOnArms(const char* motion, bool loop, bool takeOver, float blend, bool keep);
    void ReleaseHandAnchors();
    void ShowProgressOrHide(float fraction, int32_t kind);
    bool AnchorHandAtPoint(const char* point, int32_t bone, const KvVector3& gunPosition,
                           const KvMatrix33& gunRotation);
    const char* ChooseUpperBodyPose(float& blend, bool& keep, bool& stop);
    void ChooseThrowMotion();
    void ChooseReleaseByKind();
    void PlayThrowOn(int32_t bone, bool takeOver, float blend, float startFrame, bool keep, float fadeOut);
    void LaunchThrownItem();
    bool PlaceDevice();
    void PlayDeviceMotion(const char* motion);

    const char* mThrowMotion = nullptr;
    int32_t mThrowFrames = 0;

    std::unique_ptr<IMotionManager> mCharacterObject;
    IHumanMotionOwner* mOwner;
    std::unique_ptr<HumanBoneMap> mBoneMap;
};
