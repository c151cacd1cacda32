#pragma once

#include <cfloat>
#include <cstdint>
#include <memory>

#include "data/files/inventory.h"
#include "foundation/files/file_name.h"
#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"
#include "foundation/strings/wide_string.h"
#include "objects/human/human_aim_model.h"
#include "objects/human/sim_human_state.h"
#include "simulation/oru_sim_controller.h"

class KvGeometryObject;
class KvRenderLayer;
class OruInventoryModel;
class ActorFile;
class PersistentActor;
class HumanMotion;
class IOruSoundObject;
class KvFloorTriangle;
class KvSimLevel;
class KvSimRoom;
class EffectInstance;
class SimGun;
class GunFile;
class KitFirearm;
struct SelectiveOption;

inline constexpr uint16_t kClassId_SimHuman = 57;

// The simulated human: the soldiers of both sides, the player's own soldier and the
// non-combatants a mission places. Keys, mouse, the AI and other machines move and operate it
// through messages to its object id, which set and clear the bits of its current state; the
// frame step turns those bits into turning, motion, movement and shots, and after death keeps
// stepping the body until it rests.
class SimHuman : public OruSimController, public ISimHuman, public IOruRulesSoldier {
public:
    // Input flags of the state.
    static constexpr uint16_t kInputForward = 0x1;
    static constexpr uint16_t kInputBackward = 0x2;
    static constexpr uint16_t kInputSidestepLeft = 0x4;
    static constexpr uint16_t kInputSidestepRight = 0x8;
    static constexpr uint16_t kInputRun = 0x10;
    static constexpr uint16_t kInputShuffle = 0x20;
    static constexpr uint16_t kInputPeekLeft = 0x40;
    static constexpr uint16_t kInputPeekRight = 0x80;
    static constexpr uint16_t kInputStanceChange = 0x100;
    static constexpr uint16_t kInputMoving =
        kInputForward | kInputBackward | kInputSidestepLeft | kInputSidestepRight;
    // Action flags of the state.
    static constexpr uint8_t kActionTrigger = 0x1;
    static constexpr uint8_t kActionMagazineChange = 0x2;
    static constexpr uint8_t kActionFireModeChange = 0x4;
    static constexpr uint8_t kActionPerform = 0x8;
    static constexpr uint8_t kActionNextItem = 0x10;

    static constexpr uint32_t kPostureSeated = 3;
    static constexpr float kAlive = FLT_MAX;
    static constexpr float kEyeHeight = 1.8f;
    static constexpr uint32_t kCreationCodeLimit = 19;
    static constexpr int32_t kInterleaveDivisor = 2;
    static constexpr float kTurnInPlaceThreshold = 0.1745f * 4.5f;
    static constexpr float kTurnInPlaceRate = 2.0f;
    static constexpr float kCollisionRadiusFactor = 1.1f * 1.15f;
    static constexpr float kCollisionHeightFactor = 1.15f;
    static constexpr float kBodySettleTime = 5.0f;
    static constexpr float kHeadingHoldTime = 0.5f;
    static constexpr float kRemovalMinimum = 0.1f;
    static constexpr int32_t kAttachSlotCount = 6;
    static constexpr int32_t kHumanBoneHeadId = 7;
    // The ids the soldier registers for, in the order it registers them.
    static constexpr int32_t kHandlerCount = 40;
    static const uint16_t kHandlerIds[kHandlerCount];

    // What the soldier has pressed and fired, for a gun or an item in hand.
    using ItemAction = void (SimHuman::*)();
    enum ItemActionIndex { kItemPress, kItemHold, kItemRelease, kItemIdle, kItemActionCount };

    explicit SimHuman(const KvString& name);
    ~SimHuman() override;
    SimHuman(const SimHuman&) = delete;
    SimHuman& operator=(const SimHuman&) = delete;

    // The class factory's creator: a soldier with an empty name.
    static KvObject* CreateObject();

    // ---- the game object ----
    uint16_t GetClassId() const override { return kClassId_SimHuman; }
    // The creation message's 16 values (message 326). A message of another shape is logged and
    // leaves the soldier unplaced in its default state.
    void Initialize(KvObject* data) override;
    KvGameObjectState* GetState() override { return &mState; }
    using KvGameObject::GetState;
    void OnOwnershipRestored() override { mState.mActionFlags = 0; }
    // The soldier's saved record. A stream that falls short or holds damaged blocks fails the
    // reader and leaves the soldier untouched; models that cannot be made, or a place outside
    // every level, log and throw KvFileException.
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void ProcessMessage(KvGameMessage* message) override;
    void RegisterHandlers() override;
    void UnregisterHandlers() override;
    void Update() override;

