/*
 * Runs the vehicle gunner frame by frame on a test clock and checks what it leaves in its own
 * record, in the unit's drive state and in the truck's turret. The fixture supplies a truck with a
 * turret the test sets by hand and a simulation manager whose line-of-fire answer is a plain flag.
 * Each call of Fire advances time, hands over the target and runs one frame, after which the
 * trigger and aim bits tell what the gunner did. The last two tests need no frames: one checks the
 * saved record byte by byte, the other the ballistic aim point.
 */
#include "ai/behaviors/vehicle_engage_threat_behavior.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/core/oru_ai_mgr.h"
#include "ai/vehicle/ai_vehicle.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/objects/object_factory.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/objects/sim_vehicle_test_fixture.h"

namespace {

// Whether a friend stands in the line of fire, as the test says.
class VETTestLine final : public OruDefaultSimulationMgr {
public:
    // Installs itself as the global simulation manager for its lifetime and puts the former one
    // back at the end, so two of these must be destroyed in the reverse order of their making.
    // Copying is deleted because a copy would restore the global a second time.
    VETTestLine() : mPrevious(gIOruSimulationMgr) { gIOruSimulationMgr = this; }
    ~VETTestLine() { gIOruSimulationMgr = mPrevious; }
    VETTestLine(const VETTestLine&) = delete;
    VETTestLine& operator=(const VETTestLine&) = delete;

    // Ignores the shooter and the point and keeps just the radius, so a test can check how wide a
    // line the gunner asked about.
    bool IsLineOfFireClear(IOruSimController*, const KvVector3&, float radius) override {
        mRadius = radius;
        return mClear;
    }

    bool mClear = true;
    float mRadius = 0.0f;

private:
    IOruSimulationMgr* mPrevious;
};

// Everything the gunner reads is set here by hand: clock, truck, turret and line of fire. The unit
// itself is made by each test, because the kind of vehicle AI takes part in the choice between
// aimed fire and bursts.
class VehicleGunnerTest : public SimVehicleTest {
protected:
    void SetUp() override {
        // A fixed seed makes the random burst points the same on every run.
        GetGlobalRandom().Seed(31);
        mPreviousFactory = gKvObjectFactory;
        gKvObjectFactory = &mFactory;
        ASSERT_EQ(mFactory.Initialize(), 0);
        gOruAIMgr = &mAI;
        ASSERT_EQ(mAI.Initialize(), 0);
        mData.Record("truck.vcl", 3);
        mTruck = &Make("truck.vcl");
        mObjects.Add(mTruck->GetId(), mTruck);
        // A turret the test sets: it bears and is on target until told otherwise.
        mTruck->mTurret = std::make_unique<SimTurret>();
        mTruck->mTurret->mAimed = 1;
        // The view point sits 2 m above the truck's position, so a target given from it with z of
        // -2 lies at the truck's own height.
        mTruck->mViewPoint = mTruck->mCurrentState.mPosition + KvVector3(0.0f, 0.0f, 2.0f);
        // Facing +x puts +y on the truck's left, which the burst test relies on for its sides.
        mTruck->mCurrentState.mFacingDir = KvVector3(1.0f, 0.0f, 0.0f);
        SetTime(1.0f);
    }
    void TearDown() override {
        gOruAIMgr = nullptr;
        gKvObjectFactory = mPreviousFactory;
    }
    // One frame of the gunner for the unit, with its drive state fresh as each frame reads it.
    void Fire(AIVehicle& unit, const KvVector3& target, float seconds = 0.1f) {
        SetTime(mClock.GetGameTime() + seconds);
        // A new unit has no vehicle yet. It is bound to the truck and updated once here, before
        // the gunner first runs.
        if (!unit.GetVehicle()) {
            unit.mObjectId = mTruck->GetId();
            unit.Update();
        }
        // A bit left from an earlier frame would otherwise be counted as this frame's aim or shot.
        unit.GetDriveState().mTurretFlags = 0;
        Gunner().mTargetPoint = target;
        Gunner().UpdateGunner(&unit);
    }
    VehicleEngageThreatBehavior& Gunner() { return *mGunnerRecord; }
    // Bit 1 of the turret flags is the trigger and bit 2, read by Aimed, says the gun is being
    // laid.
    static bool Pulled(const AIVehicle& unit) { return (unit.GetDriveState().mTurretFlags & 1) != 0; }
    static bool Aimed(const AIVehicle& unit) { return (unit.GetDriveState().mTurretFlags & 2) != 0; }

