/*
 * Declares the pieces that let a HumanMotion run without a game around it. The controller asks
 * TsHumanOwner for its inputs and writes results back there, while its body calls go to a
 * TsRigCharacter that records them before running the real motion code. TsHumanRigDisplay supplies
 * that character through the global display manager and TsNamedModels answers file lookups.
 * TsHumanRig owns them all except the controllers and characters, so it must be alive while those
 * are in use.
 */
#pragma once

// A human's motion controller on a stand-in body: a recording owner, a character on the 22-bone
// human preset that records what it is told to register, clips of chosen lengths under any
// motion name, and model files that the data sources find by bare name.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "animation/character/motion_manager.h"
#include "animation/human/human_motion.h"
#include "animation/human/human_motion_owner.h"
#include "animation/motion/motion_table.h"
#include "foundation/files/data_source.h"
#include "foundation/files/file_data.h"
#include "foundation/files/file_name.h"
#include "framework/interfaces/display_mgr_interface.h"

// Answers what the test set; records what the controller tells it.
class TsHumanOwner final : public IHumanMotionOwner {
public:
    void SetAttachmentName(int32_t which, const KvString& name) override;
    int32_t GetControllerId() const override { return mId; }
    KvVector3 GetFacingDirection() override { return mFacing; }
    KvVector3 GetAimDirection() override { return mLook; }
    KvQuaternion GetBodyOrientation() override { return mOrientation; }
    void TakeViewHeading() override { ++mViewHeadingsTaken; }
    KvVector3 GetBonePosition(int32_t bone) override {
        // Only bones 10 and 13 have positions a test can set; any other index gives a default
        // vector.
        return bone == 10 ? mRightHand : bone == 13 ? mLeftHand : KvVector3();
    }
    KvVector3 GetPosition() override { return mPosition; }
    KvSimLevel* GetCurrentLevel() override { return mLevel; }
    bool IsDead() const override { return mDead; }
    bool HasRoomToStand() override { return mRoomToStand; }
    bool IsHeadWounded() const override { return mHeadWounded; }
    bool IsLeftArmWounded() const override { return mLeftArmWounded; }
    bool IsRightArmWounded() const override { return mRightArmWounded; }
    bool IsLeftLegWounded() const override { return mLeftLegWounded; }
    bool IsRightLegWounded() const override { return mRightLegWounded; }
    int32_t GetBlastDirection() const override { return mBlast; }
    bool IsStunned() const override { return mStunned; }
    float GetStunFraction() const override { return mStunFraction; }
    int32_t GetOneShotMotion() const override { return mOneShot; }
    // The motion is stored and handed straight back, so a request is always accepted and
    // GetOneShotMotion reports it until it is set again.
    int32_t SetOneShotMotion(int32_t motion) override {
        mOneShot = motion;
        return motion;
    }
    int32_t GetLoopingMotion() const override { return mLoop; }
    bool IsSurrendering() const override { return mSurrender; }
    bool IsInVehicle() const override { return mInVehicle; }
    // The five styles share one number, so at most one of them is true; mStyle 0, the default,
    // makes them all false.
    bool IsMotionStyle1() const override { return mStyle == 1; }
    bool IsMotionStyle2() const override { return mStyle == 2; }
    bool IsMotionStyle3() const override { return mStyle == 3; }
    bool IsMotionStyle4() const override { return mStyle == 4; }
    bool IsMotionStyle5() const override { return mStyle == 5; }
    int32_t GetHeldItemMotionType() override { return mMotionType; }
    uint8_t GetCurrentSlot() const override { return mSlot; }
    int32_t GetHeldItemKind() override { return mItemKind; }
    int32_t GetHandItemType() override { return mHandItemType; }
    // A single count serves whichever slot is current: with mSlot 1 and mCount 3, slot 1 gives 3
    // and slot 2 gives 0.
    int32_t GetItemCount(uint8_t slot) override { return slot == mSlot ? mCount : 0; }
    void UseItem(uint8_t slot, bool thrown) override;
    KvVector3 GetLaunchPoint(uint8_t slot) override {
        (void)slot;
        // The slot is ignored, so the same point is given for every item.
        return mLaunchPoint;
    }
    bool IsInDrivingSeat() const override { return mDriving; }
    bool IsMotionSnapSet() const override { return mSnap; }
    void SetReplicatedPosture(int32_t posture) override { mReplicatedPosture = posture; }
    // Reads back what the controller last stored, or -1 if it has stored nothing. A test can also
    // set the field to play the part of a posture that arrived from elsewhere.
    int32_t GetReplicatedPosture() const override { return mReplicatedPosture; }
    void SetReplicatedPeek(int32_t peek) override { mReplicatedPeek = peek; }
    int32_t GetReplicatedPeek() const override { return mReplicatedPeek; }
    uint16_t GetMovementWord() const override { return mWord; }
    void SetMovementWord(uint16_t word) override { mWord = word; }
    // A landing still counts as falling until ClearLanded is called, so setting mLanded alone
    // makes both queries true. Clearing it does not touch mFalling.
    bool IsFalling() const override { return mFalling || mLanded; }
    bool HasLanded() const override { return mLanded; }
    void ClearLanded() override { mLanded = false; }
    bool IsClimbingLedge() const override { return mClimbing; }
    bool IsManningGun() const override { return mManning; }
    bool GetMannedGunFrame(KvVector3& position, KvMatrix33& rotation) override;
    bool GetMannedGunPoint(const KvString& name, KvVector3& point) override;
    bool GetHeldItemPoint(const KvString& name, KvVector3& point) override;
    void SetItemHolstered(bool holstered) override { mHolstered = holstered; }
    bool HasForwardGrip() override { return mGrip; }
    int32_t CountLoadedMagazines() override { return mLoadedMagazines; }
    bool IsReloadRequested() const override { return mReloadRequested; }
    // Reading the request does not use it up; it stays set until this call.
    void ClearReloadRequest() override { mReloadRequested = false; }
    void PlayReloadSound() override { ++mReloadSounds; }
    // The range check comes before the array access, so a slot such as -1 or 4 reads as not
    // requested.
    bool IsSlotRequested(int32_t slot) const override { return slot >= 0 && slot < 4 && mSlotRequests[slot]; }
    void WithdrawSlotRequest(int32_t slot) override {
        if (slot >= 0 && slot < 4) {
            mSlotRequests[slot] = false;
        }
    }
    // The slot is unsigned, so one upper bound is enough. The answer rests on mSlotKinds alone: a
    // slot with a kind counts as held even when mCount is 0.
    bool HasItem(uint8_t slot) override { return slot < 4 && mSlotKinds[slot] != kHeldNothing; }
    // Only notes the wish. mSlot stays as it was, so a test that wants the switch to take effect
    // must set mSlot, and whatever goes with it, by hand.
    void SelectItem(int8_t slot) override { mSelected.push_back(slot); }
    void GetSlotItem(int32_t slot, int32_t& kind, int32_t& motionType, int32_t& handType) override;
    bool IsFiring() const override { return mFiring; }
    bool IsAiming() const override { return mAiming; }
    int32_t GetActorAttribute() const override { return mActorAttribute; }
    // Valid indexes are 0 and 1; any other is reported as not busy.
    bool IsHandBusy(int32_t which) const override { return which >= 0 && which < 2 && mHandBusy[which]; }
    bool MayTestObstruction() override { return mObstructionGate; }
    bool IsWeaponObstructed() override { return mObstructed; }
    // Counted and otherwise without effect, so a test checks how many requests were made.
    void RequestUseTarget() override { ++mUseTargets; }
    int32_t GetTurnInPlaceRequest() const override { return mTurn; }
    void EndClimbing() override { ++mClimbsEnded; }
    bool IsMotionAuthority() const override { return mAuthority; }
    bool IsProgressShown() const override { return mProgressShown; }