    // ---- the query interfaces, slots 0 to 34 of both ----
    int32_t GetControllerId() const override { return GetId(); }
    ISimHuman* GetHuman() override { return this; }
    // The motion controller names the attachments from the actor description as it loads.
    void SetAttachmentName(int32_t which, const KvString& name) override {
        if (which >= 0 && which < kAttachSlotCount) {
            mAttachSlots[which].mModel = name;
        }
    }
    ISimVehicle* AsSimVehicle() override { return nullptr; }
    KvSimController* GetSimController() override { return this; }
    OruSimController* GetOruSimController() override { return this; }
    KvVector3 GetFacingDirection() override { return mState.mHeadingVector; }
    KvVector3 GetAimDirection() override { return mState.mLookDirection; }
    const KvString& GetControllerName() const override { return OruSimController::GetControllerName(); }
    KvVector3 GetPosition() override { return mState.mPosition; }
    IKvNode* GetSceneNode() override { return OruSimController::GetSceneNode(); }
    IKvWorldObject* GetModel() override { return OruSimController::GetModel(); }
    bool IsDead() const override { return mState.mFirstHitTime != kAlive; }
    float GetDeathTime() const override { return mState.mFirstHitTime; }
    bool IsAimSettled() const override { return mAimModel.IsSettled(); }
    bool HoldsWeaponMotionType5() const override { return mHeldItemKind5 != 0; }
    float GetCurrentFieldOfView() const override { return mState.mFieldOfView; }
    bool IsWounded() const override { return mState.IsWounded(); }
    bool IsGun() const override { return false; }
    bool IsHuman() const override { return true; }
    bool IsVehicle() const override { return false; }
    bool IsDoor() const override { return false; }
    bool QueryHumanFlag() const override { return mHeldItemKind5 != 0; }
    bool HasTurret() const override { return false; }
    bool QueryStateFlag() const override { return mState.mFlag345 != 0; }
    uint8_t GetControllerFlag() const override { return OruSimController::GetControllerFlag(); }
    bool IsInSimulation() const override { return mRemoved == 0; }
    KvVector3 GetSightPoint() override { return mSightPoint; }
    uint16_t GetLevelId() const override { return OruSimController::GetLevelId(); }
    int32_t GetRoomId() const override { return OruSimController::GetRoomId(); }
    int32_t GetRoomNumber() const override { return OruSimController::GetRoomNumber(); }
    int32_t GetCompanyIndex() const override { return OruSimController::GetCompanyIndex(); }
    IOruSimController* GetParent() override { return OruSimController::GetParent(); }
    IOruSimController* GetChild(int32_t index) override { return OruSimController::GetChild(index); }
    IOruSimController* GetNext() override { return OruSimController::GetNext(); }
    IOruSimController* GetPrevious() override { return OruSimController::GetPrevious(); }
    bool TestLowBit(uint32_t value) const override { return (value & 1u) != 0; }
    const KvString& GetSecondaryName() const override { return OruSimController::GetSecondaryName(); }
    float GetSightFactor3() const override { return OruSimController::GetSightFactor3(); }
    float GetSightFactor1() const override { return OruSimController::GetSightFactor1(); }

    KvVector3 GetViewPoint() override { return mSpinePoint; }
    KvVector3 GetViewOffset() const override;
    KvVector3 TransformPartPoint(uint32_t part, const KvVector3& point) override {
        (void)part, (void)point;
        return {};
    }
    void Operate(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) override {
        (void)a, (void)b, (void)c, (void)d, (void)e;
    }
    // After the base's schedule, a soldier's next state update falls due between half an
    // interval and 1.1 intervals later, so soldiers made together do not all send at once.
    void ScheduleNextUpdate() override;

    // ---- the soldier interface, slots 35 to 73 ----
    KvVector3 GetStatePosition() const override { return mState.mPosition; }
    KvVector3 GetEyePoint() const override { return mSightPoint; }
    Inventory* GetInventory() override { return &mInventory; }
    KvWString GetDisplayName() const override { return mDisplayName; }
    bool ItemHasIcon(int32_t index, int32_t unused) const override;
    int32_t GetPlatoonIndex() const override { return mPlatoonIndex; }
    int32_t GetTeamIndex() const override { return mTeamIndex; }
    int32_t GetMemberIndex() const override { return mMemberIndex; }
    const ActorFile* GetActorData() const override { return mActorData; }

    // ---- what the rules manager asks of a soldier: his place and his casualties ----
    IOruRulesSoldier* GetRulesSoldier() override { return this; }
    int32_t GetObjectId() const override { return GetId(); }
    int32_t GetFireTeamIndex() const override { return mTeamIndex; }
    // A report whose killed bit is set makes him a casualty of his fire team.
    bool AcceptsCasualty(uint8_t state) override { return TestLowBit(state); }
    // Soldiers keep no count of their respawns yet, and nothing bars one.
    int32_t GetRespawnCount() const override { return 0; }
    bool IsRespawnBarred() const override { return false; }
    uint8_t GetCurrentSlot() const override { return mState.mSelectedSlot; }
    bool IsNightVisionOn() const override { return mNightVision != 0; }
    KvVector3 GetBrassEjectionPoint() override { return GetBrassPoint(); }
    KvVector3 GetBrassEjectionDirection() override;
    bool IsHeadWounded() const override;
    bool IsTorsoWounded() const override;
    bool IsLeftArmWounded() const override;
    bool IsRightArmWounded() const override;
    bool IsLeftLegWounded() const override;
    bool IsRightLegWounded() const override;
    PersistentActor* GetCampaignRecord() const override { return mCampaignRecord; }
    bool IsBoneWounded(int32_t bone) const override;
    bool HasPlacedItem() const override;
    bool IsManningGun() const override { return mMannedGun != nullptr; }
    bool IsInPlayerLedTeam() const override;
    bool HasMaleVoice() const override { return mVoiceSet != 0; }
    uint8_t GetVoiceSet() const override { return mVoiceSet; }
    void SetVoiceSet(uint8_t set) override { mVoiceSet = set; }
    bool IsMotionHumanSwitchSet() const override;
    const OruShooterCounts* GetShooterStats() const override { return &mShooterStats; }
    const OruShooterCounts* GetExplosiveStats() const override { return &mExplosiveStats; }
    void SetLastAttackerName(const KvWString& name) override { mLastAttackerName = name; }
    KvWString GetLastAttackerName() const override { return mLastAttackerName; }
    bool IsMovingOrActing() const override;
    const void* GetFloorMaterial() const override { return mFloorMaterial; }
    bool IsVoicePlaying() const override;
    void SetVoiceSound(IOruSoundObject* sound) override;
    bool HasChatter() const override { return mChatter != 0; }
    int8_t GetVoiceByte() const override { return mVoiceByte; }
    int32_t GetPosture() const override { return static_cast<int32_t>(mState.mPostureA); }
    int32_t GetCreationWord15() const override { return mCreationWord15; }
    uint8_t IsRemovalRequested() const override { return mRemovalRequested; }
    void SetRemovalRequested(uint8_t requested) override { mRemovalRequested = requested; }
    // Bones 7 "Head", 19 "LCalf", 15 "RCalf", 11 "LBicep", 8 "RBicep", 3 "SpineMid"; an index
    // past them wraps.
    KvVector3 GetAwarenessPoint(uint32_t index) override;
    KvVector3 GetHeadFacing() const override { return mHeadDirection; }
    uint16_t GetInputFlags() const override { return mState.mActionFlags; }

