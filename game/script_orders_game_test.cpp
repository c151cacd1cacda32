// The mission script's orders on the running game's sample soldiers: prisoners, flight and a
// platoon stopped and started, a fire team's AI held and given back.
#include <vector>

#include <gtest/gtest.h>

#include "ai/behaviors/delay_behavior.h"
#include "ai/core/ai_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/soldier/ai_weapon_choice.h"
#include "ai/team/ai_fire_team.h"
#include "ai/team/ai_platoon.h"
#include "objects/human/sim_human.h"
#include "script/oru_script_mgr.h"
#include "testsupport/game/sample_mission_server.h"

namespace {

constexpr int32_t kGuard = 7;   // the script's handle of the opposing force's first soldier
constexpr int32_t kGuards = 8;  // of his fire team
constexpr int32_t kPlatoon = 9; // of his platoon

class ScriptOrdersGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override { StartServer(TsSampleFieldMap()); }
    // The action as a block would run it, with its one operand on the script's stack.
    static void Order(int32_t action, int32_t handle) {
        gOruScriptMgr->PushOperand(static_cast<uint32_t>(handle));
        gOruScriptMgr->ExecuteAction(action);
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            RunFrame();
        }
    }
};

TEST_F(ScriptOrdersGameTest, TheScriptTakesTheGuardCaptiveLetsHimGoAndStopsHisPlatoon) {
    LoadMission();
    AIFireTeam* guards = gOruAIMgr->GetFireTeamAI(1, 0, 0);
    AIPlatoon* platoon = gOruAIMgr->GetPlatoonAI(1, 0);
    ASSERT_TRUE(guards && platoon && guards->GetMember(0)) << mLog.Text();
    AISoldier* guard = guards->GetMember(0);
    SimHuman* human = guard->GetSimHuman();
    ASSERT_NE(human, nullptr);
    gOruScriptMgr->GetObjectIds()[kGuard] = human->GetId();
    gOruScriptMgr->GetUnitAddresses()[kGuards] = OruScriptMgr::MakeUnitAddress(1, 0, 0);
    gOruScriptMgr->GetUnitAddresses()[kPlatoon] = OruScriptMgr::MakeUnitAddress(1, 0, 0xFF);
    const int32_t operands = gOruScriptMgr->GetOperandCount();

    Order(83, kGuard);
    Order(83, kGuard);
    ASSERT_EQ(guard->GetTopBehaviorType(), 27);
    ASSERT_EQ(guard->GetBehaviors()->GetTypedAt(1), nullptr) << "one captive hold";
    Frames(3);
    EXPECT_EQ(guard->mWeaponControl->mMode, 0) << "a captive holds nothing";
    EXPECT_EQ(human->mState.mFlag345, 1) << "held";
    Order(88, kGuard);
    EXPECT_EQ(guard->GetTopBehaviorType(), 27) << "no hostage to let go";
    Order(84, kGuard);
    EXPECT_NE(guard->GetTopBehaviorType(), 27);

    // A stopped platoon's fire teams are not updated; started again, they are.
    Order(116, kPlatoon);
    const int32_t stoppedAt = guards->mUpdateCount;
    Frames(3);
    EXPECT_EQ(guards->mUpdateCount, stoppedAt);
    Order(115, kPlatoon);
    Frames(3);
    EXPECT_GT(guards->mUpdateCount, stoppedAt);

    // His fire team's AI held: what it and he were doing is dropped, and given back it stays so.
    guard->GetBehaviors()->PushFront(new DelayBehavior());
    Order(61, kGuards);
    EXPECT_EQ(guard->mSuspended, 1);
    EXPECT_TRUE(guard->GetBehaviors()->IsEmpty());
    EXPECT_TRUE(guards->GetBehaviors()->IsEmpty());
    Order(60, kGuards);
    EXPECT_EQ(guard->mSuspended, 0);
    EXPECT_TRUE(guard->GetBehaviors()->IsEmpty());

    // His fire team flees; fleeing soldiers are taken prisoner no more.
    Order(63, kGuards);
    Order(87, kGuard);
    Frames(2);
    EXPECT_TRUE(guard->IsFleeing());
    EXPECT_FALSE(guard->IsAble());
    EXPECT_EQ(gOruScriptMgr->GetOperandCount(), operands) << "each order took its operand";
}

} // namespace
