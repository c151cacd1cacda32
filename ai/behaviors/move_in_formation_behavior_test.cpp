/*
 * Checks how a follower finds and keeps his place behind a leader in an open yard, by single
 * updates and by direct calls to ComputeFormationPoint(). The fixture writes the leader's trail
 * and the team's heading by hand, and most tests set slot 1 to (15, 20), so the expected distances
 * can be worked out on paper. Step() puts the follower where a case wants him and runs one update;
 * the checks then read his controls, goal and gait and the behaviour's own flags. A counting child
 * shows whether the update ran an existing child or cut it short.
 */
#include "ai/behaviors/move_in_formation_behavior.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/behaviors/location_behavior.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "ai/vehicle/ai_vehicle.h"
#include "foundation/memory/memory_pool.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "objects/human/sim_human_state.h"
#include "objects/vehicles/sim_vehicle.h"
#include "testsupport/ai/ai_team_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/world/sim_scene_builder.h"
#include "world/rooms/sim_level.h"

namespace {

// A child that never ends by itself, so only the formation's own rules take it away.
class FormTestHold final : public AIBehaviorOf<251, 4, 0> {
public:
    explicit FormTestHold(int32_t* runs = nullptr) : mRuns(runs) {}
    void UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) override {
        (void)soldier, (void)done, (void)push;
        // Counting is optional, since the pool test needs a child but no count.
        if (mRuns) {
            ++*mRuns;
        }
    }
    // Outlives the child, which the formation may delete.
    int32_t* mRuns;
};

// An open yard of 40 x 40; Alpha Team's point man at (20, 20) heading east, his follower in slot 1.
class MoveInFormationBehaviorTest : public AITeamTest {
protected:
    void SetUp() override {
        AITeamTest::SetUp();
        mLeader = AddMember(KvVector3(20, 20, 0));
        mFollower = AddMember(KvVector3(10, 20, 0));
        Frame();
        ASSERT_NE(mFollower->mHuman, nullptr);
        // Looked up half a metre above the floor. The follower and the trail share this level;
        // were they on different ones, the follower would be sent to the trail point instead of
        // his slot.
        mYardLevel = gKvSimScene->FindLevelAt(KvVector3(20, 20, 0.5f));
        ASSERT_NE(mYardLevel, nullptr);
        mFollower->mFormationSlot = 1;
        mTeam->mHeading = KvVector3(1, 0, 0);
        Trail(3);
    }
    void TearDown() override {
        // The members stand in mYard, which belongs to this derived fixture and is destroyed
        // before the base's members would be. They have to go first.
        mMembers.clear();
        AITeamTest::TearDown();
    }
    // The leader's last `count` points, a metre apart west of him, newest first.
    void Trail(int32_t count) {
        mLeader->mTrailCount = count;
        for (int32_t i = 0; i < count; ++i) {
            // Newest first, so index 0 is x 19, index 1 is x 18 and index 2 is x 17. Slot 1
            // therefore falls back to (18, 20).
            mLeader->mTrailPoints[i] = KvVector3(19.0f - static_cast<float>(i), 20, 0);
            mLeader->mTrailLevels[i] = mYardLevel;
        }
    }
    std::unique_ptr<MoveInFormationBehavior> Follow() {
        auto follow = std::make_unique<MoveInFormationBehavior>();
        follow->SetLeader(mLeader);
        return follow;
    }
    // Places the follower, empties his controls so Walks() reflects this update alone, and returns
    // the done flag.
    bool Step(MoveInFormationBehavior& follow, const KvVector3& at) {
        mFollower->mPosition = at;
        mFollower->mLevel = mYardLevel;
        mFollower->mControls->Reset();
        uint8_t done = 0;
        AIBehavior* push = nullptr;
        follow.UpdateSoldier(mFollower, &done, &push);
        return done != 0;
    }
    bool Walks() const { return (mFollower->mControls->mActionFlags & SimHuman::kInputForward) != 0; }

    TsBuiltScene mYard{TsFlatRoomScene("1yard", 0, 0, 40, 40, {}), true};
    AISoldier* mLeader = nullptr;
    AISoldier* mFollower = nullptr;
    KvSimLevel* mYardLevel = nullptr;
};

