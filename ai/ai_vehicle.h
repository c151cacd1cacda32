#pragma once

#include <cstdint>
#include <memory>

#include "ai/ai_object.h"
#include "foundation/containers/array.h"
#include "foundation/maths/vector.h"
#include "objects/sim_vehicle_state.h"

class AIVehicle;
class KvBinaryReader;
class KvBinaryWriter;
class KvSimLevel;
class SimVehicle;

// The vehicle's contacts from its side's awareness. A stand-in until its work joins it: it keeps
// no contact and saves nothing.
class AIVehiclePerception {
public:
    explicit AIVehiclePerception(AIVehicle* owner) : mOwner(owner) {}
    void Update() {}
    void Load(KvBinaryReader& in) { (void)in; }
    void Save(KvBinaryWriter& out) const { (void)out; }

    AIVehicle* mOwner;
    int32_t mContactCount = 0;
};

// The vehicle's fight against its best contact. A stand-in: it engages nothing and saves nothing.
class AIVehicleEngagement {
public:
    explicit AIVehicleEngagement(AIVehicle* owner) : mOwner(owner) {}
    void Update() {}
    void Load(KvBinaryReader& in) { (void)in; }
    void Save(KvBinaryWriter& out) const { (void)out; }

    AIVehicle* mOwner;
    uint8_t mPursuing = 0;
};

// The vehicle's weapon slot and whether it is ready. A stand-in that keeps its record: whether
// the vehicle has weapons (u8), the mode (i32) and readiness (u8).
class AIVehicleWeaponChoice {
public:
    static constexpr size_t kRecordSize = 6;

    explicit AIVehicleWeaponChoice(AIVehicle* owner) : mOwner(owner) {}
    void Update() {}
    void Load(KvBinaryReader& in);
    void Save(KvBinaryWriter& out) const;

    AIVehicle* mOwner;
    uint8_t mHasWeapons = 0;
    uint8_t mFirstUpdate = 1;
    int32_t mMode = 1;
    uint8_t mReady = 0;
};

// The AI that drives one vehicle of a company: it copies the vehicle's drive state, lets its
// behaviours or its waypoints choose where to go, turns toward it at the vehicle's turn rate and
// writes the drive state back into the vehicle.
class AIVehicle : public AIObject {
public:
    // The common part and the fixed fields with no waypoint.
    static constexpr size_t kMinRecordSize = 6 + 8 + AIVehicleWeaponChoice::kRecordSize + 13 + 58;
    static constexpr uint32_t kMaxWaypoints = 4096;
    static constexpr float kDefaultDesiredSpeed = 2.0f;
    static constexpr uint32_t kWaypointsNone = 0;
    static constexpr uint32_t kWaypointsBackAndForth = 1;
    static constexpr uint32_t kWaypointsLoop = 2;
    // The drive state's weapon bits.
    static constexpr uint8_t kTriggerBit = 1;
    static constexpr uint8_t kAimBit = 2;
    static constexpr uint8_t kRestBit = 4;
    // The drive bits.
    static constexpr uint8_t kDriveBit = 1;
    static constexpr uint8_t kReverseBit = 2;

    AIVehicle();
    ~AIVehicle() override;

    void Load(KvBinaryReader& in) override;
    void Save(KvBinaryWriter& out) const override;
    void Update() override;
    bool IsVehicle() const override { return true; }
    virtual bool IsGroundVehicle() const { return false; }
    virtual bool IsAirVehicle() const { return false; }
    // Position, level and facing of the vehicle.
    virtual void ReadPose();
    // Run for every vehicle before its company's update.
    virtual void PreUpdate() {}
    // The steering direction toward a point, level; true when taken.
    virtual bool SteerToward(const KvVector3& point, bool flag);
    // Steers toward the point and drives.
    virtual bool DriveToward(const KvVector3& point);

    // ---- waypoints, as a mission plan's path gives them ----
    void BeginWaypoints(bool loop);
    // Recorded while recording; otherwise a location behaviour at the bottom of the stack.
    void AddWaypoint(const KvVector3& point);
    void EndWaypoints();
    void IssueWaypoints();

    // ---- what the behaviours and parts ask ----
    float GetDriveSpeed() const { return mDriveState.mTargetSpeed; }
    void SetAlertLevel(uint32_t level);
    virtual void Halt() { mHalted = 1; }
    void Resume() { mHalted = 0; }
    void PullTrigger() { mDriveState.mTurretFlags |= kTriggerBit; }
    void SetTurretTarget(const KvVector3& point);
    void RestTurret();
    void CancelRestTurret() { mDriveState.mTurretFlags &= static_cast<uint8_t>(~kRestBit); }
    void SelectWeapon(uint8_t index) { mDriveState.mWeapon = static_cast<int8_t>(index); }
    uint8_t GetSelectedWeapon() const { return static_cast<uint8_t>(mDriveState.mWeapon); }
    SimVehicle* GetVehicle() const { return mVehicle; }
    const SimVehicleState& GetDriveState() const { return mDriveState; }
    SimVehicleState& GetDriveState() { return mDriveState; }

    uint8_t mFlagA = 0;
    uint8_t mFlagB = 1;
    KvVector3 mVectorA;
    KvVector3 mVectorB{1.0f, 0.0f, 0.0f};
    int32_t mObjectId = -1;
    SimVehicle* mVehicle = nullptr;
    int32_t mCompanyIndex = -1;
    KvVector3 mPosition;
    KvSimLevel* mLevel = nullptr;
    KvVector3 mFacing{1.0f, 0.0f, 0.0f};
    AIVehiclePerception mPerception{this};
    AIVehicleEngagement mEngagement{this};
    AIVehicleWeaponChoice mWeaponChoice{this};
    uint32_t mQueuedLocations = 0;
    uint32_t mWaypointMode = kWaypointsNone;
    KvArray<KvVector3> mWaypoints{1};
    uint8_t mForward = 1;
    uint8_t mRecording = 0;
    float mDesiredSpeed = kDefaultDesiredSpeed;
    float mTurnAllowance = 1.0f;
    uint8_t mHalted = 0;

protected:
    void ReadDriveState();
    void WriteDriveState();
    void Steer();
    void SetTurningSpeed(float error);

    SimVehicleState mDriveState;
};

// Every vehicle whose data kind is not 5.
class AIGroundVehicle final : public AIVehicle {
public:
    bool IsGroundVehicle() const override { return true; }
};

// The vehicles of data kind 5, the air vehicles.
class AIAirVehicle final : public AIVehicle {
public:
    bool IsAirVehicle() const override { return true; }
};