    std::string mAttachments[kAttachmentNameCount];
    int32_t mId = 7;
    // Facing and look start out equal, along x. They are separate fields, so turning one does not
    // turn the other.
    KvVector3 mFacing{1.0f, 0.0f, 0.0f};
    KvVector3 mLook{1.0f, 0.0f, 0.0f};
    KvQuaternion mOrientation;
    KvVector3 mRightHand;
    KvVector3 mLeftHand;
    KvVector3 mLaunchPoint;
    KvVector3 mPosition;
    KvSimLevel* mLevel = nullptr;
    bool mDead = false;
    bool mRoomToStand = true;
    bool mHeadWounded = false;
    bool mLeftArmWounded = false;
    bool mRightArmWounded = false;
    bool mLeftLegWounded = false;
    bool mRightLegWounded = false;
    int32_t mBlast = 0;
    bool mStunned = false;
    float mStunFraction = 0.0f;
    int32_t mOneShot = 0;
    int32_t mLoop = 0;
    bool mSurrender = false;
    bool mInVehicle = false;
    int32_t mStyle = 0;
    int32_t mMotionType = -1;
    // 0xFF lies outside slots 0 to 3, so by default no slot with a kind is current.
    uint8_t mSlot = 0xFF;
    // Set apart from mSlotKinds: GetHeldItemKind reads this field and GetSlotItem reads the array,
    // so a test that fills the current slot should keep the two in step.
    int32_t mItemKind = kHeldNothing;
    int32_t mHandItemType = 0;
    int32_t mCount = 0;
    bool mDriving = false;
    bool mSnap = false;
    int32_t mReplicatedPosture = -1;
    int32_t mReplicatedPeek = -1;
    uint16_t mWord = 0;
    bool mFalling = false;
    bool mLanded = false;
    bool mClimbing = false;
    bool mManning = false;
    // The manned gun's model: where it stands, turned about z, and its named points.
    KvVector3 mGunPosition;
    float mGunYaw = 0.0f;
    // Points are returned exactly as stored. mGunPosition and mGunYaw do not move them, so give
    // them already in the space the controller expects.
    std::map<std::string, KvVector3> mGunPoints;
    std::map<std::string, KvVector3> mItemPoints;
    bool mHolstered = false;
    bool mGrip = false;
    int32_t mLoadedMagazines = 0;
    bool mReloadRequested = false;
    int32_t mReloadSounds = 0;
    // Set by the test and cleared by WithdrawSlotRequest, so a flag still true afterwards shows
    // that the request was not withdrawn.
    bool mSlotRequests[4] = {};
    // What each of slots 0 to 3 holds: kind, motion type, hand-held type.
    int32_t mSlotKinds[4] = {kHeldNothing, kHeldNothing, kHeldNothing, kHeldNothing};
    int32_t mSlotTypes[4] = {-1, -1, -1, -1};
    int32_t mSlotHandTypes[4] = {};
    // Slots in the order they were asked for, repeats included; a negative slot keeps its sign.
    std::vector<int32_t> mSelected;
    bool mFiring = false;
    bool mAiming = false;
    int32_t mActorAttribute = 0;
    bool mHandBusy[2] = {};
    bool mObstructionGate = false;
    bool mObstructed = false;
    int32_t mUseTargets = 0;
    int32_t mTurn = 0;
    bool mAuthority = true;
    bool mProgressShown = true;
    // This and the counters after it only go up, so a test interested in one step should compare
    // values from before and after.
    int32_t mViewHeadingsTaken = 0;
    int32_t mClimbsEnded = 0;
    int32_t mThrows = 0;
};

