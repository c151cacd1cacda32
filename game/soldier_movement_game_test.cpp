#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "ai/core/oru_ai_mgr.h"
#include "animation/human/human_motion.h"
#include "framework/managers/game_state_view.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object_mgr.h"
#include "game/game_main.h"
#include "game/oru_game_mgr.h"
#include "objects/human/sim_human.h"
#include "platform/window/window.h"
#include "simulation/simulation_mgr.h"
#include "state/state_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/game/sample_mission_server.h"
#include "testsupport/net/lobby_network_mgr.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/world/fake_world_interface.h"
#include "testsupport/world/synthetic_map.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

// A dedicated server's real managers playing the sample mission on two rooms of 10 x 10 side by
// side (x 0 to 20), each its own level, joined by a door at x 10 (y 4.5 to 5.5) with a
// transition line across it.
class SoldierMovementGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override { StartServer(TsSyntheticRoomsMap(2)); }
    // The key message the input manager or the AI posts for a soldier.
    void Key(const SimHuman& soldier, uint16_t id, bool pressed) {
        KvGameMessage* key = KvGameMessage::Create(id);
        key->AddLong(soldier.GetId());
        key->AddBool(pressed);
        PostAndRun(key);
    }
};

TEST_F(SoldierMovementGameTest, ScriptedKeysWalkSoldiersOverTheFloorThroughTheDoorAndUpToTheWalls) {
    LoadMission();
    // The test's keys steer these soldiers; their AI, left on, would answer with its own.
    gOruAIMgr->SetAIEnabled(false);
    const std::vector<SimHuman*> soldiers = Soldiers();
    // The mission file's four and the two of the opposing force its start spawns.
    ASSERT_EQ(soldiers.size(), 6u) << mLog.Text();
    ASSERT_NE(gKvSimScene, nullptr);
    ASSERT_EQ(gKvSimScene->mRooms.GetCount(), 2);
    KvSimRoom* west = gKvSimScene->mRooms[0];
    KvSimRoom* east = gKvSimScene->mRooms[1];

    struct Walk {
        const char* what;
        KvVector3 from;
        float heading;
        bool run;
    };
    const Walk walks[] = {
        {"through the door", {5.0f, 5.0f, 0.0f}, 0.0f, true},
        {"into the north wall", {7.0f, 2.0f, 0.0f}, kHalfPi, false},
        {"into the west wall", {3.0f, 8.0f, 0.0f}, kPi, true},
    };
    // The others stand out of the way, in the far corners of the east room.
    ASSERT_TRUE(soldiers[3]->TeleportTo(KvVector3(18.0f, 1.0f, 0.0f)));
    ASSERT_TRUE(soldiers[4]->TeleportTo(KvVector3(18.0f, 9.0f, 0.0f)));
    ASSERT_TRUE(soldiers[5]->TeleportTo(KvVector3(16.0f, 1.0f, 0.0f)));
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(soldiers[i]->TeleportTo(walks[i].from)) << walks[i].what;
        EXPECT_EQ(soldiers[i]->mRoom, west);
    }
    for (size_t i = 0; i < 3; ++i) {
        soldiers[i]->SetHeading(walks[i].heading);
        EXPECT_EQ(soldiers[i]->GetPosition().x, walks[i].from.x) << "turning moves nobody";
    }
    EXPECT_FALSE(soldiers[0]->TeleportTo(KvVector3(50.0f, 50.0f, 0.0f))) << "outside every level";
    for (size_t i = 0; i < 3; ++i) {
        if (walks[i].run) {
            Key(*soldiers[i], kMsgID_Run, true);
        }
        Key(*soldiers[i], kMsgID_MoveForward, true);
    }
    for (int frame = 0; frame < 100; ++frame) {
        RunFrame();
        for (size_t i = 0; i < 3; ++i) {
            ASSERT_EQ(soldiers[i]->GetPosition().z, 0.0f) << walks[i].what << ", frame " << frame;
        }
    }
    for (size_t i = 0; i < 3; ++i) {
        Key(*soldiers[i], kMsgID_MoveForward, false);
    }

    SimHuman& through = *soldiers[0];
    EXPECT_GT(through.GetPosition().x, 12.0f) << "ran through the door";
    EXPECT_EQ(through.mRoom, east);
    ASSERT_NE(through.mLevel, nullptr);
    EXPECT_EQ(through.mLevel->mRoom, east) << "changed level at the transition line";
    EXPECT_EQ(through.mState.mLevelId, through.mLevel->mId);

    const SimHuman& north = *soldiers[1];
    EXPECT_GT(north.GetStatePosition().y, 9.0f);
    EXPECT_LE(north.GetStatePosition().y, 10.0f - north.mCylinder2DRadius + 1e-3f) << "stopped at the wall";
    EXPECT_EQ(north.mRoom, west);

    const SimHuman& westward = *soldiers[2];
    EXPECT_LT(westward.GetStatePosition().x, 1.0f);
    EXPECT_GE(westward.GetStatePosition().x, westward.mCylinder2DRadius - 1e-3f) << "stopped at the wall";
    EXPECT_EQ(westward.mRoom, west);
}

// A soldier lying down crawls the way his keys say, as one crouching or standing walks: the
// cycles a prone body plays are among the motions a soldier's character holds.
TEST_F(SoldierMovementGameTest, AProneSoldierCrawlsAheadAndToEitherSide) {
    LoadMission();
    gOruAIMgr->SetAIEnabled(false);
    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_GE(soldiers.size(), 6u) << mLog.Text();
    for (size_t i = 1; i < soldiers.size(); ++i) {
        ASSERT_TRUE(soldiers[i]->TeleportTo(KvVector3(12.0f + static_cast<float>(i), 1.0f, 0.0f)));
    }
    SimHuman& soldier = *soldiers[0];
    const struct {
        const char* what;
        int32_t posture;
        uint16_t key;
        KvVector3 way;
    } kCases[] = {
        {"prone, ahead", 2, kMsgID_MoveForward, {1, 0, 0}},
        {"prone, to the left", 2, kMsgID_SidestepLeft, {0, 1, 0}},
        {"prone, to the right", 2, kMsgID_SidestepRight, {0, -1, 0}},
        {"prone, back", 2, kMsgID_MoveBackward, {-1, 0, 0}},
        {"crouched, to the left", 1, kMsgID_SidestepLeft, {0, 1, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(soldier.TeleportTo(KvVector3(5.0f, 5.0f, 0.0f)));
        soldier.SetHeading(0.0f);
        soldier.GetMotion().SetPosture(c.posture);
        RunFrame();
        const KvVector3 from = soldier.GetStatePosition();
        Key(soldier, c.key, true);
        for (int frame = 0; frame < 100; ++frame) {
            RunFrame();
        }
        Key(soldier, c.key, false);
        RunFrame();
        EXPECT_EQ(soldier.GetMotion().mPosture, c.posture);
        const KvVector3 moved = soldier.GetStatePosition() - from;
        EXPECT_GT(moved.x * c.way.x + moved.y * c.way.y, 0.3f) << moved.x << ", " << moved.y;
    }
}

} // namespace