    // ---- the soldier interface beyond the table ----
    void RequestReload() override { mReloadRequest = 1; }
    void SetDetailLevel(int32_t level) override { (void)level; }
    void ClearFireTeamReference(const OruSimController* controller) override { (void)controller; }
    ShooterRecord GetShooterRecord() const override;
    KvString GetActorFileName() const override { return mActorFileName; }
    KvString GetKitName() const override { return mNameString; }
    void SetDisplayName(const KvWString& name) override { mDisplayName = name; }
    void TurnTo(float facing) override;

    // ---- what the motions and the AI ask directly ----
    // The held firearm's weapon motion type, -1 without one; notes a launcher with a back-blast.
    int32_t GetHeldItemMotionType() override;
    bool HasCurrentItem() const;
    void SetMotionStyle(uint32_t style) override { mState.mMotionStyle = style; }
    bool IsMotionStyle1() const override { return mState.mMotionStyle == 1; }
    bool IsMotionStyle2() const override { return mState.mMotionStyle == 2; }
    bool IsMotionStyle3() const override { return mState.mMotionStyle == 3; }
    bool IsMotionStyle4() const override { return mState.mMotionStyle == 4; }
    bool IsMotionStyle5() const override { return mState.mMotionStyle == 5; }
    bool IsChangingPosture() const;
    // A motion-table index outside 1 to 618 means none.
    void SetLoopingMotion(int32_t motion);
    int32_t SetOneShotMotion(int32_t motion) override;
    int32_t GetOneShotMotion() const override { return mOneShotMotion; }
    int32_t GetLoopingMotion() const override { return mLoopMotion; }
    bool IsSurrendering() const override { return mSurrendered != 0; }
    bool IsVoiceTypeBelow3() const;
    // Message 345 from the server, only when the flag changes.
    void PostFlag345(bool value);

    HumanMotion& GetMotion() { return *mMotion; }
    // What the motions read and tell of the soldier (objects/human/sim_human_motion_owner.cpp).
    KvQuaternion GetBodyOrientation() override { return GetWorldOrientation(); }
    void TakeViewHeading() override;
    int32_t GetHeldItemKind() override;
    int32_t GetHandItemType() override;
    int32_t GetItemCount(uint8_t slot) override;
    void UseItem(uint8_t slot, bool thrown) override;
    KvVector3 GetLaunchPoint(uint8_t slot) override { return GetWeaponPoint(static_cast<int8_t>(slot)); }
    bool IsInVehicle() const override { return mInVehicle != 0; }
    bool IsInDrivingSeat() const override { return mInVehicle && mDriverFlag; }
    KvSimLevel* GetCurrentLevel() override { return mLevel; }
    int32_t GetReplicatedPosture() const override { return static_cast<int32_t>(mState.mPostureA); }
    // The snapshot's second posture field is the peek.
    void SetReplicatedPeek(int32_t peek) override { mState.mPostureB = static_cast<uint32_t>(peek); }
    int32_t GetReplicatedPeek() const override { return static_cast<int32_t>(mState.mPostureB); }
    uint16_t GetMovementWord() const override { return mState.mActionFlags; }
    void SetMovementWord(uint16_t word) override { mState.mActionFlags = word; }
    bool IsFalling() const override { return mState.mAirborne || mLanded; }
    bool HasLanded() const override { return mLanded != 0; }
    void ClearLanded() override { mLanded = 0; }
    bool IsClimbingLedge() const override { return mClimbing != 0; }
    void SetItemHolstered(bool holstered) override { mItemHolstered = holstered ? 1 : 0; }
    bool HasForwardGrip() override;
    int32_t CountLoadedMagazines() override;
    bool IsReloadRequested() const override { return mReloadRequest != 0; }
    void ClearReloadRequest() override { mReloadRequest = 0; }
    void PlayReloadSound() override;
    bool IsSlotRequested(int32_t slot) const override { return slot >= 0 && slot < 4 && mEquipChange[slot]; }
    void WithdrawSlotRequest(int32_t slot) override {
        if (slot >= 0 && slot < 4) {
            mEquipChange[slot] = 0;
        }
    }
    bool HasItem(uint8_t slot) override;
    void GetSlotItem(int32_t slot, int32_t& kind, int32_t& motionType, int32_t& handType) override;
    bool IsFiring() const override { return mState.mWeaponByte != 0; }
    bool IsAiming() const override { return mZoomed != 0; }
    void SetReplicatedPosture(int32_t posture) override { mState.mPostureA = static_cast<uint32_t>(posture); }
    int32_t GetTurnInPlaceRequest() const override { return mTurningLeft ? 1 : mTurningRight ? 2 : 0; }
    void EndClimbing() override;
    bool IsMotionAuthority() const override { return IsLocalAuthority(); }
    bool IsProgressShown() const override { return IsLocalPlayerSoldier(); }
    void SetPlacedExplosiveId(int32_t id) override;
    int32_t GetPlacedExplosiveId() const override { return mPlacedExplosiveId; }
    const KvVector3& GetHeadDirection() const { return mHeadDirection; }

