#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "ai/behaviors/engage_threat_behavior.h"
#include "ai/behaviors/location_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_perception.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/soldier/ai_weapon_choice.h"
#include "ai/team/ai_fire_team.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "objects/human/sim_human.h"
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

// Every shot and shot report sent, by id.
class AIWalkGameTap {
public:
    void OnMessage(KvGameMessage* message) { mIds.push_back(message->GetId()); }
    size_t Count(uint16_t id) const { return static_cast<size_t>(std::count(mIds.begin(), mIds.end(), id)); }
    std::vector<uint16_t> mIds;
};

// The 300 rooms of 10 x 10, twenty to a row, each joined to the next of its row by a doorway.
class AIWalkGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override { StartServer(TsSyntheticRoomsMap(300)); }
    void TearDown() override {
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(&mTap));
        }
        TsSampleMissionServerTest::TearDown();
    }

    AIWalkGameTap mTap;
};

TEST_F(AIWalkGameTest, ASoldierWalksTheRowThroughItsDoorwaysOnASearchedPathAndEngagesTheEnemyAtItsEnd) {
    LoadMission();
    AISoldier* ai = gOruAIMgr->GetSoldierAI(0, 0, 0, 0);
    AISoldier* foe = gOruAIMgr->GetSoldierAI(1, 0, 0, 0);
    ASSERT_NE(ai, nullptr) << mLog.Text();
    ASSERT_NE(foe, nullptr);
    auto* walker = dynamic_cast<SimHuman*>(ai->GetHuman());
    auto* enemy = dynamic_cast<SimHuman*>(foe->GetHuman());
    ASSERT_NE(walker, nullptr);
    ASSERT_NE(enemy, nullptr);
    // Everybody else waits in the rooms of the second row, out of the way and out of sight, and
    // holds still: their walks would share the walker's path searches.
    std::vector<SimHuman*> soldiers = Soldiers();
    for (size_t i = 0; i < soldiers.size(); ++i) {
        if (soldiers[i] != walker && soldiers[i] != enemy) {
            ASSERT_TRUE(
                soldiers[i]->TeleportTo(KvVector3(5.0f + 10.0f * static_cast<float>(i), 15.0f, 0.0f)));
            gOruAIMgr->GetSoldierAIOfHuman(soldiers[i])->mSuspended = 1;
        }
    }
    ASSERT_TRUE(walker->TeleportTo(KvVector3(3.0f, 3.0f, 0.0f)));
    ASSERT_TRUE(enemy->TeleportTo(KvVector3(198.0f, 8.0f, 0.0f)));
    // Both heed nothing on the way: the walk is the test's.
    walker->mAlertLevel = 0;
    enemy->mAlertLevel = 0;
    // The fight at the end is the soldier's own, not his team's.
    KeepTheTeamsOutOfFights();
    RunFrame();
    foe->mBehaviors->Clear();
    ai->mBehaviors->Clear();
    LocationBehavior* walk = LocationBehavior::Create();
    ASSERT_TRUE(walk->SetLocation(KvVector3(195.0f, 5.0f, 0.0f))) << mLog.Text();
    ai->mBehaviors->PushFront(walk);
    bool searched = false;
    int frame = 0;
    for (; frame < 4000 && !ai->mBehaviors->IsEmpty(); ++frame) {
        RunFrame();
        const auto* top = dynamic_cast<const LocationBehavior*>(ai->mBehaviors->GetTop());
        searched = searched || (top && top->mUsePath);
    }
    EXPECT_TRUE(searched) << "the walls between the rooms turn the walk to a searched path";
    EXPECT_GT(walker->GetPosition().x, 190.0f)
        << "in the last room of the row, at " << walker->GetPosition().x << ", " << walker->GetPosition().y
        << " after " << frame << " frames\n"
        << mLog.Text();

    // There he wakes, his eyes on the enemy until he has him, and engages him.
    for (uint16_t id : {kMsgID_Shot, kMsgID_ShotReport}) {
        gKvGameMessageMgr->RegisterProcessor(
            id, new KvGameMessageHandler<AIWalkGameTap>(&mTap, &AIWalkGameTap::OnMessage), 0, 1);
    }
    walker->mAlertLevel = 1;
    const KvVector3 to = enemy->GetPosition() - walker->GetPosition();
    bool engaged = false;
    bool fired = false;
    for (int step = 0; step < 300 && mTap.Count(kMsgID_Shot) < 3; ++step) {
        if (!ai->mPerception->Reports(enemy)) {
            walker->TurnTo(std::atan2(to.y, to.x));
        }
        RunFrame();
        engaged = engaged || dynamic_cast<const EngageThreatBehavior*>(ai->mBehaviors->GetTop()) != nullptr;
        fired = fired || (ai->mControls->mItemFlags & SimHuman::kActionTrigger) != 0;
    }
    RunFrame();
    EXPECT_TRUE(engaged) << "he engages what he sees";
    EXPECT_TRUE(fired) << "the trigger pulled on the enemy, his rifle in mode " << ai->mWeaponControl->mMode
                       << ", contacts " << ai->mPerception->GetContactCount();
    const size_t shots = mTap.Count(kMsgID_Shot);
    EXPECT_GE(shots, 1u) << mLog.Text();
    EXPECT_EQ(mTap.Count(kMsgID_ShotReport), shots) << "every shot reached the shot handler";
}

} // namespace
