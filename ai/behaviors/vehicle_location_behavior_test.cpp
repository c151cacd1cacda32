/*
 * Checks driving to a point from three sides: the arrival test alone, a queue of waypoints driven
 * in turn, and a point loaded from a save. The fixture ties a ground vehicle AI to a truck, and
 * Frame moves the clock, updates the AI and carries the truck's state over. The truck is not
 * driven along its route; a test sets its position by hand where it should have arrived.
 */
#include "ai/behaviors/vehicle_location_behavior.h"

#include <gtest/gtest.h>

#include <string>

#include "ai/core/oru_ai_mgr.h"
#include "ai/vehicle/ai_vehicle.h"
#include "foundation/streams/binary_reader.h"
#include "framework/objects/object_factory.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/objects/sim_vehicle_test_fixture.h"

namespace {

// Turns degrees into radians.
constexpr float kVLTestDegree = 3.14159265f / 180.0f;

class VehicleLocationTest : public SimVehicleTest {
protected:
    void SetUp() override {
        mPreviousFactory = gKvObjectFactory;
        gKvObjectFactory = &mFactory;
        ASSERT_EQ(mFactory.Initialize(), 0);
        gOruAIMgr = &mAI;
        ASSERT_EQ(mAI.Initialize(), 0);
        mData.Record("truck.vcl", 3).mTurningSpeed = 10.0f * kVLTestDegree;
        mTruck = &Make("truck.vcl");
        mObjects.Add(mTruck->GetId(), mTruck);
        mDriver.mObjectId = mTruck->GetId();
        SetTime(1.0f);
        // A facing of 0 looks along +x, so in these tests +x is ahead and +y is to the left.
        mTruck->mPreviousState.mFacing = 0.0f;
        // One frame before each test, so that the driver already holds the truck's position and
        // facing.
        Frame();
    }
    void TearDown() override {
        gOruAIMgr = nullptr;
        gKvObjectFactory = mPreviousFactory;
    }
    void Frame() {
        SetTime(mClock.GetGameTime() + 0.1f);
        mDriver.Update();
        // The state this frame left becomes the previous state that the next one starts from.
        mTruck->mPreviousState.Copy(mTruck->mCurrentState);
    }
    // Null when the behaviour on top is of another type, which the waypoint test checks before
    // using it.
    VehicleLocationBehavior* Top() const {
        return dynamic_cast<VehicleLocationBehavior*>(mDriver.GetBehaviors()->GetTop());
    }

