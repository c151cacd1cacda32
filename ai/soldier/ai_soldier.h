#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ai/core/ai_object.h"
#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"

class AIFireTeam;
class AIPerception;
class AISoldier;
class AIWeaponChoice;
class IOruSimController;
class KvCoverPoint;
class KvPathPoint;
class KvSimLevel;
class KvSimRoom;
class OruSimController;
class SimDoor;
class SimHuman;
class SimHumanState;
struct PlatoonPosition;

// True while the AI manager's switch lets units act (always, without a manager).
bool AIIsEnabled();

// A unit's children, owned, addressed by their index.
template <typename Unit> using AIUnitList = std::vector<std::unique_ptr<Unit>>;

template <typename Unit> Unit* AIUnitAt(const AIUnitList<Unit>& units, int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < units.size() ? units[static_cast<size_t>(index)].get()
                                                                   : nullptr;
}

// The controller of a soldier's human, found again by object id each time it is asked for, so a
// removed soldier is never reached through a stale pointer; null for anything but a human.
IOruSimController* AIFindHuman(int32_t objectId);
// Any simulated object by object id, looked up the same way.
IOruSimController* AIFindController(int32_t objectId);

// The AI of one soldier. It never moves its human itself: each frame it fills a snapshot of the
// controls it wants and sends the human, as input messages to the local player, every control
// that differs from what the human does now, so a person's keys and the AI share one path.
class AISoldier final : public AIObject {
public:
    // Bytes of the smallest record: the common part and the fixed fields without trail points,
    // with the perception's twelve without contacts and the weapon choice's eight.
    static constexpr size_t kMinRecordSize = 6 + 215 + 12 + 8;
    static constexpr int32_t kTrailSize = 7;
    static constexpr int32_t kHistorySize = 10;
    static constexpr uint32_t kFormationSlots = 6;
    static constexpr int32_t kNoBehavior = 54;
    static constexpr int32_t kTypeHostage = 26;
    static constexpr int32_t kTypeCaptive = 27;

    AISoldier();
    ~AISoldier() override;

    void Load(KvBinaryReader& in) override;
    void Save(KvBinaryWriter& out) const override;
    void Update() override;
    bool IsSoldier() const override { return true; }
    int32_t GetTrailCount() const override { return mTrailCount; }
    const KvVector3& GetTrailPoint(int32_t index) const override {
        return mTrailPoints[static_cast<size_t>(index)];
    }
    KvSimLevel* GetTrailLevel(int32_t index) const { return mTrailLevels[static_cast<size_t>(index)]; }
    KvSimRoom* GetTrailRoom(int32_t index) const override;
    int32_t NotifyBehaviors();

    // ---- names ----
    const KvString& GetBehaviorName() const;
    static const KvString& GetBehaviorTypeName(int32_t type);
    const KvString& GetAdvanceModeName() const;
    const KvString& GetSuppressionName() const;
    static const KvString& GetCombatROEName(int32_t roe);
    static const KvString& GetFormationName(int32_t formation);
    static const KvString& GetStanceName(int32_t stance);

    // ---- binding and the frame ----
    void AttachToHuman();
    void SyncControlsFromHuman();
    void RefreshPose();
    void ApplyControls();
    void SendItemSelection();
    SimHuman* GetSimHuman() const;

