#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "ai/oru_ai_mgr.h"
#include "animation/character/motion_manager_interface.h"
#include "animation/human/human_motion.h"
#include "animation/motion/motion_clip.h"
#include "animation/motion/motion_table.h"
#include "data/files/actor_file.h"
#include "data/files/inventory.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "objects/sim_human.h"
#include "testsupport/game/sample_mission_server.h"
#include "ui/oru_ui_data_mgr.h"

namespace {

class HumanActionsGameTap {
public:
    void OnMessage(KvGameMessage* message) { mIds.push_back(message->GetId()); }
    size_t Count(uint16_t id) const {
        size_t n = 0;
        for (int seen : mIds) {
            n += seen == id ? 1 : 0;
        }
        return n;
    }
    std::vector<int> mIds;
};

// The sample mission's soldiers on a dedicated server of the real managers, their motions the
// sample's.
class HumanActionsGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override { StartServer(TsSampleFieldMap()); }
    void TearDown() override {
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(&mTap));
        }
        TsSampleMissionServerTest::TearDown();
    }
    void Key(const SimHuman& soldier, uint16_t id, bool pressed) {
        KvGameMessage* key = KvGameMessage::Create(id);
        key->AddLong(soldier.GetId());
        key->AddBool(pressed);
        PostAndRun(key);
    }

    HumanActionsGameTap mTap;
};

// The forward key makes the soldier play the sample walk, and the walk's own stored speed is the
// speed he moves at.
TEST_F(HumanActionsGameTest, ASoldierGivenTheForwardKeyMovesAtTheSampleWalksSpeed) {
    LoadMission();
    gOruAIMgr->SetAIEnabled(false);
    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_FALSE(soldiers.empty()) << mLog.Text();
    SimHuman& soldier = *soldiers[0];
    ASSERT_TRUE(soldier.TeleportTo(KvVector3(0.0f, 0.0f, 0.0f)));
    soldier.SetHeading(0.0f);
    IMotionManager* character = soldier.GetMotion().GetCharacter();
    ASSERT_NE(character, nullptr);

    MotionClip* walk = gOruUIDataMgr->GetMotionTable().FindMotion(KvString("087_tum_w2"));
    ASSERT_NE(walk, nullptr) << "the sample walk";
    KvVector3 perFrame;
    walk->GetDisplacement(perFrame);
    const ActorFile* actor = soldier.GetActorData();
    ASSERT_NE(actor, nullptr);
    const float speed = perFrame.x * 60.0f * actor->mScaleX;
    ASSERT_GT(speed, 0.5f);

    Key(soldier, kMsgID_MoveForward, true);
    for (int frame = 0; frame < 60; ++frame) {
        RunFrame();
    }
    MotionClip* playing = character->GetChannelMotion(KvString());
    ASSERT_NE(playing, nullptr);
    EXPECT_EQ(playing, walk);
    // Each frame poses the skeleton from its channels: the walk swings the thigh.
    const KvString& thigh = soldier.GetMotion().GetBoneMap()->GetBoneNodeName(18);
    KvVector3 at;
    KvQuaternion before;
    KvQuaternion after;
    ASSERT_TRUE(character->GetBoneTransform(thigh, at, before));
    for (int frame = 0; frame < 5; ++frame) {
        RunFrame();
    }
    ASSERT_TRUE(character->GetBoneTransform(thigh, at, after));
    EXPECT_LT(std::fabs(before.x * after.x + before.y * after.y + before.z * after.z + before.w * after.w),
              0.99999f)
        << "the thigh turned";
    EXPECT_FALSE(character->GetBoundingBox()->IsEmpty());
    EXPECT_NEAR(soldier.GetMotion().mRootSpeed.x, speed, 1e-4f);
    const KvVector3 v = soldier.mState.mVelocity;
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y), speed, 1e-3f) << v.x << ", " << v.y;
    Key(soldier, kMsgID_MoveForward, false);
    for (int frame = 0; frame < 60; ++frame) {
        RunFrame();
    }
    EXPECT_EQ(character->GetChannelMotion(KvString()),
              gOruUIDataMgr->GetMotionTable().FindMotion(KvString("002_tum_cyc_a")))
        << "back to the idle";
    EXPECT_NEAR(soldier.GetMotion().mRootSpeed.Length(), 0.0f, 1e-6f);
}

// A grenade in hand: the press winds up, the release throws, and the server hears of the launch.
TEST_F(HumanActionsGameTest, ASoldierThrowsAGrenadeAndTheServerHearsOfIt) {
    LoadMission();
    gOruAIMgr->SetAIEnabled(false);
    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_FALSE(soldiers.empty()) << mLog.Text();
    SimHuman& soldier = *soldiers[0];
    gKvGameMessageMgr->RegisterProcessor(
        kMsgID_ProjectileLaunch,
        new KvGameMessageHandler<HumanActionsGameTap>(&mTap, &HumanActionsGameTap::OnMessage), 0, 1);

    constexpr int8_t kSlot = 2;
    soldier.GetInventory()->AddThrownItemByName(kSlot, KvFileName("grenade_he40.prj"), 2);
    soldier.SelectItem(kSlot);
    RunFrame();
    ASSERT_EQ(soldier.GetInventory()->GetCount(kSlot), 2);

    Key(soldier, kMsgID_UseItem, true);
    for (int frame = 0; frame < 5; ++frame) {
        RunFrame();
    }
    Key(soldier, kMsgID_UseItem, false);
    for (int frame = 0; frame < 150 && mTap.Count(kMsgID_ProjectileLaunch) == 0; ++frame) {
        RunFrame();
    }
    EXPECT_EQ(mTap.Count(kMsgID_ProjectileLaunch), 1u) << mLog.Text();
    EXPECT_EQ(soldier.GetInventory()->GetCount(kSlot), 1);
}

} // namespace