// What one registration was given, with the defaults the character held at the time.
struct TsMotionRegistration {
    std::string name;
    uint32_t clipTag = 0;
    uint32_t readerOption = 0;
    // Only whether an alias was given is kept, not its text.
    bool aliasEmpty = false;
    bool writeCache = false;
    int32_t keyStep = 0;
    uint32_t textOption = 0;
    uint32_t flags = 0;
    uint8_t keyOption = 0;
    // The values last passed to SetMotionSwitchesA and SetMotionSwitchesB on this character, or
    // zeros if they had not been called.
    uint8_t switchesA[3] = {};
    uint8_t switchesB[3] = {};
    KvVector3 offset;
};

// Most overrides note their arguments and then call MotionManager, so a test sees both the request
// and its real effect on the bones. LoadCharacterCHR is the exception: it builds the preset
// skeleton itself and does not pass the call on.
class TsRigCharacter final : public MotionManager {
public:
    explicit TsRigCharacter(MotionTable* motions);

    // Gives the preset skeleton on the first model; a file named in mFailing fails.
    bool LoadCharacterCHR(const KvString& file, int32_t slot, bool weighted) override;
    void SetMotionSwitchesA(uint8_t x, uint8_t y, uint8_t z) override;
    void SetMotionSwitchesB(uint8_t x, uint8_t y, uint8_t z) override;
    void SetMotionOffset(const KvVector3& offset) override;
    bool RegisterMotion(const KvString& name, uint32_t clipTag, uint32_t readerOption, const KvString& alias,
                        bool writeCache, int32_t keyStep, uint32_t textOption, uint32_t flags,
                        uint8_t keyOption) override;
    bool SetCharacterScale(const KvVector3& s) override;
    bool PreRotateBone(const KvString& bone, const KvQuaternion& q) override;
    bool PostRotateBone(const KvString& bone, const KvQuaternion& q) override;
    void SetBoneAnchor(const KvString& bone, const KvVector3& point, float frames) override;
    LimbAnchor* ReleaseBoneAnchor(const KvString& bone, float frames) override;
    void PlayMotion(const KvString& motion, bool loop, bool takeOver, float blendFrames, const KvString& bone,
                    float startFrame, bool keepIfPlaying, float fadeOutFrames) override;