    // ---- what the messages do ----
    void Turn(float angle);
    void Pitch(float angle);
    void Move(int32_t direction, int32_t gait);
    void Sidestep(int32_t direction, int32_t gait);

    // ---- the frame step's parts ----
    void UpdateBodyTurn(float dt);
    void UpdateHeadDirection();
    void AimFromHead();
    void UpdateCollisionBounds();

    // ---- movement on foot ----
    // One movement step of a soldier that is not seated: velocity, gravity, then the move in
    // sub-steps short enough that walls, steps and ledges are not passed over.
    void MoveOnFoot();
    void DriveVelocity();
    // Moves from q to p, correcting p in place; true when the move was blocked.
    bool CollideStep(KvVector3& p, const KvVector3& q);
    bool CollideWithControllers(KvSimRoom* room, const KvVector3& q, KvVector3& p, bool block);
    // The airborne wall test, against the walls of the level under the collision centre.
    bool PushOutOfWalls(KvSimLevel* level, const KvVector3& from, KvVector3& to, float radius, float height,
                        bool pushOut);
    void UpdateCollisionOffset();
    void UpdateLevels(const KvVector3& q, const KvVector3& p);
    void NoteLevel(const KvFloorTriangle* triangle);
    bool HasRoomToStand() override;
    OruSimController* GetContactDoor() const;
    OruSimController* GetContactVehicle() const;
    // A fall that ended at the landing height: on the server, calf wounds or a lethal fall.
    void ApplyFallDamage(float landingHeight);

    // ---- other machines' soldiers, seats and placement ----
    void NoteStateArrival(float time);
    void ApplyReceivedState(bool snap);
    void MoveInVehicle();
    // A soldier driven from another machine takes its last received velocity and look once that
    // state is due.
    void TakeDueNetState(float now);
    void MoveTo(const KvVector3& position);
    bool TeleportTo(const KvVector3& position);
    bool TeleportTo(const KvVector3& point, KvSimLevel* level) override {
        (void)level;
        return TeleportTo(point);
    }
    void SetHeading(float heading);
    // Message 327: the state another machine sends of the soldier.
    void HandleNetworkState(KvGameMessage* message);
    // A seat's pose, as the vehicle gives it each frame.
    void SetSeatPose(const KvVector3& position, const KvVector3& velocity);

    // ---- the actor file and models ----
    bool Load(const KvString& actorFile, bool fromCampaign);
    bool InitializeModels();
    // The model of the character's part, clamped to the last part; empty without parts.
    KvString GetCharacterPart(int32_t index) const;
    // The loaded model of the character's part, null when it has none.
    KvGeometryObject* GetCharacterPartModel(int32_t index) const;

    // The manned gun's trigger, as the held item's actions.
    void PressGunTrigger();
    void HoldGunTrigger();
    void ReleaseGunTrigger();
    void GunTriggerIdle();
    void NoItemAction() {}

    // ---- items in hand and firing ----
    static constexpr float kDefaultViewAngle = 1.5707964f;
    // Equips the slot; a negative slot or one past the inventory holds nothing.
    void SelectItem(int8_t slot) override;
    // The action flags against those of the last step: magazine, fire option, action, item
    // change and the held item's trigger actions.
    void DispatchActions();
    // Fires the rounds due since the pull began, one message 405 each.
    void FireRounds(KitFirearm& firearm);
    void StopFiring();
    void PullTrigger();
    void HoldTrigger();
    void ReleaseTrigger();
    void TriggerIdle();
    void BeginThrow();
    void ChargeThrow();
    void ReleaseThrow();
    void UseHandHeld();
    void StopHandHeld();
    // The firearm in the current slot; null for anything else.
    KitFirearm* GetCurrentFirearm() const;
    bool CanFireItem(int32_t index) const override;
    bool CanThrowItem(int8_t slot) override;
    bool CanUseItem(int8_t slot) override;
    bool IsTracerRound(int32_t slot) const override;
    // Alive, or dead for less than the grace time: a dying soldier still lets go of a grenade.
    bool CanAct() const;
    static constexpr float kDeathGraceTime = 0.3f;
    int32_t GetKitItemDataId(int32_t index) const override;
    InventoryItem GetInventoryItem(int8_t slot) const override;
    // The eye (or, under local AI, the sight point); a back-blast launcher sits 0.3 to the right
    // and 0.1 lower.
    KvVector3 GetWeaponPoint(int32_t slot) override;
    // The held item's "MuzzleFlashPoint" and "BrassEjectionPoint" in the world; the sight point
    // when the item has none.
    KvVector3 GetMuzzlePoint();
    KvVector3 GetBrassPoint();
    // Fire: a tracer round draws its tracer from the muzzle, in the weapon point's room.
    void DrawShotTracer(int32_t index, const KvVector3& direction) override;
    // The room that holds the point, seen from the soldier's position (a dead one's eyes) raised
    // by `height`: the far side of the first doorway crossed, else the current room.
    KvSimRoom* RoomOfPoint(const KvVector3& point, float height);
    KvSimRoom* GetViewPointRoom() override;
    // What the camera shows: the manned gun's camera point, the aim spread and the fire mode.
    bool GetMannedGunCamera(KvVector3& point, bool& firing) override;
    float GetAimSpreadFraction() const override { return mAimModel.GetSpreadFraction(); }
    int32_t GetFireModeKind() const override;
    // The room at the weapon point, kept with the eye room.
    KvSimRoom* mWeaponRoom = nullptr;

