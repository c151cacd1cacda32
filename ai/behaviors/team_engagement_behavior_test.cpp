/*
 * Checks which fight an engagement chooses, when it ends and what survives saving. The first test
 * walks a table of earlier tasks and room pairs, rebuilding the team's stack for every row and
 * reading the chosen child's type. The remaining tests cover a missing leader, the exact edge of
 * the quiet time, and a loaded engagement that must choose afresh. Update and Enemy are the shared
 * helpers: one runs a single step, the other places an enemy and makes the team aware of him.
 */
#include "ai/behaviors/team_engagement_behavior.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/behaviors/defend_zone_behavior.h"
#include "ai/behaviors/delay_behavior.h"
#include "ai/behaviors/escort_vehicle_behavior.h"
#include "ai/behaviors/team_defend_zone_behavior.h"
#include "ai/behaviors/team_patrol_zone_behavior.h"
#include "ai/team/ai_platoon.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/ai/structure_test_fixture.h"

namespace {

class TeamEngagementTest : public AIStructureTest {
protected:
    uint8_t Update(AIBehavior& behavior) {
        uint8_t done = 0;
        AIBehavior* push = nullptr;
        behavior.UpdateFireTeam(mTeam, &done, &push);
        // An engagement keeps its fight in its own children, so it must not hand one back through
        // push.
        EXPECT_EQ(push, nullptr);
        return done;
    }
    // An enemy standing in the room, known to the team.
    void Enemy(KvSimRoom* room, const KvVector3& at) {
        SimHuman* enemy = AddEnemy(at);
        SeeEnemyIn(room, at, static_cast<uint32_t>(enemy->GetId()));
    }
};

TEST_F(TeamEngagementTest, TheFightIsChosenFromWhatTheTeamDidAndWhereThePointManAndEnemyStand) {
    enum Below { kNothing, kEscort, kPatrol, kDefence };
    const struct {
        // Types expected below: 40 attack structure, 41 defend structure, 42 defend zone, 43
        // defend vehicle, 44 open fight.
        const char* what;
        Below below;
        bool platoonStation;
        // Rooms by their place in the scene: 0 yard, 1 hall, 2 south, 3 north; -1 for no enemy.
        int pointMan;
        int enemy;
        int32_t type;
        bool engageFlag;
    } cases[] = {
        {"escorting, indoors, enemy outdoors", kEscort, false, 1, 0, 43, true},
        {"escorting, outdoors, enemy indoors", kEscort, false, 0, 2, 43, true},
        {"holding a zone", kDefence, false, 1, 0, 42, true},
        {"patrolling, the platoon has a station", kPatrol, true, 0, 0, 42, true},
        {"patrolling, the platoon has none: the rooms decide", kPatrol, false, 0, 2, 40, true},
        {"indoors, enemy outdoors", kNothing, false, 1, 0, 41, true},
        {"indoors, enemy indoors", kNothing, false, 1, 3, 41, true},
        {"outdoors, enemy indoors", kNothing, false, 0, 2, 40, true},
        {"outdoors, enemy outdoors", kNothing, false, 0, 0, 44, false},
        {"outdoors, no enemy left", kNothing, false, 0, -1, 44, false},
    };
    AIPlatoon* platoon = mAI.GetPlatoonAI(0, 0);
    ASSERT_NE(platoon, nullptr);
    for (const auto& c : cases) {
        mTeam->GetBehaviors()->Clear();
        // Team and platoon are shared by all rows. A threat left over from one row would spoil the
        // row without an enemy, and a leftover station would turn a plain patrol into a zone
        // defence.
        mTeam->mThreats.clear();
        platoon->mPositions.clear();
        if (c.platoonStation) {
            platoon->AddPosition(1, KvVector3(5.0f, 5.0f, 0.0f), KvVector3(1.0f, 0.0f, 0.0f), 1.0f, 0, true);
        }
        switch (c.below) {
        case kEscort:
            mTeam->GetBehaviors()->PushFront(new EscortVehicleBehavior());
            break;
        case kPatrol:
            mTeam->GetBehaviors()->PushFront(new TeamPatrolZoneBehavior());
            break;
        case kDefence:
            mTeam->GetBehaviors()->PushFront(new TeamDefendZoneBehavior());
            break;
        case kNothing:
            break;
        }
        auto* engagement = new TeamEngagementBehavior();
        // Pushed last so that it lies above the earlier task, which Choose looks for at index 1.
        mTeam->GetBehaviors()->PushFront(engagement);
        StandIn(mBuilt->Scene().mRooms[c.pointMan]);
        if (c.enemy >= 0) {
            KvSimRoom* room = mBuilt->Scene().mRooms[c.enemy];
            // One unit in from the low corner of the room's first floor box, so that the enemy
            // stands inside that room.
            Enemy(room, room->mLevels[0]->mFloorBox.mMin + KvVector3(1.0f, 1.0f, 0.0f));
        }
        // Starts from the opposite value, so a choice that failed to write the flag would be
        // caught.
        mTeam->mEngageFlag = !c.engageFlag;
        EXPECT_EQ(Update(*engagement), 0) << c.what;
        const AIBehavior* fight = engagement->mChildren->GetTypedAt(0);
        ASSERT_NE(fight, nullptr) << c.what;
        EXPECT_EQ(fight->GetType(), c.type) << c.what;
        EXPECT_EQ(mTeam->mEngageFlag, c.engageFlag) << c.what;
        EXPECT_EQ(engagement->IsDefendingZone(), c.type == 42) << c.what;
        EXPECT_EQ(engagement->IsDefendingVehicle(), c.type == 43) << c.what;
    }
}

TEST_F(TeamEngagementTest, WithoutAUsablePointManTheEngagementEndsAtOnce) {
    TeamEngagementBehavior engagement;
    mTeam->mLeader = nullptr;
    EXPECT_EQ(Update(engagement), 1);
    // Choose was not reached, so no fight was pushed.
    EXPECT_TRUE(engagement.mChildren->IsEmpty());
}

TEST_F(TeamEngagementTest, ItEndsStrictlyMoreThanTwentySecondsAfterTheLastThreatIsGone) {
    Enemy(mYard, KvVector3(8.0f, 8.0f, 0.0f));
    TeamEngagementBehavior engagement;
    Update(engagement);
    // A fight that never ends by itself: a wait of eleven days.
    engagement.mChildren->Clear();
    engagement.mChildren->PushFront(new DelayBehavior(1.0e6f));
    // Gives the point man an order of his own, so that the reset at the end can be seen.
    mPointMan->GetBehaviors()->PushFront(new DelayBehavior(1.0e6f));
    // A known threat keeps the engagement going, whatever the time of last contact.
    EXPECT_EQ(Update(engagement), 0);
    mTeam->mThreats.clear();
    const float now = Now();
    mTeam->mLastContactTime = now - 20.0f;
    // Makes sure that float rounding left exactly 20, since the next check is about that very
    // value.
    ASSERT_EQ(now - mTeam->mLastContactTime, 20.0f);
    EXPECT_EQ(Update(engagement), 0) << "20 s exactly is not yet over";
    // Moves the last contact back by one representable float, the smallest step past the limit.
    mTeam->mLastContactTime = std::nextafter(now - 20.0f, -1000.0f);
    EXPECT_EQ(Update(engagement), 1);
    EXPECT_TRUE(mPointMan->GetBehaviors()->IsEmpty()) << "the soldiers' orders are reset";
}

TEST_F(TeamEngagementTest, ALoadedEngagementChoosesAgain) {
    TeamEngagementBehavior engagement;
    // Set before writing, so a flag that did reach the stream would show up as extra bytes or in
    // the loaded copy.
    engagement.mStarted = true;
    KvBinaryWriter out;
    engagement.Write(out);
    EXPECT_EQ(out.Bytes(), (std::vector<uint8_t>{0, 0, 0, 0})) << "the base form alone";
    TeamEngagementBehavior loaded;
    KvBinaryReader in(out.Data(), out.Size(), "engagement");
    loaded.Read(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_FALSE(loaded.mStarted);
}

} // namespace
