#pragma once

#include <cstdint>

#include "foundation/containers/array.h"
#include "objects/sim_vehicle.h"

inline constexpr uint16_t kClassId_SimGroundVehicle = 71;

// What a ground vehicle is, from the words of its record's name and its wheel count.
enum GroundVehicleKind : int32_t {
    kGroundVehicleJeep = 0,
    kGroundVehicleHumvee = 1,
    kGroundVehiclePickup = 2,
    kGroundVehicleTruck = 3,
    kGroundVehicleTracked = 4,
};

enum TrackedVehicleType : int32_t {
    kTrackedMobileHowitzer = 0,
    kTrackedBrad = 1,
    kTrackedTankM1 = 2,
    kTrackedBmp = 3,
    kTrackedT72 = 4,
    kTrackedT80 = 5,
    kTrackedOther = 6,
    kTrackedNone = 7,
};

// One wheel of a wheeled vehicle.
struct VehicleWheel {
    IKvNode* mNode = nullptr;
    KvVector3 mAnchor;
    KvVector3 mRestPosition;
    float mRestRadius = 0.0f;
    float mRadius = 0.0f;
    float mRestLength = 0.0f;
    float mLength = 0.0f;
    float mSpringVelocity = 0.0f;
    KvVector3 mNodeBasePosition;
    float mSteerAngle = 0.0f;
    float mSpinAngle = 0.0f;
    float mHeightSum = 0.0f;
    uint32_t mSampleCount = 0;
    uint8_t mFlat = 0;
    uint8_t mDeflating = 0;
    float mDeflateStart = 0.0f;
};

// One track of a tracked vehicle and its two ground contact points, in model space.
struct VehicleTrack {
    IKvNode* mNode = nullptr;
    KvVector3 mContactPoints[2];
    float mReserved = 0.0f;
    float mPitch = 0.0f;
};

// A spring between the body and a wheel or track.
struct SuspensionAnchor {
    KvVector3 mLowerPoint;
    KvVector3 mBodyPoint;
    float mRestLength = 0.0f;
};

// Every land vehicle of a mission: the vehicle base with the wheels or tracks, the swaying body
// and the suspension anchors found in its model, and its kind.
class SimGroundVehicle : public SimVehicle {
public:
    // The hit code has one bit per wheel from 0x40 on.
    static constexpr int32_t kHitWheels = 10;
    // More wheels a side than any model has; the list ends there.
    static constexpr int32_t kMaxWheelsPerSide = 16;

    static KvObject* CreateObject() { return new SimGroundVehicle(); }

    explicit SimGroundVehicle(const KvString& name = KvString(""));

    uint16_t GetClassId() const override { return kClassId_SimGroundVehicle; }
    bool InitializeModels() override;
    // Until the full motion step lands: the local driver's speed, then the state's own motion.
    void UpdateMovement() override;
    // Jeeps and humvees stand still without a driver.
    bool StopsWithoutDriver() const override {
        return mKind == kGroundVehicleJeep || mKind == kGroundVehicleHumvee;
    }
    bool IsWheeled() const { return mWheeled != 0; }
    // Whether the springs are built and may be run.
    bool HasSuspension() const { return mAnchors.GetCount() > 0; }

    uint8_t mWheeled = 0;
    IKvNode* mBodyNode = nullptr;
    KvVector3 mBodyAngularVelocity;
    KvArray<SuspensionAnchor> mAnchors{1};
    KvArray<VehicleWheel> mWheels{1};
    KvArray<VehicleTrack> mTracks{1};
    uint8_t mRecoilLurch = 0;
    float mLurchStart = -100.0f;
    float mEngineHealth = -1.0f;
    int32_t mKind = kGroundVehicleTracked;
    int32_t mTrackedType = kTrackedNone;

private:
    void FindModelParts();
    void AddWheels(const char* nodeFormat, const char* anchorFormat);
    void BuildWheelAnchors();
    void SetupTrack(VehicleTrack& track, IKvNode* node);
    void BuildTrackAnchors();
    void ClassifyTracked(const KvString& name);
    // Springs that would divide by a zero mass, or lack a corner wheel, are not built.
    bool SuspensionUsable();
    // A helper point of a node in model space; zero when the node lacks it.
    KvVector3 HelperInModel(IKvNode* node, const KvString& name) const;
};