    IOruSimController* GetHuman() const { return AIFindHuman(mHumanObjectId); }
    // Able: a human that is alive, not panicking and not fled, whose top behaviour leaves it
    // free for orders and team duties.
    bool IsAble() const;
    bool IsFleeing() const;
    // Flee, Hostage, Captive or Ride on top.
    bool HasExclusiveBehavior() const;
    bool IsRiding() const;
    bool IsUnrestrainedHostage() const;
    bool IsSurrenderedHostage() const;
    // ---- what he carries: slots 0 to 3, the weapons in 0 and 1 ----
    // Grenades that are not stun-only and the loaded magazines of launchers.
    int32_t CountFragRounds() const;
    int32_t CountStunGrenades() const;
    int32_t CountType3Items() const;
    bool HasLoadedType4Weapon() const;
    bool HasLoadedType5Weapon() const;
    // Slot 0 or 1 holds a loaded firearm that is neither a launcher nor anti-armour.
    bool HasPrimaryGun() const;
    bool HoldsThrownItem() const;
    bool HoldsLoadedType5Weapon() const;
    bool HoldsPistol() const;
    // The point every distance test uses; the human's position before the first frame.
    KvVector3 GetBodyPoint() const;
    void SetAssignedPosition(PlatoonPosition* position);
    PlatoonPosition* GetAssignedPosition() const { return mAssignedPosition; }
    // ---- orders and keys ----
    // Clears the stack, walks unless the gait is locked, and stands at once.
    void ResetOrders();
    void SetWantZoom() { mWantZoom = 1; }
    void ClearWantZoom() { mWantZoom = 0; }
    // Slots 0 to 4 only, unless the team runs by itself.
    void SelectItemSlot(int8_t slot);
    // Out of the vehicle he sits in, through message 450; nothing on foot.
    void LeaveVehicle();
    // Held for this frame.
    void PressFire();
    void PressPerformAction();
    // Called every frame, they press and release on alternate frames as the character sees it.
    void ToggleChangeMagazine();
    void ToggleNextSelective();
    // His fire team tells of a prisoner he picked up or captured.
    void ReportPickUp();
    void ReportCapture();
    void OnCaptiveShot(IOruSimController* shooter);
    void OnHostageShotAt(IOruSimController* shooter);
    void NotifyGrenadeThrown();
    void SetStance(int32_t stance, float delay);
    int32_t GetTopBehaviorType() const;

    // ---- combat reactions ----
    // The character's alert level: 0 and 1 calm, 2 alert, 3 in combat, 4 panicking.
    void SetAlertLevel(int32_t level);
    void StopSpecialIdle();
    void UpdateSuppression();
    void OnNearMiss();
    void OnGunfireHeard();
    void AddStress(int32_t n);
    void ReduceSuppression();
    void SuppressFully();
    void CheckPanic();
    void EngageOnSight();
    // Kept for 30 s, as long as the threat lives.
    void RecordThreat(int32_t objectId, const KvVector3& point);
    void CheckLineOfFire();
    // Reports of the character's hit handling: a shot aimed at it that missed or hit, its own
    // shot that hit a human, or destroyed a vehicle.
    void OnShotMissed(uint8_t fromOwnSide);
    void OnShotHit(uint8_t fromOwnSide, int32_t shooterId);
    void OnHumanDown(IOruSimController* human);
    void OnVehicleDestroyed(IOruSimController* vehicle);

    // ---- idle ----
    // Fidgets, special idle poses and chatter, only while the team is calm.
    void UpdateIdle();
    void UpdateChatter();
    // The motions of a special idle mode; true when the motion loops.
    static bool FirstSpecialIdleMotion(int32_t mode, int32_t& motion);
    static bool NextSpecialIdleMotion(int32_t mode, int32_t& motion, int32_t current);
    // The chatter line of a draw r (1 to 100) while the motion plays, and the wait before the
    // next; -1 for a motion that says nothing.
    static int32_t ChatterLine(int32_t motion, int32_t r, float& wait);

    // ---- movement ----
    void PressForward();
    void PressBackward();
    void PressSidestepLeft();
    void PressSidestepRight();
    // The sidestep that moves a friend out of the line of fire: the member number's side, or
    // the side the soldier last gave way to a friend on, while that is recent.
    void PressClearingSidestep();
    // True when the look direction is already on the point.
    bool FaceToward(const KvVector3& point, uint8_t smooth, const KvVector3* forward);
    OruSimController* MoveToward(const KvVector3& point, uint8_t perform, const KvVector3* forward);
    OruSimController* StrafeRightToward(const KvVector3& point, const KvVector3* forward);
    OruSimController* StrafeLeftToward(const KvVector3& point, const KvVector3* forward);
    void BackAwayFrom(const KvVector3& point);
    bool HandleDoorOnWay();
    bool OpenDoor(SimDoor* door);
    bool SteerAround(const KvVector3& obstacle, float radius, float range, const KvVector3& goal,
                     uint8_t sidestep);
    bool ProbeAhead(const KvVector3& goal);
    bool Avoid();
    void AvoidVehicle(const KvVector3& position, const KvVector3& forward, float halfWidth);
    void AvoidGrenade(const KvVector3& from, const KvVector3& to, float cone, float radiusSquared);
    bool AvoidBackblast(const KvVector3& weapon, const KvVector3& end, float halfWidth);
    bool IsAheadOnMyWay(const AISoldier* other) const;
    void NoteBlocker(AISoldier* other);
    void CheckStuck();
    void UpdateTrail();
    void ClearTrail();
    void ClaimSpot(KvPathPoint* point, KvSimLevel* level, const KvVector3& position);
    // A cover point he runs to or holds: marked occupied, so the searches pass it by, until he
    // releases it, dies or is gone.
    void ClaimSpot(KvCoverPoint* cover, KvSimLevel* level, const KvVector3& position);
    void HoldSpot(uint8_t flag);
    void ReleaseSpot();
    // The cover point he has claimed, or null.
    KvCoverPoint* GetHeldCover() const { return mSpotCover; }
    void CheckSpot();
    bool HasLeftGoal() const;
    bool IsLeaderThrowing() const;
    bool GetThrowLine(KvVector3& from, KvVector3& to) const;

