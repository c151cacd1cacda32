/*
 * Drives a turret of hand-made nodes through single steps and checks the angles, flags, node poses
 * and stream bytes that result. Build links a hull, a yaw joint and a pitch joint, Frame sets the
 * length of the next step, and then Aim or ReturnToRest is called directly. Starting angles and
 * flags are written straight into the turret, without going through its methods.
 */
#include "objects/vehicles/sim_turret.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/objects/object_test_fixture.h"
#include "world/render/world_object.h"

namespace {

constexpr float kTurretTestPi = 3.14159265f;

float Deg(float degrees) {
    return degrees * kTurretTestPi / 180.0f;
}

// A node of a hand-built chain: its own pose, its parent, and how often it was told to update.
class TurretTestNode final : public IKvNode {
public:
    KvVector3 GetLocalPosition() const override { return mPosition; }
    KvQuaternion GetLocalOrientation() const override { return mOrientation; }
    float GetLocalScale() const override { return mScale; }
    void UpdateWorldTransform() override { ++mUpdates; }
    void SetLocalTransform(const KvVector3& position, const KvQuaternion& orientation, float scale) override {
        mPosition = position;
        mOrientation = orientation;
        mScale = scale;
    }
    IKvNode* GetParentNode() const override { return mParent; }

    KvVector3 mPosition;
    KvQuaternion mOrientation;
    float mScale = 1.0f;
    IKvNode* mParent = nullptr;
    int mUpdates = 0;
};

// A hull at the origin carrying a yaw joint and, on it, a pitch joint, each turning `rate`
// radians a second; frames are 0.1 s.
class SimTurretTest : public ObjTestFixture {
protected:
    // Parents are linked before InitializeJoints, which caches them and takes the nodes' present
    // orientations as rest.
    void Build(float yawRate, float pitchRate, float pitchMax = Deg(45.0f)) {
        mYaw.mParent = &mHull;
        mYaw.mPosition = KvVector3(0.0f, 0.0f, 2.0f);
        mGun.mParent = &mYaw;
        mGun.mPosition = KvVector3(1.0f, 0.0f, 0.0f);
        SimTurretJoint yaw;
        yaw.mAxis = KvVector3(0.0f, 0.0f, 1.0f);
        yaw.mRate = yawRate;
        yaw.mMinimum = -kTurretTestPi;
        yaw.mMaximum = kTurretTestPi;
        yaw.mNode = &mYaw;
        mTurret.mJoints.Add(yaw);
        SimTurretJoint pitch;
        // Turning about minus y makes a positive pitch raise the barrel, since +x then swings
        // towards +z.
        pitch.mAxis = KvVector3(0.0f, -1.0f, 0.0f);
        pitch.mRate = pitchRate;
        pitch.mMinimum = Deg(-15.0f);
        pitch.mMaximum = pitchMax;
        pitch.mNode = &mGun;
        mTurret.mJoints.Add(pitch);
        mTurret.InitializeJoints();
        mTurret.mActive = 1;
    }
    // The time moves first so that the update after it sees a 0.1 second frame; a rate of 1 then
    // gives a step of 0.1 radians.
    void Frame() {
        mTime.AdvanceMs(100);
        mClock.Update();
    }
    float Angle(int joint) { return mTurret.mJoints[joint].mAngle; }

