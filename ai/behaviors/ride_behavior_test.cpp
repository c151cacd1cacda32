/*
 * Runs rides through the soldier's own behaviour list, so a ride that reports done is removed and
 * an empty list means it has ended. One vehicle with id 70 is registered with the fixture's
 * objects, and the recorded messages show what the ride asked of it. The fixture does the seating
 * itself, between the update that boards and the one that may let him off.
 */
#include "ai/behaviors/ride_behavior.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "objects/vehicles/sim_vehicle.h"
#include "testsupport/ai/ai_team_test_fixture.h"

namespace {

class RideBehaviorTest : public AITeamTest {
protected:
    void SetUp() override {
        AITeamTest::SetUp();
        mSoldier = AddMember(KvVector3(5.0f, 5.0f, 0.0f));
        mHuman = mMembers.back().get();
        mVehicle.SetId(70);
        // GetVehicle looks the id up among the game objects, so setting it on the vehicle would
        // not be enough.
        mObjects.Add(70, &mVehicle);
    }
    // A ride on the test's vehicle, already known by id.
    RideBehavior* Give(bool driver) {
        auto* ride = new RideBehavior(KvString("X"), driver);
        // With the id known, boarding skips the look-up by name, and "X" does no harm.
        ride->mVehicleId = 70;
        mSoldier->GetBehaviors()->PushFront(ride);
        return ride;
    }
    void Update() {
        // Emptied first, so that a count covers one update only.
        mMessages.Clear();
        mSoldier->GetBehaviors()->UpdateSoldier(mSoldier);
    }
    // Seated, as the vehicle's handler of 449 leaves him.
    void Seat() {
        mHuman->mInVehicle = 1;
        mHuman->mVehicleId = 70;
    }

