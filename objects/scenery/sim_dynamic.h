#pragma once

#include <cstdint>
#include <memory>

#include "foundation/containers/array.h"
#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"
#include "objects/scenery/sim_dynamic_state.h"
#include "simulation/oru_sim_controller.h"

class IOruSoundObject;
class KvGameMessage;
class KvRenderRoom;

inline constexpr uint16_t kClassId_SimDynamic = 72;

// Breakable, animated map scenery: a model node tagged "<dyn>" takes its behaviour from the
// property lines written on it in the modelling tool. It plays one model animation at a time with
// its sounds, loses hit points to bullets and blasts by its category and material, and is
// destroyed into a second model, an animation or nothing. The door, glass, target, bird,
// explosive and spotlight build on it.
class SimDynamic : public OruSimController {
public:
    enum DestroyCategory : uint32_t { kLight, kMedium, kHeavy, kExtraHeavy, kIndestructible };

    // Hit flags of message 421.
    static constexpr uint8_t kHitDestroys = 0x01;
    static constexpr uint8_t kHitBullet = 0x02;
    static constexpr uint8_t kHitExplosion = 0x04;
    static constexpr uint8_t kHitProjectile = 0x08;
    static constexpr uint8_t kHitThrough = 0x10;
    static constexpr uint8_t kHitMediumBlast = 0x20;
    static constexpr uint8_t kHitLargeBlast = 0x40;

    static constexpr uint32_t kCollisionFlags = 0x08;
    static constexpr uint32_t kCollisionFlagsBreakable = 0x88;
    static constexpr uint32_t kCollisionFlagLosTransparent = 0x800;

    static constexpr float kBulletDebrisSpeed = 4.0f;
    static constexpr float kBlastDebrisSpeed = 12.0f;
    static constexpr int32_t kDefaultDebrisCount = 5;

    // One sound of a sound string "number:file:loops:value:".
    struct SoundRecord {
        uint8_t mLoops = 0;
        float mValue = 0.0f;
        // Where it plays, from the object, in the object's frame.
        KvVector3 mOffset;
        KvString mFileName{"NoName"};
    };

    static KvObject* CreateObject() { return static_cast<KvGameObject*>(new SimDynamic()); }

    SimDynamic();
    ~SimDynamic() override;

    uint16_t GetClassId() const override { return kClassId_SimDynamic; }

    // Set up from message 333: world room object, model node, parent controller, map-placed flag.
    void Initialize(KvObject* data) override;
    void Update() override;
    KvGameObjectState* GetState() override { return mCurrentState.get(); }
    // The save form: the controller's, then the object's own; the derived classes follow it.
    void Write(KvBinaryWriter& out) const override;
    void Read(KvBinaryReader& in) override;
    // A fresh state of the class, for the current and the previous state.
    virtual SimDynamicState* CreateState() const;
    void EnsureStates();
    using KvRunnable::GetState;

    // ---- the class hooks ----
    void ResetForMission() override;
    bool IsDynamic() const override { return true; }
    bool AcceptsBlast() const override { return mAcceptsHits != 0; }
    uint32_t GetPartCount() const override { return 1; }
    KvVector3 GetPartPositionByIndex(uint32_t index) override;
    KvVector3 TransformPartPoint(uint32_t part, const KvVector3& point) override;
    KvVector3 GetBodyCenter() override { return GetWorldCentre(); }
    KvVector3 GetHitPointForPart(uint32_t part, const KvVector3& point) override {
        return TransformPartPoint(part, point);
    }
    bool IsDead() const override { return IsDestroyed(); }
    IOruSimController* GetParent() override { return mParentController; }
    void ApplyShotHit(OruSimController* shooter, int32_t gunId, uint32_t part, float distance,
                      const KvVector3& point, const KvVector3& normal, const KvVector3& muzzle,
                      const KvVector3& direction, float& energy) override;
    void ApplyBlastDamage(OruSimController* source, const ExplosionData& data, uint32_t hitCode, bool direct,
                          bool directional, bool frontSide, bool inZone, const KvPlane* planes,
                          float distance, const KvVector3& origin, const KvVector3& direction,
                          bool first) override;
    // Message 421 on every machine.
    void ApplyDestruction(uint32_t value, uint8_t kind, const float* a, const float* b,
                          const float* c) override;
    void HandleMessage335() override { HandleActivate(); }
    void HandleMessage336() override { HandleDeactivate(); }

    // Hit parts: the collision mesh's index in bits 0-7, its material id in bits 8-15.
    void PackHitCodeByte(uint8_t index, uint32_t& code) override { code |= index; }
    void PackHitCodeMaterial(const KvCollisionFace* face, uint32_t& code) override;
    uint8_t GetHitCodeByte(uint32_t code) const override { return static_cast<uint8_t>(code & 0xFFu); }
    int32_t GetHitCodeMaterial(uint32_t code) const override {
        return static_cast<int32_t>((code >> 8) & 0xFFu);
    }

    // ---- the game object ----
    void ProcessMessage(KvGameMessage* message) override;
    void RegisterHandlers() override;
    void UnregisterHandlers() override;