    // ---- facing and looking ----
    bool IsFacingDesired() const;
    void AimAt(const KvVector3& point, uint8_t keepSmooth);
    // A timed look-around of the sector around the direction.
    void LookInDirection(const KvVector3& direction, float maxYaw, float hold);
    void LookToward(const KvVector3& direction, uint8_t once, uint8_t honour);
    bool GetLookOverride(KvVector3& direction) const;
    void UpdateLookAround();
    bool CanLookAround() const;
    void LookBehind();
    // A sight or sound reported by the senses or the team: a look, a look motion or a turn.
    void Glance(const KvVector3& point, uint8_t strong, uint8_t direct);
    void ReleaseOperatedObject();
    // True when the ray from the weapon strikes something within the length.
    bool CastRayFromWeapon(const KvVector3& direction, float length) const;
    bool IsLineOfFireClear(const KvVector3& target, float spread) const;
    // The first launch angle whose path reaches the height at the distance; 45 degrees up when
    // none does or the input gives no path.
    static float ThrowAngle(float distance, float height, float speed, float gravity);
    // Without a launcher or a thrown item in hand, the last direction any soldier worked out.
    KvVector3 GetThrowDirection(const KvVector3& target);
    bool IsPeeking() const;
    void PeekLeft();
    void PeekRight();
    void KeepPeeking();