    KvObjectFactory mFactory;
    KvObjectFactory* mPreviousFactory = nullptr;
    OruAIMgr mAI;
    SimGroundVehicle* mTruck = nullptr;
    // Held by pointer so that a test can start each case with a fresh record in its first phase.
    std::unique_ptr<VehicleEngageThreatBehavior> mGunnerRecord =
        std::make_unique<VehicleEngageThreatBehavior>();
    // Declared last and so destroyed first: the former simulation manager is back before the other
    // members go.
    VETTestLine mLine;
};

TEST_F(VehicleGunnerTest, AnAimedShotLaysTheGunOnThePointAndFiresAfterTheAimTimeWhileTheTurretBears) {
    struct Case {
        bool bears;
        bool fires;
    } const cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases) {
        AIAirVehicle unit;
        mGunnerRecord = std::make_unique<VehicleEngageThreatBehavior>();
        // The only difference between the two cases is whether the turret can bear on the point.
        mTruck->mTurret->mWithinLimits = c.bears ? 1 : 0;
        const KvVector3 target = mTruck->mViewPoint + KvVector3(80.0f, 10.0f, -2.0f);
        Fire(unit, target);
        // Taken after the first frame, so the times below count from the frame that began the aim.
        const float start = mClock.GetGameTime();
        ASSERT_EQ(Gunner().mState,
                  c.bears ? VehicleEngageThreatBehavior::kAim : VehicleEngageThreatBehavior::kAim);
        EXPECT_EQ(Gunner().mAimError, 0.0f) << "aimed fire has no error";
        EXPECT_EQ(Gunner().mAimPoint, target);
        EXPECT_EQ(unit.GetDriveState().mAimPoint, target);
        EXPECT_EQ(mTruck->mTurret->mTargetPoint, target);
        EXPECT_TRUE(Aimed(unit));
        EXPECT_NEAR(mTruck->mTurret->mTolerance, 0.2f, 1e-6f);
        float firstShot = -1.0f;
        // The limit of 10 s lies well past the aim time, so the case that must not fire ends too.
        // A firstShot below zero means no shot yet.
        while (mClock.GetGameTime() < start + 10.0f && firstShot < 0.0f) {
            Fire(unit, target);
            EXPECT_EQ(Gunner().mAimPoint, target) << "laid exactly on the point every frame";
            if (Pulled(unit)) {
                firstShot = mClock.GetGameTime() - start;
            }
        }
        if (c.fires) {
            // Frames are 0.1 s apart, so the shot may come on a frame near 7.5, 7.6 or 7.7 s but
            // no later.
            EXPECT_GE(firstShot, 7.5f);
            EXPECT_LT(firstShot, 7.75f);
        } else {
            EXPECT_LT(firstShot, 0.0f) << "a turret that cannot bear starts its aim over";
        }
    }
}

