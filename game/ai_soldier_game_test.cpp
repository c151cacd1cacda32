#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ai/core/ai_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "objects/scenery/sim_door.h"
#include "testsupport/game/sample_mission_server.h"
#include "testsupport/world/placed_node.h"

namespace {

// A behaviour of the test's own: it walks its soldier to the point, whatever lies between.
class AISoldierGameWalk final : public AIBehaviorOf<251, 4, 0> {
public:
    explicit AISoldierGameWalk(const KvVector3& to) : mTo(to) {}
    void UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) override {
        (void)push;
        const KvVector3 d = mTo - soldier->mBodyPoint;
        if (d.x * d.x + d.y * d.y < 0.25f) {
            *done = 1;
            return;
        }
        soldier->mGoal = mTo;
        soldier->MoveToward(mTo, 0, nullptr);
    }
    KvVector3 mTo;
};

// Every message the soldier's human was sent, by id.
class AISoldierGameTap {
public:
    void OnMessage(KvGameMessage* message) {
        if (message->GetObjectIdParam() == mHumanId) {
            mIds.push_back(message->GetId());
        }
    }
    int32_t mHumanId = -1;
    std::vector<uint16_t> mIds;
};

// Two rooms of 10 x 10 with a door leaf hinged at (10, 4.5) in the doorway between them.
class AISoldierGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override {
        mWorld.AddMapModelNode("room_0", &mLeaf);
        StartServer(TsSyntheticRoomsMap(2));
    }
    void TearDown() override {
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(&mTap));
        }
        TsSampleMissionServerTest::TearDown();
    }

    TsPlacedNode mLeaf = TsSyntheticDoorLeaf();
    AISoldierGameTap mTap;
};

TEST_F(AISoldierGameTest, ASoldierSentBeyondTheDoorWalksThereOnInputMessagesAndOpensTheDoor) {
    LoadMission();
    SimDoor* door = FindObject<SimDoor>();
    ASSERT_NE(door, nullptr) << mLog.Text();
    ASSERT_TRUE(door->IsDoorClosed());
    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_FALSE(soldiers.empty()) << mLog.Text();
    for (size_t i = 0; i < soldiers.size(); ++i) {
        ASSERT_TRUE(soldiers[i]->TeleportTo(KvVector3(2.0f, 1.0f + 0.8f * static_cast<float>(i), 0.0f)));
    }
    SimHuman* walker = soldiers[0];
    ASSERT_TRUE(walker->TeleportTo(KvVector3(6.0f, 5.0f, 0.0f)));
    AISoldier* ai = gOruAIMgr->GetSoldierAIOfHuman(walker);
    ASSERT_NE(ai, nullptr);
    RunFrame();
    ai->mBehaviors->Clear();
    ai->mBehaviors->PushFront(new AISoldierGameWalk(KvVector3(15.0f, 5.0f, 0.0f)));
    KeepTheTeamsOutOfFights();
    // The others stand by in the same room, armed: their fire at him, which hits his body where it
    // is drawn, would end his walk, and the walk is the test's.
    for (size_t i = 1; i < soldiers.size(); ++i) {
        if (AISoldier* other = gOruAIMgr->GetSoldierAIOfHuman(soldiers[i])) {
            other->mSuspended = 1;
        }
    }

    mTap.mHumanId = walker->GetId();
    for (uint16_t id : {kMsgID_MoveForward, kMsgID_MoveBackward, kMsgID_TurnBy, kMsgID_PerformAction}) {
        gKvGameMessageMgr->RegisterProcessor(
            id, new KvGameMessageHandler<AISoldierGameTap>(&mTap, &AISoldierGameTap::OnMessage), 0, 1);
    }
    bool opened = false;
    bool used = false;
    for (int frame = 0; frame < 600 && walker->GetPosition().x < 14.5f; ++frame) {
        // His team's own reactions, such as a scatter from the shots in the room, would take him
        // off his walk: the test is the walk's.
        if (ai->mFireTeam) {
            ai->mFireTeam->GetBehaviors()->Clear();
        }
        RunFrame();
        // The simulation manager finds no use target yet, so the perform key's search is done
        // here: the use request the human would send once it finds the door before him.
        if (!used && (walker->mState.mItemFlags & SimHuman::kActionPerform)) {
            used = true;
            KvGameMessage* use = KvGameMessage::Create(kMsgID_UseTarget);
            use->AddLong(walker->GetId());
            use->AddLong(door->GetId());
            PostAndRun(use);
        }
        if (!opened && door->mOpen && !door->IsSwinging()) {
            opened = true;
            // The tests' world plays no door animation, so the open leaf would still stand in the
            // doorway: it leaves the way as its swing would have taken it.
            door->HandleMessage336();
        }
    }
    EXPECT_TRUE(opened) << mLog.Text();
    EXPECT_GT(walker->GetPosition().x, 14.0f)
        << "beyond the door, at " << walker->GetPosition().x << ", " << walker->GetPosition().y;
    EXPECT_NE(ai->GetTopBehaviorType(), 7) << "never stuck on the way";
    const auto sent = [this](uint16_t id) { return std::count(mTap.mIds.begin(), mTap.mIds.end(), id); };
    EXPECT_GE(sent(kMsgID_MoveForward), 1);
    EXPECT_GE(sent(kMsgID_PerformAction), 1) << "the door was opened with the perform key";
}

} // namespace