    // What one play was given; the bone is "" for the root.
    struct Play {
        std::string motion;
        bool loop;
        bool takeOver;
        float blendFrames;
        std::string bone;
        float startFrame;
        bool keepIfPlaying;
        float fadeOutFrames;
    };
    // Grows in call order until a test clears it, as HumanMotionFixture::Plays does after each
    // look.
    std::vector<Play> mPlays;
    // Each pair is the bone name and the rotation asked for, listed even if the base class turned
    // the call down.
    std::vector<std::pair<std::string, KvQuaternion>> mPreRotations;
    std::vector<std::pair<std::string, KvQuaternion>> mPostRotations;
    struct Anchor {
        // Unlike Play, a missing bone name is not a separate case here: it is stored as "" and
        // passed on to the base class.
        std::string bone;
        KvVector3 point;
        float frames;
    };
    std::vector<Anchor> mAnchors;
    std::vector<std::pair<std::string, float>> mReleases;
    // Bare file names without a folder. The display fills this when it makes the character, and a
    // test may change it between loads to make just a later one fail.
    std::set<std::string> mFailing;
    std::vector<std::string> mLoadedFiles;
    std::vector<TsMotionRegistration> mRegistrations;
    uint8_t mSwitchesA[3] = {};
    uint8_t mSwitchesB[3] = {};
    KvVector3 mOffset;
    // The last scale asked for, whether or not the base class accepted it.
    KvVector3 mScale;
};

// Installed as the display manager for its lifetime: each character it makes is a rig character
// on the shared table.
class TsHumanRigDisplay final : public OruDefaultDisplayMgr {
public:
    explicit TsHumanRigDisplay(MotionTable* motions);
    ~TsHumanRigDisplay();
    // Not copyable, because the global manager points at this very object and a copy's destructor
    // would restore the former manager too early.
    TsHumanRigDisplay(const TsHumanRigDisplay&) = delete;
    TsHumanRigDisplay& operator=(const TsHumanRigDisplay&) = delete;

    // Allocates a new character on every call and hands the raw pointer to the caller.
    IMotionManager* CreateMotionManager() override;

    // Models named here fail to load.
    std::set<std::string> mFailing;
    // In the order they were made. The pointers are not owned and are good only while the
    // characters live.
    std::vector<TsRigCharacter*> mMade;

private:
    MotionTable* mMotions;
    IOruDisplayMgr* mPrevious;
};

// One data folder holding files by bare name, "\data\models\" unless told another.
class TsNamedModels final : public IKvDataSource, public IKvDataSources {
public:
    bool IsEnabled() const override { return true; }
    bool FindFile(KvFileName& name) override;
    // The path is passed through unchanged; the folder is put in front by FindFile.
    void MapDataPath(KvString& out, const KvString& path) const override { out = path; }
    int32_t GetSourceCount() const override { return 1; }
    // The object is both the list and its single source. The cast is needed because this method is
    // const while the interface returns a source that can be changed.
    IKvDataSource* GetSource(int32_t index) const override {
        return index == 0 ? const_cast<TsNamedModels*>(this) : nullptr;
    }
    int32_t GetCurrentSourceIndex() const override { return 0; }

    // Names must match exactly, capital letters and extension included, since they are compared as
    // plain strings.
    std::set<std::string> mFiles;
    // The folder's game path, with its closing separator.
    std::string mFolder = "\\data\\models\\";
};

// Building the rig replaces the global display manager and destroying it puts the former one back,
// so keep it alive for the whole test and end nested rigs in reverse order.
class TsHumanRig {
public:
    TsHumanRig();
    ~TsHumanRig();
    // Not copyable, because members hold each other's addresses: mDisplay points at mMotions, and
    // mFiles at mModels.
    TsHumanRig(const TsHumanRig&) = delete;
    TsHumanRig& operator=(const TsHumanRig&) = delete;

    // A clip of `frames` frames already in the shared table under the name; the moving one's
    // root goes `perFrame` a frame.
    MotionClip* AddClip(const char* name, int32_t frames);
    // The movement is stored as the clip's displacement; the root positions in its keys stay at
    // zero.
    MotionClip* AddMovingClip(const char* name, int32_t frames, const KvVector3& perFrame);
    // A controller for the rig's owner, its character made by the rig's display.
    std::unique_ptr<HumanMotion> MakeHuman();
    // Use this to reach the recorded calls; check for null before a model has been loaded.
    static TsRigCharacter* RigCharacterOf(const HumanMotion& human);

    // Declared ahead of mDisplay, which takes its address, and so destroyed after it. Characters
    // made by the display use this table as well.
    MotionTable mMotions;
    TsHumanOwner mOwner;
    TsHumanRigDisplay mDisplay{&mMotions};
    KvFileData mFiles;
    TsNamedModels mModels;
};
