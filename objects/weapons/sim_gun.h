#pragma once

#include <cstdint>

#include "data/files/kit_firearm.h"
#include "foundation/maths/plane.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/vector.h"
#include "objects/weapons/sim_gun_state.h"
#include "simulation/oru_sim_controller.h"

class GunFile;
class IOruSoundObject;
struct KvMaterialRecord;
class EffectInstance;
struct SelectiveOption;

inline constexpr uint16_t kClassId_SimGun = 83;

// A gun fixed in the world that one soldier at a time mans. He turns it with his heading and
// pitch and fires it with his trigger; elsewhere it follows the aim of message 339. The server
// keeps its barrel heat. It takes no damage: hits on it are only told to the other machines.
class SimGun : public OruSimController {
public:
    static constexpr int32_t kUnmanned = -1;
    static constexpr int32_t kAimHistory = 16;
    static constexpr float kDefaultAimInterval = 0.05f;
    // A history this old is refilled before the next update joins it.
    static constexpr float kAimHistoryAge = 1.0f;

    // Heat: one unit a shot, cooling by the second.
    enum HeatState : uint32_t { kHeatCool = 0, kHeatSmoking = 1, kHeatOverheated = 2 };
    static constexpr float kHeatPerShot = 1.0f;
    static constexpr float kCoolingRate = 5.0f;
    static constexpr float kSmokingHeat = 40.0f;
    static constexpr float kOverheatHeat = 50.0f;
    static constexpr float kOverheatTime = 3.0f;
    static constexpr float kHeatAfterOverheat = 20.0f;
    static constexpr int32_t kBarrelSmokeType = 43;

    // Manning: the soldier stands behind the gun, facing it.
    static constexpr float kManningDistanceSquared = 2.25f;
    static constexpr float kManningBackAngle = kHalfPi;
    static constexpr float kManningFacingAngle = kPi * 0.25f;
    static constexpr float kManningOffset = 0.95f;
    // A network game hands the gun to this slot while it changes hands.
    static constexpr int8_t kNetworkOwnerSlot = 62;

    static KvObject* CreateObject() { return static_cast<KvGameObject*>(new SimGun()); }

    SimGun();
    ~SimGun() override;

    uint16_t GetClassId() const override { return kClassId_SimGun; }
    bool IsGun() const override { return true; }

    // ---- the game object ----
    // Message 338: name, gun data index, position, facing, level id.
    void Initialize(KvObject* data) override;
    void Update() override;
    KvGameObjectState* GetState() override { return &mLiveState; }
    using KvRunnable::GetState;
    // The controller's fields, the gun's own after them; the split plane's fields only when it
    // has one. A short or damaged record fails the reader and leaves the gun as it was.
    void Write(KvBinaryWriter& out) const override;
    void Read(KvBinaryReader& in) override;
    void ProcessMessage(KvGameMessage* message) override;
    void RegisterHandlers() override;
    void UnregisterHandlers() override;

    // ---- the class hooks ----
    KvVector3 GetFacingDirection() override { return mFacing; }
    KvVector3 GetAimDirection() override { return mLiveState.mDirection; }
    bool CanFireItem(int32_t index) const override {
        (void)index;
        return CanFire();
    }
    KvVector3 GetWeaponPoint(int32_t slot) override {
        (void)slot;
        return mMuzzleWorldPoint;
    }
    KvVector3 GetMuzzlePosition(int32_t index) override {
        (void)index;
        return mMuzzleWorldPoint;
    }
    KvVector3 GetMuzzlePosition(int8_t slot) override {
        (void)slot;
        return mMuzzleWorldPoint;
    }
    KvVector3 GetBrassEjectionPoint() override;
    // Every shot of a gun draws a tracer.
    bool IsTracerRound(int32_t slot) const override {
        (void)slot;
        return true;
    }
    void DrawShotTracer(int32_t index, const KvVector3& direction) override { OnShotFired(index, direction); }
    // The shot handler finds the gun's data through the one slot it has.
    int32_t GetKitItemDataId(int32_t index) const override;
    KvString ExpendCartridge(int32_t index) override { return GetStartSound(index); }
    void BeginFiring() override { StartFireEffects(); }
    void EndFiring() override { StopFireEffects(); }
    void ApplyShotHit(OruSimController* shooter, int32_t gunId, uint32_t part, float distance,
                      const KvVector3& point, const KvVector3& normal, const KvVector3& muzzle,
                      const KvVector3& direction, float& energy) override;
    void ApplyBlastDamage(OruSimController* source, const ExplosionData& data, uint32_t hitCode, bool direct,
                          bool directional, bool frontSide, bool inZone, const KvPlane* planes,
                          float distance, const KvVector3& origin, const KvVector3& direction,
                          bool first) override;
    // Message 421 reaching the gun: it takes no damage.
    void ApplyDestruction(uint32_t value, uint8_t kind, const float* a, const float* b,
                          const float* c) override;
    void HandleMessage336() override;
    bool CanBeMannedBy(const OruSimController* human) const override;