    KvObjectFactory mFactory;
    KvObjectFactory* mPreviousFactory = nullptr;
    OruAIMgr mAI;
    SimGroundVehicle* mTruck = nullptr;
    AIGroundVehicle mDriver;
};

TEST_F(VehicleLocationTest, APointIsReachedWithinReachOnceCloseOrPassed) {
    // The cases below mean ahead, behind and beside only if the driver faces +x.
    ASSERT_NEAR(mDriver.mFacing.x, 1.0f, 1e-5f);
    const KvVector3 at = mDriver.mPosition;
    // Offsets from the vehicle, tested against a reach of 1.5 m. The nearest to the limit is
    // (-0.7, 1.2): 1.39 m away and about 120.3 degrees round, just past the 120 that count as
    // passed. At (-1.6, 0) the direction would do but the distance is too great.
    struct Case {
        float dx, dy;
        bool reached;
        const char* name;
    } const cases[] = {
        {1.4f, 0.0f, false, "ahead within reach"},
        {-1.4f, 0.0f, true, "behind: passed"},
        {0.1f, 0.0f, true, "0.1 m away"},
        {-0.05f, 0.08f, true, "close by, behind and aside"},
        {0.0f, 1.4f, false, "beside"},
        {-0.7f, 1.2f, true, "behind and aside, 120 degrees round"},
        {-1.6f, 0.0f, false, "behind, out of reach"},
        {0.0f, 0.0f, true, "on it"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VehicleLocationBehavior::HasReached(mDriver, at + KvVector3(c.dx, c.dy, 0.0f),
                                                      VehicleLocationBehavior::kReach),
                  c.reached)
            << c.name;
    }
}

TEST_F(VehicleLocationTest, WaypointsAreDrivenToInTurnAndThePendingCountFallsAtEachArrival) {
    const KvVector3 at = mDriver.mPosition;
    // Three corners of a 30 m square, far enough apart that reaching one never reaches the next.
    const KvVector3 points[3] = {at + KvVector3(30.0f, 0.0f, 0.0f), at + KvVector3(30.0f, 30.0f, 0.0f),
                                 at + KvVector3(0.0f, 30.0f, 0.0f)};
    for (const KvVector3& p : points) {
        mDriver.AddWaypoint(p);
    }
    ASSERT_EQ(mDriver.mQueuedLocations, 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        VehicleLocationBehavior* top = Top();
        ASSERT_NE(top, nullptr) << i;
        EXPECT_EQ(top->mTarget, points[i]) << "the waypoints run in the order given";
        // The truck still stands a whole side of the square from this waypoint, so the frame must
        // drive and leave the count alone.
        Frame();
        EXPECT_EQ(mTruck->mCurrentState.mThrottle & AIVehicle::kDriveBit, AIVehicle::kDriveBit) << i;
        EXPECT_EQ(mDriver.mQueuedLocations, 3u - i) << "not yet there";
        // The vehicle arrives; the next frame takes the behaviour off.
        mTruck->mCurrentState.mPosition = points[i] + KvVector3(0.05f, 0.05f, 0.0f);
        // The truck now stands 0.05 m off on both axes, a squared distance of 0.005 against the
        // limit of 0.04, so it has arrived whichever way it faces.
        Frame();
        // The count goes 2, 1, 0 over the three arrivals.
        EXPECT_EQ(mDriver.mQueuedLocations, 2u - i) << i;
    }
    EXPECT_TRUE(mDriver.GetBehaviors()->IsEmpty());
}

TEST_F(VehicleLocationTest, ALoadedPointWhoseLevelIsGoneLogsItAndIsDrivenToAllTheSame) {
    struct Case {
        float x, y;
        bool level;
        const char* warning;
    } const cases[] = {
        {500.0f, -20.0f, false, "warning:  could not find level for location <500, -20, 0>"},
        {5.0f, 5.0f, true, nullptr},
    };
    for (const Case& c : cases) {
        // Both records end in 1, claiming a known level, but only the point at (5, 5) lies where
        // the scene has one.
        const TsBytes bytes = TsBytes().U16(0).U16(0).F32(c.x).F32(c.y).F32(0.0f).U8(1);
        VehicleLocationBehavior loaded;
        // Emptied for each case, so the messages counted below come from this load alone.
        mLog.Clear();
        KvBinaryReader in(bytes.Data(), bytes.Size(), "location.sav");
        loaded.Read(in);
        ASSERT_TRUE(in.Ok() && in.AtEnd());
        EXPECT_EQ(loaded.mLevel != nullptr, c.level) << c.x;
        if (c.warning) {
            ASSERT_EQ(mLog.Messages().size(), 1u) << mLog.Text();
            EXPECT_EQ(mLog.Messages()[0], std::string(c.warning) + "\n");
        } else {
            EXPECT_TRUE(mLog.Messages().empty()) << mLog.Text();
        }
        KvBinaryWriter out;
        loaded.Write(out);
        // The last byte was 1 when read. For the point without a level it is saved as 0, so the
        // next load will not look for one or warn.
        EXPECT_EQ(out.Bytes().back(), c.level ? 1 : 0) << "the byte says what the load found";
    }
    const TsBytes bytes = TsBytes().U16(0).U16(0).F32(500.0f).F32(-20.0f).F32(0.0f).U8(1);
    // Made with new because it is handed to the driver's behaviour list, and the test does not
    // delete it.
    auto* loaded = new VehicleLocationBehavior();
    KvBinaryReader in(bytes.Data(), bytes.Size(), "location.sav");
    loaded->Read(in);
    // Put on the list directly, so it is not counted as pending, unlike one added through
    // AddWaypoint.
    mDriver.GetBehaviors()->PushBack(loaded);
    Frame();
    EXPECT_EQ(mTruck->mCurrentState.mThrottle & AIVehicle::kDriveBit, AIVehicle::kDriveBit);
    // The point lies far along +x and only a little toward -y, so the heading must stay within
    // about 8 degrees of +x.
    EXPECT_GT(mTruck->mCurrentState.mHeadingDir.x, 0.99f) << "toward the point";
}

} // namespace
