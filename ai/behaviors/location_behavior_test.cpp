/*
 * Drives a walk to a point one update at a time and checks what it leaves in the soldier's
 * controls, in its own fields and in the log. The fixture puts one armed soldier in a box room;
 * Walk() builds a walk, Place() sets where the soldier stands and Run() gives the walk one update.
 * The cases go through arrival, blocked lines, parked vehicles, where he looks, firing on the
 * move, targets without a level, and the stream and pool forms of the record. Order matters, since
 * a walk carries state such as its path mode from one update to the next.
 */
#include "ai/behaviors/location_behavior.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ai/soldier/ai_perception.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "objects/human/sim_human_state.h"
#include "testsupport/ai/ai_armed_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/world/sim_scene_builder.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"

namespace {

// The rifleman walks in the box room; each step is one update of the behaviour alone, with the
// soldier put where the test wants him.
class LocationBehaviorTest : public AIArmedTest {
protected:
    void SetUp() override {
        AITeamTest::SetUp();
        mSoldier = AddArmedMember(KvVector3(2, 5, 0));
        Frame();
        // The tests reach through the human and the controls without further checks, so the setup
        // stops here if the frame has not given the soldier his human.
        ASSERT_NE(mSoldier->mHuman, nullptr);
        mHuman = mMembers[0].get();
        // The character's collision cylinder comes with its model, which the tests do not load.
        mHuman->mCylinder2DHeight = 1.8f;
        Place(KvVector3(2, 5, 0), BoxLevel());
    }
    KvSimLevel* BoxLevel() { return mScene.Room(0).mLevels[0]; }
    // Position, body point and level are set together so that the walk does not see a soldier half
    // moved. A null level is allowed and stands for a soldier who is on no level.
    void Place(const KvVector3& at, KvSimLevel* level) {
        mSoldier->mPosition = at;
        mSoldier->mBodyPoint = at;
        mSoldier->mLevel = level;
    }
    // One update of the behaviour from fresh controls; the done flag.
    bool Run(LocationBehavior& walk) {
        // The reset makes Forward() and Firing() tell what this one update asked for, not what an
        // earlier one left behind.
        mSoldier->mControls->Reset();
        uint8_t done = 0;
        AIBehavior* push = nullptr;
        walk.UpdateSoldier(mSoldier, &done, &push);
        EXPECT_EQ(push, nullptr);
        return done != 0;
    }
    bool Forward() const { return (mSoldier->mControls->mActionFlags & SimHuman::kInputForward) != 0; }
    bool Firing() const { return (mSoldier->mControls->mItemFlags & SimHuman::kActionTrigger) != 0; }
    // The caller owns the walk. Tests that push it into a behaviour list call release() on it,
    // because the list then takes it over.
    std::unique_ptr<LocationBehavior> Walk(const KvVector3& to, KvSimLevel* level) {
        auto walk = std::make_unique<LocationBehavior>();
        EXPECT_TRUE(walk->SetLocation(to, level));
        return walk;
    }

