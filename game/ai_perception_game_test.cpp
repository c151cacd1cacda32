#include <vector>

#include <gtest/gtest.h>

#include "ai/ai_fire_team.h"
#include "ai/ai_perception.h"
#include "ai/ai_soldier.h"
#include "ai/ai_weapon_choice.h"
#include "ai/oru_ai_mgr.h"
#include "objects/sim_human.h"
#include "testsupport/game/sample_mission_server.h"
#include "testsupport/world/synthetic_map.h"

namespace {

// Two rooms of 10 x 10 side by side with an open doorway (x 10, y 4.5 to 5.5) between them.
class AIPerceptionGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override { StartServer(TsSyntheticRoomsMap(2)); }
};

TEST_F(AIPerceptionGameTest,
       ASoldierWhoSeesAnEnemyStepIntoTheDoorwayIsAlarmedReportsHimAndHoldsHisRifleReady) {
    LoadMission();
    std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_GE(soldiers.size(), 2u) << mLog.Text();
    for (size_t i = 2; i < soldiers.size(); ++i) {
        ASSERT_TRUE(soldiers[i]->TeleportTo(KvVector3(1.0f, 1.0f + 0.8f * static_cast<float>(i - 2), 0.0f)));
    }
    SimHuman* watcher = soldiers[0];
    SimHuman* enemy = soldiers[1];
    AISoldier* ai = gOruAIMgr->GetSoldierAIOfHuman(watcher);
    ASSERT_NE(ai, nullptr);
    ASSERT_NE(ai->mFireTeam, nullptr);
    ASSERT_TRUE(watcher->TeleportTo(KvVector3(5.0f, 5.0f, 0.0f)));
    ASSERT_TRUE(enemy->TeleportTo(KvVector3(18.0f, 9.0f, 0.0f)));
    watcher->TurnTo(0.0f);
    enemy->TurnTo(3.14159265f);
    enemy->mCompanyIndex = 1;
    for (int frame = 0; frame < 4; ++frame) {
        RunFrame();
    }
    ASSERT_EQ(ai->mFireTeam->FindThreat(static_cast<uint32_t>(enemy->GetId())), nullptr)
        << "behind the wall beside the doorway";
    const int32_t calm = watcher->mAlertLevel;
    ASSERT_LT(calm, 3);

    ASSERT_TRUE(enemy->TeleportTo(KvVector3(16.0f, 5.1f, 0.0f)));
    bool reported = false;
    bool ready = false;
    for (int frame = 0; frame < 60 && !(reported && ready); ++frame) {
        // He keeps his eyes on the doorway, where his idle glances would not.
        if (!reported) {
            watcher->TurnTo(0.0f);
        }
        RunFrame();
        reported = reported || ai->mFireTeam->FindThreat(static_cast<uint32_t>(enemy->GetId())) != nullptr;
        ready = ai->mWeaponControl->mReady != 0;
    }
    EXPECT_GT(watcher->mAlertLevel, calm) << mLog.Text();
    EXPECT_TRUE(reported) << "his fire team knows the enemy";
    EXPECT_TRUE(ready) << "the rifle in his hands, mode " << ai->mWeaponControl->mMode;
}

} // namespace