    // ---- presentation, once a drawn frame ----
    // The item in hand follows the right hand; the light level at the body is sampled (every
    // frame while seen, forced at most ten times a second, else once a second or when firing
    // starts or stops); a blob shadow for a seen, living soldier when the option asks for one.
    void PrepareToDraw() override;
    // A puff of breath before the mouth, along the aim; none through the camera's own eyes.
    void EmitBreathEffect() override;
    bool IsInColdRoom() const override;
    static constexpr float kLightUnsampled = -100.0f;
    float mLightSampleTime = kLightUnsampled;
    float mLightRefreshTime = kLightUnsampled;
    uint8_t mLightQueryFlag = 0;
    uint8_t mHideHeldItem = 0;
    KvVector3 GetMuzzlePosition(int32_t index) override { return GetWeaponPoint(index); }
    KvVector3 GetMuzzlePosition(int8_t slot) override { return GetWeaponPoint(slot); }
    // FireRound: spends a round of the slot's firearm and names its fire option's sound.
    KvString ExpendCartridge(int32_t index) override;

    // ---- fire modes and reloading ----
    // OnShot: the sound (and the state on other machines' copies) of a pull that fires.
    void BeginFiring() override;
    // OnStopFiring.
    void EndFiring() override;
    // The floor's casing sound, when its surface has one, after the delay.
    void PlayCasingSound(float delay);
    // The next selective-fire option, told to the other machines.
    void CycleFireOption();
    // The option "InitialRateOfFire" asks for, among those the gun in slot 0 has.
    void ApplyPreferredFireMode() override;
    // The reload motion has finished: the next magazine goes in.
    // The magazine the reload asked for goes in; the motions that play a reload have started
    // its sound at their own frame.
    void CompleteReload(bool withSound = true);
    bool HasUnlimitedAmmo() const override;
    bool ApplyMagazineChange(uint16_t index, bool refill) override;
    bool ApplyFireOption(uint8_t index) override;
    bool HasMagazine(uint16_t index) const override;
    bool HasFireOption(uint8_t index) const override;
    void RefillAll();
    // An empty magazine asks for a reload itself when the game's automatic reload is on.
    void CheckAutoReload();
    void UpdateFireLoopPosition();

    // ---- hit tests ----
    static constexpr uint8_t kWoundKilled = 0x01;
    static constexpr uint8_t kWoundImpact = 0x02;
    static constexpr uint8_t kWoundSilent = 0x04;
    static constexpr uint8_t kWoundNoReaction = 0x08;
    static constexpr uint8_t kWoundRunOver = 0x10;
    static constexpr uint8_t kWoundWhump = 0x20;
    static constexpr uint8_t kWoundStun = 0x40;
    static constexpr uint8_t kWoundBlocked = 0x80;
    static constexpr uint32_t kRayCoarse = 0x40;
    static constexpr uint32_t kTargetPointCount = 3;
    static void SetHitBoneBits(uint8_t bone, uint32_t& hitCode) { hitCode |= bone; }
    // Each offset held in hundredths about 128, clamped to its byte.
    static void PackHitOffset(const KvVector3& offset, uint32_t& hitCode);
    static KvVector3 UnpackHitOffset(uint32_t hitCode);
    bool TestRay(const KvRay& ray, const KvVector3& testPoint, uint32_t typeMask, uint32_t surfaceMask,
                 KvVector3& point, KvVector3& worldPoint, KvVector3& normal, KvVector3& worldNormal,
                 float& distance, uint8_t& polygon, const KvCollisionFace*& face, uint32_t& hitCode) override;
    // Region 0 the head, 1 the upper body and arms, else the legs.
    KvVector3 GetTargetPoint(int32_t region);
    uint32_t GetLastSampledBone() const { return mHitBone; }
    bool AcceptsBlast() const override { return mDamageable != 0; }
    uint32_t GetPartCount() const override { return kTargetPointCount; }
    KvVector3 GetPartPositionByIndex(uint32_t index) override {
        return GetTargetPoint(static_cast<int32_t>(index));
    }
    uint32_t GetPartHitBits(uint32_t index) const override {
        (void)index;
        return mHitBone;
    }
    bool IsValidPartCode(uint32_t part) const override;
    KvVector3 GetPartPosition(uint32_t part) override;
    // The shot test (slot 41): `energy` is the power the shot has left, read and written.
    void ApplyShotHit(OruSimController* shooter, int32_t gunId, uint32_t part, float distance,
                      const KvVector3& point, const KvVector3& normal, const KvVector3& muzzle,
                      const KvVector3& direction, float& energy) override;
    // The blast test (slot 42).
    void ApplyBlastDamage(OruSimController* source, const ExplosionData& data, uint32_t hitCode, bool direct,
                          bool directional, bool frontSide, bool inZone, const KvPlane* planes,
                          float distance, const KvVector3& origin, const KvVector3& direction,
                          bool first) override;
    void PostFallWound(int32_t bone, bool woundOnly);
    // Message 411 for this soldier, posted only by the owner of group 1.
    void PostWound(uint8_t bone, uint8_t flags, const KvVector3& point, const KvVector3& direction,
                   int32_t deathMotion);
    int32_t GetWeaponRating();
    int32_t GetWeaponSkill() const override;
    void AdjustKillChance(float& chance) const;
    // Whether shots, blasts and falls may hurt the soldier now.
    bool PassesDamageGate() const;

