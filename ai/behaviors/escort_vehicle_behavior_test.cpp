/*
 * Checks the escort by looking at the behaviours it leaves on each soldier's stack after single
 * updates. Three soldiers and a vehicle known by id 70 stand ready, and Escort ties the behaviour
 * to that vehicle. The tests cover the formation and its refilling, the flight to cover with and
 * without known threats, and the saved bytes.
 */
#include "ai/behaviors/escort_vehicle_behavior.h"

#include <gtest/gtest.h>

#include <vector>

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/behaviors/move_in_formation_behavior.h"
#include "ai/behaviors/run_for_cover_behavior.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "objects/vehicles/sim_vehicle.h"
#include "testsupport/ai/ai_team_test_fixture.h"

namespace {

class EscortVehicleTest : public AITeamTest {
protected:
    // The vehicle is entered in the object table under its id, which is how the behaviour finds it
    // without a name search. The soldiers stand at x = 2, 3 and 4 with y = 5; the threat test
    // relies on these places.
    void SetUp() override {
        AITeamTest::SetUp();
        mVehicle.SetId(70);
        mObjects.Add(70, &mVehicle);
        for (int i = 0; i < 3; ++i) {
            AddMember(KvVector3(2.0f + static_cast<float>(i), 5.0f, 0.0f))->AttachToHuman();
        }
    }
    // Known by id already: the unit tests have no simulation to find a name in.
    EscortVehicleBehavior* Escort() {
        mEscort.mVehicleName = KvString("Truck");
        mEscort.mVehicleId = 70;
        mEscort.mSpacing = 2.5f;
        return &mEscort;
    }
    // Also checks that the team's behaviour never asks for another to be pushed at team level, as
    // its orders go to the soldiers' stacks.
    uint8_t Update() {
        uint8_t done = 0;
        AIBehavior* push = nullptr;
        mEscort.UpdateFireTeam(mTeam, &done, &push);
        EXPECT_EQ(push, nullptr);
        return done;
    }
    // Every able soldier runs for cover from the point, then watches it.
    void ExpectDispersedFrom(const std::vector<KvVector3>& points) {
        // The points are given in member order. Index 0 is the front of the stack, so the run must
        // come before the watch, and an empty index 2 shows that the old formation is gone.
        for (int32_t i = 0; i < mTeam->GetMemberCount(); ++i) {
            AISoldier* member = mTeam->GetMember(i);
            const auto* run = dynamic_cast<const RunForCoverBehavior*>(member->GetBehaviors()->GetTypedAt(0));
            const auto* cover = dynamic_cast<const CoverAreaBehavior*>(member->GetBehaviors()->GetTypedAt(1));
            ASSERT_NE(run, nullptr) << i;
            ASSERT_NE(cover, nullptr) << i;
            EXPECT_EQ(member->GetBehaviors()->GetTypedAt(2), nullptr) << i;
            EXPECT_EQ(run->mThreatPos, points[static_cast<size_t>(i)]) << i;
            EXPECT_EQ(run->mSearchRadius, 30.0f);
            EXPECT_EQ(cover->mPoint, points[static_cast<size_t>(i)]) << i;
            EXPECT_EQ(cover->mCoverDir, KvVector3(1.0f, 0.0f, 0.0f));
            EXPECT_NEAR(cover->mConeAngle, 0.785398f, 1e-6f);
            EXPECT_EQ(member->mGoalClosestSq, 998001.0f) << "never far from where he is sent";
        }
    }