    // ---- set-up ----
    void ReadModelProperties();
    void ReadSoundProperties();
    void BuildCollisionShapes();
    // The level of the current room under the centre; logged when there is none.
    void FindLevel();
    void HandleActivate();
    void HandleDeactivate();
    KvVector3 GetWorldCentre();
    // False, with a log line, for a string without its four ':'; the record is then partly set.
    static bool DecodeSoundString(const KvString& text, SoundRecord& record);
    // Resistance and energy loss of a "penetrationType=" name; false leaves both alone.
    static bool LookupPenetrationType(const KvString& name, float& resistance, float& loss);

    // ---- animation and sound ----
    void SetAnimating(bool on, bool playSounds);
    virtual void OnAnimatingChanged(bool on, bool playSounds);
    virtual void SetAnimationTime(float time);
    // False, changing nothing, when the file does not load onto the node.
    bool PlayAnimationFile(const KvString& name);
    void PlaySoundRecord(const SoundRecord& record);
    virtual void FlushDeferredSounds();

    // ---- damage ----
    virtual void SetHitPointsFromCategory();
    void OnBulletHit(int32_t gunId, uint32_t part, float distance, const KvVector3& a, const KvVector3& b,
                     const KvVector3& direction, float& energy);
    void OnExplosion(OruSimController* source, const ExplosionData& data, uint32_t part, bool passThrough,
                     bool exposure1, bool exposure2, bool exposure3, float distance, const KvVector3& a,
                     const KvVector3& b, bool apply);
    void OnProjectileImpact(float power, const KvVector3& point, const KvVector3& direction);
    virtual void OnHitReport(uint32_t part, uint8_t flags, const KvVector3& a, const KvVector3& b,
                             const KvVector3& c);
    virtual void Destroy(uint8_t flags, const KvVector3& a, const KvVector3& b, const KvVector3& c);
    virtual bool IsDestroyed() const { return mDestroyed != 0; }

    SimDynamicState* GetCurrentState() { return mCurrentState.get(); }
    SimDynamicState* GetPreviousState() { return mPreviousState.get(); }

    std::unique_ptr<SimDynamicState> mCurrentState;
    std::unique_ptr<SimDynamicState> mPreviousState;
    uint8_t mStartsDisabled = 0;
    uint8_t mEndsDisabled = 0;
    IKvNode* mIntactModel = nullptr;
    KvSimRoom* mHomeRoom = nullptr;
    KvRenderRoom* mHomeRenderRoom = nullptr;
    uint32_t mDestroyCategory = kLight;
    KvArray<KvString> mDebrisNames{1};
    float mHitPoints = 0.0f;
    uint8_t mDestroyed = 0;
    float mPenetrationResistance = 0.0f;
    float mEnergyLoss = 1.0f;
    int32_t mGeneralEffectType = -1;
    IKvNode* mDestroyedModel = nullptr;
    uint8_t mHasDestructionAnimation = 0;
    KvString mDestructionAnimationFile{""};
    uint8_t mHasHitSound = 0;
    SoundRecord mHitSound;
    uint8_t mHasOperatingSound = 0;
    SoundRecord mOperatingSound;
    KvArray<SoundRecord> mDestroySounds{1};
    KvArray<SoundRecord> mStartSounds{1};
    KvArray<SoundRecord> mStopSounds{1};
    IOruSoundObject* mLoopingSound = nullptr;
    uint8_t mStartsAnimating = 0;
    uint8_t mReversed = 0;
    float mAnimationLength = 0.0f;
    float mAnimationStartTime = 0.0f;
    float mPausedTime = 0.0f;
    float mBlockedTime = 0.0f;
    float mLastUnblockedTime = 0.0f;
    // Never loaded: no text at all, so a save carries a zero capacity.
    KvString mCurrentAnimationFile;
    uint8_t mFirstUpdatePending = 1;
    KvArray<const SoundRecord*> mPendingSounds{1};
    // The map placed it (message 333's flag).
    uint8_t mMapPlaced = 0;
    uint8_t mAcceptsHits = 1;
    // The room's world object that shows the node, and the controller this one is a part of.
    IKvWorldObject* mWorldRoomObject = nullptr;
    OruSimController* mParentController = nullptr;

protected:
    // The 3D kind a class insists on; kCollisionNone lets the properties decide.
    virtual int32_t GetForcedCollision3DKind() const { return kCollisionNone; }
    void SwitchToDestroyedModel();
    void SpawnDebris(uint8_t flags, const KvVector3& a);
    void DetachModelEffects();
    void ReadCollisionKinds(IKvNode* node);
    KvRenderRoom* CurrentRenderRoom() const;
    KvRenderRoom* HomeRenderRoom() const;
    void PostHitReport(uint32_t part, uint8_t flags, const KvVector3& a, const KvVector3& b,
                       const KvVector3& c);
    // The frame the hit mesh's surface or the node stands in.
    KvVector3 ToSurfaceFrame(uint32_t part, const KvVector3& v);

private:
    void HandleStateMessage(KvGameMessage* message);
    void HandlePlayAnimationMessage(KvGameMessage* message);
    void HandleDestroyMessage(KvGameMessage* message);
};