    // ---- wounds, stun and death ----
    // Message 411 on every machine (slot 57).
    void ApplyCasualty(uint8_t bone, uint8_t flags, const float* point, const float* direction,
                       int32_t deathMotion) override;
    void ApplyWound(uint8_t bone, uint8_t flags, const KvVector3& point, const KvVector3& direction,
                    int32_t deathMotion);
    void SetStunned(bool stunned) { mStunned = stunned ? 1 : 0; }
    void ClearStunned() override { SetStunned(false); }
    float GetStunFraction() const override;
    bool IsStunned() const override { return mStunned != 0; }
    int32_t GetBlastDirection() const override { return mBlastDirection; }
    void ResetControls() override;
    void RestoreWounds();
    int32_t RandomHeadDeathMotion() override;
    KvVector3 GetBonePosition(int32_t bone) override;
    KvVector3 WorldToBoneDirection(const KvVector3& direction, int32_t bone);
    KvVector3 BoneToWorldDirection(const KvVector3& direction, int32_t bone);
    void SetAttachedLight(bool on) override;

    // The console's switches: every second frame for the motion and movement of each soldier,
    // and the shot debugging that also holds the aim pitch near level (the mini map shows the
    // shot lines while it is on, so the switch lives with it).
    static bool sInterleave;
    static bool& sShotDebug;
    // Registers the soldier's console commands once.
    static void RegisterConsoleCommands();

