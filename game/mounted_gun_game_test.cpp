/*
 * Runs a mission server inside the test and follows one soldier from taking a mounted gun to
 * firing it. Posted messages and stepped frames drive the game, while a tap registered with the
 * message manager records the ids that pass. The test then checks those counts against the state
 * left on the gun and the soldier. The gun is placed before the mission loads, and the tap is
 * registered just before the first message it must count.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/core/oru_ai_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/game_object_mgr.h"
#include "objects/human/sim_human.h"
#include "objects/weapons/sim_gun.h"
#include "testsupport/game/sample_mission_server.h"

namespace {

class MountedGunGameTap {
public:
    void OnMessage(KvGameMessage* message) { mIds.push_back(message->GetId()); }
    size_t Count(uint16_t id) const {
        size_t n = 0;
        for (int seen : mIds) {
            n += seen == id ? 1 : 0;
        }
        return n;
    }
    // Ids in order of arrival, repeats kept and never cleared, so a count covers everything since
    // registration.
    std::vector<int> mIds;
};

// The sample mission with a machine-gun nest at the middle of the field, facing east.
class MountedGunGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override {
        StartServer(TsSampleFieldMap());
        // A fatal assertion inside a helper returns only from that helper; this wrapper stops
        // SetUp as well.
        ASSERT_NO_FATAL_FAILURE(PlaceMissionGun("0.00;0.00;0.50;"));
    }
    void TearDown() override {
        // The registered handlers point at mTap, a member of this fixture, so they go before the
        // base class tears the server down. The manager may be null if start-up failed.
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(&mTap));
        }
        TsSampleMissionServerTest::TearDown();
    }
    SimGun* FindGun() const {
        // Returns the gun with the lowest id; an id holding nothing or another type fails the cast
        // and is passed over.
        for (int32_t id = 0; id <= 256; ++id) {
            if (auto* gun = dynamic_cast<SimGun*>(gKvGameObjectMgr->GetObject(id))) {
                return gun;
            }
        }
        return nullptr;
    }
    void Key(const SimHuman& soldier, uint16_t id, bool pressed) {
        KvGameMessage* key = KvGameMessage::Create(id);
        key->AddLong(soldier.GetId());
        key->AddBool(pressed);
        PostAndRun(key);
    }

    MountedGunGameTap mTap;
};

TEST_F(MountedGunGameTest, ASoldierBehindTheNestMansItAndHisHeldTriggerFiresItThroughTheShotHandler) {
    LoadMission();
    // The test's keys steer these soldiers; their AI, left on, would answer with its own.
    gOruAIMgr->SetAIEnabled(false);
    SimGun* gun = FindGun();
    ASSERT_NE(gun, nullptr) << mLog.Text();
    EXPECT_EQ(gun->GetClassId(), 83);
    ASSERT_NE(gun->mRoom, nullptr) << mLog.Text();
    ASSERT_GE(gun->GetKitItemDataId(0), 0) << "the sample's rifle record";
    EXPECT_NEAR(gun->GetPosition().x, 0.0f, 1e-5f);
    EXPECT_NEAR(gun->GetFacingDirection().x, 1.0f, 1e-5f);

    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_FALSE(soldiers.empty());
    SimHuman* soldier = soldiers[0];
    // The gun stands at x = 0 facing +x, so x = -1.2 is behind it.
    ASSERT_TRUE(soldier->TeleportTo(KvVector3(-1.2f, 0.0f, 0.0f)));
    soldier->SetHeading(0.0f);
    RunFrame();
    ASSERT_TRUE(gun->CanBeMannedBy(soldier));

    for (uint16_t id : {kMsgID_ManGun, kMsgID_MountGun, kMsgID_Shot, kMsgID_ShotReport, kMsgID_ShotMiss,
                        kMsgID_BeginFiring, kMsgID_EndFiring}) {
        gKvGameMessageMgr->RegisterProcessor(
            id, new KvGameMessageHandler<MountedGunGameTap>(&mTap, &MountedGunGameTap::OnMessage), 0, 1);
    }
    KvGameMessage* use = KvGameMessage::Create(kMsgID_UseTarget);
    use->AddLong(soldier->GetId());
    use->AddLong(gun->GetId());
    PostAndRun(use);
    EXPECT_EQ(mTap.Count(kMsgID_ManGun), 1u) << mLog.Text();
    EXPECT_EQ(mTap.Count(kMsgID_MountGun), 1u);
    EXPECT_EQ(gun->mMannerId, soldier->GetId()) << "the server's 423 mans it";

    // The soldier's own answer to 439 takes him to the gun at his next step.
    soldier->mPendingGunId = gun->GetId();
    RunFrame();
    ASSERT_EQ(gun->GetManner(), soldier);
    EXPECT_TRUE(soldier->IsManningGun());

    Key(*soldier, kMsgID_UseItem, true);
    // The trigger stays down across these frames with no further key message, so one begin and one
    // end are expected, not ten.
    for (int i = 0; i < 10; ++i) {
        RunFrame();
    }
    Key(*soldier, kMsgID_UseItem, false);
    RunFrame();

    const size_t shots = mTap.Count(kMsgID_Shot);
    // The equalities below would also hold with zero shots; this floor rules that out. With 7
    // shots, reports, misses and the soldier's own tally must each be 7.
    EXPECT_GE(shots, 5u) << mLog.Text();
    EXPECT_EQ(mTap.Count(kMsgID_BeginFiring), 1u);
    EXPECT_EQ(mTap.Count(kMsgID_EndFiring), 1u);
    EXPECT_EQ(mTap.Count(kMsgID_ShotReport), shots) << "every 405 reached the shot handler";
    EXPECT_EQ(mTap.Count(kMsgID_ShotMiss), shots) << "out over the empty field";
    EXPECT_GT(gun->mBarrelHeat, 0.0f) << "the server keeps the heat of the reported shots";
    EXPECT_EQ(soldier->mShooterStats.mShots, shots) << "the shots count for the soldier who fired them";
}

} // namespace