    TurretTestNode mHull;
    TurretTestNode mYaw;
    TurretTestNode mGun;
    SimTurret mTurret;
};

TEST_F(SimTurretTest, AimStepsTurnTheJointsAndSetTheFlags) {
    struct Case {
        const char* name;
        uint8_t active;
        uint8_t enable;
        KvVector3 target;
        float yawRate;
        float pitchMax;
        float yaw;
        float pitch;
        uint8_t aimed;
        uint8_t withinLimits;
        uint8_t withinTolerance;
    };
    // The target 10 m ahead at the gun's height lies at yaw 0, pitch 0; 90 degrees to the left
    // at yaw 90; high above at pitch 90, beyond the 45-degree maximum.
    const Case cases[] = {
        {"inactive", 0, 1, {0.0f, 10.0f, 2.0f}, 100.0f, Deg(45.0f), 0.0f, 0.0f, 7, 7, 7},
        {"enable 0", 1, 0, {0.0f, 10.0f, 2.0f}, 100.0f, Deg(45.0f), 0.0f, 0.0f, 0, 1, 1},
        {"snaps to a near goal", 1, 1, {0.0f, 10.0f, 2.0f}, 100.0f, Deg(45.0f), Deg(90.0f), 0.0f, 0, 1, 0},
        {"one step of a slow joint", 1, 1, {0.0f, 10.0f, 2.0f}, 1.0f, Deg(45.0f), 0.1f, 0.0f, 0, 1, 0},
        {"beyond the maximum", 1, 1, {1.0f, 0.0f, 100.0f}, 100.0f, Deg(45.0f), 0.0f, Deg(45.0f), 0, 0, 0},
        {"within the limits", 1, 1, {1.0f, 0.0f, 100.0f}, 100.0f, Deg(95.0f), 0.0f, Deg(90.0f), 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Build appends joints, so the old ones are dropped; the nodes are reset too, or the pose
        // left by the last case would become the new rest orientation.
        mTurret.mJoints.SetSize(0);
        mYaw = TurretTestNode();
        mGun = TurretTestNode();
        Build(c.yawRate, 100.0f, c.pitchMax);
        mTurret.mActive = c.active;
        // Aim writes only 0 or 1 here, so a flag still at 7 shows that the call returned early.
        mTurret.mAimed = 7;
        mTurret.mWithinLimits = 7;
        mTurret.mWithinTolerance = 7;
        mTurret.mTargetPoint = c.target;
        Frame();
        mTurret.Aim(c.enable);
        // A rate of 100 steps 10 radians in a 0.1 second frame, more than any distance in the
        // table, so those joints snap to their goal before clamping; a rate of 1 moves 0.1.
        EXPECT_NEAR(Angle(0), c.yaw, 1e-3f);
        EXPECT_NEAR(Angle(1), c.pitch, 1e-3f);
        EXPECT_EQ(mTurret.mAimed, c.aimed);
        EXPECT_EQ(mTurret.mWithinLimits, c.withinLimits);
        // The tolerance is left at 0, so a joint that began the step off its goal clears the flag
        // even after snapping to it.
        EXPECT_EQ(mTurret.mWithinTolerance, c.withinTolerance);
    }
}

TEST_F(SimTurretTest, AnAimedTurretSaysSoOnTheStepAfterItArrives) {
    Build(100.0f, 100.0f);
    mTurret.mTargetPoint = KvVector3(10.0f, 10.0f, 2.0f);
    Frame();
    mTurret.Aim(1);
    EXPECT_EQ(mTurret.mAimed, 0);
    // No new frame is needed: both joints start this step on their goals, so the distances are
    // close to 0 and the flag survives.
    mTurret.Aim(1);
    EXPECT_EQ(mTurret.mAimed, 1);
    EXPECT_NEAR(Angle(0), Deg(45.0f), 1e-3f);
    // The posed yaw node turns the barrel with it.
    mTurret.UpdateBarrelDirection();
    EXPECT_NEAR(mTurret.GetBarrelDirection()->x, std::sqrt(0.5f), 1e-3f);
    EXPECT_NEAR(mTurret.GetBarrelDirection()->y, std::sqrt(0.5f), 1e-3f);
    EXPECT_GT(mYaw.mUpdates, 0);
}

TEST_F(SimTurretTest, AYawJointAcrossTheSeamTurnsTheShortWay) {
    // 60 degrees a second: 6 degrees a frame, from 170 through 180 to -170.
    Build(Deg(60.0f), Deg(60.0f));
    // Set without posing the node, which is enough here because the yaw joint is measured in the
    // hull's frame.
    mTurret.mJoints[0].mAngle = Deg(170.0f);
    mTurret.mTargetPoint = KvVector3(10.0f * std::cos(Deg(-170.0f)), 10.0f * std::sin(Deg(-170.0f)), 2.0f);
    // The distance left shrinks from 20 to 14, 8 and 2 degrees. The second step reaches 182, which
    // wraps to -178, and the last distance is shorter than a 6-degree step, so the joint snaps to
    // the goal.
    const float expected[] = {176.0f, -178.0f, -172.0f, -170.0f};
    for (float degrees : expected) {
        Frame();
        mTurret.Aim(1);
        EXPECT_NEAR(Angle(0), Deg(degrees), 1e-3f);
    }
}

TEST_F(SimTurretTest, ReturnToRestStepsBackAndSnapsAtZero) {
    Build(0.5f, 0.5f);
    mTurret.mJoints[0].mAngle = 0.01f;
    mTurret.mJoints[1].mAngle = 0.3f;
    Frame();
    mTurret.ReturnToRest(1);
    // A step is 0.5 * 0.1 = 0.05 radians: 0.01 is smaller and snaps to exactly 0, while 0.3 moves
    // to 0.25.
    EXPECT_EQ(Angle(0), 0.0f);
    EXPECT_NEAR(Angle(1), 0.25f, 1e-5f);
    EXPECT_EQ(mTurret.mAimed, 0);
}

TEST_F(SimTurretTest, AZeroGoalOrAxisKeepsTheAngle) {
    Build(100.0f, 100.0f);
    mTurret.mJoints[0].mAngle = 0.5f;
    // Cleared after Build, so the joint keeps the index and reference of a pitch axis and the zero
    // axis matters only when it is posed.
    mTurret.mJoints[1].mAxis = KvVector3();
    mTurret.mJoints[1].mAngle = 0.2f;
    // The target sits on the yaw node itself: no direction to turn to.
    mTurret.mTargetPoint = KvVector3(0.0f, 0.0f, 2.0f);
    Frame();
    mTurret.Aim(1);
    EXPECT_EQ(Angle(0), 0.5f);
    EXPECT_TRUE(std::isfinite(mGun.mOrientation.x) && std::isfinite(mGun.mOrientation.w));
    EXPECT_EQ(mGun.mOrientation, KvQuaternion());
}

TEST_F(SimTurretTest, TheStreamHoldsTargetFlagsToleranceAndEachAngle) {
    Build(1.0f, 1.0f);
    mTurret.mTargetPoint = KvVector3(1.0f, 2.0f, 3.0f);
    mTurret.mAimed = 1;
    mTurret.mWithinLimits = 0;
    mTurret.mWithinTolerance = 1;
    mTurret.mTolerance = 0.5f;
    mTurret.mJoints[0].mAngle = 0.25f;
    mTurret.mJoints[1].mAngle = -0.125f;
    KvBinaryWriter out;
    mTurret.Write(out);
    const TsBytes expected =
        TsBytes().F32(1.0f).F32(2.0f).F32(3.0f).U8(1).U8(0).U8(1).F32(0.5f).F32(0.25f).F32(-0.125f);
    EXPECT_EQ(out.Bytes(), expected.Bytes());

    SimTurret loaded;
    TurretTestNode yaw;
    // Copying a joint that went through InitializeJoints brings its base orientation along, so the
    // loaded turret needs no such call.
    SimTurretJoint joint = mTurret.mJoints[0];
    joint.mNode = &yaw;
    loaded.mJoints.Add(joint);
    joint.mNode = nullptr;
    loaded.mJoints.Add(joint);
    KvBinaryReader in(out.Data(), out.Size());
    loaded.Read(in);
    EXPECT_FALSE(in.Failed());
    EXPECT_EQ(loaded.mTargetPoint.z, 3.0f);
    EXPECT_EQ(loaded.mWithinLimits, 0);
    EXPECT_EQ(loaded.mJoints[1].mAngle, -0.125f);
    // The loaded angle poses the node.
    EXPECT_NEAR(yaw.mOrientation.z, std::sin(0.125f), 1e-5f);

    // A stream one angle short changes nothing.
    SimTurret untouched;
    untouched.mJoints.Add(joint);
    untouched.mJoints.Add(joint);
    // The full stream is 27 bytes: six floats and three flags. Without the last 4, the target and
    // tolerance can still be read but must not be applied.
    KvBinaryReader shortIn(out.Data(), out.Size() - 4);
    untouched.Read(shortIn);
    EXPECT_TRUE(shortIn.Failed());
    EXPECT_EQ(untouched.mTargetPoint.x, 0.0f);
    EXPECT_EQ(untouched.mTolerance, 0.0f);
}

} // namespace
