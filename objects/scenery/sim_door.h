#pragma once

#include <cstdint>

#include "objects/scenery/sim_dynamic.h"

inline constexpr uint16_t kClassId_SimDoor = 76;
inline constexpr uint16_t kClassId_SimDoorState = 77;

// The door's state: the scenery's flags with the door's bits, and where a blocked door stands.
class SimDoorState : public SimDynamicState {
public:
    static constexpr uint8_t kOpen = 0x02;
    static constexpr uint8_t kBlocked = 0x04;
    static constexpr uint8_t kMissionAttribute = 0x08;
    static constexpr uint8_t kLocked = 0x10;
    static constexpr size_t kStreamSize = SimDynamicState::kStreamSize + 4;

    static KvObject* CreateObject() { return new SimDoorState(); }

    SimDoorState() { Reset(); }

    uint16_t GetClassId() const override { return kClassId_SimDoorState; }
    uint8_t GetFlagMask() const override {
        return kAnimating | kOpen | kBlocked | kMissionAttribute | kLocked;
    }

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    // A hold time that is not a finite number is refused with the rest of the update.
    bool ApplyUpdate(const KvGameMessage& message, int32_t first) override;
    void AppendTo(KvGameMessage* message) const override;
    bool UpdateFrom(const KvGameObjectState& other) override;
    void Reset() override {
        SimDynamicState::Reset();
        mHoldTime = 0.0f;
    }
    void CopyFrom(const SimDynamicState& other) override;

    bool Has(uint8_t bit) const { return (mFlags & bit) != 0; }
    void Set(uint8_t bit, bool on) { mFlags = static_cast<uint8_t>(on ? (mFlags | bit) : (mFlags & ~bit)); }

    float mHoldTime = 0.0f;
};

// A hinged or sliding door of the map: its animation is the swing, forwards to open. The server
// decides where it is; every machine plays the swing and snaps to the server's result.
class SimDoor : public SimDynamic {
public:
    static constexpr float kMultiProjectileRange = 3.0f;

    static KvObject* CreateObject() { return static_cast<KvGameObject*>(new SimDoor()); }

    uint16_t GetClassId() const override { return kClassId_SimDoor; }
    bool IsDoor() const override { return true; }
    bool IsDoorClosed() const override { return !mOpen && !IsSwinging(); }
    bool IsDoorLocked() const override;
    // The mission's door list: its first attribute is shown to a soldier about to use the door,
    // its second locks it.
    void SetDoorAttributes(bool first, bool locked) override;

    void Initialize(KvObject* data) override;
    void ResetForMission() override;
    void Update() override;
    void Write(KvBinaryWriter& out) const override;
    void Read(KvBinaryReader& in) override;
    SimDynamicState* CreateState() const override { return new SimDoorState(); }
    void RegisterHandlers() override;
    void UnregisterHandlers() override;

    void ApplyShotHit(OruSimController* shooter, int32_t gunId, uint32_t part, float distance,
                      const KvVector3& point, const KvVector3& normal, const KvVector3& muzzle,
                      const KvVector3& direction, float& energy) override;
    void ApplyBlastDamage(OruSimController* source, const ExplosionData& data, uint32_t hitCode, bool direct,
                          bool directional, bool frontSide, bool inZone, const KvPlane* planes,
                          float distance, const KvVector3& origin, const KvVector3& direction,
                          bool first) override;
    void OnAnimatingChanged(bool on, bool playSounds) override;

    // A human sharing a voxel with the door stands in its swing, moving from where he was to
    // where he is tested.
    virtual bool IsBlocked();
    bool IsAutomatic() const { return mAutomatic != 0; }
    bool IsSwinging() const;
    SimDoorState* DoorState() const { return static_cast<SimDoorState*>(mCurrentState.get()); }
    SimDoorState* PreviousDoorState() const { return static_cast<SimDoorState*>(mPreviousState.get()); }

    // The door's flag byte.
    uint8_t GetDoorFlag() const { return mCurrentState ? mCurrentState->mFlags : 0; }
    void HandleOperate(KvGameMessage* message);
    void HandleSetLocked(KvGameMessage* message);
    // 423 closes the door, whatever its third value says.
    void HandleClose(KvGameMessage* message);
    // Swings the door open or shut for `operatorId`, or turns a swing back.
    void SwingTo(int32_t operatorId, bool open);
    // The server's 457 for this door, from `operatorId`.
    void PostOperate(int32_t operatorId, bool open, uint8_t postFlag);

    uint8_t mAutomatic = 0;
    uint8_t mOpen = 0;
    uint8_t mSelfOperated = 0;
};
