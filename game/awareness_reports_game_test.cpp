/*
 * Runs two checks of soldiers on a live sample mission server over a small two-room map. The first
 * fires a burst through key messages, reads the awareness queues for who noted it, then saves,
 * empties the queue and loads to see the same noises return. The second presses the action key in
 * front of a closed door and waits for it to open. Both load the mission, switch the AI off and
 * clear the spare soldiers away before placing their own.
 */
#include <vector>

#include <gtest/gtest.h>

#include "ai/core/oru_ai_mgr.h"
#include "data/files/kit_firearm.h"
#include "framework/console/console.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/game_object_mgr.h"
#include "objects/human/sim_human.h"
#include "objects/scenery/sim_door.h"
#include "simulation/awareness/awareness_list.h"
#include "simulation/awareness/awareness_mgr.h"
#include "simulation/simulation_mgr.h"
#include "testsupport/game/sample_mission_server.h"
#include "testsupport/world/placed_node.h"
#include "testsupport/world/synthetic_map.h"

namespace {

// The noises of the maker in the listener's queue, oldest first, by key.
std::vector<int32_t> ReportsGameNoiseKeys(SimHuman* listener, const SimHuman* maker) {
    std::vector<int32_t> keys;
    const AwarenessList* list = gOruSimulationMgr->GetAwarenessMgr()->GetList(listener);
    // A listener without a list gives an empty result, the same as one who noted nothing from this
    // maker.
    for (const AwarenessRecord* r = list ? list->GetNoiseHead() : nullptr; r; r = r->nextNoise) {
        if (r->sourceId == maker->GetId()) {
            keys.push_back(r->key);
        }
    }
    return keys;
}

// Two rooms of 10 x 10 side by side with the door leaf in the doorway at x 10.
class AwarenessReportsGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override {
        mWorld.AddMapModelNode("room_0", &mLeaf);
        StartServer(TsSyntheticRoomsMap(2));
    }
    void Key(const SimHuman& soldier, uint16_t id, bool pressed) {
        KvGameMessage* key = KvGameMessage::Create(id);
        key->AddLong(soldier.GetId());
        key->AddBool(pressed);
        PostAndRun(key);
    }
    // Everybody but the first `keep` soldiers stands out of the way in the west room's corner.
    std::vector<SimHuman*> Cast(size_t keep) {
        std::vector<SimHuman*> soldiers = Soldiers();
        // With keep at 3, soldier 3 stands at y 1.0 and soldier 4 at y 1.8. With fewer soldiers
        // than keep nothing is moved, so callers check the size themselves.
        for (size_t i = keep; i < soldiers.size(); ++i) {
            EXPECT_TRUE(
                soldiers[i]->TeleportTo(KvVector3(1.0f, 1.0f + 0.8f * static_cast<float>(i - keep), 0.0f)));
            soldiers[i]->mDamageable = 0;
        }
        return soldiers;
    }
    void Burst(SimHuman& shooter) {
        if (!shooter.GetInventory()->IsFirearm(0)) {
            shooter.GetInventory()->AddFirearmByName(0, KvFileName("rifle_ar7.gun"), 2);
        }
        auto* rifle = static_cast<KitFirearm*>(shooter.GetInventory()->GetItem(0));
        // A failed assertion leaves only this helper, and the calling test runs on.
        ASSERT_NE(rifle, nullptr);
        rifle->SetFireOption(2);
        shooter.SelectItem(0);
        // The selection gets a frame of its own before the trigger goes down.
        RunFrame();
        Key(shooter, kMsgID_UseItem, true);
        for (int frame = 0; frame < 4; ++frame) {
            RunFrame();
        }
        Key(shooter, kMsgID_UseItem, false);
    }

    // A field and not a local of SetUp, which hands its address to the world.
    TsPlacedNode mLeaf = TsSyntheticDoorLeaf();
};