TEST_F(VehicleGunnerTest, AFriendInTheLineOfFireStopsAllAimingAndFiringUntilItClears) {
    AIAirVehicle unit;
    const KvVector3 target = mTruck->mViewPoint + KvVector3(80.0f, 0.0f, 0.0f);
    // One frame with a clear line first, so that the block interrupts an aim already begun.
    Fire(unit, target);
    mLine.mClear = false;
    // A hundred frames of 0.1 s make 10 s, longer than the 7.5 s aim, so an aim time still running
    // under the block would show up as a shot.
    for (int i = 0; i < 100; ++i) {
        Fire(unit, target);
        ASSERT_EQ(Gunner().mState, VehicleEngageThreatBehavior::kBlocked);
        ASSERT_FALSE(Aimed(unit) || Pulled(unit)) << i;
    }
    EXPECT_EQ(mLine.mRadius, 1.5f);
    mLine.mClear = true;
    Fire(unit, target);
    EXPECT_EQ(Gunner().mState, VehicleEngageThreatBehavior::kAim) << "it chooses again, and aims";
    EXPECT_TRUE(Aimed(unit));
}

TEST_F(VehicleGunnerTest, ABurstSweepsAPointOnTheHalfCircleThatTheErrorsSignPicks) {
    struct Case {
        float side;
        const char* name;
    } const cases[] = {{6.0f, "target to the left: +y"}, {-6.0f, "target to the right: -y"}};
    for (const Case& c : cases) {
        AIGroundVehicle unit;
        mGunnerRecord = std::make_unique<VehicleEngageThreatBehavior>();
        // The target is 20 m ahead and 6 m to one side, about 20.9 m off, where this ground
        // vehicle takes the burst.
        const KvVector3 target = mTruck->mCurrentState.mPosition + KvVector3(20.0f, c.side, 1.0f);
        Fire(unit, target);
        ASSERT_EQ(Gunner().mState, VehicleEngageThreatBehavior::kBurst) << c.name;
        // The size of the error is the radius of the sweep and its sign carries the side, so the
        // two are checked apart.
        EXPECT_NEAR(std::fabs(Gunner().mAimError), 0.3f, 1e-6f);
        EXPECT_EQ(Gunner().mAimError > 0.0f, c.side > 0.0f) << c.name;
        // The turret's tolerance follows from the error: 2 * tanh(0.3) is about 0.583, against 0.2
        // for an aimed shot.
        EXPECT_NEAR(mTruck->mTurret->mTolerance, 2.0f * std::tanh(0.3f), 1e-5f);
        std::vector<float> across;
        bool fired = false;
        // The phase is tested before each frame, so the frame that ends the burst is checked as
        // well.
        while (Gunner().mState == VehicleEngageThreatBehavior::kBurst) {
            Fire(unit, target, 0.05f);
            const KvVector3 off = Gunner().mAimPoint - target;
            // The aim point lies on the circle itself, not inside it, and the next check holds it
            // at the target's height.
            EXPECT_NEAR(std::sqrt(off.x * off.x + off.y * off.y), 0.3f, 1e-4f) << c.name;
            EXPECT_EQ(off.z, 0.0f);
            // The product is positive when the offset and the target lie on the same side. Zero is
            // allowed, since the half circle ends on the line y = 0.
            EXPECT_GE(off.y * c.side, 0.0f) << c.name;
            EXPECT_EQ(unit.GetDriveState().mAimPoint, Gunner().mAimPoint);
            across.push_back(off.x);
            fired = fired || Pulled(unit);
        }
        EXPECT_TRUE(fired) << c.name;
        // Stops the test here if the burst was too short, before the first two entries are read.
        ASSERT_GE(across.size(), 3u);
        EXPECT_NE(across[0], across[1]) << "drawn anew each frame";
    }
}

