/*
 * Drives the AI of a ground and an air vehicle frame by frame and checks what reaches the
 * simulated vehicle. The main fixture installs an object factory and an AI manager as globals,
 * then ties a driver to a truck by object id. A typical test puts orders or waypoints on the
 * driver's behaviour stack, moves the clock 0.1 s on, runs the driver's update and reads the
 * truck's current state. Others cover saved records, the trail and the footprint probes. The last
 * two tests use a team fixture instead, to check what soldiers hear of a vehicle.
 */
#include "ai/vehicle/ai_vehicle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/behaviors/vehicle_location_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/team/ai_company.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/objects/object_factory.h"
#include "objects/vehicles/sim_air_vehicle.h"
#include "testsupport/ai/ai_team_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/objects/sim_vehicle_test_fixture.h"

namespace {

// Radians in one degree: the tables below are written in degrees, while the vehicle states hold
// radians.
constexpr float kAIDegree = 3.14159265f / 180.0f;

// The floor under the footprint's points, or none while a test says so.
class AIVehicleTestFloors final : public OruDefaultSimulationMgr {
public:
    // Installs itself as the global simulation manager for its own lifetime. The initializer saves
    // the old pointer before the body overwrites it, and the destructor puts it back, so instances
    // must end in the reverse order of their creation. A copy would restore the pointer a second
    // time, hence the deleted copy operations.
    AIVehicleTestFloors() : mPrevious(gIOruSimulationMgr) { gIOruSimulationMgr = this; }
    ~AIVehicleTestFloors() { gIOruSimulationMgr = mPrevious; }
    AIVehicleTestFloors(const AIVehicleTestFloors&) = delete;
    AIVehicleTestFloors& operator=(const AIVehicleTestFloors&) = delete;

    // Counts a query before deciding its answer, so failed ones count too. On success only the
    // height changes, to a fixed 0.25 that a test can recognise in the probe built from the point.
    bool DropToFloor(KvVector3& point) const override {
        ++mQueries;
        if (!mFloor) {
            return false;
        }
        point.z = 0.25f;
        return true;
    }

    bool mFloor = true;
    // Mutable because the overridden query is const.
    mutable int mQueries = 0;

private:
    IOruSimulationMgr* mPrevious;
};

// A behaviour that asks of its vehicle AI what a test gives it, every frame it runs.
class AIVehicleTestOrders final : public AIBehavior {
public:
    // A typed behaviour, as every real one is: the stack counts only those.
    AIVehicleTestOrders() { mType = 15; }
    // Leaves done untouched and pushes nothing, so the behaviour stays on the stack and runs again
    // on the next frame. Tests rely on this when they read mRuns through their own pointer after a
    // frame.
    void UpdateVehicle(AIVehicle* vehicle, uint8_t* done, AIBehavior** push) override {
        (void)done, (void)push;
        ++mRuns;
        vehicle->mDesiredSpeed = mSpeed;
        // Trigger, aim and weapon are asked for together, so one armed run fills every turret
        // field that the drive state test reads.
        if (mArmed) {
            vehicle->PullTrigger();
            vehicle->SetTurretTarget(KvVector3(9.0f, 8.0f, 7.0f));
            vehicle->SelectWeapon(1);
        }
        vehicle->DriveToward(mTowards);
    }

    int32_t mRuns = 0;
    float mSpeed = 4.0f;
    bool mArmed = false;
    // Its y is the truck's own y, so a truck with a facing of 0 sees the place straight ahead and
    // no heading error cuts the speed.
    KvVector3 mTowards{100.0f, 5.0f, 0.0f};
};

class AIVehicleTest : public SimVehicleTest {
protected:
    // The globals are set before the calls that may need them: the factory first, then the manager
    // ahead of its own Initialize. The truck must be in the object table under its id, since the
    // id is all the driver holds.
    void SetUp() override {
        mPreviousFactory = gKvObjectFactory;
        gKvObjectFactory = &mFactory;
        ASSERT_EQ(mFactory.Initialize(), 0);
        gOruAIMgr = &mAI;
        ASSERT_EQ(mAI.Initialize(), 0);
        VehicleFile& record = mData.Record("truck.vcl", 3);
        // 10 degrees a second makes exactly 1 degree in a frame of 0.1 s, the step that the
        // heading table counts on.
        record.mTurningSpeed = 10.0f * kAIDegree;
        mTruck = &Make("truck.vcl");
        mObjects.Add(mTruck->GetId(), mTruck);
        mDriver.mObjectId = mTruck->GetId();
        SetTime(1.0f);
    }
    // The manager is a member and is destroyed after this call, so the global must let go of it
    // here. The factory that was installed before the test comes back.
    void TearDown() override {
        gOruAIMgr = nullptr;
        gKvObjectFactory = mPreviousFactory;
    }
    // One frame of 0.1 s: the AI, then the vehicle's end of frame.
    void Frame() {
        SetTime(mClock.GetGameTime() + 0.1f);
        mDriver.Update();
        // The AI takes the facing it turns from out of the previous state. Without this copy each
        // frame would start again from the same old facing.
        mTruck->mPreviousState.Copy(mTruck->mCurrentState);
    }
    std::vector<float> QueuedXs() const {
        std::vector<float> xs;
        for (AIBehavior* b = mDriver.GetBehaviors()->mTop; b; b = b->mNext) {
            if (auto* location = dynamic_cast<VehicleLocationBehavior*>(b)) {
                xs.push_back(location->mTarget.x);
            }
        }
        return xs;
    }

