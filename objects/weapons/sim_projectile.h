#pragma once

#include <cstdint>

#include "foundation/maths/quaternion.h"
#include "foundation/maths/vector.h"
#include "objects/weapons/sim_projectile_state.h"
#include "simulation/oru_sim_controller.h"

class ExplosionData;
class IOruSoundObject;
class KvCollisionFace;
class KvSimPortal;
class EffectInstance;
class ProjectileFile;

inline constexpr uint16_t kClassId_SimProjectile = 61;

// A thrown item or launched round flying through the world as a rigid body: it bounces or stops
// on surfaces, breaks glass it flies through, reports contacts for effects and asks the
// simulation to detonate it (message 406) when its fuse has run or, for an impact round, when
// it strikes something. Every machine flies it; the server's state follows by message 329.
class SimProjectile : public OruSimController {
public:
    static constexpr float kGravity = 9.8f;
    // Every Type but 0 flies under a tenth of gravity.
    static constexpr float kLightGravityFactor = 0.1f;
    static constexpr float kRestitution = 0.1f;
    static constexpr float kAngularDamping = 0.1f;
    static constexpr float kCheckInterval = 0.05f;
    static constexpr float kCheckDistanceSquared = 0.25f;
    static constexpr float kRoomSearchLength = 1000.0f;
    static constexpr uint32_t kRoomSearchMode = 0x838;
    static constexpr uint32_t kImpactCastMode = 0x220;
    static constexpr uint32_t kBounceSweepMode = 0x2020;
    static constexpr uint32_t kCastIgnore = 2;
    static constexpr uint32_t kBounceRecordMask = 24;
    // Glass breaks under a round at 10 m/s or more.
    static constexpr float kGlassSpeedSquared = 100.0f;
    static constexpr float kGlassPower = 1000.0f;
    static constexpr float kRestSpeedSquared = 0.0036f;
    static constexpr float kNoMaterialFriction = 0.75f;
    static constexpr float kShortStep = 1e-6f;
    // Contacts beyond this square draw no effects.
    static constexpr float kEffectLimit = 512.0f;
    static constexpr uint32_t kChanceSurface = 0x08;
    // A machine that shows no models flies its rounds as spheres of this radius.
    static constexpr float kModellessRadius = 0.05f;

    static KvObject* CreateObject() { return static_cast<KvGameObject*>(new SimProjectile()); }

    SimProjectile();
    explicit SimProjectile(const KvString& name);
    ~SimProjectile() override;

    uint16_t GetClassId() const override { return kClassId_SimProjectile; }
    bool IsProjectile() const override { return true; }

    // ---- the game object ----
    // Message 328: name, data id, launch position and velocity, launch time, spare value,
    // launcher id, room id. Set-up that cannot be made (unknown data, values that are not
    // numbers, a model that does not load or has no size) is logged and leaves the projectile
    // out of the world.
    void Initialize(KvObject* data) override;
    void Update() override;
    KvGameObjectState* GetState() override { return &mCurrentState; }
    using KvRunnable::GetState;
    void ProcessMessage(KvGameMessage* message) override;
    void RegisterHandlers() override;
    void UnregisterHandlers() override;
    // The controller's fields, both states, the record's name and the flight's own fields; the
    // node's effects after them for a Type other than 0. A short or damaged record, or one of a
    // record the data does not have, fails the reader.
    void Write(KvBinaryWriter& out) const override;
    void Read(KvBinaryReader& in) override;
    void RelinkToVoxels() override;

    // ---- what the detonation asks ----
    const ExplosionData* GetExplosionData() const override;
    KvVector3 GetVelocity() const override { return mCurrentState.Current().mVelocity; }
    KvVector3 GetImpactVector() const override { return mLastContactNormal; }

    // ---- the flight ----
    // The world object, the node and its model; false when the model does not load, or gives
    // the projectile no size.
    bool InitializeModels(KvSimRoom* room);
    // Between the last check position and the next slot's position; false while the room is
    // pending. `hitId` is the struck object's id, or stays as it was.
    bool TestCollision(int32_t& hitId);
    bool TraceImpact(int32_t& hitId);
    bool SweepBounce(int32_t& hitId);
    void CheckDetonation(bool impacted, int32_t hitId);

    bool IsInWorld() const { return mInWorld; }
    const ProjectileFile* GetRecord() const { return mRecord; }
    EffectInstance* GetFlightEffect() const { return mFlightEffect; }

    SimProjectileState mCurrentState;
    SimProjectileState mPreviousState;
    const ProjectileFile* mRecord = nullptr;
    uint16_t mDataId = 0xFFFF;
    float mLaunchTime = 0.0f;
    float mLastCheckTime = 0.0f;
    KvVector3 mLastCheckPosition;
    uint8_t mTouching = 0;
    KvVector3 mLastContactNormal{1.0f, 0.0f, 0.0f};
    float mCollisionRadius = 0.0f;
    uint8_t mBounces = 0;
    int32_t mLauncherId = -1;
    float mSpareLaunchValue = 0.0f;
    uint8_t mRoomPending = 0;
    IOruSoundObject* mSound = nullptr;
    EffectInstance* mFlightEffect = nullptr;

private:
    void HandleStateMessage(KvGameMessage* message);
    // Message 328 checked as it came from the network.
    bool ReadLaunch(const KvGameMessage& init, KvVector3& position, KvVector3& velocity);
    void SetUpBody(const KvVector3& position, const KvVector3& velocity);
    void StartFlightEffects(bool registerModel);
    void CreateFlightEffect();
    // Facing along the direction: the turn about the vertical, then the elevation.
    static KvQuaternion FacingAlong(const KvVector3& direction);
    void PlaceNode(const KvVector3& position, const KvQuaternion& orientation);
    void EnterRoom(KvSimRoom* room);
    void SearchRoom();
    bool IsHeavyFlight() const;
    KvSimController* LauncherController() const;
    // Glass the projectile breaks by its impact: true when it flies on.
    bool BreaksGlass(OruSimController* struck, const KvVector3& point, const KvVector3& direction);
    // Moves into the room beyond the crossings the test recorded, as far as they lie between the
    // last check position and the new one.
    void CrossRooms(const KvArray<const KvSimPortal*>& crossed);
    // Into the room beyond the portal when its plane parts the last check position from the new one.
    void CrossPortal(const KvSimPortal* portal);
    void PostContact(const KvVector3& point, const KvVector3& normal, const KvCollisionFace* face,
                     uint32_t room);

    bool mInWorld = false;
};