TEST_F(VehicleGunnerTest, TheRecordKeepsItsFieldsAndWritesItsSpareWordsAsZero) {
    // The expected record: the common part of 4 bytes, then target, state time, phase, aim point,
    // error and two spare words. The target point is not saved.
    const TsBytes bytes = TsBytes()
                              .U16(0)
                              .U16(0) // no sub-behaviour, no next
                              .I32(7)
                              .F32(2.5f)
                              .I32(3)
                              .F32(1.0f)
                              .F32(2.0f)
                              .F32(3.0f)
                              .F32(-0.3f)
                              .F32(0.0f)
                              .F32(0.0f);
    Gunner().mTargetId = 7;
    Gunner().mStateTime = 2.5f;
    Gunner().mState = 3;
    Gunner().mAimPoint = KvVector3(1.0f, 2.0f, 3.0f);
    Gunner().mAimError = -0.3f;
    KvBinaryWriter out;
    Gunner().Write(out);
    EXPECT_EQ(out.Bytes(), bytes.Bytes());
    // 4 bytes of the common part and 36 of the gunner's own make 40.
    EXPECT_EQ(bytes.Size(), 4 + VehicleEngageThreatBehavior::kRecordSize);

    // Spare words read and dropped; a phase no frame knows chooses again.
    TsBytes odd = TsBytes().U16(0).U16(0).I32(7).F32(2.5f).I32(9).F32(1.0f).F32(2.0f).F32(3.0f).F32(-0.3f);
    // The spare words are not zero here, to show that they neither fail the load nor disturb the
    // fields before them.
    odd.F32(5.0f).F32(6.0f);
    VehicleEngageThreatBehavior back;
    KvBinaryReader in(odd.Data(), odd.Size(), "gunner.sav");
    back.Read(in);
    ASSERT_TRUE(in.Ok() && in.AtEnd());
    EXPECT_EQ(back.mState, VehicleEngageThreatBehavior::kChoose);
    EXPECT_EQ(back.mAimPoint, KvVector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(back.mAimError, -0.3f);
    KvBinaryWriter again;
    back.Write(again);
    // Only the sizes are compared, because the phase read as 9 is written back as kChoose.
    EXPECT_EQ(again.Bytes().size(), bytes.Size());
    // The cuts fall at 4, 9, 14 and so on to 39 bytes: some between two fields, some inside one,
    // and the last a single byte short of the whole.
    for (size_t cut = 4; cut < bytes.Size(); cut += 5) {
        VehicleEngageThreatBehavior partial;
        KvBinaryReader shortIn(bytes.Data(), cut, "short.sav");
        partial.Read(shortIn);
        EXPECT_FALSE(shortIn.Ok()) << cut;
    }
}

TEST(VehicleBallisticAim, TheShellIsLaidAtTheLowestHalfDegreeThatReachesOrAtFortyFiveDegrees) {
    // The muzzle is off the origin on all three axes, so an aim worked out from the target's
    // coordinates alone would miss.
    const KvVector3 muzzle(10.0f, 20.0f, 3.0f);
    struct Case {
        KvVector3 target;
        KvVector3 expected;
        const char* name;
    } const cases[] = {
        // 100 m off at the speed of 100 m/s: 3 degrees up is the first that falls short of nothing.
        {{110.0f, 20.0f, 3.0f}, {110.0f, 20.0f, 3.0f + 100.0f * 0.0524078f}, "level, 100 m"},
        {{10.0f, 20.0f, 50.0f}, {10.0f, 20.0f, 50.0f}, "straight above: the target itself"},
        {{10.0f, 20.0f, -50.0f}, {10.0f, 20.0f, -50.0f}, "straight below: the target itself"},
        {{10.0f, 5020.0f, 3.0f}, {10.0f, 5020.0f, 5003.0f}, "beyond reach: 45 degrees"},
    };
    for (const Case& c : cases) {
        const KvVector3 aim = AIBallisticAimPoint(c.target, muzzle);
        EXPECT_NEAR(aim.x, c.expected.x, 1e-3f) << c.name;
        EXPECT_NEAR(aim.y, c.expected.y, 1e-3f) << c.name;
        // At 100 m, tan 3 degrees lays the gun 5.24 m above the target and 3.5 degrees would lay
        // it 6.12 m above, so this tolerance still tells neighbouring half degrees apart.
        EXPECT_NEAR(aim.z, c.expected.z, 2e-2f) << c.name;
        // Straight above or below there is no horizontal distance, and a slope divided by it would
        // not be finite.
        EXPECT_TRUE(std::isfinite(aim.z)) << c.name;
    }
}

} // namespace
