/*
 * Drives the obstacle map of a running sample mission through game messages alone and watches the
 * effect on a fire team's behaviour stack. Observing a soldier sets the map's focus, the capture
 * message switches between corner and full view, and button messages give or withdraw a move
 * order. The steps build on each other: the focus must be set before the order, and frames must
 * run before the cursor point is read.
 */
#include <gtest/gtest.h>

#include "ai/behaviors/location_behavior.h"
#include "ai/core/ai_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/team/ai_fire_team.h"
#include "framework/messages/message_ids.h"
#include "objects/human/sim_human.h"
#include "platform/window/window.h"
#include "simulation/simulation_mgr.h"
#include "simulation/world_queries/obstacle_map.h"
#include "testsupport/game/sample_mission_server.h"

namespace {

class ObstacleMapGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override { StartServer(TsSampleFieldMap()); }
    void Send(uint16_t id, bool on) {
        KvGameMessage* message = KvGameMessage::Create(id);
        message->AddBool(on);
        PostAndRun(message);
    }
    // Carries a whole number where Send carries a flag; the test uses it for an object id.
    void SendLong(uint16_t id, int32_t value) {
        KvGameMessage* message = KvGameMessage::Create(id);
        message->AddLong(value);
        PostAndRun(message);
    }
};

TEST_F(ObstacleMapGameTest, TheFullWindowSendsTheWatchedSoldiersFireTeamAndTakesTheOrderBack) {
    LoadMission();
    // The stack's bottom behaviour is compared by pointer below, so the AI is switched off to keep
    // it from changing the stack between the checks.
    gOruAIMgr->SetAIEnabled(false);
    OruObstacleMap* view = gOruSimulationMgr->GetObstacleMap();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->mWidth, 150);
    EXPECT_FALSE(view->IsFullView());

    SimHuman* soldier = nullptr;
    AIFireTeam* team = nullptr;
    // Takes the first soldier whose company, platoon and team indices lead to a fire team. Both
    // pointers are set together, so a non-null team also means a valid soldier.
    for (SimHuman* candidate : Soldiers()) {
        team = gOruAIMgr->GetFireTeamAI(candidate->GetCompanyIndex(), candidate->GetPlatoonIndex(),
                                        candidate->GetTeamIndex());
        if (team) {
            soldier = candidate;
            break;
        }
    }
    ASSERT_NE(team, nullptr) << mLog.Text();
    SendLong(kMsgID_ObservedObject, soldier->GetId());
    ASSERT_EQ(view->GetFocus(), soldier);

    Send(kMsgID_ObstacleCapture, true);
    ASSERT_TRUE(view->IsFullView());
    EXPECT_EQ(view->mViewX, 0.0f);
    // Starts off the window, so coordinates left unwritten could not pass for the centre.
    int32_t x = -1;
    int32_t y = -1;
    ASSERT_TRUE(PlatGetPutCursor(x, y)) << "the cursor is put in the middle of the window";
    EXPECT_EQ(x, static_cast<int32_t>(view->mScreenCentre[0]));
    EXPECT_EQ(y, static_cast<int32_t>(view->mScreenCentre[1]));
    // The display's frame runs the simulation's view step, which builds the window around the
    // soldier and reads the point under the cursor.
    RunFrame();
    RunFrame();
    EXPECT_FLOAT_EQ(view->mCentre[0], soldier->GetWorldPosition().x);

    AIBehaviorStack* stack = team->GetBehaviors();
    // Remembered before the order, to show first that the move displaced it and later that it came
    // back.
    AIBehavior* bottom = stack->GetBottom();
    Send(kMsgID_ButtonUp, true);
    ASSERT_NE(stack->GetBottom(), bottom) << "a move at the bottom of the fire team's stack, to "
                                          << view->mCursorPoint[0] << " " << view->mCursorPoint[1];
    auto* move = dynamic_cast<LocationBehavior*>(stack->GetBottom());
    ASSERT_NE(move, nullptr);
    EXPECT_FLOAT_EQ(move->mTarget.x, view->mCursorPoint[0]);
    EXPECT_FLOAT_EQ(move->mTarget.y, view->mCursorPoint[1]);
    EXPECT_NE(move->mLevel, nullptr);

    KvGameMessage* right = KvGameMessage::Create(kMsgID_RightButtonUp);
    PostAndRun(right);
    // Comparing pointers means the earlier behaviour itself is at the bottom again, not a new one
    // like it.
    EXPECT_EQ(stack->GetBottom(), bottom) << "the right button takes it back";

    Send(kMsgID_ObstacleCapture, false);
    EXPECT_FALSE(view->IsFullView());
    EXPECT_EQ(view->mWidth, 150);
    EXPECT_EQ(view->mViewX, 10.0f);
    // The same message that gave the order in full view; here the stack must stay as it is.
    Send(kMsgID_ButtonUp, true);
    EXPECT_EQ(stack->GetBottom(), bottom) << "the corner view gives no orders";
}

} // namespace