    AISoldier* mSoldier = nullptr;
    SimHuman* mHuman = nullptr;
};

// The first update fixes the approach direction, here (1, 0) from (2, 5) to (6, 5). The table then
// asks HasArrived() directly, without further updates, so each position is judged against that
// same direction.
TEST_F(LocationBehaviorTest, ArrivalIsWithinTheRadiusAndPastThePointAlongTheApproach) {
    auto here = Walk(KvVector3(2, 5, 0), BoxLevel());
    EXPECT_TRUE(Run(*here)) << "a target at the soldier ends at once";
    EXPECT_FALSE(Forward());

    auto walk = Walk(KvVector3(6, 5, 0), BoxLevel());
    EXPECT_FALSE(Run(*walk));
    EXPECT_TRUE(Forward());
    EXPECT_NEAR(walk->mApproachDir.x, 1.0f, 1e-3f);
    // With the target at (6, 5) and a radius of 1.65, a point at x 7.7 is 1.7 away and fails on
    // distance. The point (5.8, 6.0) is about 1.02 away, inside the radius, but 0.2 short of the
    // target along the approach, so it fails on direction. At 5.99 he is also short, yet the
    // centimetre left is too little for direction to count.
    const struct {
        const char* name;
        KvVector3 at;
        bool arrived;
    } cases[] = {
        {"overshot by half a metre, a little aside", {6.5f, 5.3f, 0}, true},
        {"a metre past", {7.0f, 5.0f, 0}, true},
        {"beyond the radius", {7.7f, 5.0f, 0}, false},
        {"a metre short", {5.0f, 5.0f, 0}, false},
        {"beside it, more than 76.5 degrees off the approach", {5.8f, 6.0f, 0}, false},
        {"within two centimetres, short", {5.99f, 5.0f, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Place(c.at, BoxLevel());
        EXPECT_EQ(walk->HasArrived(mSoldier, walk->mTarget, walk->mArrivalRadius), c.arrived);
    }
    // The same spot counted as arrival in the table, so the missing level alone must turn the
    // answer.
    Place(KvVector3(6.5f, 5.3f, 0), nullptr);
    EXPECT_FALSE(walk->HasArrived(mSoldier, walk->mTarget, walk->mArrivalRadius)) << "on another level";
    Place(KvVector3(6.5f, 5.3f, 0), BoxLevel());
    EXPECT_TRUE(Run(*walk));
}

// The wall stands at x 5 from y 3 to y 7, right across the line from (2, 5) to (8, 5). Path mode,
// once entered, must outlast the wall; a walk read from a stream starts again without it.
TEST_F(LocationBehaviorTest, ABlockedLineTurnsToPathModeForGoodAndALoadedWalkGoesStraight) {
    TsBuiltScene yard(TsFlatRoomScene("yard", 0, 0, 10, 10, {TsWall({5, 3}, {5, 7}, {-1, 0}, 0, 3)}), true);
    KvSimLevel* level = yard.Room(0).mLevels[0];
    Place(KvVector3(2, 5, 0), level);
    auto walk = Walk(KvVector3(8, 5, 0), level);
    Run(*walk);
    EXPECT_TRUE(walk->mUsePath);
    EXPECT_FALSE(Forward()) << "no step into the wall";
    // Past the wall the line is clear, but the walk keeps to its path.
    Place(KvVector3(6, 5, 0), level);
    Run(*walk);
    EXPECT_TRUE(walk->mUsePath);

    // The legs of its path are the stack's to save; the walk's own fields are what matter here.
    walk->mChildren->Clear();
    KvBinaryWriter out;
    walk->Write(out);
    LocationBehavior loaded;
    KvBinaryReader in(out.Data(), out.Size(), "location");
    loaded.Read(in);
    ASSERT_TRUE(in.Ok());
    // Path mode and the search are not part of the stream, while the level is found again from the
    // saved point. From (6, 5) the loaded walk has a clear line and goes straight, where the
    // original was still on its path.
    EXPECT_FALSE(loaded.mUsePath);
    EXPECT_EQ(loaded.mPath, nullptr);
    EXPECT_EQ(loaded.mLevel, level);
    EXPECT_FALSE(Run(loaded));
    EXPECT_TRUE(Forward());
    EXPECT_FALSE(loaded.mUsePath);
}

// The truck stands at (4, 5), on the line from (2, 5) to (8, 5), and is handed to the walk as a
// contact of the human.
TEST_F(LocationBehaviorTest, AParkedVehicleAsksOneDetourEveryTwoSecondsAtMost) {
    AITestVehicle truck;
    truck.mAt = KvVector3(4, 5, 0);
    truck.mLevel = BoxLevel();
    mHuman->mContacts[0] = &truck;
    mHuman->mContactCount = 1;
    auto walk = Walk(KvVector3(8, 5, 0), BoxLevel());
    const struct {
        uint64_t after;
        float speed;
        bool detour;
    } cases[] = {{0, 0.0f, true}, {1000, 0.0f, false}, {1100, 0.0f, true}, {2100, 3.0f, false}};
    // The waits add up, so the updates fall at 0, 1000, 2100 and 4200 ms. The second comes too
    // soon after the first detour, the third is 2100 ms after it. The fourth has waited long
    // enough again, so there it is the truck's speed of 3 that prevents a detour.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.after << " ms later at " << c.speed);
        Advance(c.after);
        truck.mVelocity = KvVector3(c.speed, 0, 0);
        // Emptied before each update, so a child found afterwards was put there by this one.
        walk->mChildren->Clear();
        Run(*walk);
        EXPECT_EQ(!walk->mChildren->IsEmpty(), c.detour);
    }
    // The human keeps a plain pointer to the truck and outlives it, so the contact is taken back
    // before the truck leaves scope.
    mHuman->mContactCount = 0;
    mHuman->mContacts[0] = nullptr;
}

// Two arrangements are covered: a following walk on the soldier's own stack, and a following leg
// among the children of a single walk. In both he must look past the point he is walking to.
TEST_F(LocationBehaviorTest, AChainOfPointsMakesTheSoldierLookAtTheNextOne) {
    AIBehaviorStack* stack = mSoldier->GetBehaviors();
    stack->PushBack(Walk(KvVector3(4, 5, 0), BoxLevel()).release());
    stack->PushBack(Walk(KvVector3(8, 8, 0), BoxLevel()).release());
    mSoldier->mBehaviorFlag = 0;
    // The top is the walk pushed first, to (4, 5); the point to look at comes from the one behind
    // it, (8, 8).
    Run(*static_cast<LocationBehavior*>(stack->GetTop()));
    EXPECT_EQ(mSoldier->mBehaviorFlag, 1);
    EXPECT_FLOAT_EQ(mSoldier->mBehaviorPoint.x, 8.0f);
    EXPECT_FLOAT_EQ(mSoldier->mBehaviorPoint.y, 8.0f);
    stack->Clear();

    // Legs of a path: the next leg's first point.
    auto walk = Walk(KvVector3(8, 2, 0), BoxLevel());
    auto* first = new AIBehavior();
    first->mChildren->PushBack(Walk(KvVector3(3, 5, 0), BoxLevel()).release());
    auto* second = new AIBehavior();
    second->mChildren->PushBack(Walk(KvVector3(7, 7, 0), BoxLevel()).release());
    walk->mChildren->PushBack(first);
    walk->mChildren->PushBack(second);
    // Cleared again, or the flag from the first half would satisfy the check below. The expected
    // point (7, 7) differs from the walk's own target (8, 2) and from the first leg's (3, 5).
    mSoldier->mBehaviorFlag = 0;
    Run(*walk);
    EXPECT_EQ(mSoldier->mBehaviorFlag, 1);
    EXPECT_FLOAT_EQ(mSoldier->mBehaviorPoint.x, 7.0f);
    EXPECT_FLOAT_EQ(mSoldier->mBehaviorPoint.y, 7.0f);
}

// Each row changes the orders or the sight of the enemy and leaves the rest alike. Suppressing
// fires at a remembered threat; an assault fires on the move when it is to advance at all costs
// and the enemy is seen as well.
TEST_F(LocationBehaviorTest, OnlyASuppressingTeamFiresOnTheMoveAtThreatsItNoLongerSees) {
    SimHuman* enemy = AddEnemy(KvVector3(8, 5.2f, 0));
    ASSERT_EQ(enemy->mLevel, BoxLevel());
    // Their first frames put their eyes where they stand, which is where the team remembers him.
    enemy->Update();
    mHuman->Update();
    const struct {
        const char* name;
        int32_t combat;
        int32_t movement;
        bool perceived;
        bool fires;
    } cases[] = {
        {"suppress, unseen", kCombatROESuppress, kMovementROEAdvance, false, true},
        {"assault at all costs, unseen", kCombatROEAssault, kMovementROEAdvanceAtAllCosts, false, false},
        {"assault at all costs, seen", kCombatROEAssault, kMovementROEAdvanceAtAllCosts, true, true},
        {"assault", kCombatROEAssault, kMovementROEAdvance, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The threat is forgotten and reported afresh for each row, so what one row did to it does
        // not reach the next.
        mTeam->mThreats.clear();
        ASSERT_NE(mTeam->AddOrUpdateThreat(static_cast<uint32_t>(enemy->GetId()), true), nullptr);
        mTeam->mCombatROE = c.combat;
        mTeam->mMovementROE = c.movement;
        // Sight is faked by writing the contact list by hand: one entry holding the enemy, or an
        // empty list with its first entry nulled.
        AIPerception& senses = *mSoldier->mPerception;
        senses.mContactCount = c.perceived ? 1 : 0;
        senses.mContacts[0].mObject = c.perceived ? enemy : nullptr;
        mSoldier->mWeaponControl->mMode = AIWeaponChoice::kFirearm;
        mSoldier->mWeaponControl->mReady = 1;
        // He looks along his walk, which is near enough the aim for the enemy ahead.
        mHuman->mState.mLookDirection = KvVector3(1, 0, 0);
        auto walk = Walk(KvVector3(6, 5, 0), BoxLevel());
        bool fired = false;
        // A burst may have to wait for its time, so the walk gets up to 20 updates 50 ms apart, a
        // full second, before a row counts as not firing.
        for (int frame = 0; frame < 20 && !fired; ++frame) {
            Run(*walk);
            fired = Firing();
            Advance(50);
        }
        EXPECT_EQ(fired, c.fires);
        EXPECT_EQ(walk->mFiring, c.fires);
    }
}

// A vertical look has no horizontal part, so scaling it to unit length would divide by zero.
// FireWhileMoving() must refuse and leave the desired direction as it was, for a look up as well
// as down.
TEST_F(LocationBehaviorTest, LookingStraightDownFiresNothingAndAimsAtNoNaN) {
    SimHuman* enemy = AddEnemy(KvVector3(8, 5, 0));
    mTeam->AddOrUpdateThreat(static_cast<uint32_t>(enemy->GetId()), true);
    mTeam->mCombatROE = kCombatROESuppress;
    mSoldier->mWeaponControl->mReady = 1;
    const KvVector3 before = mSoldier->mDesiredDir;
    for (const KvVector3& look : {KvVector3(0, 0, -1), KvVector3(0, 0, 1)}) {
        mHuman->mState.mLookDirection = look;
        LocationBehavior walk;
        walk.SetLocation(KvVector3(6, 5, 0), BoxLevel());
        walk.mNextBurstTime = -1.0f;
        EXPECT_FALSE(walk.FireWhileMoving(mSoldier));
        EXPECT_TRUE(std::isfinite(mSoldier->mDesiredDir.x) && std::isfinite(mSoldier->mDesiredDir.z));
        EXPECT_FLOAT_EQ(mSoldier->mDesiredDir.x, before.x);
    }
}

// The point (50, 50, 0) lies outside the room. SetLocation() reports that at once, the update ends
// the walk instead of steering to nowhere, and loading warns without failing the stream.
TEST_F(LocationBehaviorTest, TargetsOffEveryLevelEndTheWalkWithTheirLogLines) {
    LocationBehavior walk;
    EXPECT_FALSE(walk.SetLocation(KvVector3(50, 50, 0)));
    EXPECT_TRUE(mLog.Contains("level not found for <50, 50, 0>"));
    // Without a level the update looks again and gives up.
    EXPECT_TRUE(Run(walk));
    EXPECT_TRUE(mLog.Contains("member: level not found for <50, 50, 0>"));

    KvBinaryWriter out;
    walk.Write(out);
    std::vector<uint8_t> bytes = out.Bytes();
    // Skips the 4 bytes of the base and the 12 of the point to reach the byte that says a level
    // was set. Raising it makes Read() look for a level that is not there.
    bytes[4 + 12] = 1;
    LocationBehavior loaded;
    KvBinaryReader in(bytes.data(), bytes.size(), "location");
    loaded.Read(in);
    EXPECT_TRUE(in.Ok());
    EXPECT_EQ(loaded.mLevel, nullptr);
    EXPECT_TRUE(mLog.Contains("warning:  could not find level for location <50, 50, 1>"));
}

// The first half pins the byte layout, since a changed order or width would make saved records
// unreadable. The second dirties a pooled record, gives it back and checks it field by field.
TEST_F(LocationBehaviorTest, TheStreamFormIsPinnedAndAPooledRecordComesBackClean) {
    LocationBehavior walk;
    walk.SetLocation(KvVector3(1, 2, 0), BoxLevel());
    walk.mSetMoveMode = true;
    walk.mMoveMode = 2;
    walk.mSavedMoveMode = 1;
    walk.mNextBurstTime = 4.5f;
    walk.mFiring = true;
    walk.mStarted = true;
    walk.mApproachDir = KvVector3(0, 1, 0);
    KvBinaryWriter out;
    walk.Write(out);
    TsBytes expected;
    expected.U16(0).U16(0);
    // The saved move mode (1) comes before the move mode (2), and of the approach direction only x
    // and y are stored. After the base the fields add up to 44 bytes.
    expected.F32(1).F32(2).F32(0).U8(1).F32(1.65f).U8(1).I32(1).I32(2).F32(4.5f).U8(1).U8(1);
    expected.F32(100000000.0f).F32(0).F32(1);
    EXPECT_EQ(out.Bytes(), expected.Bytes());
    EXPECT_EQ(out.Size(), 4 + LocationBehavior::kRecordSize);

    // A pooled record given back while a search runs hands out no search, no children and the
    // defaults.
    ASSERT_EQ(mAI.Initialize(), 0);
    LocationBehavior* pooled = LocationBehavior::Create();
    ASSERT_NE(pooled->mPool, nullptr);
    TsBuiltScene yard(TsFlatRoomScene("yard", 0, 0, 10, 10, {TsWall({5, 3}, {5, 7}, {-1, 0}, 0, 3)}), true);
    KvSimLevel* level = yard.Room(0).mLevels[0];
    level->AddPathPoint(KvVector3(4, 2, 0));
    Place(KvVector3(2, 5, 0), level);
    pooled->SetLocation(KvVector3(8, 5, 0), level);
    pooled->mArrivalRadius = 3.0f;
    Run(*pooled);
    Run(*pooled);
    ASSERT_NE(pooled->mPath, nullptr);
    // The child comes from the same pool, so releasing the parent has to deal with a pooled child
    // as well.
    pooled->mChildren->PushBack(LocationBehavior::Create());
    pooled->Release();
    LocationBehavior* again = LocationBehavior::Create();
    // Create() must hand out the very same record, or the checks below would look at one that was
    // not used before.
    EXPECT_EQ(again, pooled);
    EXPECT_EQ(again->mPath, nullptr);
    EXPECT_TRUE(again->mChildren->IsEmpty());
    EXPECT_FALSE(again->mUsePath || again->mStarted || again->mFiring || again->mSetMoveMode);
    EXPECT_EQ(again->mArrivalRadius, 1.65f);
    EXPECT_EQ(again->mSavedMoveMode, -1);
    EXPECT_EQ(again->mMaxPathCost, 100000000.0f);
    EXPECT_EQ(again->mLevel, nullptr);
    again->Release();
}

} // namespace
