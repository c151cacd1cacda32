/*
 * Runs the sample mission on a server with a synthetic field map and follows its soldiers from
 * loading to taking orders. The test first checks that each soldier is placed, simulated and shown
 * in the fake world, then measures how far each one's own clock moves over a few frames. Last it
 * takes control of one soldier and sends it a key press and a release. Control has to be confirmed
 * before the press, because the press is addressed with the id read back from the state manager.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "ai/core/oru_ai_mgr.h"
#include "framework/managers/game_state_view.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object_mgr.h"
#include "game/game_main.h"
#include "game/oru_game_mgr.h"
#include "net/game/game_info_mgr.h"
#include "net/game/oru_network_mgr.h"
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

namespace {

class SampleMissionSoldiersTest : public TsSampleMissionServerTest {
protected:
    // Only the server and its field are made ready here; the test loads the mission itself.
    void SetUp() override { StartServer(TsSampleFieldMap()); }
};

TEST_F(SampleMissionSoldiersTest,
       TheMissionsSoldiersAreSoldierObjectsThatStepEveryFrameAndTakeThePlayersKeys) {
    LoadMission();
    // The test's keys steer these soldiers; their AI, left on, would answer with its own.
    gOruAIMgr->SetAIEnabled(false);
    ASSERT_TRUE(gKvGameStateView->IsInMission());

    const std::vector<SimHuman*> soldiers = Soldiers();
    // The mission file's four and the two of the opposing force its start spawns.
    ASSERT_EQ(soldiers.size(), 6u) << mLog.Text();
    EXPECT_FALSE(mLog.Contains("no creator for class 57")) << mLog.Text();
    // Each soldier's clock has its own starting value by now, so the test keeps these and later
    // compares differences, not totals.
    std::vector<float> before;
    int32_t shownCount = 0;
    for (SimHuman* soldier : soldiers) {
        EXPECT_EQ(soldier->GetClassId(), 57);
        EXPECT_NE(soldier->mRoom, nullptr) << "placed on the field";
        EXPECT_EQ(soldier->GetActivationState(), 1) << "simulated by the server";
        // Every soldier's actor file is in the sample data, so each is shown by a world object.
        const TsFakeWorldInterface::WorldObject* shown = mWorld.FindWorldObject(soldier->mWorldObject);
        EXPECT_NE(shown, nullptr) << soldier->GetActorFileName().Chars() << mLog.Text();
        // The check above does not stop the test, so this guard keeps a missing world object from
        // being read through null; the remaining soldiers are still examined.
        if (shown) {
            ++shownCount;
            EXPECT_EQ(shown->mMode, 2);
            EXPECT_EQ(shown->mName, soldier->KvSimController::mName.Chars());
            EXPECT_EQ(soldier->mFoliageSound, nullptr) << "a dedicated server plays no sound";
        }
        before.push_back(soldier->mTimeSinceLoad);
    }
    EXPECT_EQ(shownCount, 6);
    EXPECT_FALSE(mLog.Contains("SimHuman: Load: could not parse")) << mLog.Text();
    for (int frame = 0; frame < 4; ++frame) {
        RunFrame();
    }
    for (size_t i = 0; i < soldiers.size(); ++i) {
        // Four steps of 0.05 s make 0.2 s. A soldier stepped twice a frame would show 0.4 and one
        // left out would show 0; the tolerance only takes up float rounding.
        EXPECT_NEAR(soldiers[i]->mTimeSinceLoad - before[i], 0.2f, 1e-4f)
            << "four frames of 50 ms, soldier " << i;
    }

    // The player's forward key, as the input manager posts it for the soldier it controls.
    SimHuman* controlled = soldiers[0];
    KvGameMessage* controlledMessage = KvGameMessage::Create(kMsgID_ControlledObject);
    controlledMessage->AddLong(controlled->GetId());
    PostAndRun(controlledMessage);
    // This stops the test on failure, since the press below would otherwise go to the wrong
    // object.
    ASSERT_EQ(gOruStateMgr->GetControlledObjectId(), static_cast<uint32_t>(controlled->GetId()))
        << mLog.Text();
    KvGameMessage* forward = KvGameMessage::Create(kMsgID_MoveForward);
    forward->AddLong(static_cast<int32_t>(gOruStateMgr->GetControlledObjectId()));
    // The parameters are the soldier's id and then the key's state: true for pressed, false for
    // released.
    forward->AddBool(true);
    PostAndRun(forward);
    // The mask picks out the forward bit, so other action flags the soldier may carry do not
    // matter.
    EXPECT_EQ(controlled->mState.mActionFlags & SimHuman::kInputForward, SimHuman::kInputForward);
    EXPECT_EQ(soldiers[1]->mState.mActionFlags & SimHuman::kInputForward, 0) << "only the addressed soldier";
    KvGameMessage* released = KvGameMessage::Create(kMsgID_MoveForward);
    released->AddLong(controlled->GetId());
    released->AddBool(false);
    PostAndRun(released);
    EXPECT_EQ(controlled->mState.mActionFlags & SimHuman::kInputForward, 0);
}

} // namespace