    uint8_t mUpdateEveryStep = 1;
    uint32_t mInterleaveSlot = 0;
    ItemAction mItemActions[kItemActionCount];
    float mNextStateTime = 0.0f;
    float mStateArrivalTimes[16] = {};
    float mStateInterval = 0.0f;
    uint8_t mStateApplied = 0;
    SimHumanState mNetState;
    SimHumanState mState;
    SimHumanState mPrevState;
    int32_t mPlatoonIndex = -1;
    int32_t mTeamIndex = -1;
    int32_t mMemberIndex = -1;
    uint32_t mHitBone = 0;
    SimHuman* mCachedLeader = nullptr;
    std::unique_ptr<HumanMotion> mMotion;
    int32_t mPlacedExplosiveId = -1;
    HumanAimModel mAimModel;
    float mAimYawRate = 0.0f;
    float mSpeed = 0.0f;
    KvVector3 mSpawnEyePoint;
    KvVector3 mPrevCollisionOffset;
    int32_t mContactCount = 0;
    OruSimController* mContacts[4] = {};
    uint8_t mTurningLeft = 0;
    uint8_t mTurningRight = 0;
    uint8_t mFootFlagA = 1;
    uint8_t mFootFlagB = 1;
    // His face and his blinking face, each made from the head part's own layer; his references.
    KvRenderLayer* mHeadTextures[2] = {};
    Inventory mInventory;
    KvVector3 mSightPoint;
    KvVector3 mSpinePoint;
    uint8_t mUseFlag = 0;
    uint8_t mNightVision = 0;
    SimGun* mMannedGun = nullptr;
    // The looping sounds, released in this order.
    IOruSoundObject* mFireLoopSound = nullptr;
    IOruSoundObject* mFootstepSounds[2] = {};
    IOruSoundObject* mFoliageSound = nullptr;
    IOruSoundObject* mBreathSound = nullptr;
    IOruSoundObject* mVoiceSound = nullptr;
    uint8_t mVoiceSet = 1;
    const void* mLastLevel = nullptr;
    uint32_t mLastLevelWord = 0;
    const void* mFloorMaterial = nullptr;
    OruShooterCounts mShooterStats;
    OruShooterCounts mExplosiveStats;
    KvWString mLastAttackerName;
    KvFileName mActorFileName;
    // The special idle mode the mission gives the soldier: 0 for none, up to 18.
    uint32_t mCreationCode = 0;
    int32_t mUseTargetId = -1;
    // The ground tilt (GetGroundTilt), identity at creation; kept across a save.
    KvVector3 mContactPoint;
    float mContactScale = 1.0f;
    uint8_t mInVehicle = 0;
    // Set by the vehicle whose driver seat he took; the vehicle never clears it.
    uint8_t mDriverFlag = 0;
    int32_t mVehicleId = -1;
    uint8_t mClimbing = 0;
    uint8_t mTurnInPlace = 0;
    KvWString mDisplayName;
    int32_t mCreationWord15 = 0;
    float mRemovalTime = 0.0f;
    uint8_t mRemovalRequested = 0;
    float mHeadingHoldTime = 0.0f;
    uint8_t mFirstStep = 1;
    uint8_t mLightOn = 0;
    EffectInstance* mLightEffect = nullptr;
    IKvNode* mItemNode = nullptr;
    // The node the character's model hangs from, shown by the world object. The base's scene
    // node stays empty: it would place the soldier, who places himself.
    IKvNode* mModelNode = nullptr;
    // The character's model hung below mModelNode; the character keeps it.
    KvGeometryObject* mShownCharacter = nullptr;
    // The held item's model, hanging below mItemNode.
    OruInventoryModel* mShownItem = nullptr;
    uint8_t mReloadRequest = 0;
    int32_t mPendingGunId = -1;
    float mTimeSinceLoad = 100.0f;
    uint8_t mStunned = 0;
    uint8_t mHeadingHold = 0;
    uint8_t mRefreshCharacter = 1;
    uint8_t mBlocksHumans = 1;
    uint8_t mRunToggle = 0;
    // Movement.
    KvSimLevel* mCentreLevel = nullptr;
    KvVector3 mAirVelocity;
    float mFallSpeed = 0.0f;
    float mFallStartHeight = 0.0f;
    uint8_t mLandingRecovery = 0;
    uint8_t mSteppingDown = 0;
    uint8_t mInWater = 0;
    uint8_t mNearCamera = 0;
    float mNextLedgeCheck = 0.0f;
    uint8_t mWasWounded = 0;
    // Sub-steps of the last movement step, before its final step.
    int32_t mSubSteps = 0;
    float mFallDamageHeight = -1.0f;
    // How the seat the soldier sits in moves.
    KvVector3 mSeatVelocity;
    const ActorFile* mActorData = nullptr;
    PersistentActor* mCampaignRecord = nullptr;
    uint8_t mAltHeadTexture = 0;
    float mHeadTextureTime = 0.0f;
    // The six pieces of kit the actor names, each on a node that follows its bone.
    struct AttachSlot {
        KvString mModel;
        uint8_t mLoaded = 0;
        IKvNode* mNode = nullptr;
        OruInventoryModel* mItem = nullptr;
    };
    AttachSlot mAttachSlots[kAttachSlotCount];
    uint8_t mWhumpPlayed = 0;
    int32_t mWoundCount = 0;
    int32_t mBlastDirection = 0;
    float mStunStart = 0.0f;
    float mStunDuration = 0.0f;
    float mItemWord = 0.0f;
    uint8_t mItemByte = 0;
    int32_t mItemIndex = -1;
    uint8_t mAutoReloadFlag = 0;
    // The held firearm is a launcher with a back-blast (weapon motion type 5).
    uint8_t mHeldItemKind5 = 0;
    int32_t mLoopMotion = 0;
    int32_t mOneShotMotion = 0;
    // Set by the soldier AI when he gives up; his motions then surrender. Nothing clears it.
    uint8_t mSurrendered = 0;
    // A fall has ended on the ground and its landing motion has not.
    uint8_t mLanded = 0;
    // The held item is put away for an action or a manned gun.
    uint8_t mItemHolstered = 0;
    // No actor data names its non-combatants yet, so only a mission's set-up makes one chatter.
    uint8_t mChatter = 0;
    int8_t mVoiceByte = 0;
    static constexpr float kStunDuration = 4.0f;
    // Not streamed with the state: where the head bone looks, in the world.
    KvVector3 mHeadDirection{1.0f, 0.0f, 0.0f};

    // ---- body points, orientation, seats and actions ----
    static constexpr int32_t kHumanBoneSpineRootId = 1;
    static constexpr int32_t kHumanBoneNeckId = 6;
    static constexpr float kUseDistance = 2.0f;
    // The world points of bones 8 "RBicep", 11 "LBicep", 13 "LHand" and 10 "RHand", in that order.
    static constexpr int32_t kLimbPointCount = 4;
    void UpdateBodyPoints();
    void UpdateUprightOrientation();
    void UpdateGroundOrientation();
    void UpdateSeatedOrientation();
    // After the base's relink, a soldier left in no voxel finds his floor again.
    void RelinkToVoxels() override;
    void EnterSeat(const KvVector3& position, const KvQuaternion& rotation, KvSimLevel* level,
                   int32_t vehicleId);
    void ExitSeat(const KvVector3& direction, const KvVector3& position, KvSimLevel* level);
    void SetSeatTransform(const KvVector3& position, const KvQuaternion& rotation, bool keepAim);
    void SetSeatLevel(KvSimLevel* level);
    // Message 439. A gun id that names no mounted gun is logged and changes nothing.
    void HandleManGun(KvGameMessage* message);
    bool ManGun(int32_t gunId);
    // Asks the server to take the soldier off the gun it mans (message 440).
    void RequestLeaveGun();
    // The perform action, every step while it is held.
    void ChooseAction();
    void RequestUseTarget() override;
    // 0 nothing to climb, 1 a high ledge, 2 a low one.
    int32_t TestClimb();
    void StartClimb(int32_t kind);
    // 0 free ahead of the neck, 1 to 3 ever closer.
    int32_t GetObstructionLevel();
    bool IsObstructionForced() const { return mCoverIndex != 0; }
    void ForceObstruction(bool forced) { mCoverIndex = forced ? 3 : 0; }
    // The perform action let go.
    void CancelMotionActions();
    void ResetItemUse();
    // Message 342.
    void HandleSetName(KvGameMessage* message);
    // The ground tilt, a rotation the orientation steps blend, kept in the contact fields.
    KvQuaternion GetGroundTilt() const {
        return KvQuaternion(mContactPoint.x, mContactPoint.y, mContactPoint.z, mContactScale);
    }
    void SetGroundTilt(const KvQuaternion& tilt) {
        mContactPoint = KvVector3(tilt.x, tilt.y, tilt.z);
        mContactScale = tilt.w;
    }

