/*
 * Checks the building defence by updating it directly and looking at its state and at the top of
 * the point man's behaviour stack. The cases cover redeployment as the enemy goes in and out, the
 * end when there is no building, the point a watcher faces with and without a room graph, and the
 * saved bytes, including building indices the scene cannot resolve.
 */
#include "ai/behaviors/defend_structure_behavior.h"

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
#include "ai/vehicle/ai_vehicle.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "objects/vehicles/sim_vehicle.h"
#include "testsupport/ai/ai_armed_test_fixture.h"
#include "testsupport/ai/defence_test_fixture.h"
#include "world/rooms/sim_portal.h"
#include "world/sound/room_graph.h"

namespace {

class DefendStructureTest : public AIDefenceTest {};

// Only the level of the threat record is changed between the steps, its position stays, so the
// switch of state follows from the level alone.
TEST_F(DefendStructureTest, TheBuildingIsRedeployedWhenTheEnemyEntersAndAgainWhenHeLeaves) {
    StandIn(mHall);
    mPointMan->AttachToHuman();
    StandIn(mHall);
    mPointMan->mPosition = KvVector3(13.0f, 5.0f, 0.0f);
    Enemy(mYard, KvVector3(5.0f, 5.0f, 0.0f));
    DefendStructureBehavior defence;
    EXPECT_EQ(Update(defence), 0);
    EXPECT_EQ(defence.mState, 1);
    EXPECT_EQ(defence.mStructure, mStructure);
    EXPECT_EQ(TopType(mPointMan), 10) << "without a station he runs for cover, then watches";
    const float first = defence.mNextTime;
    EXPECT_GE(first - Now(), 1.0f);
    EXPECT_LE(first - Now(), 2.0f);

    // In: at the next check.
    mTeam->mThreats[0].mLevel = mSouth->mLevels[0];
    // Emptying the stack makes the later check meaningful: a run for cover found on top can then
    // only come from a new deployment.
    mPointMan->GetBehaviors()->Clear();
    // No time has passed since the first update, so the timer still holds the behaviour back
    // although the enemy is already inside.
    Update(defence);
    EXPECT_EQ(defence.mState, 1) << "not before the check";
    // 2050 ms is just past the longest first delay of 2 s, so the check is due whatever was drawn.
    Advance(2050);
    Update(defence);
    EXPECT_EQ(defence.mState, 2);
    EXPECT_EQ(TopType(mPointMan), 10) << "redeployed";
    EXPECT_GE(defence.mNextTime - Now(), 3.0f);

    // Out again.
    mTeam->mThreats[0].mLevel = mYard->mLevels[0];
    mPointMan->GetBehaviors()->Clear();
    // Later delays reach 4 s, hence the longer step here.
    Advance(4050);
    Update(defence);
    EXPECT_EQ(defence.mState, 1);
    EXPECT_EQ(TopType(mPointMan), 10);
}

// The enemy is in the building, but the point man's own room decides which building is defended,
// so the update reports done.
TEST_F(DefendStructureTest, ABuildingDefenceWithThePointManOutdoorsEndsAtOnce) {
    Enemy(mSouth, KvVector3(19.0f, 2.0f, 0.0f));
    DefendStructureBehavior defence;
    EXPECT_EQ(Update(defence), 1);
}

TEST_F(DefendStructureTest, WatchersInTheBuildingFaceTheDoorwayTheRoomGraphLeadsThroughNotTheThreat) {
    AITestAwareness awareness;
    KvRoomGraph& graph = awareness.mSim->GetAwarenessMgr()->GetRoomGraph();
    KvSimPortal* southDoor = mSouth->mPortals[0];
    ASSERT_EQ(southDoor->mName, KvString("d_south"));
    // Beside each other, but the way from the south room to the north one is through the hall.
    const KvVector3 north(19.0f, 7.5f, 0.0f);
    const KvVector3 south(20.0f, 3.0f, 0.0f);
    const struct {
        const char* what;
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
        // Each case sets the graph up for itself, since it outlives the loop pass. The assertion
        // pins the hop, so a wrong watch point cannot be blamed on the map.
        if (c.graph) {
            graph.Build(mBuilt->Scene());
            ASSERT_EQ(graph.GetHopPortal(mSouth, mNorth), southDoor) << c.what;
        } else {
            // A released graph yields no hop, and the watch point falls back to the enemy's own
            // position.
            graph.Release();
        }
        // Leaves the enemy added below as the only threat, so the nearest one is known.
        mTeam->mThreats.clear();
        StandIn(mSouth);
        mPointMan->mPosition = KvVector3(19.0f, 2.5f, 0.0f);
        mPointMan->GetBehaviors()->Clear();
        SeeEnemyIn(c.enemyRoom, c.enemyAt, static_cast<uint32_t>(AddEnemy(c.enemyAt)->GetId()));
        DefendStructureBehavior defence;
        EXPECT_EQ(Update(defence), 0) << c.what;
        // Both enemy rooms belong to the building, so each case starts as enemy inside.
        EXPECT_EQ(defence.mState, 2) << c.what;
        // Without a station of his platoon he runs for cover from where he expects the enemy.
        const auto* run = dynamic_cast<const RunForCoverBehavior*>(mPointMan->GetBehaviors()->GetTypedAt(0));
        ASSERT_NE(run, nullptr) << c.what;
        // The run gets the same watch point as the cover beneath it, so checking one shows what
        // Deploy worked out.
        EXPECT_EQ(run->mThreatPos, c.watched) << c.what;
    }
    graph.Release();
}

TEST_F(DefendStructureTest, TheStreamIsTheStateTheBuildingAndTheNextTime) {
    DefendStructureBehavior building;
    building.mState = 2;
    building.mStructure = mStructure;
    building.mNextTime = 2.0f;
    // Four zero bytes come from the base behaviour, then state 2, building index 0 and 2.0f, whose
    // only nonzero byte is the last, 0x40: 16 bytes in all, low byte first.
    EXPECT_EQ(Written(building),
              (std::vector<uint8_t>{0, 0, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40}));

    // Loading and writing again must give the same bytes, which shows that Read and Write agree on
    // order and width.
    const std::vector<uint8_t> saved = Written(building);
    DefendStructureBehavior loaded;
    KvBinaryReader in(saved.data(), saved.size(), "building");
    loaded.Read(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_EQ(loaded.mStructure, mStructure);
    EXPECT_EQ(Written(loaded), saved);
}

TEST_F(DefendStructureTest, ASavedBuildingTheSceneLacksLoadsWithNone) {
    // -1 is the saved form of no building; the other two are indices this scene has no structure
    // for.
    for (const int32_t index : {-1, 1, 99999}) {
        KvBinaryWriter out;
        // The stream is built by hand in the order Read expects: the base's four bytes, state,
        // building index, next time.
        out.WriteU32(0);
        out.WriteI32(2);
        out.WriteI32(index);
        out.WriteF32(1.0f);
        DefendStructureBehavior loaded;
        KvBinaryReader in(out.Data(), out.Size(), "building");
        loaded.Read(in);
        ASSERT_TRUE(in.Ok()) << index;
        EXPECT_EQ(loaded.mStructure, nullptr) << index;
        // The point man outdoors has no building to defend: it ends rather than defend nothing.
        EXPECT_EQ(Update(loaded), 1) << index;
    }
}

} // namespace