    AISoldier* mSoldier = nullptr;
    SimHuman* mHuman = nullptr;
    SimVehicle mVehicle;
};

TEST_F(RideBehaviorTest, BoardingIsOneMessageToTheVehicleWithTheDriverFlag) {
    for (bool driver : {false, true}) {
        mSoldier->GetBehaviors()->Clear();
        // Set to true so that the false expected below can only come from boarding.
        mTeam->mEngagementAllowed = true;
        RideBehavior* ride = Give(driver);
        Update();
        EXPECT_EQ(ride->mPhase, RideBehavior::kPhaseRiding);
        EXPECT_EQ(mSoldier->mStance, 3);
        EXPECT_FALSE(mTeam->mEngagementAllowed) << "the team is off its feet";
        ASSERT_EQ(mMessages.Count(kMsgID_EnterVehicle), 1u);
        const TsRecordedMessage* enter = mMessages.Find(kMsgID_EnterVehicle);
        // Asserted before the parameters are read by index; their order is vehicle, human, driver
        // flag.
        ASSERT_EQ(enter->ParamCount(), 3u);
        EXPECT_EQ(enter->ParamClassId(0), kClassId_KvLong);
        EXPECT_EQ(enter->Param(0)->GetLong(), 70);
        EXPECT_EQ(enter->ParamClassId(1), kClassId_KvLong);
        EXPECT_EQ(enter->Param(1)->GetLong(), mHuman->GetId());
        EXPECT_EQ(enter->ParamClassId(2), kClassId_KvBool);
        EXPECT_EQ(enter->Param(2)->GetBool(), driver);
        // The ride is now in its riding phase, which sends no enter message.
        Update();
        EXPECT_EQ(mMessages.Count(kMsgID_EnterVehicle), 0u) << "once";
    }
}

TEST_F(RideBehaviorTest, HeGetsOffOnlyWhenTheVehicleLetsHimAndHasStopped) {
    struct Case {
        uint8_t dismount;
        float speed;
        bool leaves;
    };
    const Case cases[] = {
        {1, 0.0f, true},
        {1, 0.0999f, true},
        // Still rolling: squared speed 0.01 or more keeps the passengers aboard.
        {1, 0.1f, false},
        {1, 3.0f, false},
        {0, 0.0f, false},
    };
    for (const Case& c : cases) {
        mSoldier->GetBehaviors()->Clear();
        RideBehavior* ride = Give(false);
        // This update boards him; the one after the settings below decides whether he gets off.
        Update();
        Seat();
        mVehicle.mDismount = c.dismount;
        mVehicle.mCurrentState.mVelocity = KvVector3(0.0f, c.speed, 0.0f);
        // Boarding has already cleared it. Stating it here makes plain that the true expected
        // later comes from leaving.
        mTeam->mEngagementAllowed = false;
        Update();
        EXPECT_EQ(mMessages.Count(kMsgID_LeaveVehicle), c.leaves ? 1u : 0u) << c.dismount << " " << c.speed;
        EXPECT_EQ(ride->mPhase, c.leaves ? RideBehavior::kPhaseLeft : RideBehavior::kPhaseRiding);
        if (c.leaves) {
            const TsRecordedMessage* leave = mMessages.Find(kMsgID_LeaveVehicle);
            EXPECT_EQ(leave->Param(0)->GetLong(), 70);
            EXPECT_EQ(leave->Param(1)->GetLong(), mHuman->GetId());
            EXPECT_TRUE(mTeam->mEngagementAllowed) << "on foot again";
            // Getting off only sets the phase to left. It takes one more update to report done,
            // after which the list has dropped the ride and its pointer must not be used.
            Update();
            EXPECT_TRUE(mSoldier->GetBehaviors()->IsEmpty()) << "the next update ends the ride";
        }
    }
}

TEST_F(RideBehaviorTest, AVehicleThatIsGoneOrWreckedEndsTheRide) {
    RideBehavior* ride = Give(false);
    Update();
    ASSERT_EQ(ride->mPhase, RideBehavior::kPhaseRiding);
    Seat();
    // The id now leads to null, as it would for an object that has been removed.
    mObjects.Add(70, nullptr);
    // One update both takes him off and ends the ride, unlike a normal dismount, which needs two.
    Update();
    EXPECT_TRUE(mSoldier->GetBehaviors()->IsEmpty());
    EXPECT_EQ(mMessages.Count(kMsgID_LeaveVehicle), 1u) << "he is taken off what is left";
}

TEST_F(RideBehaviorTest, ANameThatFindsNoVehicleEndsTheRideAtOnce) {
    // The name is not "X" and no id is set, so the first update has to look it up and fails.
    mSoldier->GetBehaviors()->PushFront(new RideBehavior(KvString("Nowhere Truck"), true));
    Update();
    EXPECT_TRUE(mSoldier->GetBehaviors()->IsEmpty());
    EXPECT_EQ(mMessages.Count(kMsgID_EnterVehicle), 0u);
    EXPECT_TRUE(mLog.Contains("member: WARNING -- no vehicle named Nowhere Truck to ride, ending ride"))
        << mLog.Text();
    // Without a human nothing happens yet, not even the look-up.
    AISoldier lone;
    // No object has this id, so the soldier has no human and the update returns before the name is
    // looked up.
    lone.mHumanObjectId = 999;
    auto* waiting = new RideBehavior(KvString("Nowhere Truck"), false);
    lone.GetBehaviors()->PushFront(waiting);
    lone.GetBehaviors()->UpdateSoldier(&lone);
    // A failed look-up would have ended the ride and removed it, so finding it on top shows that
    // it is still waiting.
    EXPECT_EQ(lone.GetBehaviors()->GetTop(), waiting);
}

TEST_F(RideBehaviorTest, TheStreamHoldsPhaseAndVehicleNameButNotTheDriverFlag) {
    RideBehavior ride(KvString("Truck"), true);
    ride.mPhase = RideBehavior::kPhaseRiding;
    KvBinaryWriter out;
    ride.Write(out);
    KvBinaryWriter name;
    // The name's bytes come from the same writer the ride uses, so this test pins its place in the
    // record and not its own layout.
    WriteKvString(name, KvString("Truck"));
    // Four zero bytes from the base, then the riding phase, 1, as a little-endian 32-bit number.
    std::vector<uint8_t> expected = {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    expected.insert(expected.end(), name.Bytes().begin(), name.Bytes().end());
    ASSERT_EQ(out.Bytes(), expected);
    KvBinaryReader in(expected.data(), expected.size());
    RideBehavior back;
    back.Read(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(back.mPhase, RideBehavior::kPhaseRiding);
    EXPECT_EQ(back.mVehicleName, KvString("Truck"));
    // The ride was made with true, so false here is the default of a new one.
    EXPECT_FALSE(back.mDriver);
    // "Truck" is not "X", so Read did try the look-up; its failure left the id at -1 without
    // failing the stream.
    EXPECT_EQ(back.mVehicleId, -1) << "no simulation here to find it in";
}

} // namespace