    // ---- set-up and aim ----
    bool LoadGunModel(KvSimRoom* room);
    void UpdateGunNode();
    void ComputeManningPosition();
    void ComputeBaseHeading();
    bool IsInManningRange(const OruSimController* human) const;
    void BeginManning(OruSimController* human);
    void EndManning();
    // The soldier's heading and pitch, every manned frame.
    void SetYaw(float heading);
    void SetPitch(float pitch);
    void CommitAim();
    bool IsManned() const { return mMannerId != kUnmanned; }
    KitFirearm* GetFirearm() { return &mFirearm; }
    KvVector3 GetMuzzleDirection() const { return mMuzzleDirection; }
    KvSimRoom* GetMuzzleRoom() const { return mMuzzleRoom; }

    // ---- aim following without local authority ----
    void RecordAimUpdateTime(float now);
    void ComputeAimRates();
    void FollowAim(float now);

    // ---- firing and heat ----
    void PullTrigger();
    void FireDueShots();
    void ReleaseTrigger();
    bool CanFire() const { return mHeatState != kHeatOverheated; }
    void StartFireEffects();
    void StopFireEffects();
    void OnShotFired(int32_t index, const KvVector3& direction);
    KvString GetStartSound(int32_t index);
    void UpdateHeat();
    void SetHeatState(uint32_t state);
    KvVector3 GetBrassEjectionDirection() override;
    // A projectile's impact.
    void RelayDamage8(float power, const KvVector3& point, const KvVector3& direction);

    // ---- the soldier's names for the same operations ----
    virtual OruSimController* GetManner() const { return mManner; }
    virtual void SetManner(OruSimController* soldier) { BeginManning(soldier); }
    virtual void ReleaseManner() { EndManning(); }
    virtual void OnManned(OruSimController* soldier) { BeginManning(soldier); }
    virtual void SetAimYaw(float yaw) { SetYaw(yaw); }
    virtual void SetAimPitch(float pitch) { SetPitch(pitch); }
    virtual void StepManned() { CommitAim(); }
    virtual void TriggerPressed() { PullTrigger(); }
    virtual void TriggerHeld() { FireDueShots(); }
    virtual void TriggerReleased() { ReleaseTrigger(); }
    virtual bool IsFiring() const { return mLiveState.mTriggerHeld != 0; }
    virtual KvVector3 GetCameraPoint() { return mCameraWorldPoint; }
    virtual KvVector3 GetManningPosition() { return mManningPosition; }
    virtual KvVector3 GetManningFacing() { return mFacing; }
    virtual void GetBrassEjection(KvVector3& point, KvVector3& direction) {
        point = GetBrassEjectionPoint();
        direction = GetBrassEjectionDirection();
    }

    // The first fire option of the gun data, or null.
    const SelectiveOption* GetFireOption() const;
    // 60 / rate, or 0 without a rate.
    float GetShotInterval() const;

    SimGunState mLiveState;
    SimGunState mCommittedState;
    SimGunState mTargetState;
    const GunFile* mGunData = nullptr;
    uint16_t mGunIndex = 0xFFFF;
    KvVector3 mFacing{1.0f, 0.0f, 0.0f};
    float mBaseHeading = 0.0f;
    KvVector3 mManningPosition;
    KvVector3 mCameraPoint{-0.4f, 0.0f, 0.44f};
    KvVector3 mCameraWorldPoint;
    KvVector3 mMuzzleWorldPoint;
    KvVector3 mMuzzleDirection{1.0f, 0.0f, 0.0f};
    KvVector3 mMuzzlePoint;
    KvQuaternion mMuzzleOrientation;
    // The node that turns with the aim; the model itself when it has no "<gun>" node.
    IKvNode* mGunNode = nullptr;
    // The aim's turn of the gun node, in the model's frame.
    KvQuaternion mGunNodeOrientation;
    uint8_t mHasSplitPlane = 0;
    KvPlane mSplitPlane{0.0f, 0.0f, 1.0f, 0.0f};
    KvSimRoom* mSplitRoom = nullptr;
    float mGunSide = 0.0f;
    KvSimRoom* mMuzzleRoom = nullptr;
    KitFirearm mFirearm;
    IOruSoundObject* mSound = nullptr;
    const KvMaterialRecord* mFloorMaterial = nullptr;
    OruSimController* mManner = nullptr;
    int32_t mMannerId = kUnmanned;
    uint32_t mHeatState = kHeatCool;
    float mBarrelHeat = 0.0f;
    float mOverheatStartTime = 0.0f;
    EffectInstance* mSmokeEffect = nullptr;
    float mExpectedAimTime = 0.0f;
    float mAimTimes[kAimHistory] = {};
    float mAverageInterval = kDefaultAimInterval;
    uint8_t mSnapped = 0;
    int8_t mYawStep = 0;
    int8_t mPitchStep = 0;
    uint16_t mLevelId = 0;

private:
    void HandleAimMessage(KvGameMessage* message);
    void HandleManMessage(KvGameMessage* message);
    void HandleHeatMessage(KvGameMessage* message);
    // The gun node's world frame.
    void GunNodeFrame(KvQuaternion& rotation, float& scale, KvVector3& position);
    // True when the barrel, one metre along the muzzle, runs into something.
    bool BarrelBlocked();
    void FindSplitPlane();
    void PlaceNode(const KvVector3& position, const KvQuaternion& orientation);
    void BuildCollisionShape(IKvNode* model);
    void PostRelay(uint32_t value, uint8_t kind, const KvVector3* a, const KvVector3* b, const KvVector3* c);
    void PlayFloorSound();
};
