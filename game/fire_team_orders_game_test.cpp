/*
 * Sends a fire team the orders of the command screen and follows each into the team's state. An
 * order first changes the ordered value; the value in force, and the formation with it, follows
 * some frames later, so the test runs frames between the two checks. It ends by moving the leader
 * and checking that the formation's slots go with him.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "ai/core/ai_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/team/ai_fire_team.h"
#include "testsupport/game/sample_mission_server.h"

namespace {

class FireTeamOrdersGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override { StartServer(TsSyntheticRoomsMap(1)); }

    // An order to Alpha Team as the command screen sends it: the team's address, then its values.
    static KvGameMessage* Order(uint16_t id) {
        KvGameMessage* order = KvGameMessage::Create(id);
        // The three zeros are the same address the test passes to GetFireTeamAI. They must come
        // before the order's own values, which callers append to the message returned.
        order->AddULong(0);
        order->AddULong(0);
        order->AddULong(0);
        return order;
    }
};

TEST_F(FireTeamOrdersGameTest, OrdersFromTheCommandScreenReachTheTeamWhichKeepsFormationAroundItsLeader) {
    LoadMission();
    AIFireTeam* team = gOruAIMgr->GetFireTeamAI(0, 0, 0);
    ASSERT_NE(team, nullptr);
    ASSERT_GE(team->GetMemberCount(), 2);
    // The sample mission names no team of the player's, so every team is AI-led; Alpha Team is
    // taken under command before its first frame, as a player's own team is made.
    ASSERT_FALSE(team->mInitialised);
    team->mAutonomous = false;
    RunFrame();
    ASSERT_TRUE(team->mInitialised);
    ASSERT_NE(team->mLeader, nullptr);

    KvGameMessage* formation = Order(kMsgID_OrderFormationROE);
    formation->AddInt(-1);
    PostAndRun(formation);
    EXPECT_EQ(team->mOrderedFormationROE, kFormationROESpread) << "-1 wraps into the table";
    // The order has been taken but is not yet in force: the team is still closed after these ten
    // frames and spread after fifteen more, so the change falls somewhere between.
    for (int32_t i = 0; i < 10; ++i) {
        RunFrame();
    }
    EXPECT_EQ(team->mFormationROE, kFormationROEClosed) << "not before the delay";
    for (int32_t i = 0; i < 15; ++i) {
        RunFrame();
    }
    EXPECT_EQ(team->mFormationROE, kFormationROESpread);
    EXPECT_EQ(team->mFormation, 2) << "the wedge";

    KvGameMessage* combat = Order(kMsgID_OrderCombatROE);
    combat->AddInt(kCombatROESuppress);
    PostAndRun(combat);
    KvGameMessage* movement = Order(kMsgID_OrderMovementROE);
    movement->AddInt(4);
    PostAndRun(movement);
    EXPECT_EQ(team->mOrderedCombatROE, kCombatROESuppress);
    EXPECT_EQ(team->mOrderedMovementROE, kMovementROEAdvance);
    // Both orders are posted before this wait, so one run of 25 frames, as long as the two waits
    // above together, serves for both.
    for (int32_t i = 0; i < 25; ++i) {
        RunFrame();
    }
    EXPECT_EQ(team->mCombatROE, kCombatROESuppress);
    EXPECT_EQ(team->mFormation, 1) << "Suppress lays the team out in line abreast";

    KvGameMessage* cover = Order(kMsgID_OrderCover);
    cover->AddFloat(0.0f);
    PostAndRun(cover);
    KvGameMessage* move = Order(kMsgID_OrderMove);
    move->AddFloat3(5.0f, 5.0f, 0.0f);
    move->AddInt(-1);
    PostAndRun(move);
    // The 0.0 sent with the cover order comes out as a direction along x, as an angle of zero
    // does.
    EXPECT_FLOAT_EQ(team->mCoverDirection.x, 1.0f);
    EXPECT_EQ(team->mMoveOrders, 1);

    SimHuman* leader = team->mLeader->GetSimHuman();
    ASSERT_NE(leader, nullptr);
    // Two places are tried because slots that never moved could match one by chance; the second
    // lies three units further along x, far beyond the 0.5 allowed.
    for (const KvVector3& to : {KvVector3(3.0f, 3.0f, 0.0f), KvVector3(6.0f, 4.0f, 0.0f)}) {
        ASSERT_TRUE(leader->TeleportTo(to));
        RunFrame();
        RunFrame();
        // The slot is compared with where the leader's body now is, not with the teleport target,
        // since he may have moved during the two frames.
        const KvVector3 lead = team->mLeader->mBodyPoint;
        EXPECT_NEAR(team->GetSlot(0).x, lead.x, 0.5f);
        EXPECT_NEAR(team->GetSlot(0).y, lead.y, 0.5f);
        for (uint32_t s = 1; s <= 2; ++s) {
            // Spacing is measured from slot 0 and not from the leader, so the 0.5 of slack above
            // does not enter the tight tolerance here. Height is left out.
            const KvVector3 d = team->GetSlot(s) - team->GetSlot(0);
            EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y), 2.0f, 1e-3f) << s;
        }
    }
}

} // namespace