TEST_F(MoveInFormationBehaviorTest, NearHisPointOrAheadOfItWithinFiveMetresHeStandsInFormation) {
    mTeam->mSlots[1] = KvVector3(15, 20, 0);
    const struct {
        const char* name;
        KvVector3 at;
        bool inFormation;
        bool walks;
    } cases[] = {
        {"a metre off", KvVector3(15, 21, 0), true, false},
        {"two metres behind", KvVector3(13, 20, 0), false, true},
        {"four metres ahead", KvVector3(19, 20.5f, 0), true, false},
        {"six metres ahead", KvVector3(21, 20, 0), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto follow = Follow();
        follow->mBlockedTime = 0.5f;
        int32_t runs = 0;
        follow->mChildren->PushFront(new FormTestHold(&runs));
        EXPECT_FALSE(Step(*follow, c.at));
        EXPECT_EQ(follow->mInFormation, c.inFormation);
        EXPECT_EQ(Walks(), c.walks);
        EXPECT_EQ(runs, 0) << "a clear line to the point cuts the old child short";
        // Compares pointers, which is enough to pick out the first row. The blocked time is
        // checked there because reaching the point resets it, whereas the man waiting ahead
        // returns before any reset.
        if (c.name == cases[0].name) {
            EXPECT_TRUE(follow->mChildren->IsEmpty());
            EXPECT_FLOAT_EQ(follow->mBlockedTime, 0.0f);
        }
        // The goal is set before the rules for standing apply, so it is the slot's point in each
        // row, whether he walks or not.
        EXPECT_FLOAT_EQ(mFollower->mGoal.x, 15.0f);
        EXPECT_FLOAT_EQ(mFollower->mGoalClosestSq, 998001.0f);
    }
}

// The two distances lie on either side of the 3.3 m limit: 2.5 m is 6.25 squared against 10.89,
// 3.5 m is 12.25. A follower who already runs is held to 1.65 m instead, so 2.5 m is far for him.
// A leader backing up gives gait 1 at both distances.
TEST_F(MoveInFormationBehaviorTest, ARunningLeaderHurriesHisFollowersUnlessHeIsBackingUp) {
    mTeam->mSlots[1] = KvVector3(15, 20, 0);
    const struct {
        const char* name;
        uint16_t leaderFlags;
        uint16_t ownFlags;
        float metres;
        int32_t gait;
    } cases[] = {
        {"near, leader walking", 0, 0, 2.5f, 1},
        {"far, leader walking", 0, 0, 3.5f, 2},
        {"near, leader running", SimHuman::kInputRun, 0, 2.5f, 2},
        {"near, leader running backward", SimHuman::kInputRun | SimHuman::kInputBackward, 0, 2.5f, 1},
        {"far, leader backing up", SimHuman::kInputBackward, 0, 3.5f, 1},
        {"near, himself running", 0, SimHuman::kInputRun, 2.5f, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mLeader->mHuman->mState.mActionFlags = c.leaderFlags;
        mFollower->mHuman->mState.mActionFlags = c.ownFlags;
        // Zero is not a value the update chooses, so the gait checked below must have been written
        // by this step.
        mFollower->mGait = 0;
        auto follow = Follow();
        Step(*follow, KvVector3(15.0f - c.metres, 20, 0));
        EXPECT_EQ(mFollower->mGait, c.gait);
    }
    // Ten metres away he would be given gait 2; the 7 shows that the lock kept the update from
    // touching it.
    mFollower->mGaitLocked = 1;
    mFollower->mGait = 7;
    auto locked = Follow();
    Step(*locked, KvVector3(5, 20, 0));
    EXPECT_EQ(mFollower->mGait, 7) << "a locked gait is left alone";
}

// The counting child plays the part of a detour, and setting mBehaviorTime to now stands for the
// moment it was planned.
TEST_F(MoveInFormationBehaviorTest, ADetourRoundAStoppedVehicleIsNotPlannedAgainForTenSeconds) {
    mTeam->mSlots[1] = KvVector3(15, 20, 0);
    auto follow = Follow();
    int32_t runs = 0;
    follow->mChildren->PushFront(new FormTestHold(&runs));
    mFollower->mBehaviorTime = Now();
    const float start = Now();
    // The five updates come at 0, 1.9, 3.8, 5.7 and 7.6 seconds, and the clock ends at 9.5, still
    // inside the hold. The 600 ms that follow bring it to 10.1, so the next update is free to cut
    // the child.
    for (int frame = 0; frame < 5; ++frame) {
        Step(*follow, KvVector3(10, 20, 0));
        Advance(1900);
    }
    EXPECT_LT(Now() - start, 10.0f);
    EXPECT_EQ(runs, 5) << "the detour goes on";
    Advance(600);
    Step(*follow, KvVector3(10, 20, 0));
    EXPECT_TRUE(follow->mChildren->IsEmpty()) << "ten seconds on, a clear line ends it";
    EXPECT_TRUE(Walks());

    // Within the ten seconds he heads for the leader's trail point, not the slot.
    mFollower->mBehaviorTime = Now();
    Step(*follow, KvVector3(10, 20, 0));
    // Trail point 1 is at x 18, whereas the slot is at x 15, so the two answers cannot be
    // confused.
    EXPECT_FLOAT_EQ(mFollower->mGoal.x, 18.0f);
}

// Each row makes ComputeFormationPoint() return false for its own reason. One trail point has no
// index 1; slot 6 has a trail point but no place among the team's six; slots 9 and 7 lie past the
// last index, 6, of a seven-point trail. The result must be a follower who stands and stays in the
// behaviour, not one who ends it.
TEST_F(MoveInFormationBehaviorTest, TooFewTrailPointsOrASlotBeyondTheTablesLeaveHimStandingInFormation) {
    mTeam->mSlots[1] = KvVector3(15, 20, 0);
    const struct {
        const char* name;
        int32_t trail;
        uint32_t slot;
        bool followTrail;
    } cases[] = {
        {"one trail point for slot 1", 1, 1, false},
        {"slot 6 of six", 7, 6, false},
        {"slot 9 on the trail", 7, 9, true},
        {"slot 7 on a full trail", 7, 7, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Trail(c.trail);
        mFollower->mFormationSlot = c.slot;
        auto follow = Follow();
        follow->mFollowTrail = c.followTrail;
        // The follower is put far from the slot and the trail, so his standing still cannot come
        // from being near a point.
        EXPECT_FALSE(Step(*follow, KvVector3(5, 20, 0)));
        EXPECT_TRUE(follow->mInFormation);
        EXPECT_FALSE(Walks());
    }
}

// The expected x is 20 - 2 - 3 - 1.65 = 13.35: position, rear of the box, gap and spacing. Across,
// slot 0 is 20 + 1 + 1.5 = 22.5 and slot 1 is 20 - 1 - 2.25 = 16.75. Heading north the same
// offsets turn, and slot 0 lands at (17.5, 13.35). The z of 0.05 is the lift above the floor.
TEST_F(MoveInFormationBehaviorTest, BehindAVehicleTheSlotsLieBeyondItsSidesAndBehindItsRear) {
    SimVehicle truck(KvString("truck"));
    truck.SetId(70);
    mObjects.Add(70, &truck);
    truck.mBox.mMin = KvVector3(-2, -1, 0);
    truck.mBox.mMax = KvVector3(2, 1, 2);
    truck.mWorldPosition = KvVector3(20, 20, 0);
    truck.mTransformDirty = 0;
    truck.mNodeDirty = 0;
    AIGroundVehicle driver;
    driver.mObjectId = 70;
    driver.mVehicle = &truck;
    driver.mTrailCount = 7;
    for (int32_t i = 0; i < 7; ++i) {
        driver.mTrailPoints[i] = KvVector3(19.0f - static_cast<float>(i), 20, 0);
        driver.mTrailRooms[i] = mYardLevel->mRoom;
    }
    const struct {
        float heading;
        uint32_t slot;
        KvVector3 point;
    } cases[] = {
        {0.0f, 0, KvVector3(13.35f, 22.5f, 0.05f)},
        {0.0f, 1, KvVector3(13.35f, 16.75f, 0.05f)},
        {0.0f, 2, KvVector3(13.35f, 24.0f, 0.05f)},
        {0.0f, 3, KvVector3(13.35f, 15.25f, 0.05f)},
        // Heading north: behind is south, the box's max y side lies west.
        {1.5707963f, 0, KvVector3(17.5f, 13.35f, 0.05f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.heading << " slot " << c.slot);
        truck.mWorldOrientation = KvQuaternion(KvVector3(0, 0, 1), c.heading);
        mFollower->mFormationSlot = c.slot;
        // Without the same level as the trail, the answer would be the trail point and the box
        // would not be tested.
        mFollower->mLevel = mYardLevel;
        MoveInFormationBehavior follow;
        KvVector3 point;
        KvSimLevel* level = nullptr;
        KvVector3 direction;
        // Starts as true so that the check below proves the call wrote false.
        bool fast = true;
        ASSERT_TRUE(follow.ComputeFormationPoint(mFollower, &driver, point, level, direction, fast));
        EXPECT_NEAR(point.x, c.point.x, 1e-4f);
        EXPECT_NEAR(point.y, c.point.y, 1e-4f);
        EXPECT_NEAR(point.z, c.point.z, 1e-4f);
        EXPECT_EQ(level, mYardLevel);
        EXPECT_FALSE(fast) << "a vehicle never hurries them";
    }
    // The slot past the trail's end has no point: slot k reads trail point k + 1.
    mFollower->mFormationSlot = 6;
    MoveInFormationBehavior follow;
    KvVector3 point;
    KvSimLevel* level = nullptr;
    KvVector3 direction;
    bool fast = false;
    // Slot 6 would need trail point 7, but the seven points end at index 6.
    EXPECT_FALSE(follow.ComputeFormationPoint(mFollower, &driver, point, level, direction, fast));
    // The object table holds a plain pointer to the local truck, so the entry is emptied before
    // the truck goes out of scope.
    mObjects.Add(70, nullptr);
}

// Covers the two ways a leader is lost: he still resolves but is dead, or his id leads nowhere.
// Both must set done, since a soldier left following would have no point to go to.
TEST_F(MoveInFormationBehaviorTest, ALeaderWhoIsDeadOrNoLongerResolvesEndsIt) {
    mTeam->mSlots[1] = KvVector3(15, 20, 0);
    auto follow = Follow();
    EXPECT_FALSE(Step(*follow, KvVector3(10, 20, 0)));
    mLeader->mHuman->mState.mFirstHitTime = Now();
    EXPECT_TRUE(Step(*follow, KvVector3(10, 20, 0))) << "dead";
    // Brought back to life, so that the second half can end only because of the id.
    mLeader->mHuman->mState.mFirstHitTime = SimHuman::kAlive;

    auto loaded = Follow();
    loaded->mLeaderId = 999;
    loaded->mLeader = nullptr;
    EXPECT_TRUE(Step(*loaded, KvVector3(10, 20, 0))) << "an id that no longer resolves";
}

TEST_F(MoveInFormationBehaviorTest, TheStreamFormIsPinnedAndAPooledRecordComesBackClean) {
    auto follow = Follow();
    follow->mBlockedTime = 0.75f;
    KvBinaryWriter out;
    follow->Write(out);
    TsBytes expected;
    // Two 16-bit values from the base, then the leader's id and the blocked time, 12 bytes in all.
    // The spacing and the flags are left out.
    expected.U16(0).U16(0).I32(mLeader->mHumanObjectId).F32(0.75f);
    EXPECT_EQ(out.Bytes(), expected.Bytes());
    EXPECT_EQ(out.Size(), 4 + MoveInFormationBehavior::kRecordSize);
    MoveInFormationBehavior loaded;
    KvBinaryReader in(out.Data(), out.Size(), "follow");
    loaded.Read(in);
    ASSERT_TRUE(in.Ok());
    // Read() leaves the pointer empty; until FindLeader() runs, the id is all the record knows of
    // its leader.
    EXPECT_EQ(loaded.mLeader, nullptr);
    EXPECT_EQ(loaded.FindLeader(), mLeader) << "found again by the id";

    KvMemoryPool<MoveInFormationBehavior> pool("MoveInFormationBehavior", 1, 2, 1);
    MoveInFormationBehavior* taken = pool.Get();
    // Taken straight from a pool and not through Create(), the record is told by hand which pool
    // Release() should return it to.
    taken->mPool = &pool;
    taken->SetLeader(mLeader);
    taken->mSpacing = 4.0f;
    taken->mBlockedTime = 2.0f;
    taken->mFollowTrail = true;
    taken->mInFormation = true;
    taken->mChildren->PushFront(new FormTestHold());
    taken->Release();
    MoveInFormationBehavior* again = pool.Get();
    // It must be the same record, or the defaults checked below would say nothing about the reset.
    ASSERT_EQ(again, taken);
    EXPECT_EQ(again->mLeader, nullptr);
    EXPECT_EQ(again->mLeaderId, -1);
    EXPECT_FLOAT_EQ(again->mSpacing, 1.65f);
    EXPECT_FLOAT_EQ(again->mBlockedTime, 0.0f);
    EXPECT_FALSE(again->mFollowTrail);
    EXPECT_FALSE(again->mInFormation);
    EXPECT_TRUE(again->mChildren->IsEmpty());
    EXPECT_EQ(again->GetType(), 3);
    pool.GiveBack(again);
}

} // namespace
