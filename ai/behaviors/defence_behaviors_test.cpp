/*
 * Checks the three defences against a small built scene with a yard outdoors and a building of
 * several rooms. Most tests place the point man and an enemy, call a defence directly or through
 * UpdateFireTeam, and read the outcome from the soldiers' behaviour stacks, the station occupants
 * or the vehicle's halt flag. The fixture's helpers build the team stack the zone defence expects,
 * with the engagement on top and its subject below. Chances are measured over many deployments,
 * timed steps by moving the clock past the longest random wait, and saved data byte by byte.
 */
#include "ai/behaviors/defence_behaviors.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/behaviors/escort_vehicle_behavior.h"
#include "ai/behaviors/frag_location_behavior.h"
#include "ai/behaviors/location_behavior.h"
#include "ai/behaviors/run_for_cover_behavior.h"
#include "ai/behaviors/suppress_behavior.h"
#include "ai/behaviors/team_engagement_behavior.h"
#include "ai/behaviors/team_zone_behavior.h"
#include "ai/vehicle/ai_vehicle.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "objects/vehicles/sim_vehicle.h"
#include "testsupport/ai/ai_armed_test_fixture.h"
#include "testsupport/ai/structure_test_fixture.h"
#include "world/rooms/sim_portal.h"
#include "world/sound/room_graph.h"

