/*
 * Fills the mini map's panel for one watched soldier and checks its lines, units, threat sectors
 * and markers. The server starts as a dedicated one, so ShownMap first clears the auto-serve flag
 * and registers the map's handlers; only then are the messages posted that the panel reacts to.
 * Soldiers, plan and watched object are set up once, and the same results are expected in each of
 * three frames. TearDown puts the flag back.
 */
#include <vector>

#include <gtest/gtest.h>

#include "data/mission/mission_file.h"
#include "data/mission/setup_file.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/options/options.h"
#include "objects/human/sim_human.h"
#include "simulation/sim_mini_map.h"
#include "simulation/simulation_mgr.h"
#include "state/default_state_mgr.h"
#include "testsupport/game/sample_mission_server.h"
#include "testsupport/world/synthetic_map.h"

namespace {

// The map panel of a machine with a screen, over the two rooms of the synthetic map.
class SimMiniMapGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override { StartServer(TsSyntheticRoomsMap(2)); }
    // The flag is restored before the base teardown. The state manager may be null if the start
    // failed, hence the check.
    void TearDown() override {
        if (gIOruStateMgr) {
            gIOruStateMgr->SetModeFlag(kStateFlag_AutoServe, mDedicated);
        }
        TsSampleMissionServerTest::TearDown();
    }
    // A server that also shows the game registers the map's handlers.
    SimMiniMap* ShownMap() {
        // Remembered before the flag is cleared, because TearDown restores it from here.
        mDedicated = gIOruStateMgr->IsModeFlagSet(kStateFlag_AutoServe);
        gIOruStateMgr->SetModeFlag(kStateFlag_AutoServe, false);
        SimMiniMap* map = gOruSimulationMgr->GetMiniMap();
        map->RegisterHandlers();
        return map;
    }
    // A line is two vertices, each with its own style entry, so the matches are halved: 8 vertices
    // of a style are 4 lines.
    static int32_t LinesOfStyle(const SimMiniMap& map, int32_t style) {
        int32_t count = 0;
        for (int32_t i = 0; i < map.GetLineVertexCount(); ++i) {
            count += map.GetLineStyles()[i] == style ? 1 : 0;
        }
        return count / 2;
    }

    // True by default, so a test that never calls ShownMap still ends with the flag set.
    bool mDedicated = true;
};

TEST_F(SimMiniMapGameTest, TheWatchedSoldiersPanelIsFilledEveryFrame) {
    LoadMission();
    SimMiniMap* map = ShownMap();
    std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_GE(soldiers.size(), 2u) << mLog.Text();
    // The remaining soldiers are lined up at x 1, 0.8 apart (y 1.0, 1.8 and so on), in the watched
    // soldier's company. That leaves a single enemy to account for in the sector count.
    for (size_t i = 2; i < soldiers.size(); ++i) {
        ASSERT_TRUE(soldiers[i]->TeleportTo(KvVector3(1.0f, 1.0f + 0.8f * static_cast<float>(i - 2), 0.0f)));
        soldiers[i]->mCompanyIndex = 0;
    }
    SimHuman* watched = soldiers[0];
    SimHuman* enemy = soldiers[1];
    ASSERT_TRUE(watched->TeleportTo(KvVector3(5.0f, 5.0f, 0.0f)));
    watched->TurnTo(0.0f);
    watched->mCompanyIndex = 0;
    // Same y as the watched soldier and 10 further along x, in the other room.
    ASSERT_TRUE(enemy->TeleportTo(KvVector3(15.0f, 5.0f, 0.0f)));
    enemy->mCompanyIndex = 1;

    // A plan of two route points toward the east room.
    MissionFile* mission = gIOruDataMgr->GetCurrentMission();
    ASSERT_TRUE(mission && mission->mSetup);
    SetupFileDefaultPlanEntry plan;
    plan.mPoints.resize(2);
    plan.mPoints[0].mPos = KvVector3(8.0f, 5.0f, 0.0f);
    plan.mPoints[1].mPos = KvVector3(15.0f, 8.0f, 0.0f);
    // Emptied first, so that the plan added here is the only one and its two points give exactly
    // two plan lines.
    mission->mSetup->mDefaultPlans.SetSize(0);
    mission->mSetup->mDefaultPlans.Add(plan);
    gIOruStateMgr->GetOruOptions()->mUseDefaultPlan = 1;

    KvGameMessage* observe = KvGameMessage::Create(kMsgID_ObservedObject);
    observe->AddLong(watched->GetId());
    PostAndRun(observe);
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        const int32_t updates = map->GetUpdateCount();
        RunFrame();
        // Exactly one update per frame: neither a skipped nor a doubled one passes.
        EXPECT_EQ(map->GetUpdateCount(), updates + 1);
        EXPECT_EQ(map->GetWatched(), watched);
        EXPECT_GE(LinesOfStyle(*map, SimMiniMap::kStyleRoomEdge), 4) << "the rooms' walls";
        EXPECT_EQ(LinesOfStyle(*map, SimMiniMap::kStylePlan), 2) << "from the view to both route points";
        ASSERT_GE(map->GetUnitCount(), 1);
        EXPECT_EQ(map->GetUnitStyles()[0], SimMiniMap::kUnitWatched);
        // Facing east, the enemy straight ahead lies in the sector the display draws at the top.
        int32_t sectors = 0;
        for (int32_t s = 0; s < SimMiniMap::kSectorCount; ++s) {
            sectors += map->IsThreatSectorSet(s) ? 1 : 0;
        }
        EXPECT_EQ(sectors, 1);
    }

    // The mission script's marker, from the server.
    KvGameMessage* marker = KvGameMessage::Create(kMsgID_AddMapMarker);
    // The values are added in the order the message carries them; 41 comes back as the marker's
    // key and the last value, 2, as its value.
    marker->AddULong(41);
    marker->AddBool(false);
    marker->AddULong(2);
    PostAndRun(marker);
    ASSERT_EQ(map->GetMarkers().GetCount(), 1) << mLog.Text();
    EXPECT_EQ(map->GetMarkers().FrontNode()->mValue.mKey, 41);
    EXPECT_EQ(map->GetMarkers().FrontNode()->mValue.mValue, 2);
}

} // namespace