    // ---- fields ----
    int32_t mHumanObjectId = -1;
    SimHuman* mHuman = nullptr;
    int32_t mTeamIndex = -1;
    std::unique_ptr<SimHumanState> mControls;
    KvVector3 mPosition;
    KvVector3 mBodyPoint;
    KvVector3 mPrevBodyPoint;
    KvSimRoom* mRoom = nullptr;
    KvSimLevel* mLevel = nullptr;
    KvSimLevel* mPrevLevel = nullptr;
    KvVector3 mFacing{1.0f, 0.0f, 0.0f};
    KvVector3 mMoveDir{1.0f, 0.0f, 0.0f};
    uint32_t mFormationSlot = 0;
    float mStuckTime = 0.0f;
    uint8_t mAvoiding = 0;
    float mIdleTime = 0.0f;
    float mFidgetDelay = 10.0f;
    float mChatterTimer = -1000.0f;
    int32_t mThreatId = -1;
    KvVector3 mThreatPoint;
    float mThreatTime = 0.0f;
    uint8_t mBehaviorFlag = 0;
    KvVector3 mBehaviorPoint;
    float mBehaviorValue = -1.0f;
    KvVector3 mGoal;
    float mGoalClosestSq = 998001.0f;
    std::unique_ptr<AIPerception> mPerception;
    std::unique_ptr<AIWeaponChoice> mWeaponControl;
    AIFireTeam* mFireTeam = nullptr;
    float mTurnRate = 3.14159265358979f;
    float mLookHold = -1.0f;
    float mLookUntil = -1.0f;
    float mLookMaxYaw = 0.0f;
    KvVector3 mLookBase{1.0f, 0.0f, 0.0f};
    uint8_t mLooking = 0;
    uint8_t mLookOnce = 0;
    KvVector3 mGlancePoint;
    int32_t mGlanceKind = 0;
    float mGlanceTime = 0.0f;
    KvVector3 mDesiredDir{1.0f, 0.0f, 0.0f};
    uint8_t mSmoothTurn = 1;
    int32_t mStance = 0;
    float mStanceTime = -1.0f;
    int32_t mGait = 1;
    uint8_t mHoldingSpot = 0;
    KvVector3 mSpotPoint;
    KvSimLevel* mSpotLevel = nullptr;
    uint8_t mSpotFlag = 0;
    KvPathPoint* mSpotPathPoint = nullptr;
    // Not saved: a loaded soldier claims his cover again.
    KvCoverPoint* mSpotCover = nullptr;
    KvSimLevel* mSpotCoverLevel = nullptr;
    PlatoonPosition* mAssignedPosition = nullptr;
    int32_t mAssignedPositionId = -1;
    // The zone station he holds, by its list's serial (0 for none) and its id; not saved.
    uint32_t mZoneStationList = 0;
    int32_t mZoneStationId = -1;
    int32_t mSuppressionLevel = 0;
    float mSuppression = 0.0f;
    int32_t mFlightState = 0;
    int32_t mNearMissCount = 0;
    float mNearMissTime = -1.0f;
    uint8_t mSurrendered = 0;
    uint8_t mAlertLocked = 0;
    uint8_t mStanceLocked = 0;
    uint8_t mGaitLocked = 0;
    uint8_t mItemLocked = 0;
    uint8_t mSuspended = 0;
    uint8_t mGrenadesAllowed = 1;
    int32_t mBehaviorType = kNoBehavior;
    uint8_t mSpecialIdle = 0;
    int32_t mSpecialIdleMotion = 0;
    uint8_t mFriendlyInLine = 0;
    float mLineCheckTime = -1.0f;
    uint8_t mWantNightVision = 0;
    uint8_t mWantZoom = 0;
    uint8_t mWasActive = 1;
    uint8_t mObstacleActive = 0;
    KvVector3 mObstaclePoint;
    float mObstacleRadius = 0.0f;
    float mTemperament = 0.0f;
    // Right of way among touching soldiers; lower passes first.
    int32_t mPassPriority = 9999;
    AISoldier* mYieldTo = nullptr;
    // The side (-1 left, +1 right) of the last sidestep made to give way to a friend, and when.
    int8_t mGaveWaySide = 0;
    float mGaveWayTime = -1000.0f;
    KvVector3 mTrailPoints[kTrailSize];
    KvSimLevel* mTrailLevels[kTrailSize] = {};
    int32_t mTrailCount = 0;
    uint8_t mHoldLook = 0;
    int32_t mAvoidVehicleId = -1;
    float mBehaviorTime = -1000.0f;
    SimDoor* mDoor = nullptr;
    uint8_t mLargeOutdoorLevel = 0;
    float mTrailDistance = 0.0f;
    float mBlockedSince = -1.0f;
    AISoldier* mBlocker = nullptr;
    uint8_t mMovingToGoal = 0;
    uint8_t mFrameFlag = 0;
    float mHistoryTime = -1.0f;
    KvVector3 mPositionHistory[kHistorySize];

    int32_t mUpdateCount = 0;

    // The end of motion 143 (the right-hand 180° turn crouched) turns the facing like its
    // left-hand counterpart.
    static int32_t FinishedTurnDegrees(int32_t motion);

private:
    // Stress weighs three times as much on a soldier not yet in combat.
    float StressFactor() const;
    // The pose a mission gives the character starts when the soldier binds to it.
    void StartSpecialIdle();
    // The fidget of the posture and the item in hand, 0 for none.
    int32_t ChooseFidget(int32_t posture) const;
    int32_t WeaponMotionTypeAt(int8_t slot) const;
    bool IsLoadedFirearmAt(int8_t slot) const;
    bool HasLoadedWeaponOfType(int32_t type) const;
    // The live selected slot, -1 without a character.
    int8_t HeldSlot() const;
    void ToggleItemKey(uint8_t bit);
    void ChooseMotionStyle();
    void ChooseFieldOfView();
    void TurnTowardDesired();
    KvVector3 GetWeaponOrigin() const;
    void RandomLook();
    void RandomLookOrBehind();
    // Awake, not in a special motion or seat, and in no behaviour that owns the head.
    bool IsFreeToTurnHead() const;
    void PostControl(uint16_t id, bool value);
    void PostTurn(uint16_t id, float value);
    void PostPassThrough(bool solid);
    float Now() const;
};