namespace {

class DefenceTest : public AIStructureTest {
protected:
    // Returns done, and checks on the way that nothing is handed back through push: the defences
    // give orders on the soldiers' own stacks.
    uint8_t Update(AIBehavior& behavior) {
        uint8_t done = 0;
        AIBehavior* push = nullptr;
        behavior.UpdateFireTeam(mTeam, &done, &push);
        EXPECT_EQ(push, nullptr);
        return done;
    }
    AISoldier* Soldier(const KvVector3& at) {
        AISoldier* soldier = AddMember(at);
        soldier->AttachToHuman();
        StandIn(soldier, mYard);
        // Set last, so the soldier ends at this point whatever the steps before did to his
        // position.
        soldier->mPosition = at;
        return soldier;
    }
    SimHuman* Enemy(KvSimRoom* room, const KvVector3& at) {
        SimHuman* enemy = AddEnemy(at);
        // The record carries the enemy's object id, by which AINearestLivingThreat finds him; a
        // record without a living object would be ignored.
        SeeEnemyIn(room, at, static_cast<uint32_t>(enemy->GetId()));
        return enemy;
    }
    // The team fighting from a zone defence whose stations the test gives.
    TeamDefendZoneBehavior* ZoneUnderEngagement() {
        // The zone goes on first and the engagement over it, which puts the zone at index 1, where
        // the defence looks for it.
        auto* zone = new TeamDefendZoneBehavior();
        mTeam->GetBehaviors()->PushFront(zone);
        auto* engagement = new TeamEngagementBehavior();
        engagement->mStarted = true;
        mTeam->GetBehaviors()->PushFront(engagement);
        return zone;
    }
    // The occupant keeps its default, which has to count as free for Deploy to claim the station.
    static AIZoneStation Station(int32_t id, const KvVector3& at, const KvVector3& facing, float arc) {
        AIZoneStation station;
        station.mId = id;
        station.mPosition = at;
        station.mFacing = facing;
        station.mArc = arc;
        return station;
    }
    static int32_t TopType(const AISoldier* soldier) { return soldier->GetTopBehaviorType(); }
    static std::vector<uint8_t> Written(const AIBehavior& behavior) {
        KvBinaryWriter out;
        behavior.Write(out);
        return out.Bytes();
    }
};

TEST_F(DefenceTest, AZoneSoldierMovingUpFreesHisOldStationInTheSameStep) {
    mPointMan->mPosition = KvVector3(5.0f, 5.0f, 0.0f);
    AISoldier* rear = Soldier(KvVector3(1.0f, 1.0f, 0.0f));
    Enemy(mYard, KvVector3(9.0f, 9.0f, 0.0f));
    TeamDefendZoneBehavior* zone = ZoneUnderEngagement();
    const KvVector3 ahead(0.7071068f, 0.7071068f, 0.0f);
    zone->mStations.push_back(Station(1, KvVector3(1.5f, 1.0f, 0.0f), ahead, 1.0f));
    zone->mStations.push_back(Station(2, KvVector3(5.5f, 5.5f, 0.0f), ahead, 1.0f));
    zone->mStations.push_back(Station(3, KvVector3(0.5f, 0.5f, 0.0f), ahead, 1.0f));
    DefendZoneBehavior defence;
    defence.Deploy(mTeam, zone->mStations);
    // From (1, 1) the squared distances are 0.25, 40.5 and 0.5, so the first station wins.
    ASSERT_EQ(zone->mStations.HeldBy(rear), &zone->mStations[0]) << "the nearest that covers his enemy";
    ASSERT_EQ(zone->mStations.HeldBy(mPointMan), &zone->mStations[1]);
    // The point man stands nearer; the rear soldier moves up to the free station on his way.
    mPointMan->GetBehaviors()->Pop();
    // Takes the walk off each stack and leaves the watch on top, which makes both soldiers free
    // for orders.
    rear->GetBehaviors()->Pop();
    zone->mStations[1].mOccupant = -1;
    zone->mStations.Release(mPointMan);
    // At 18 squared from the rear soldier it is nearer than the second station at 40.5, which is
    // free again too. The third lies behind him.
    zone->mStations.push_back(Station(4, KvVector3(4.0f, 4.0f, 0.0f), ahead, 1.0f));
    // The rear soldier is 128 squared from the enemy and the point man 32, so the rear one is
    // chosen.
    defence.Advance(mTeam, zone->mStations);
    EXPECT_EQ(zone->mStations.HeldBy(rear), &zone->mStations[3]) << "the nearest station on his way";
    EXPECT_EQ(zone->mStations[0].mOccupant, -1) << "freed at once";
    int32_t held = 0;
    for (size_t i = 0; i < zone->mStations.size(); ++i) {
        held += zone->mStations[i].mOccupant != -1 ? 1 : 0;
    }
    // One station in all: the new claim and the release of the old one belong to the same call.
    EXPECT_EQ(held, 1);
    // The walk is pushed over the watch, so its type shows on top.
    EXPECT_EQ(TopType(rear), 1) << "he walks there";
}

// The zone has no stations, so the search for one ahead always fails and temperament alone
// decides.
TEST_F(DefenceTest, WithNoStationAheadOnlyABoldSoldierAdvancesAtHisEnemy) {
    const struct {
        float temperament;
        bool advances;
    } cases[] = {{0.7f, true}, {0.667f, true}, {0.666f, false}, {0.6f, false}};
    for (const auto& c : cases) {
        mTeam->GetBehaviors()->Clear();
        mTeam->mThreats.clear();
        TeamDefendZoneBehavior* zone = ZoneUnderEngagement();
        mPointMan->mPosition = KvVector3(2.0f, 2.0f, 0.0f);
        // An empty stack counts as free for orders, so Advance can be called without a deployment
        // first.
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

// The share of deployments in which the first and the second soldier suppress, the second
// apart for when the first did and when he did not.
struct SuppressShares {
    double first = 0.0;
    double secondAfterOne = 0.0;
    double secondAfterNone = 0.0;
};

// Repeats the deployment and counts who has a suppression on top. Each deployment clears the
// stacks, so runs do not affect each other. Soldier a must come before b in the team, since the
// second chance depends on what the first one did.
template <typename Deploy> SuppressShares MeasureSuppression(AISoldier* a, AISoldier* b, Deploy deploy) {
    int firsts = 0;
    int afterOne = 0;
    int afterNone = 0;
    // With 4000 runs a share near 0.75 has a standard error of about 0.007, well inside a
    // tolerance of 0.03.
    const int runs = 4000;
    for (int run = 0; run < runs; ++run) {
        deploy();
        const bool first = a->GetTopBehaviorType() == 9;
        const bool second = b->GetTopBehaviorType() == 9;
        firsts += first ? 1 : 0;
        afterOne += first && second ? 1 : 0;
        afterNone += !first && second ? 1 : 0;
    }
    SuppressShares shares;
    shares.first = static_cast<double>(firsts) / runs;
    // Divides by the runs in which the first soldier suppressed, and the next line by the rest, so
    // both kinds must occur; with chances of 0.5 and 0.75 they practically always do.
    shares.secondAfterOne = static_cast<double>(afterOne) / firsts;
    shares.secondAfterNone = static_cast<double>(afterNone) / (runs - firsts);
    return shares;
}

TEST_F(DefenceTest, EachSuppressorHalvesTheNextOnesChance) {
    mPointMan->mPosition = KvVector3(4.0f, 4.0f, 0.0f);
    mPointMan->AttachToHuman();
    StandIn(mYard);
    // Repeated after attaching and entering the yard, so that the throw is judged from this point.
    mPointMan->mPosition = KvVector3(4.0f, 4.0f, 0.0f);
    AISoldier* second = Soldier(KvVector3(4.0f, 6.0f, 0.0f));
    const KvVector3 at(8.0f, 5.0f, 0.0f);
    Enemy(mYard, at);
    // Deploy suppresses only where a throw is possible. Were it blocked, the shares would be 0 and
    // say nothing about the chances.
    ASSERT_TRUE(AICanThrowToward(mPointMan, at, 3.14159265f / 6.0f));
    ASSERT_TRUE(AICanThrowToward(second, at, 3.14159265f / 6.0f));
    TeamDefendZoneBehavior* zone = ZoneUnderEngagement();
    DefendZoneBehavior zoneDefence;
    // The zone is empty, so both soldiers miss out on a station and come to the roll each time.
    const SuppressShares zoneShares =
        MeasureSuppression(mPointMan, second, [&] { zoneDefence.Deploy(mTeam, zone->mStations); });
    EXPECT_NEAR(zoneShares.first, 0.75, 0.03);
    // 0.75 halved by the first suppressor. Where the first did not suppress, the second still has
    // the full 0.75; that group holds only about 1000 runs, hence the wider tolerance.
    EXPECT_NEAR(zoneShares.secondAfterOne, 0.375, 0.03);
    EXPECT_NEAR(zoneShares.secondAfterNone, 0.75, 0.05);
    // Watching the enemy from cover, after running for it within 30 m.
    const auto* cover = dynamic_cast<const CoverAreaBehavior*>(
        second->GetBehaviors()->GetTypedAt(second->GetTopBehaviorType() == 9 ? 2 : 1));
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->mPoint, at);

    // Deploy needs only the team and its point man, so no vehicle has to exist here.
    DefendVehicleBehavior vehicleDefence;
    const SuppressShares vehicleShares =
        MeasureSuppression(mPointMan, second, [&] { vehicleDefence.Deploy(mTeam); });
    EXPECT_NEAR(vehicleShares.first, 0.5, 0.03);
    EXPECT_NEAR(vehicleShares.secondAfterOne, 0.25, 0.03);
    EXPECT_NEAR(vehicleShares.secondAfterNone, 0.5, 0.04);
}

TEST_F(DefenceTest, ADefendedZoneThatIsGoneEndsTheDefence) {
    TeamDefendZoneBehavior* zone = ZoneUnderEngagement();
    (void)zone;
    DefendZoneBehavior defence;
    // A zone with an empty station list is still a zone; only a missing list ends the defence.
    EXPECT_EQ(Update(defence), 0);
    // A plan change took the zone from under the engagement.
    mTeam->GetBehaviors()->RemoveAt(1);
    // The list is looked up on each update, so the loss shows at once and not at the next
    // deadline.
    EXPECT_EQ(Update(defence), 1);
    DefendVehicleBehavior vehicle;
    EXPECT_EQ(Update(vehicle), 1) << "no escort under the engagement either";
}

TEST_F(DefenceTest, TheBuildingIsRedeployedWhenTheEnemyEntersAndAgainWhenHeLeaves) {
    StandIn(mHall);
    mPointMan->AttachToHuman();
    StandIn(mHall);
    mPointMan->mPosition = KvVector3(13.0f, 5.0f, 0.0f);
    Enemy(mYard, KvVector3(5.0f, 5.0f, 0.0f));
    DefendStructureBehavior defence;
    EXPECT_EQ(Update(defence), 0);
    // State 1 is the enemy outside: the point man is in the hall, the threat in the yard.
    EXPECT_EQ(defence.mState, 1);
    EXPECT_EQ(defence.mStructure, mStructure);
    EXPECT_EQ(TopType(mPointMan), 10) << "without a station he runs for cover, then watches";
    const float first = defence.mNextTime;
    EXPECT_GE(first - Now(), 1.0f);
    EXPECT_LE(first - Now(), 2.0f);

    // In: at the next check.
    mTeam->mThreats[0].mLevel = mSouth->mLevels[0];
    // Emptied so that a run for cover found later can only come from a new deployment.
    mPointMan->GetBehaviors()->Clear();
    // The clock has not moved since the deployment, so the deadline still lies ahead.
    Update(defence);
    EXPECT_EQ(defence.mState, 1) << "not before the check";
    // Just over the longest first wait of 2 seconds.
    Advance(2050);
    Update(defence);
    // The south room belongs to the same building as the hall, so a threat there counts as inside.
    EXPECT_EQ(defence.mState, 2);
    EXPECT_EQ(TopType(mPointMan), 10) << "redeployed";
    EXPECT_GE(defence.mNextTime - Now(), 3.0f);

    // Out again.
    mTeam->mThreats[0].mLevel = mYard->mLevels[0];
    mPointMan->GetBehaviors()->Clear();
    // Just over the longest later wait of 4 seconds.
    Advance(4050);
    Update(defence);
    EXPECT_EQ(defence.mState, 1);
    EXPECT_EQ(TopType(mPointMan), 10);
}

TEST_F(DefenceTest, ABuildingDefenceWithThePointManOutdoorsEndsAtOnce) {
    // The enemy is inside, but the building is looked for around the point man, who is in the
    // yard.
    Enemy(mSouth, KvVector3(19.0f, 2.0f, 0.0f));
    DefendStructureBehavior defence;
    EXPECT_EQ(Update(defence), 1);
}

TEST_F(DefenceTest, WatchersInTheBuildingFaceTheDoorwayTheRoomGraphLeadsThroughNotTheThreat) {
    // Supplies the awareness manager through which the defence reaches the room graph.
    AITestAwareness awareness;
    KvRoomGraph& graph = awareness.mSim->GetAwarenessMgr()->GetRoomGraph();
    KvSimPortal* southDoor = mSouth->mPortals[0];
    ASSERT_EQ(southDoor->mName, KvString("d_south"));
    // Beside each other, but the way from the south room to the north one is through the hall.
    const KvVector3 north(19.0f, 7.5f, 0.0f);
    const KvVector3 south(20.0f, 3.0f, 0.0f);
    const struct {
        const char* what;
        // Whether the graph is built for the case. Without it no portal is found, and the soldier
        // falls back on the enemy's own position.
        bool graph;
        KvSimRoom* enemyRoom;
        KvVector3 enemyAt;
        KvVector3 watched;
    } cases[] = {
        {"another room", true, mNorth, north, southDoor->mCentre},
        {"another room, no room graph", false, mNorth, north, north},
        {"his own room", true, mSouth, south, south},
    };
    for (const auto& c : cases) {
        if (c.graph) {
            graph.Build(mBuilt->Scene());
            ASSERT_EQ(graph.GetHopPortal(mSouth, mNorth), southDoor) << c.what;
        } else {
            graph.Release();
        }
        mTeam->mThreats.clear();
        StandIn(mSouth);
        mPointMan->mPosition = KvVector3(19.0f, 2.5f, 0.0f);
        mPointMan->GetBehaviors()->Clear();
        SeeEnemyIn(c.enemyRoom, c.enemyAt, static_cast<uint32_t>(AddEnemy(c.enemyAt)->GetId()));
        // A new defence for each case deploys on its first update, so its orders reflect only this
        // enemy and this graph.
        DefendStructureBehavior defence;
        EXPECT_EQ(Update(defence), 0) << c.what;
        // State 2 in each case: both enemy rooms lie in the point man's building, so only the
        // watched point differs.
        EXPECT_EQ(defence.mState, 2) << c.what;
        // Without a station of his platoon he runs for cover from where he expects the enemy.
        const auto* run = dynamic_cast<const RunForCoverBehavior*>(mPointMan->GetBehaviors()->GetTypedAt(0));
        ASSERT_NE(run, nullptr) << c.what;
        // The run receives the same point as the watch beneath it, so checking it covers the
        // choice of threat point.
        EXPECT_EQ(run->mThreatPos, c.watched) << c.what;
    }
    graph.Release();
}

TEST_F(DefenceTest, TheEscortedVehicleHoldsWhileTheTeamDefendsItAndDrivesOnWhenTheEngagementEnds) {
    SimVehicle truck;
    truck.SetId(70);
    truck.mCompanyIndex = 0;
    // Registered under its id, through which the escort and the release find the vehicle again.
    mObjects.Add(70, &truck);
    AIVehicle* driver = mAI.AddVehicleAI(0, 0, KvString("Truck"), 70);
    ASSERT_NE(driver, nullptr);
    ASSERT_EQ(OruAIMgr::GetVehicleAI(&truck), driver);
    const struct {
        const char* how;
        bool pointManLost;
    } cases[] = {{"the quiet after the last threat", false}, {"the point man lost", true}};
    for (const auto& c : cases) {
        mTeam->GetBehaviors()->Clear();
        mTeam->mThreats.clear();
        mTeam->mLeader = mPointMan;
        // Starts each case with a driving vehicle, so a halt seen later comes from this fight.
        driver->Resume();
        auto* escort = new EscortVehicleBehavior();
        escort->mVehicleName = KvString("Truck");
        escort->mVehicleId = 70;
        mTeam->GetBehaviors()->PushFront(escort);
        auto* engagement = new TeamEngagementBehavior();
        mTeam->GetBehaviors()->PushFront(engagement);
        Enemy(mYard, KvVector3(8.0f, 8.0f, 0.0f));
        // The first update only sets up the defence; the next one runs it, and that is when the
        // vehicle halts.
        EXPECT_EQ(Update(*engagement), 0) << c.how;
        ASSERT_TRUE(engagement->IsDefendingVehicle()) << c.how;
        EXPECT_EQ(driver->mHalted, 0) << c.how << ": not before the defence runs";
        EXPECT_EQ(Update(*engagement), 0) << c.how;
        EXPECT_EQ(driver->mHalted, 1) << c.how;
        EXPECT_EQ(Update(*engagement), 0) << c.how;
        EXPECT_EQ(driver->mHalted, 1) << c.how << ": held while the fight lasts";
        if (c.pointManLost) {
            mTeam->mLeader = nullptr;
        } else {
            mTeam->mThreats.clear();
            // With no threats left, a last contact 20.5 seconds ago is long enough for the
            // engagement to count the fight as over.
            mTeam->mLastContactTime = Now() - 20.5f;
        }
        EXPECT_EQ(Update(*engagement), 1) << c.how;
        // The halt must be lifted whichever way the engagement ends, or the vehicle would stay
        // where it stopped.
        EXPECT_EQ(driver->mHalted, 0) << c.how;
    }
    mTeam->GetBehaviors()->Clear();
    mTeam->mLeader = mPointMan;
}

TEST_F(DefenceTest, TheStreamsOfTheThreeDefences) {
    DefendStructureBehavior building;
    building.mState = 2;
    building.mStructure = mStructure;
    building.mNextTime = 2.0f;
    // Four bytes of the base, then the state 2, the building's index 0 and the deadline. Integers
    // are little-endian, and 2.0 is 0x40000000, so its last byte is 0x40.
    EXPECT_EQ(Written(building),
              (std::vector<uint8_t>{0, 0, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40}));
    DefendZoneBehavior zone;
    zone.mStarted = true;
    zone.mNextTime = 2.0f;
    // The started flag takes a single byte, which makes nine bytes in all.
    EXPECT_EQ(Written(zone), (std::vector<uint8_t>{0, 0, 0, 0, 0x01, 0, 0, 0, 0x40}));
    DefendVehicleBehavior vehicle;
    vehicle.mNextTime = 2.0f;
    vehicle.mVehicleId = 70;
    // The vehicle's id of 70 does not appear, as it is not saved.
    EXPECT_EQ(Written(vehicle), (std::vector<uint8_t>{0, 0, 0, 0, 0x00, 0, 0, 0, 0x40}));

    const std::vector<uint8_t> saved = Written(building);
    DefendStructureBehavior loaded;
    KvBinaryReader in(saved.data(), saved.size(), "building");
    loaded.Read(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_EQ(loaded.mStructure, mStructure);
    // Writing the loaded defence again compares all its saved fields at once.
    EXPECT_EQ(Written(loaded), saved);
}

TEST_F(DefenceTest, ASavedBuildingTheSceneLacksLoadsWithNone) {
    // A defence saved without a building, an index this scene does not have, and one far out of
    // range must all load the same way.
    for (const int32_t index : {-1, 1, 99999}) {
        KvBinaryWriter out;
        // Written by hand in the order Read expects: base, state, index, deadline.
        out.WriteU32(0);
        out.WriteI32(2);
        out.WriteI32(index);
        out.WriteF32(1.0f);
        DefendStructureBehavior loaded;
        KvBinaryReader in(out.Data(), out.Size(), "building");
        loaded.Read(in);
        // A missing building is no stream error; the deadline after the index is still read.
        ASSERT_TRUE(in.Ok()) << index;
        EXPECT_EQ(loaded.mStructure, nullptr) << index;
        // The point man outdoors has no building to defend: it ends rather than defend nothing.
        EXPECT_EQ(Update(loaded), 1) << index;
    }
}

} // namespace
