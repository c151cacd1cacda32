/*
 * Plays out one cover-and-suppress scene on a synthetic two-room map and checks how its two AI
 * soldiers end up. The test first sorts the mission's soldiers into a runner, a mate, a shooter
 * and bystanders, and teleports them to fixed spots. It then hands the runner and the mate one
 * behavior each and steps frames until both behavior lists are empty. A grenade throw follows on
 * the same mate, so its result builds on the state the first part left. Shots and launches reach
 * the test through a message tap, which counts them by id.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/behaviors/frag_location_behavior.h"
#include "ai/behaviors/run_for_cover_behavior.h"
#include "ai/behaviors/suppress_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/soldier/ai_weapon_choice.h"
#include "ai/team/ai_fire_team.h"
#include "animation/human/human_motion.h"
#include "data/files/inventory.h"
#include "framework/messages/game_message_handler.h"
#include "framework/objects/clock.h"
#include "objects/human/sim_human_state.h"
#include "testsupport/game/sample_mission_server.h"
#include "world/primitives/cover_point.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

// Shots and launches, by id.
class CoverGameTap {
public:
    // Keeps the id alone, so nothing here depends on the message after the call returns.
    void OnMessage(KvGameMessage* message) { mIds.push_back(message->GetId()); }
    size_t Count(uint16_t id) const { return static_cast<size_t>(std::count(mIds.begin(), mIds.end(), id)); }
    std::vector<uint16_t> mIds;
};

// Two rooms of 10 x 10 joined by the doorway at x 10 (y 4.5 to 5.5); the shooter waits in the
// west room out of sight of the doorway, Alpha Team stands in the east one.
class CoverSuppressGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override { StartServer(TsSyntheticRoomsMap(2)); }
    // The registered handlers point at mTap, a member of this fixture, so they are taken out
    // before the base tears the server down. The manager is tested first because the pointer may
    // be null here.
    void TearDown() override {
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(&mTap));
        }
        TsSampleMissionServerTest::TearDown();
    }

    CoverGameTap mTap;
};

TEST_F(CoverSuppressGameTest,
       ARunnerHoldsHisRoomsCoverWhileHisMateSuppressesTheDoorwayAndThrowsAGrenadeThroughIt) {
    LoadMission();
    std::vector<SimHuman*> alpha;
    SimHuman* shooter = nullptr;
    std::vector<SimHuman*> others;
    for (SimHuman* soldier : Soldiers()) {
        // The size check comes last, so a third soldier of the same team falls through to the
        // bystanders, as does each soldier of company 1 after the first.
        if (soldier->GetCompanyIndex() == 0 && soldier->mPlatoonIndex == 0 && soldier->mTeamIndex == 0 &&
            alpha.size() < 2) {
            alpha.push_back(soldier);
        } else if (soldier->GetCompanyIndex() == 1 && !shooter) {
            shooter = soldier;
        } else {
            others.push_back(soldier);
        }
    }
    ASSERT_EQ(alpha.size(), 2u) << mLog.Text();
    ASSERT_NE(shooter, nullptr) << mLog.Text();
    SimHuman* runnerHuman = alpha[0];
    SimHuman* mateHuman = alpha[1];
    ASSERT_TRUE(runnerHuman->TeleportTo(KvVector3(17.0f, 5.0f, 0.0f)));
    ASSERT_TRUE(mateHuman->TeleportTo(KvVector3(13.0f, 5.2f, 0.0f)));
    mateHuman->TurnTo(3.14159265f);
    ASSERT_TRUE(shooter->TeleportTo(KvVector3(8.0f, 8.0f, 0.0f)));
    // One index serves both columns, so no two bystanders share a spot: i = 2 gives y 9.0 - 1.6 =
    // 7.4, at x 19 for company 0 and at x 1 for the others.
    for (size_t i = 0; i < others.size(); ++i) {
        const float step = static_cast<float>(i) * 0.8f;
        ASSERT_TRUE(others[i]->GetCompanyIndex() == 0
                        ? others[i]->TeleportTo(KvVector3(19.0f, 9.0f - step, 0.0f))
                        : others[i]->TeleportTo(KvVector3(1.0f, 9.0f - step, 0.0f)));
    }
    for (SimHuman* soldier : Soldiers()) {
        soldier->mDamageable = 0;
        soldier->mAlertLevel = 0;
        if (soldier != runnerHuman && soldier != mateHuman) {
            AISoldier* idle = gOruAIMgr->GetSoldierAIOfHuman(soldier);
            ASSERT_NE(idle, nullptr);
            idle->mFireTeam = nullptr;
            mIdle.push_back(idle);
        }
    }
    AISoldier* runner = gOruAIMgr->GetSoldierAIOfHuman(runnerHuman);
    AISoldier* mate = gOruAIMgr->GetSoldierAIOfHuman(mateHuman);
    ASSERT_TRUE(runner && mate);
    // The grenade goes in the first free slot, where his hands find it.
    int8_t grenadeSlot = 0;
    // Relies on the inventory having an empty slot, as only a null item ends the scan.
    while (mateHuman->GetInventory()->GetItem(grenadeSlot)) {
        ++grenadeSlot;
    }
    // Two grenades, so that a single throw leaves a count of 1 to check at the end.
    mateHuman->GetInventory()->AddThrownItemByName(grenadeSlot, KvFileName("grenade_he40.prj"), 2);
    for (uint16_t id : {kMsgID_Shot, kMsgID_ProjectileLaunch}) {
        gKvGameMessageMgr->RegisterProcessor(
            id, new KvGameMessageHandler<CoverGameTap>(&mTap, &CoverGameTap::OnMessage), 0, 1);
    }
    Frame();

    // The east room's cover point hides the runner from the shooter's corner.
    KvSimLevel* east = gKvSimScene->FindLevelAt(KvVector3(15.0f, 5.0f, 0.5f));
    ASSERT_NE(east, nullptr);
    // The point by the room's cover node, which guards against the north-west.
    const KvCoverPoint* cover = &east->mCoverPoints[0];
    ASSERT_TRUE(cover->Protects(KvVector2(shooter->GetPosition().x, shooter->GetPosition().y)));
    const KvVector3 threat = shooter->GetPosition();
    // With both lists cleared, the behavior pushed below is the sole entry, and an empty list
    // later means that it has finished.
    runner->mBehaviors->Clear();
    mate->mBehaviors->Clear();
    auto* run = new RunForCoverBehavior();
    run->mThreatPos = threat;
    runner->mBehaviors->PushFront(run);
    auto* suppress = new SuppressBehavior();
    // The middle of the doorway: x 10, and y 5 halfway between 4.5 and 5.5.
    suppress->mPoint = KvVector3(10.0f, 5.0f, 1.1f);
    suppress->mUsePoint = 1;
    suppress->mEndTime = gKvClock->GetGameTime() + 5.0f;
    mate->mBehaviors->PushFront(suppress);

    int frame = 0;
    // The cap of 300 frames turns a behavior that never finishes into a failed expectation instead
    // of a hang.
    for (; frame < 300 && !(runner->mBehaviors->IsEmpty() && mate->mBehaviors->IsEmpty()); ++frame) {
        Frame();
    }
    EXPECT_TRUE(runner->mBehaviors->IsEmpty()) << "the run ends in cover";
    EXPECT_EQ(runner->GetHeldCover(), cover) << mLog.Text();
    EXPECT_EQ(cover->mExcluded, 1) << "taken while he holds it";
    const KvVector3 off = runnerHuman->GetPosition() - cover->mPosition;
    // Compares the squared distance in plan: an offset of 0.6 and 0.7 gives 0.85 and passes, 0.8
    // and 0.8 gives 1.28 and fails.
    EXPECT_LT(off.x * off.x + off.y * off.y, 1.0f)
        << "at " << runnerHuman->GetPosition().x << ", " << runnerHuman->GetPosition().y;
    EXPECT_NE(runner->mHoldingSpot, 0);
    // The run is already off the list, so these frames show whether the cover outlasts the
    // behavior that claimed it.
    for (int settle = 0; settle < 20; ++settle) {
        Frame();
    }
    // The character has no stance change of its own yet: the request is what the AI can show.
    EXPECT_EQ(runner->mStance, 1) << "crouched behind it";
    EXPECT_EQ(runner->GetHeldCover(), cover) << "still his after the run";
    EXPECT_GE(mTap.Count(kMsgID_Shot), 1u) << "the mate's fire into the doorway";

    // Then a grenade through the doorway, thrown by the character's own throw.
    auto* frag = new FragLocationBehavior();
    // Two units west of the doorway. From the mate's starting spot at (13, 5.2) the straight line
    // crosses x 10 at y 5.08, inside the opening.
    frag->mTarget = KvVector3(8.0f, 5.0f, 0.0f);
    mate->mBehaviors->PushFront(frag);
    for (frame = 0; frame < 300 && !mate->mBehaviors->IsEmpty(); ++frame) {
        Frame();
    }
    EXPECT_TRUE(mate->mBehaviors->IsEmpty()) << "the throw ends by itself";
    EXPECT_EQ(mTap.Count(kMsgID_ProjectileLaunch), 1u) << mLog.Text();
    EXPECT_EQ(mateHuman->GetInventory()->GetCount(grenadeSlot), 1) << "one grenade gone";
}

} // namespace