TEST_F(AwarenessReportsGameTest, ABurstReachesTheEnemiesNearItsLineAsNoiseAndTheSaveKeepsIt) {
    LoadMission();
    gOruAIMgr->SetAIEnabled(false);
    std::vector<SimHuman*> soldiers = Cast(3);
    ASSERT_GE(soldiers.size(), 3u) << mLog.Text();
    SimHuman& shooter = *soldiers[0];
    SimHuman& enemy = *soldiers[1];
    SimHuman& friendly = *soldiers[2];
    ASSERT_TRUE(shooter.TeleportTo(KvVector3(2.0f, 3.0f, 0.0f)));
    ASSERT_TRUE(enemy.TeleportTo(KvVector3(6.0f, 5.0f, 0.0f)));
    // The friend stands 1.5 to the side of the line of fire and the enemy 2, both 4 ahead, so
    // distance cannot explain why only the enemy notes the shots.
    ASSERT_TRUE(friendly.TeleportTo(KvVector3(6.0f, 1.5f, 0.0f)));
    shooter.SetHeading(0.0f);
    shooter.mCompanyIndex = friendly.mCompanyIndex = 0;
    enemy.mCompanyIndex = 1;
    enemy.mDamageable = friendly.mDamageable = 0;
    Burst(shooter);

    const std::vector<int32_t> heard = ReportsGameNoiseKeys(&enemy, &shooter);
    ASSERT_FALSE(heard.empty()) << mLog.Text();
    // Keys must fall strictly: 7, 6, 4 would pass, 7, 7 would not.
    for (size_t i = 1; i < heard.size(); ++i) {
        EXPECT_LT(heard[i], heard[i - 1]) << "new keys, oldest first";
    }
    EXPECT_TRUE(ReportsGameNoiseKeys(&friendly, &shooter).empty()) << "friends hear nothing to note";

    KvConsole* console = KvConsole::Get();
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(console->ExecuteText(false, "SaveGame noisy.sav"));
    // With the queue emptied, noises found after the load can only come from the save.
    gOruSimulationMgr->GetAwarenessMgr()->AgeNoises(1.0e30f);
    ASSERT_TRUE(ReportsGameNoiseKeys(&enemy, &shooter).empty());
    // Taken as plain numbers now, since the references must not be used after the load.
    const int32_t enemyId = enemy.GetId();
    const int32_t shooterId = shooter.GetId();
    ASSERT_TRUE(console->ExecuteText(false, "LoadGame noisy.sav"));
    // The load makes the soldiers anew.
    auto* loadedEnemy = dynamic_cast<SimHuman*>(gKvGameObjectMgr->GetObject(enemyId));
    auto* loadedShooter = dynamic_cast<SimHuman*>(gKvGameObjectMgr->GetObject(shooterId));
    ASSERT_NE(loadedEnemy, nullptr) << mLog.Text();
    ASSERT_NE(loadedShooter, nullptr);
    EXPECT_EQ(ReportsGameNoiseKeys(loadedEnemy, loadedShooter), heard) << mLog.Text();
}

TEST_F(AwarenessReportsGameTest, PerformActionOpensTheDoorInViewThroughTheUseSearch) {
    LoadMission();
    gOruAIMgr->SetAIEnabled(false);
    SimDoor* door = FindObject<SimDoor>();
    ASSERT_NE(door, nullptr) << mLog.Text();
    // Otherwise the last check could pass without the key doing anything.
    ASSERT_TRUE(door->IsDoorClosed());
    std::vector<SimHuman*> soldiers = Cast(1);
    ASSERT_FALSE(soldiers.empty());
    SimHuman& soldier = *soldiers[0];
    ASSERT_TRUE(soldier.TeleportTo(KvVector3(9.0f, 5.0f, 0.0f)));
    soldier.SetHeading(0.0f);
    RunFrame();
    // Checked before the key press, so that a later failure points to the key's handling and not
    // to the soldier's position.
    EXPECT_EQ(gOruSimulationMgr->FindUseTarget(&soldier, SimHuman::kUseDistance),
              static_cast<IOruSimController*>(door));
    Key(soldier, kMsgID_PerformAction, true);
    // Ends at the first frame the door is no longer closed, which need not mean fully open, or
    // after 20 frames.
    for (int frame = 0; frame < 20 && door->IsDoorClosed(); ++frame) {
        RunFrame();
    }
    Key(soldier, kMsgID_PerformAction, false);
    EXPECT_FALSE(door->IsDoorClosed()) << mLog.Text();
}

} // namespace