    SimVehicle mVehicle;
    EscortVehicleBehavior mEscort;
};

TEST_F(EscortVehicleTest, EverySoldierFollowsTheVehicleAndAllAreRefilledWhenOneFormationEnds) {
    Escort();
    EXPECT_EQ(Update(), 0);
    EXPECT_EQ(mEscort.mStarted, 1);
    // Keeps the addresses of the first orders, so that the second update can be shown to leave the
    // same object in place.
    std::vector<const AIBehavior*> first;
    for (int32_t i = 0; i < 3; ++i) {
        AISoldier* member = mTeam->GetMember(i);
        const auto* follow =
            dynamic_cast<const MoveInFormationBehavior*>(member->GetBehaviors()->GetTypedAt(0));
        ASSERT_NE(follow, nullptr) << i;
        EXPECT_EQ(follow->mLeaderId, 70);
        EXPECT_EQ(follow->mLeader, nullptr);
        EXPECT_EQ(follow->mSpacing, 2.5f);
        EXPECT_EQ(member->mFormationSlot, static_cast<uint32_t>(i));
        first.push_back(follow);
    }
    EXPECT_EQ(Update(), 0);
    EXPECT_EQ(mTeam->GetMember(2)->GetBehaviors()->GetTypedAt(0), first[2]) << "nothing is handed out again";

    // A fight ended the second soldier's formation: everyone's is cleared and handed out anew.
    mTeam->GetMember(0)->GetBehaviors()->PushFront(new RunForCoverBehavior());
    mTeam->GetMember(1)->GetBehaviors()->Clear();
    EXPECT_EQ(Update(), 0);
    for (int32_t i = 0; i < 3; ++i) {
        const AIBehaviorStack* stack = mTeam->GetMember(i)->GetBehaviors();
        EXPECT_NE(dynamic_cast<const MoveInFormationBehavior*>(stack->GetTypedAt(0)), nullptr) << i;
        EXPECT_EQ(stack->GetTypedAt(1), nullptr) << i;
    }
    EXPECT_EQ(mEscort.mStarted, 1);
}

TEST_F(EscortVehicleTest, ADestroyedVehicleSendsEveryAbleSoldierToCoverFromHisNearestThreat) {
    Escort();
    // Puts the soldiers in formation first, so the flight to cover has something to clear.
    Update();
    SimHuman* west = AddEnemy(KvVector3(0.5f, 9.0f, 0.0f));
    SimHuman* east = AddEnemy(KvVector3(6.0f, 9.0f, 0.0f));
    for (SimHuman* enemy : {west, east}) {
        ThreatRecord threat;
        threat.mObjectId = static_cast<uint32_t>(enemy->GetId());
        threat.mPosition = enemy->GetPosition();
        mTeam->mThreats.push_back(threat);
    }
    // A destroyed time is enough for the vehicle to count as dead. It can still be found by its
    // id, so this takes the other way to the ending than a missing vehicle does.
    mVehicle.mCurrentState.mDestroyedTime = 1.0f;
    ASSERT_TRUE(mVehicle.IsDead());
    EXPECT_EQ(Update(), 1);
    const KvVector3 w = west->GetPosition();
    const KvVector3 e = east->GetPosition();
    // Both enemies are 4 units away in y. Squared distances to west and east are 18.25 and 32 for
    // the first soldier, 22.25 and 25 for the second, 28.25 and 20 for the third, so only the
    // third flees the eastern one.
    ExpectDispersedFrom({w, w, e});
}

TEST_F(EscortVehicleTest, ANameOfNoVehicleEndsItAndWithoutThreatsEachCoversWhereHeStands) {
    // Escort is not called, so the id stays at -1 and the search must go by name.
    mEscort.mVehicleName = KvString("Nothing");
    EXPECT_EQ(Update(), 1);
    std::vector<KvVector3> own;
    for (int32_t i = 0; i < 3; ++i) {
        // These positions are what the soldiers get as their point when the team has no threats.
        own.push_back(mTeam->GetMember(i)->mPosition);
    }
    ExpectDispersedFrom(own);
}

TEST_F(EscortVehicleTest, TheStreamIsNameSpacingAndStartedFlag) {
    Escort();
    mEscort.mStarted = 1;
    KvBinaryWriter name;
    // The name's bytes are taken from the string writer itself, so this test fixes its place in
    // the stream and not its encoding.
    WriteKvString(name, KvString("Truck"));
    std::vector<uint8_t> expected = {0x00, 0x00, 0x00, 0x00};
    expected.insert(expected.end(), name.Bytes().begin(), name.Bytes().end());
    // The spacing of 2.5 is 0x40200000 as a float, stored low byte first, followed by the started
    // flag.
    for (const int b : {0x00, 0x00, 0x20, 0x40, 0x01}) {
        expected.push_back(static_cast<uint8_t>(b));
    }
    KvBinaryWriter out;
    mEscort.Write(out);
    EXPECT_EQ(out.Bytes(), expected);
    EscortVehicleBehavior back;
    KvBinaryReader in(expected.data(), expected.size(), "escort");
    back.Read(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_EQ(back.mVehicleName, KvString("Truck"));
    EXPECT_EQ(back.mSpacing, 2.5f);
    EXPECT_EQ(back.mStarted, 1);
    EXPECT_EQ(back.mVehicleId, -1) << "found again by name";
}

} // namespace