    KvVector3 mLimbPoints[kLimbPointCount];
    KvQuaternion mSeatRotation;
    KvVector3 mSeatFacing{1.0f, 0.0f, 0.0f};
    int32_t mCoverIndex = 0;
    KvString mNameString;

    // ---- zoom, sight factors, equipment change and kits ----
    static constexpr int32_t kZoomDeviceLevels = 4;
    void WeaponZoomIn();
    void WeaponZoomOut();
    // Messages 208 and 215.
    void HandleAnalogZoom(KvGameMessage* message);
    void UpdateViewAndSight();
    float GetMotionSightFactor(int32_t posture) const;
    static float GetZoomSightFactor(int32_t alertLevel, float magnification, float speed);
    void BeginEquipmentChange0() { BeginEquipmentChange(0); }
    void BeginEquipmentChange1() { BeginEquipmentChange(1); }
    void BeginEquipmentChange2() { BeginEquipmentChange(2); }
    void BeginEquipmentChange3() { BeginEquipmentChange(3); }
    void BeginEquipmentChange(int32_t slot);
    // Until the motions play a change, a pending one completes in the next step.
    void FinishEquipmentChange();
    void SelectNextItem();
    // Message 123. Values out of range, unknown records and senders that neither own the soldier
    // nor are the server are logged and dropped.
    void HandleInventoryChanged(KvGameMessage* message);
    // Message 379. A name that is not a bare kit file name loads "default.kit".
    void HandleLoadKit(KvGameMessage* message);
    // The magnification the view angle gives.
    static float MagnificationOf(float viewAngle);
    static float ViewAngleOf(float magnification);

    uint8_t mZoomed = 0;
    uint32_t mZoomLevel = 0;
    uint8_t mEquipChange[4] = {};

    // ---- footsteps, water, breathing and small body behaviours ----
    static constexpr int32_t kSurfaceTypeCount = 27;
    static constexpr float kNearCameraDistance = 20.0f;
    void UpdateWater();
    void UpdateFootsteps();
    void UpdateBreathing();
    void UpdateSurfaceTimer();
    void UpdateNearCamera();
    void UpdateBlink();
    void UpdateRunInput();
    // Null for a surface outside the table or one that makes no sound.
    const char* GetFootstepSoundName(int32_t variant, int32_t surface);
    // The floor material's surface type; -1 without a material.
    int32_t GetSurfaceType() const;

    uint8_t mWasInWater = 0;
    uint8_t mDeepWater[2] = {};
    // The water-effect timer and the surface timer; -1 until first set.
    float mFootstepTimers[2] = {-1.0f, -1.0f};

private:
    // One pass over the record: with `apply` false it only checks that every block is there.
    void ReadRecord(KvBinaryReader& in, bool apply);
    void PlaceAfterLoad();
    bool IsLocalPlayerSoldier() const { return IsInactive(); }
    bool IsAlive() const { return mState.mFirstHitTime == kAlive; }
    // A movement key while manning a gun, on the machine that speaks for the soldier.
    void LeaveGunIfManned();
    // Network input from a slot that does not own the soldier, or with a value out of its range.
    bool IsInputAccepted(const KvGameMessage& message) const;
    void HandleKey(uint16_t id, bool pressed, const KvGameMessage& message);
    void LeaveMannedGun();
    void PostFollowNextMember();
    void ReleaseLoopSounds();
    // The body's nodes, with the kit and the model hung on them, go back to the display; the
    // world object keeps its place.
    void ReleaseSceneNodes();
    void CreateSceneNodes();
    void PutOnHeadTextures();
    // The soldier is drawn as his character's own skinned model, hung below his model node while
    // he has one; it goes off the node before the node is released.
    void ShowCharacterModel();
    void HideCharacterModel();
    // The actor's kit on its nodes, each given back first; a model that does not load leaves its
    // slot unloaded.
    void LoadAttachments();
    void ReleaseAttachments();
    // The held item's model below mItemNode: the one of `item`, or none.
    void ShowHeldItemModel(const KitItem* item);
    void CreateLoopSounds();
    void ReleaseLight();
    void StepAlive(float dt);
    void StepDead(float dt);
    void StepAim();
    bool InterleavePasses() const;
    void ManPendingGun();
    // Later parts of the soldier fill this in; until then it leaves the soldier as it is.
    void UpdateStunRecovery();
    // The eye point and the rooms at the sight and weapon points.
    void UpdateViewRooms();
    void ChangeEquipment(int32_t slot);
    void WeaponZoom(bool in) {
        if (in) {
            WeaponZoomIn();
        } else {
            WeaponZoomOut();
        }
    }
    void SelectCurrentSlotAgain() {}
    void OnUseFlagSet(KvGameMessage* message) {
        (void)message;
        mUseFlag = 1;
    }
    void OnUseFlagCleared(KvGameMessage* message) {
        (void)message;
        mUseFlag = 0;
    }
    // Messages whose handling arrives later.
    void IgnoreMessage(KvGameMessage* message) { (void)message; }
    void OnBehaviourFlag(KvGameMessage* message);
    void PlayFireEndSound(const SelectiveOption& option);
    void PostFireOption(uint8_t index);
    void OnRefill(KvGameMessage* message);
};