    KvObjectFactory mFactory;
    KvObjectFactory* mPreviousFactory = nullptr;
    OruAIMgr mAI;
    // Borrowed: Make returned it, and the fixture does not delete it.
    SimGroundVehicle* mTruck = nullptr;
    AIGroundVehicle mDriver;
};

TEST_F(AIVehicleTest, TheHeadingTurnsTheShortWayAtTheTurnRateAndLandsOnTheWantedOne) {
    struct Case {
        float current, desired, expected;
    } const cases[] = {
        {355.0f, 5.0f, 356.0f},  // through 0, not back round
        {5.0f, 355.0f, 4.0f},    // the other way through 0
        {90.0f, 180.0f, 91.0f},  // plain left turn
        {180.0f, 90.0f, 179.0f}, // plain right turn
        {359.5f, 0.2f, 0.2f},    // an error under the allowance lands on it
    };
    for (const Case& c : cases) {
        // The two inputs sit in different states: the facing to turn from in the previous one, the
        // wanted direction in the current one.
        mTruck->mPreviousState.mFacing = c.current * kAIDegree;
        mTruck->mCurrentState.mHeadingDir =
            KvVector3(std::cos(c.desired * kAIDegree), std::sin(c.desired * kAIDegree), 0.0f);
        SetTime(mClock.GetGameTime() + 0.1f);
        mDriver.Update();
        EXPECT_NEAR(mTruck->mCurrentState.mFacing / kAIDegree, c.expected, 1e-3f)
            << c.current << " to " << c.desired;
        // The facing vector has to follow the turned angle, not the wanted one.
        EXPECT_NEAR(mTruck->mCurrentState.mFacingDir.x, std::cos(c.expected * kAIDegree), 1e-5f);
        // The heading takes the full wanted angle at once; only the facing is limited by the turn
        // rate.
        EXPECT_NEAR(mTruck->mCurrentState.mHeading / kAIDegree, c.desired, 1e-3f);
    }
}

// One update carries the orders' throttle, aim, weapon and target speed across. The actual speed
// is the exception: it belongs to the vehicle's own movement, and the AI only states the speed it
// wants.
TEST_F(AIVehicleTest, TheDriveStateGoesIntoTheVehiclesCurrentStateButNotItsSpeed) {
    auto* orders = new AIVehicleTestOrders();
    orders->mArmed = true;
    orders->mSpeed = 3.0f;
    mDriver.GetBehaviors()->PushFront(orders);
    mTruck->mPreviousState.mFacing = 0.0f;
    // Both values differ from what the orders would give, so an overwrite shows: the throttle must
    // change from 2 to 1, and the speed must still be 1.25 afterwards.
    mTruck->mCurrentState.mSpeed = 1.25f;
    mTruck->mCurrentState.mThrottle = 2;
    SetTime(mClock.GetGameTime() + 0.1f);
    mDriver.Update();
    const SimVehicleState& s = mTruck->mCurrentState;
    struct Field {
        const char* name;
        float value, expected;
    } const fields[] = {
        {"throttle", static_cast<float>(s.mThrottle), 1.0f},
        {"turret flags", static_cast<float>(s.mTurretFlags), 3.0f},
        {"aim x", s.mAimPoint.x, 9.0f},
        {"aim z", s.mAimPoint.z, 7.0f},
        {"weapon", static_cast<float>(s.mWeapon), 1.0f},
        {"target speed", s.mTargetSpeed, 3.0f},
        {"facing", s.mFacing, 0.0f},
        {"heading", s.mHeading, 0.0f},
        {"heading x", s.mHeadingDir.x, 1.0f},
        {"facing x", s.mFacingDir.x, 1.0f},
        {"speed, left alone", s.mSpeed, 1.25f},
    };
    // Integers were converted to float in the table so that one loop can compare every field and
    // name the one that fails.
    for (const Field& f : fields) {
        EXPECT_NEAR(f.value, f.expected, 1e-5f) << f.name;
    }
    EXPECT_EQ(orders->mRuns, 1);
}

// The speed falls with the angle between the facing and the place. At 45 degrees, half of a
// quarter turn, 4.0 becomes 2.0; from a quarter turn on it stays at 0.1, so the vehicle still
// creeps while it turns.
TEST_F(AIVehicleTest, ALargeHeadingErrorSlowsTheVehicleToItsTurningSpeed) {
    struct Case {
        float towardX, towardY, expected;
        const char* name;
    } const cases[] = {
        {100.0f, 5.0f, 4.0f, "straight ahead: full speed"},
        {-100.0f, 5.0f, 0.1f, "behind: the slowest turning speed"},
        {4.0f, 100.0f, 0.1f, "over a quarter turn away"},
        {100.0f, 100.0f, 2.0f, "half way there, half the speed"},
    };
    for (const Case& c : cases) {
        auto* orders = new AIVehicleTestOrders();
        orders->mTowards = KvVector3(c.towardX, c.towardY, 0.0f);
        // Takes the last case's orders off, so that just one behaviour sets the speed.
        mDriver.GetBehaviors()->Clear();
        mDriver.GetBehaviors()->PushFront(orders);
        // Every case measures its heading error from a facing of 0.
        mTruck->mPreviousState.mFacing = 0.0f;
        SetTime(mClock.GetGameTime() + 0.1f);
        mDriver.Update();
        EXPECT_NEAR(mTruck->mCurrentState.mTargetSpeed, c.expected, 0.01f) << c.name;
    }
    // A vehicle held by its class stands.
    mTruck->mDerivedFlag1 = 1;
    Frame();
    EXPECT_EQ(mTruck->mCurrentState.mTargetSpeed, 0.0f);
}

// Three rounds are enough to tell the modes apart: back and forth gives 1 2 3, 3 2 1, 1 2 3, while
// a loop gives 1 2 3 each time.
TEST_F(AIVehicleTest, BackAndForthWaypointsRunTheOtherWayEachTimeAndALoopAlwaysTheSameWay) {
    for (const bool loop : {false, true}) {
        AIGroundVehicle driver;
        driver.mObjectId = mTruck->GetId();
        // Opens a recording. Until EndWaypoints, added places are only remembered; outside a
        // recording, AddWaypoint puts the place on the stack at once, as other tests here use it.
        driver.BeginWaypoints(loop);
        for (float x : {1.0f, 2.0f, 3.0f}) {
            driver.AddWaypoint(KvVector3(x, 0.0f, 0.0f));
        }
        EXPECT_TRUE(driver.GetBehaviors()->IsEmpty()) << "recorded, not yet issued";
        driver.EndWaypoints();
        std::vector<std::vector<float>> issued;
        for (int round = 0; round < 3; ++round) {
            std::vector<float> xs;
            // Walks the stack from its top, so the first x collected is the place driven to first.
            // The cast is used unchecked because waypoints are all that this driver was given.
            for (AIBehavior* b = driver.GetBehaviors()->mTop; b; b = b->mNext) {
                xs.push_back(dynamic_cast<VehicleLocationBehavior*>(b)->mTarget.x);
            }
            issued.push_back(xs);
            // A running total of issued places, 3, 6, then 9: clearing the stack does not lower
            // it.
            EXPECT_EQ(driver.mQueuedLocations, 3u * static_cast<uint32_t>(round + 1));
            // The stack runs empty: the next frame issues the waypoints again.
            driver.GetBehaviors()->Clear();
            SetTime(mClock.GetGameTime() + 0.1f);
            driver.Update();
        }
        const std::vector<float> forward = {1.0f, 2.0f, 3.0f};
        const std::vector<float> back = {3.0f, 2.0f, 1.0f};
        EXPECT_EQ(issued[0], forward) << loop;
        EXPECT_EQ(issued[1], loop ? forward : back) << loop;
        EXPECT_EQ(issued[2], forward) << loop;
    }
}

// Halting freezes the outcome rather than stopping the vehicle: the target speed stays at 4.0 from
// the last frame that ran. To make a halted vehicle stand, its speed has to be brought to 0 by
// other means.
TEST_F(AIVehicleTest, AHaltedVehicleRunsNoBehaviourAndKeepsLastFramesSpeed) {
    auto* orders = new AIVehicleTestOrders();
    mDriver.GetBehaviors()->PushFront(orders);
    Frame();
    ASSERT_EQ(orders->mRuns, 1);
    EXPECT_NEAR(mTruck->mCurrentState.mTargetSpeed, 4.0f, 1e-5f);
    mDriver.Halt();
    // Changed during the halt, so a behaviour that ran in spite of it would show as 7.0. The same
    // value proves after Resume that the orders are asked afresh.
    orders->mSpeed = 7.0f;
    Frame();
    Frame();
    EXPECT_EQ(orders->mRuns, 1);
    EXPECT_NEAR(mTruck->mCurrentState.mTargetSpeed, 4.0f, 1e-5f);
    mDriver.Resume();
    Frame();
    EXPECT_EQ(orders->mRuns, 2);
    EXPECT_NEAR(mTruck->mCurrentState.mTargetSpeed, 7.0f, 1e-5f);
}

TEST_F(AIVehicleTest, WithoutALiveVehicleOrWithTheAIOffNothingIsReadOrWritten) {
    auto* orders = new AIVehicleTestOrders();
    mDriver.GetBehaviors()->PushFront(orders);
    // A marker: the orders would write 4.0, so a 9.0 that survives means the update left the
    // vehicle's state alone.
    mTruck->mCurrentState.mTargetSpeed = 9.0f;
    struct Case {
        const char* name;
        int32_t objectId;
        bool enabled;
        bool removed;
    } const cases[] = {
        {"the AI is off", 50, false, false},
        {"the id names nothing", 77, true, false},
        {"the vehicle is out of the world", 50, true, true},
    };
    for (const Case& c : cases) {
        mDriver.mObjectId = c.objectId;
        mAI.SetAIEnabled(c.enabled);
        // The removed truck stays in the object table and its id still finds it, so the driver
        // must look at this flag as well as at the result of the lookup.
        mTruck->mRemoved = c.removed ? 1 : 0;
        Frame();
        EXPECT_EQ(orders->mRuns, 0) << c.name;
        EXPECT_EQ(mTruck->mCurrentState.mTargetSpeed, 9.0f) << c.name;
    }
    // A destroyed vehicle is read but not driven.
    mDriver.mObjectId = 50;
    // Undoes the last case, so that being destroyed is the only thing left that can keep the
    // orders from running.
    mAI.SetAIEnabled(true);
    mTruck->mRemoved = 0;
    mTruck->mCurrentState.MarkDestroyed(mClock.GetGameTime());
    // Set after the truck is marked destroyed. Finding 3.0 in the driver's own drive state shows
    // that the state was still read, although no behaviour ran.
    mTruck->mCurrentState.mSpeed = 3.0f;
    Frame();
    EXPECT_EQ(orders->mRuns, 0);
    EXPECT_EQ(mDriver.GetDriveState().mSpeed, 3.0f);
}

// An empty stack brings the desired speed down to 0. Giving a place must raise it to the default
// again, or the vehicle would have a destination and never move towards it.
TEST_F(AIVehicleTest, AVehicleStoppedForWantOfOrdersDrivesOffWhenGivenAPlace) {
    mTruck->mPreviousState.mFacing = 0.0f;
    Frame();
    EXPECT_EQ(mDriver.mDesiredSpeed, 0.0f) << "nothing to do: it stands";
    EXPECT_EQ(mTruck->mCurrentState.mTargetSpeed, 0.0f);
    // 40 m along x, the way a truck with a facing of 0 looks, so the full default speed is
    // expected with no cut for turning.
    mDriver.AddWaypoint(mDriver.mPosition + KvVector3(40.0f, 0.0f, 0.0f));
    Frame();
    EXPECT_EQ(mTruck->mCurrentState.mTargetSpeed, AIVehicle::kDefaultDesiredSpeed);
    EXPECT_EQ(mTruck->mCurrentState.mThrottle, AIVehicle::kDriveBit);
}

TEST_F(AIVehicleTest, BothVariantsWriteTheSameRecordFieldByField) {
    // The name is stored with its length, and 6 counts the closing zero. Floats appear as their
    // IEEE 754 bits: 0x3F800000 is 1.0, 0x40000000 is 2.0 and 0x40400000 is 3.0. The order of the
    // fields is the saved format, so a change here means that older records no longer load.
    const TsBytes expected = TsBytes()
                                 .U32(6)
                                 .U8('t')
                                 .U8('r')
                                 .U8('u')
                                 .U8('c')
                                 .U8('k')
                                 .U8(0)
                                 .U16(0) // empty stack
                                 .U32(40)
                                 .U32(1) // vehicle id, company
                                 .U8(0)
                                 .U32(1)
                                 .U8(0) // weapon part
                                 .U32(0)
                                 .U8(1)
                                 .U32(2) // queued, forward, loop mode
                                 .U32(1)
                                 .U32(0x3F800000)
                                 .U32(0x40000000)
                                 .U32(0x40400000)
                                 .U32(0)
                                 .U32(0)
                                 .U32(0) // position
                                 .U32(0x3F800000)
                                 .U32(0)
                                 .U32(0) // facing
                                 .U32(0x40000000)
                                 .U32(0x3F800000) // desired speed, allowance
                                 .U8(0)
                                 .U8(1) // flags A, B
                                 .U32(0)
                                 .U32(0)
                                 .U32(0) // vector A
                                 .U32(0x3F800000)
                                 .U32(0)
                                 .U32(0); // vector B
    for (const bool air : {false, true}) {
        // The casts give both arms of the conditional one common pointer type.
        std::unique_ptr<AIVehicle> unit(air ? static_cast<AIVehicle*>(new AIAirVehicle())
                                            : static_cast<AIVehicle*>(new AIGroundVehicle()));
        unit->SetName(KvString("truck"));
        unit->mObjectId = 40;
        unit->mCompanyIndex = 1;
        // The recording is never ended, so the waypoint is saved in the list while the stack and
        // the queued count are still 0.
        unit->BeginWaypoints(true);
        unit->AddWaypoint(KvVector3(1.0f, 2.0f, 3.0f));
        KvBinaryWriter out;
        unit->Save(out);
        EXPECT_EQ(out.Bytes(), expected.Bytes()) << air;

        // An air vehicle loads both records, the ground one too: the bytes do not say which
        // variant wrote them, and saving again must give the same bytes.
        AIAirVehicle back;
        KvBinaryReader in(out.Data(), out.Size(), "vehicle.sav");
        back.Load(in);
        ASSERT_TRUE(in.Ok());
        EXPECT_TRUE(in.AtEnd());
        KvBinaryWriter again;
        back.Save(again);
        EXPECT_EQ(again.Bytes(), out.Bytes());
        // Cut short anywhere, the record fails the reader.
        for (size_t cut = 0; cut < out.Size(); cut += 7) {
            AIGroundVehicle partial;
            KvBinaryReader shortIn(out.Data(), cut, "short.sav");
            partial.Load(shortIn);
            EXPECT_FALSE(shortIn.Ok()) << cut;
        }
    }
    // Ties the constant to the layout: 109 bytes less 6 for the name and 12 for one waypoint of
    // three floats leaves 91 for the smallest record, with an empty name and no waypoints.
    EXPECT_EQ(expected.Bytes().size(),
              AIVehicle::kMinRecordSize + 6 + 12); // the name with its end, one waypoint
}

// A saved vehicle AI does not carry its variant, so the loader has to find the vehicle by id and
// choose from its kind. Both vehicles must therefore be in the object table before the company is
// read.
TEST_F(AIVehicleTest, ALoadedCompanyGivesAnAirVehicleItsVariantBackFromItsVehicle) {
    SimAirVehicle helo;
    mObjects.Add(41, &helo);
    OruAIMgr source;
    ASSERT_NE(source.AddCompanyAI(0, KvString("Air Wing")), nullptr);
    ASSERT_NE(source.AddVehicleAI(0, 0, KvString("truck"), 50), nullptr);
    AIVehicle* written = source.AddVehicleAIOfKind5(0, 1, KvString("heli"), 41);
    ASSERT_NE(written, nullptr);
    written->BeginWaypoints(false);
    written->AddWaypoint(KvVector3(4.0f, 5.0f, 6.0f));
    // Ending the recording issues the one place, so the record holds a behaviour on its stack and
    // a queued count of 1 that must survive the load.
    written->EndWaypoints();
    ASSERT_TRUE(written->IsAirVehicle());
    KvBinaryWriter out;
    source.Write(out);

    OruAIMgr loaded;
    KvBinaryReader in(out.Data(), out.Size(), "air.sav");
    loaded.Read(in);
    ASSERT_TRUE(in.Ok()) << mLog.Text();
    EXPECT_TRUE(in.AtEnd());
    const AICompany* company = loaded.GetCompanyAI(0);
    ASSERT_NE(company, nullptr);
    ASSERT_EQ(company->GetVehicleCount(), 2);
    EXPECT_TRUE(company->GetVehicleAI(0)->IsGroundVehicle());
    EXPECT_TRUE(company->GetVehicleAI(1)->IsAirVehicle());
    EXPECT_EQ(company->GetVehicleAI(1)->mObjectId, 41);
    EXPECT_EQ(company->GetVehicleAI(1)->mQueuedLocations, 1u);
    KvBinaryWriter again;
    // Writing the loaded manager again catches any field that was read but not kept, without
    // naming each one.
    loaded.Write(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());
}

// The variants differ only in when they use bursts: the ground one does at any distance, the air
// one up to and including 50 m. What they may target is shared: vehicles at any range, others up
// to and including 100 m.
TEST_F(AIVehicleTest, EachVariantAnswersItsRangesAndWhatItMayTarget) {
    AIAirVehicle air;
    OruSimController soldier(KvString("soldier"));
    struct Case {
        const AIVehicle* unit;
        float distance;
        bool burst;
        const char* name;
    } const bursts[] = {
        {&mDriver, 60.0f, true, "ground, 60 m"}, {&mDriver, 5000.0f, true, "ground, any range"},
        {&air, 60.0f, false, "air, 60 m"},       {&air, 50.0f, true, "air, at the burst range"},
        {&air, 10.0f, true, "air, close"},
    };
    for (const Case& c : bursts) {
        EXPECT_EQ(c.unit->UseBurstAt(c.distance), c.burst) << c.name;
    }
    // The casts give the list one element type, which the loop needs to deduce it.
    for (const AIVehicle* unit :
         {static_cast<const AIVehicle*>(&mDriver), static_cast<const AIVehicle*>(&air)}) {
        EXPECT_TRUE(unit->CanTargetAt(static_cast<OruSimController*>(mTruck), 500.0f))
            << "a vehicle at any range";
        EXPECT_FALSE(unit->CanTargetAt(&soldier, 150.0f));
        EXPECT_TRUE(unit->CanTargetAt(&soldier, 100.0f));
        EXPECT_EQ(unit->GetBurstRange(), 50.0f);
        EXPECT_EQ(unit->GetTargetRange(), 100.0f);
    }
}

// The point (3, 4, 12) gives round numbers: its length is 13 in space and 5 on the ground plane.
// The ground variant drops the height, so it steers along (3/5, 4/5, 0), while the air one keeps
// it. When reversing, the ground vehicle heads directly away from the point, and the air one still
// faces it.
TEST_F(AIVehicleTest, TheGroundVariantSteersLevelAndBacksAwayWhileTheAirOneClimbsAndStrafes) {
    AIAirVehicle air;
    const KvVector3 point(3.0f, 4.0f, 12.0f);
    using Move = bool (*)(AIVehicle&, const KvVector3&);
    struct Case {
        const char* name;
        AIVehicle* unit;
        Move move;
        KvVector3 direction;
        uint8_t throttle;
    } const cases[] = {
        {"ground in space",
         &mDriver,
         [](AIVehicle& u, const KvVector3& p) { return u.SteerTowardInSpace(p, false); },
         {0.6f, 0.8f, 0.0f},
         0},
        {"air in space",
         &air,
         [](AIVehicle& u, const KvVector3& p) { return u.SteerTowardInSpace(p, false); },
         {3.0f / 13.0f, 4.0f / 13.0f, 12.0f / 13.0f},
         0},
        {"ground reverse",
         &mDriver,
         [](AIVehicle& u, const KvVector3& p) { return u.ReverseToward(p); },
         {-0.6f, -0.8f, 0.0f},
         AIVehicle::kReverseBit},
        {"air reverse",
         &air,
         [](AIVehicle& u, const KvVector3& p) { return u.ReverseToward(p); },
         {0.6f, 0.8f, 0.0f},
         AIVehicle::kReverseBit},
        {"air clockwise",
         &air,
         [](AIVehicle& u, const KvVector3& p) {
             // Clockwise is the level direction (0.6, 0.8) turned a quarter to the right, (y, -x)
             // = (0.8, -0.6); counterclockwise is its opposite. The strafe calls return nothing,
             // so the lambda supplies the true that the shared signature wants.
             u.StrafeClockwise(p);
             return true;
         },
         {0.8f, -0.6f, 0.0f},
         AIVehicle::kStrafeClockwiseBit},
        {"air counterclockwise",
         &air,
         [](AIVehicle& u, const KvVector3& p) {
             u.StrafeCounterClockwise(p);
             return true;
         },
         {-0.8f, 0.6f, 0.0f},
         AIVehicle::kStrafeCounterClockwiseBit},
        {"ground clockwise: it cannot",
         &mDriver,
         [](AIVehicle& u, const KvVector3& p) {
             u.StrafeClockwise(p);
             return true;
         },
         {0.0f, 0.0f, 0.0f},
         0},
    };
    for (const Case& c : cases) {
        // From the origin, the direction to the point is the point itself brought to unit length.
        c.unit->mPosition = KvVector3();
        c.unit->GetDriveState().Reset();
        // Starts from a zero heading, so the zeros expected of the ground vehicle's strafe mean
        // that it wrote no direction at all.
        c.unit->GetDriveState().mHeadingDir = KvVector3();
        EXPECT_TRUE(c.move(*c.unit, point)) << c.name;
        const KvVector3 d = c.unit->GetDriveState().mHeadingDir;
        EXPECT_NEAR(d.x, c.direction.x, 1e-5f) << c.name;
        EXPECT_NEAR(d.y, c.direction.y, 1e-5f) << c.name;
        EXPECT_NEAR(d.z, c.direction.z, 1e-5f) << c.name;
        EXPECT_EQ(c.unit->GetDriveState().mThrottle, c.throttle) << c.name;
    }
}

// A point is added only when the vehicle has moved far enough from the newest one, so the trail's
// spacing follows the vehicle's size and not the frame rate.
TEST_F(AIVehicleTest, AGroundVehicleRecordsItsFirstTrailPointAtOnceAndTheNextPastItsBoxExtent) {
    mTruck->mBox.mMin = KvVector3(-2.0f, -1.0f, 0.0f);
    mTruck->mBox.mMax = KvVector3(2.0f, 1.0f, 2.0f);
    const KvVector3 start = mTruck->mCurrentState.mPosition;
    Frame();
    EXPECT_EQ(mDriver.GetTrailCount(), 0) << "a vehicle not yet running keeps no trail";
    // From here on the truck counts as running; the frame before this one left the trail empty.
    mTruck->mStarted = 1;
    Frame();
    ASSERT_EQ(mDriver.GetTrailCount(), 1) << "the first point at once";
    EXPECT_EQ(mDriver.GetTrailPoint(0), start);
    EXPECT_EQ(mDriver.GetTrailRoom(0), mTruck->mRoom);
    // 1.1 times the box's 2 m extent is 2.2 m.
    struct Step {
        float x;
        int32_t count;
    } const steps[] = {{2.1f, 1}, {2.3f, 2}, {4.0f, 2}, {4.6f, 3}};
    // Distance counts from the last recorded point, not from the start: 2.3 passes 2.2 and is
    // kept, 4.0 is only 1.7 beyond it and is not, and 4.6 is 2.3 beyond it and is.
    for (const Step& step : steps) {
        mTruck->mCurrentState.mPosition = start + KvVector3(step.x, 0.0f, 0.0f);
        Frame();
        EXPECT_EQ(mDriver.GetTrailCount(), step.count) << step.x;
        EXPECT_NEAR(mDriver.GetTrailPoint(0).x,
                    start.x + (step.count == 3 ? 4.6f : (step.count == 2 ? 2.3f : 0.0f)), 1e-4f)
            << "newest first, at " << step.x;
    }
    // Seven at most; the oldest goes.
    for (int i = 1; i <= 6; ++i) {
        mTruck->mCurrentState.mPosition = start + KvVector3(4.6f + 3.0f * static_cast<float>(i), 0.0f, 0.0f);
        Frame();
    }
    EXPECT_EQ(mDriver.GetTrailCount(), 7);
    EXPECT_NEAR(mDriver.GetTrailPoint(6).x, start.x + 4.6f, 1e-4f) << "the two first points are gone";
}

// The floor is queried once for each of the eight probes, and only while no drive is under way.
// The pending flag carries the work over to a later path step, so the query count shows exactly
// when the layout ran.
TEST_F(AIVehicleTest, TheFootprintIsLaidOutOnceTheDriveEndsOrAFrameAfterAFloorWasMissing) {
    AIVehicleTestFloors floors;
    mTruck->mBox.mMin = KvVector3(-2.0f, -1.0f, 0.0f);
    mTruck->mBox.mMax = KvVector3(2.0f, 1.0f, 2.0f);
    mDriver.AddWaypoint(mTruck->mCurrentState.mPosition + KvVector3(40.0f, 0.0f, 0.0f));
    for (int i = 0; i < 3; ++i) {
        Frame();
        // The footprint is handled in the path step, which is called apart from the update that
        // Frame runs.
        mDriver.PathStep();
    }
    EXPECT_EQ(floors.mQueries, 0) << "never while driving to a place";
    EXPECT_EQ(mDriver.GetProbe(0), nullptr);
    EXPECT_EQ(mDriver.mFootprintPending, 1);

    // The drive ends; the first query finds no floor, the next frame tries again.
    mDriver.GetBehaviors()->Clear();
    floors.mFloor = false;
    mDriver.PathStep();
    // One query, not eight: the layout stops at the first missing floor and stays pending.
    EXPECT_EQ(floors.mQueries, 1);
    EXPECT_EQ(mDriver.mFootprintPending, 1);
    floors.mFloor = true;
    mDriver.PathStep();
    // The failed query plus a full pass: 1 + 8 = 9.
    EXPECT_EQ(floors.mQueries, 9);
    EXPECT_EQ(mDriver.mFootprintPending, 0);
    mDriver.PathStep();
    EXPECT_EQ(floors.mQueries, 9) << "laid out once";

    KvVector3 forward;
    // The offsets in the table below are along the world's axes, which match the truck's own only
    // while it is unturned.
    mTruck->GetWorldOrientation().RotateVector(forward, KvVector3(1.0f, 0.0f, 0.0f));
    ASSERT_NEAR(forward.x, 1.0f, 1e-5f) << "the truck stands unturned";
    const KvVector3 at = mTruck->mCurrentState.mPosition;
    const float r = std::sqrt(0.5f);
    struct Probe {
        // With half sizes of 2 and 1, each probe starts 1 m outside the box and 0.5 m in from a
        // corner: 2 + 1 = 3 with 1 - 0.5 = 0.5 at the ends, and 2 - 0.5 = 1.5 with 1 + 1 = 2 at
        // the sides. One direction points straight back at the box, the other 45 degrees off
        // towards the nearer corner.
        float x, y, ax, ay, bx, by;
    } const probes[AIGroundVehicle::kProbeCount] = {
        {-3.0f, -0.5f, 1.0f, 0.0f, r, -r}, {-3.0f, 0.5f, r, r, 1.0f, 0.0f},
        {3.0f, 0.5f, -1.0f, 0.0f, -r, r},  {3.0f, -0.5f, -r, -r, -1.0f, 0.0f},
        {-1.5f, -2.0f, -r, r, 0.0f, 1.0f}, {-1.5f, 2.0f, 0.0f, -1.0f, -r, -r},
        {1.5f, 2.0f, r, -r, 0.0f, -1.0f},  {1.5f, -2.0f, 0.0f, 1.0f, r, r},
    };
    for (int32_t i = 0; i < AIGroundVehicle::kProbeCount; ++i) {
        const AIFootprintProbe* probe = mDriver.GetProbe(i);
        ASSERT_NE(probe, nullptr) << i;
        const Probe& p = probes[i];
        EXPECT_NEAR(probe->mStart.x, at.x + p.x, 1e-4f) << i;
        EXPECT_NEAR(probe->mStart.y, at.y + p.y, 1e-4f) << i;
        EXPECT_EQ(probe->mStart.z, 0.25f) << "on the floor found";
        EXPECT_NEAR(probe->mDirectionA.x, p.ax, 1e-5f) << i;
        EXPECT_NEAR(probe->mDirectionA.y, p.ay, 1e-5f) << i;
        EXPECT_NEAR(probe->mDirectionB.x, p.bx, 1e-5f) << i;
        EXPECT_NEAR(probe->mDirectionB.y, p.by, 1e-5f) << i;
        EXPECT_EQ(probe->mPlaced, 1);
    }

    // A later drive lays it out again when it ends.
    mDriver.AddWaypoint(at + KvVector3(40.0f, 0.0f, 0.0f));
    // This step has to run while the drive is on: it marks the footprint as pending again. The
    // eight queries after the drive then bring the count from 9 to 17.
    mDriver.PathStep();
    EXPECT_EQ(mDriver.mFootprintPending, 1);
    mDriver.GetBehaviors()->Clear();
    mDriver.PathStep();
    EXPECT_EQ(floors.mQueries, 17);
}

// The AI of a soldier whose blast destroys a vehicle of another side tells his team, which is
// under the player's command, when the vehicle was in the mission.
using AIVehicleKillTest = AITeamTest;

// Each row after the first changes a single condition, so a failure names the rule that broke: the
// vehicle must have run, must belong to another company than the killer's, and the team must not
// be led by the AI.
TEST_F(AIVehicleKillTest, AKillersTeamHearsOfAnActiveEnemyVehicleDestroyed) {
    AddMember(KvVector3(2, 2, 0));
    SimHuman* killer = mMembers[0].get();
    struct Case {
        const char* name;
        bool started;
        int32_t company;
        bool autonomous;
        bool told;
    } const cases[] = {
        {"an enemy vehicle in the mission", true, 1, false, true},
        {"one that never ran", false, 1, false, false},
        {"one of the own side", true, 0, false, false},
        {"a team the AI leads", true, 1, true, false},
    };
    for (const Case& c : cases) {
        SimGroundVehicle vehicle;
        vehicle.mStarted = c.started ? 1 : 0;
        vehicle.mCompanyIndex = c.company;
        mTeam->mAutonomous = c.autonomous ? 1 : 0;
        // Events stay in the list until removed, so one from an earlier row would otherwise count
        // for this one.
        mTeam->mTeamEvents.clear();
        EXPECT_EQ(vehicle.IsActiveVehicle(), c.started) << c.name;
        mAI.OnVehicleDestroyedBy(killer, static_cast<OruSimController*>(&vehicle));
        // The team has been told when 17 is among its events; other events may be there without
        // harm.
        const bool told =
            std::find(mTeam->mTeamEvents.begin(), mTeam->mTeamEvents.end(), 17) != mTeam->mTeamEvents.end();
        EXPECT_EQ(told, c.told) << c.name;
    }
}

// A moving ground vehicle tells the soldiers in its path to keep out of its way.
using AIVehicleWarnTest = AITeamTest;

// The soldier stays where he is and the truck is placed around him. Against the first row, the
// others change the distance, the side offset, the direction, the movement or the soldier's life,
// and each of these must be enough to prevent the warning.
TEST_F(AIVehicleWarnTest, ASoldierInThePathOfAMovingTruckIsToldToAvoidIt) {
    AISoldier* soldier = AddMember(KvVector3(5.0f, 5.0f, 0.0f));
    SimHuman* human = mMembers[0].get();
    ASSERT_NE(human->mRoom, nullptr);
    SimGroundVehicle truck(KvString("truck"));
    truck.SetId(40);
    mObjects.Add(40, &truck);
    truck.mRoom = human->mRoom;
    truck.mCurrentState.mFacingDir = KvVector3(1.0f, 0.0f, 0.0f);
    AIGroundVehicle driver;
    driver.mObjectId = 40;
    struct Case {
        const char* name;
        float ahead, aside, speed;
        bool dead;
        bool warned;
    } const cases[] = {
        {"20 m ahead at 5 m/s, 2 m off its line", 20.0f, 2.0f, 5.0f, false, true},
        {"30 m ahead", 30.0f, 2.0f, 5.0f, false, false},
        {"20 m ahead, 5 m off", 20.0f, 5.0f, 5.0f, false, false},
        {"behind it", -20.0f, 2.0f, 5.0f, false, false},
        {"standing still", 10.0f, 0.0f, 0.0f, false, false},
        {"a dead soldier", 20.0f, 2.0f, 5.0f, true, false},
    };
    for (const Case& c : cases) {
        // -1 stands for no vehicle to avoid. Without the reset, the warning from the first row
        // would still be there in the next.
        soldier->mAvoidVehicleId = -1;
        // The truck faces along +x, so taking the offsets from the soldier's place puts him ahead
        // of it: 20 ahead and 2 aside gives x = -15, y = 3. A negative distance puts him behind.
        truck.mCurrentState.mPosition = KvVector3(5.0f - c.ahead, 5.0f - c.aside, 0.4f);
        truck.mCurrentState.mVelocity = KvVector3(c.speed, 0.0f, 0.0f);
        // A first hit time other than kAlive is what makes the soldier count as dead.
        human->mState.mFirstHitTime = c.dead ? 1.0f : SimHuman::kAlive;
        driver.PathStep();
        EXPECT_EQ(soldier->mAvoidVehicleId, c.warned ? 40 : -1) << c.name;
    }
    // The truck is a local of this test and the object table outlives it, so its entry must be
    // emptied before the truck goes.
    mObjects.Add(40, nullptr);
}

} // namespace
