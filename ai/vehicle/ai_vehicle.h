#pragma once

#include <cstdint>
#include <memory>

#include "ai/core/ai_object.h"
#include "ai/vehicle/ai_vehicle_parts.h"
#include "foundation/containers/array.h"
#include "foundation/maths/vector.h"
#include "objects/vehicles/sim_vehicle_state.h"

class IOruSimController;
class KvBinaryReader;
class KvBinaryWriter;
class KvSimLevel;
class KvSimRoom;
class SimVehicle;

// The AI that drives one vehicle of a company: it copies the vehicle's drive state, lets its
// behaviours or its waypoints choose where to go, turns toward it at the vehicle's turn rate and
// writes the drive state back into the vehicle. Its perception, engagement and weapon choice fight
// the vehicle's weapons; the variants answer the steering and range questions of the behaviours.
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
    static constexpr uint8_t kStrafeClockwiseBit = 4;
    static constexpr uint8_t kStrafeCounterClockwiseBit = 8;
    static constexpr uint8_t kNoWeapon = 255;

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
    // The steering direction toward a point, level; true when taken.
    virtual bool SteerToward(const KvVector3& point, bool flag);
    // Level here; an air vehicle climbs and dives toward the point.
    virtual bool SteerTowardInSpace(const KvVector3& point, bool flag);
    // Steers toward the point and drives.
    bool DriveToward(const KvVector3& point);
    // Steers toward the point and backs.
    virtual bool ReverseToward(const KvVector3& point);
    // Sideways around the point; only an air vehicle moves so.
    virtual void StrafeClockwise(const KvVector3& point) { (void)point; }
    virtual void StrafeCounterClockwise(const KvVector3& point) { (void)point; }
    virtual float GetBurstRange() const;
    virtual float GetTargetRange() const;
    // Whether the gunner sweeps bursts at a target that far.
    virtual bool UseBurstAt(float distance) const;
    // A vehicle is a target at any range, anything else within the target range.
    bool CanTargetAt(IOruSimController* object, float distance) const;
    // Run for every vehicle before its company's update.
    virtual void PathStep() {}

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
    // No trigger, and the turret on its way to rest unless it is aimed.
    void HoldFire() {
        mDriveState.mTurretFlags = static_cast<uint8_t>((mDriveState.mTurretFlags | kRestBit) & ~kTriggerBit);
    }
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
    // The vehicle of the id, looked up again each frame; null for one gone or out of the world.
    SimVehicle* FindVehicle() const;
    void ReadDriveState();
    void WriteDriveState();
    void Steer();
    void SetTurningSpeed(float error);

    SimVehicleState mDriveState;
};

// One of the eight points around a ground vehicle that the AI's obstacle queries read: where it
// stands on the floor and the two horizontal directions that fence the vehicle off from there.
struct AIFootprintProbe {
    KvVector3 mStart;
    uint32_t mSpare = 0;
    KvVector2 mDirectionA;
    KvVector2 mDirectionB;
    uint8_t mPlaced = 0;
    uint8_t mFlag1 = 0;
    uint8_t mFlag2 = 0;
};

// Every vehicle whose data kind is not 5. It remembers where it drove, warns the soldiers in its
// path, and lays its footprint out once it stops driving to a place.
class AIGroundVehicle final : public AIVehicle {
public:
    static constexpr int32_t kTrailSize = 7;
    static constexpr int32_t kProbeCount = 8;

    AIGroundVehicle();
    ~AIGroundVehicle() override;

    void Update() override;
    bool IsGroundVehicle() const override { return true; }
    int32_t GetTrailCount() const override { return mTrailCount; }
    const KvVector3& GetTrailPoint(int32_t index) const override {
        return mTrailPoints[static_cast<size_t>(index)];
    }
    KvSimRoom* GetTrailRoom(int32_t index) const override { return mTrailRooms[static_cast<size_t>(index)]; }
    bool ReverseToward(const KvVector3& point) override;
    bool UseBurstAt(float distance) const override {
        (void)distance;
        return true;
    }
    void PathStep() override { WarnPathStep(); }

    void RecordTrailPoint();
    void WarnPathStep();
    void CheckFootprint(SimVehicle& vehicle);
    // False, with the footprint still pending, when a floor query fails.
    bool UpdateFootprint(SimVehicle& vehicle);
    const AIFootprintProbe* GetProbe(int32_t i) const { return mProbes[static_cast<size_t>(i)].get(); }

    KvVector3 mTrailPoints[kTrailSize];
    KvSimRoom* mTrailRooms[kTrailSize] = {};
    int32_t mTrailCount = 0;
    std::unique_ptr<AIFootprintProbe> mProbes[kProbeCount];
    KvVector3 mProbeOrigins[kProbeCount];
    KvVector3 mProbeDirectionsA[kProbeCount];
    KvVector3 mProbeDirectionsB[kProbeCount];
    KvVector3 mSpareDirection{1.0f, 0.0f, 0.0f};
    uint8_t mFootprintPending = 1;

private:
    void LayOutProbes(const SimVehicle& vehicle);
};

// The vehicles of data kind 5, the air vehicles: they climb, dive and strafe, and sweep bursts
// only within their burst range.
class AIAirVehicle final : public AIVehicle {
public:
    bool IsAirVehicle() const override { return true; }
    bool SteerTowardInSpace(const KvVector3& point, bool flag) override;
    void StrafeClockwise(const KvVector3& point) override;
    void StrafeCounterClockwise(const KvVector3& point) override;
    float GetBurstRange() const override;
    float GetTargetRange() const override;
};
