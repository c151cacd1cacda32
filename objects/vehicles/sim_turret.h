#pragma once

#include <cstdint>

#include "foundation/containers/array.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/vector.h"
#include "foundation/memory/streamable.h"

class IKvNode;
class IOruSoundObject;

inline constexpr uint16_t kClassId_SimTurret = 74;

// One node of a turret's chain, turning about one axis of its parent's frame.
struct SimTurretJoint {
    KvVector3 mAxis;
    float mRate = 0.0f;
    float mMinimum = 0.0f;
    float mMaximum = 0.0f;
    IKvNode* mNode = nullptr;
    IKvNode* mParentNode = nullptr;
    uint32_t mAxisIndex = 0;
    KvQuaternion mBaseOrientation;
    KvVector2 mReference;
    float mAngle = 0.0f;
};

// The aimable weapon mount of a vehicle: a chain of joints, base first, that together point the
// last joint's forward axis at the target point. The vehicle fills the joints' axis, rate, limits
// and node, then calls InitializeJoints; the turret is saved with its vehicle.
class SimTurret : public KvStreamable {
public:
    static constexpr float kAimedAngle = 3.14159265f * 0.011111111f;

    SimTurret() = default;
    ~SimTurret() override;
    SimTurret(const SimTurret&) = delete;
    SimTurret& operator=(const SimTurret&) = delete;

    uint16_t GetClassId() const override { return kClassId_SimTurret; }
    // Target point, the three flags, the tolerance, then each joint's angle; the joint count is
    // the one the vehicle built. Reading poses every joint from its loaded angle.
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;

    void InitializeJoints();
    // One step of every joint towards the target point; enable 0 only sets the flags.
    virtual void Aim(uint8_t enable);
    // One step of every joint towards angle 0.
    void ReturnToRest(uint8_t enable);
    void UpdateBarrelDirection();
    const KvVector3* GetBarrelDirection() const { return &mBarrelDirection; }
    const KvVector3* GetBarrelDirectionCopy() const { return &mBarrelDirectionCopy; }
    // The world position of the first joint's node; the origin for a turret without joints.
    void GetBasePosition(KvVector3& out) const;

    uint8_t mActive = 0;
    KvVector3 mTargetPoint;
    uint8_t mAimed = 0;
    uint8_t mWithinLimits = 1;
    uint8_t mWithinTolerance = 0;
    float mTolerance = 0.0f;
    KvVector3 mBarrelDirection;
    KvVector3 mBarrelDirectionCopy;
    IOruSoundObject* mSound = nullptr;
    KvArray<SimTurretJoint> mJoints{1};

private:
    // Clamps to the joint's limits (clearing within limits) and poses its node.
    void SettleJoint(SimTurretJoint& joint);
};

// The world transform of a node from its own and its parents' local transforms.
void SimNodeWorldTransform(const IKvNode* node, KvVector3& position, KvQuaternion& orientation, float& scale);
