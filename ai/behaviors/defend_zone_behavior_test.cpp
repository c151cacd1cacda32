/*
 * Calls the zone defence directly on a team whose engagement lies over a zone. Most tests place
 * soldiers and an enemy by coordinates, then read the outcome from two places: the station list,
 * which says who holds what, and the soldiers' behavior stacks, which say what they were sent to
 * do. The last two cover how the defence ends and the bytes it saves.
 */
#include "ai/behaviors/defend_zone_behavior.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/behaviors/escort_vehicle_behavior.h"
#include "ai/behaviors/frag_location_behavior.h"
#include "ai/behaviors/location_behavior.h"
#include "ai/behaviors/run_for_cover_behavior.h"
#include "ai/behaviors/suppress_behavior.h"
#include "ai/behaviors/team_defend_zone_behavior.h"
#include "ai/behaviors/team_engagement_behavior.h"
#include "ai/vehicle/ai_vehicle.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "objects/vehicles/sim_vehicle.h"
#include "testsupport/ai/ai_armed_test_fixture.h"
#include "testsupport/ai/defence_test_fixture.h"
#include "world/rooms/sim_portal.h"
#include "world/sound/room_graph.h"

namespace {

class DefendZoneTest : public AIDefenceTest {};

TEST_F(DefendZoneTest, AZoneSoldierMovingUpFreesHisOldStationInTheSameStep) {
    mPointMan->mPosition = KvVector3(5.0f, 5.0f, 0.0f);
    AISoldier* rear = Soldier(KvVector3(1.0f, 1.0f, 0.0f));
    // The rear soldier is about 11.3 m from this enemy and the point man about 5.7 m, so Advance
    // picks the rear one.
    Enemy(mYard, KvVector3(9.0f, 9.0f, 0.0f));
    TeamDefendZoneBehavior* zone = ZoneUnderEngagement();
    const KvVector3 ahead(0.7071068f, 0.7071068f, 0.0f);
    zone->mStations.push_back(Station(1, KvVector3(1.5f, 1.0f, 0.0f), ahead, 1.0f));
    zone->mStations.push_back(Station(2, KvVector3(5.5f, 5.5f, 0.0f), ahead, 1.0f));
    zone->mStations.push_back(Station(3, KvVector3(0.5f, 0.5f, 0.0f), ahead, 1.0f));
    DefendZoneBehavior defence;
    defence.Deploy(mTeam, zone->mStations);
    ASSERT_EQ(zone->mStations.HeldBy(rear), &zone->mStations[0]) << "the nearest that covers his enemy";
    ASSERT_EQ(zone->mStations.HeldBy(mPointMan), &zone->mStations[1]);
    // The point man stands nearer; the rear soldier moves up to the free station on his way.
    mPointMan->GetBehaviors()->Pop();
    rear->GetBehaviors()->Pop();
    // An occupant of -1 marks a free station. Two now lie ahead of the rear soldier: this one,
    // about 6.4 m off, and the one added at (4, 4), about 4.2 m off; the nearer must win.
    zone->mStations[1].mOccupant = -1;
    zone->mStations.Release(mPointMan);
    zone->mStations.push_back(Station(4, KvVector3(4.0f, 4.0f, 0.0f), ahead, 1.0f));
    defence.Advance(mTeam, zone->mStations);
    EXPECT_EQ(zone->mStations.HeldBy(rear), &zone->mStations[3]) << "the nearest station on his way";
    EXPECT_EQ(zone->mStations[0].mOccupant, -1) << "freed at once";
    int32_t held = 0;
    for (size_t i = 0; i < zone->mStations.size(); ++i) {
        held += zone->mStations[i].mOccupant != -1 ? 1 : 0;
    }
    // He holds the new station and no longer the old one, and the point man was given none.
    EXPECT_EQ(held, 1);
    EXPECT_EQ(TopType(rear), 1) << "he walks there";
}

TEST_F(DefendZoneTest, WithNoStationAheadOnlyABoldSoldierAdvancesAtHisEnemy) {
    // The two middle rows bracket the limit, which lies between 0.666 and 0.667.
    const struct {
        float temperament;
        bool advances;
    } cases[] = {{0.7f, true}, {0.667f, true}, {0.666f, false}, {0.6f, false}};
    for (const auto& c : cases) {
        // Each round starts from empty stacks and no threats, or the walk or enemy of the round
        // before could decide the result.
        mTeam->GetBehaviors()->Clear();
        mTeam->mThreats.clear();
        TeamDefendZoneBehavior* zone = ZoneUnderEngagement();
        mPointMan->mPosition = KvVector3(2.0f, 2.0f, 0.0f);
        mPointMan->GetBehaviors()->Clear();
        mPointMan->mTemperament = c.temperament;
        const KvVector3 at(8.0f, 8.0f, 0.0f);
        Enemy(mYard, at);
        DefendZoneBehavior defence;
        defence.Advance(mTeam, zone->mStations);
        const auto* walk = dynamic_cast<const LocationBehavior*>(mPointMan->GetBehaviors()->GetTypedAt(0));
        EXPECT_EQ(walk != nullptr, c.advances) << c.temperament;
        if (walk) {
            EXPECT_EQ(walk->mTarget.x, at.x);
            EXPECT_EQ(walk->mTarget.y, at.y);
        }
    }
}

TEST_F(DefendZoneTest, EachSuppressorHalvesTheNextOnesChance) {
    mPointMan->mPosition = KvVector3(4.0f, 4.0f, 0.0f);
    mPointMan->AttachToHuman();
    StandIn(mYard);
    mPointMan->mPosition = KvVector3(4.0f, 4.0f, 0.0f);
    AISoldier* second = Soldier(KvVector3(4.0f, 6.0f, 0.0f));
    const KvVector3 at(8.0f, 5.0f, 0.0f);
    Enemy(mYard, at);
    ASSERT_TRUE(AICanThrowToward(mPointMan, at, 3.14159265f / 6.0f));
    ASSERT_TRUE(AICanThrowToward(second, at, 3.14159265f / 6.0f));
    TeamDefendZoneBehavior* zone = ZoneUnderEngagement();
    DefendZoneBehavior zoneDefence;
    const SuppressShares zoneShares =
        MeasureSuppression(mPointMan, second, [&] { zoneDefence.Deploy(mTeam, zone->mStations); });
    // Once the first suppresses, the second's chance is half of his, 0.75 / 2 = 0.375; when he
    // does not, the second has the full 0.75. That last case comes up in about a quarter of the
    // runs, so its share gets the wider tolerance.
    EXPECT_NEAR(zoneShares.first, 0.75, 0.03);
    EXPECT_NEAR(zoneShares.secondAfterOne, 0.375, 0.03);
    EXPECT_NEAR(zoneShares.secondAfterNone, 0.75, 0.05);
    // Watching the enemy from cover, after running for it within 30 m.
    const auto* cover = dynamic_cast<const CoverAreaBehavior*>(
        second->GetBehaviors()->GetTypedAt(second->GetTopBehaviorType() == 9 ? 2 : 1));
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->mPoint, at);
}

TEST_F(DefendZoneTest, ADefendedZoneThatIsGoneEndsTheDefence) {
    TeamDefendZoneBehavior* zone = ZoneUnderEngagement();
    (void)zone;
    DefendZoneBehavior defence;
    EXPECT_EQ(Update(defence), 0);
    // A plan change took the zone from under the engagement.
    mTeam->GetBehaviors()->RemoveAt(1);
    // Index 1 was the zone, directly below the engagement; without it the next update reports
    // done.
    EXPECT_EQ(Update(defence), 1);
}

TEST_F(DefendZoneTest, TheStreamIsTheStartedFlagAndTheNextTime) {
    DefendZoneBehavior zone;
    zone.mStarted = true;
    zone.mNextTime = 2.0f;
    // Nine bytes: four of the base record, one for the flag, then 2.0f as 0x40000000 with its
    // lowest byte first.
    EXPECT_EQ(Written(zone), (std::vector<uint8_t>{0, 0, 0, 0, 0x01, 0, 0, 0, 0x40}));
}

} // namespace
