/*
 * Runs an AI fire team on a live mission server and judges its movement by behaviour lists, body
 * positions and an arrival message. Each test calls PrepareTeam first, which empties the scene of
 * other soldiers, lines the members up and registers mTap to hear arrivals. The two move-order
 * tests then hand over to MoveAndArrive, which posts an order and runs frames until mTap has an
 * entry. The wingman test posts no order: it makes the team non-autonomous, moves the leader by
 * hand and watches the second member.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/behaviors/move_in_formation_behavior.h"
#include "ai/behaviors/team_location_behavior.h"
#include "ai/behaviors/team_wingman_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "simulation/simulation_mgr.h"
#include "state/rules/rules_mgr.h"
#include "testsupport/game/sample_mission_server.h"

namespace {

// These numbers are compared with what GetType and GetTopBehaviorType return, so they must stay
// equal to the behaviours' own type numbers or the checks look for the wrong behaviour.
constexpr int32_t kTeamMovesTypeLocation = 1;
constexpr int32_t kTeamMovesTypeMoveInFormation = 3;
constexpr int32_t kTeamMovesTypeTeamLocation = 30;
constexpr int32_t kTeamMovesTypeTeamWingman = 37;

class TeamMovesTap {
public:
    void OnMessage(KvGameMessage* message) {
        // A message with another parameter count leaves no entry, so to MoveAndArrive it looks the
        // same as no arrival.
        if (message->GetParamCount() == 3) {
            mArrivals.push_back({message->GetParam(0)->GetULong(), message->GetParam(1)->GetULong(),
                                 message->GetParam(2)->GetULong()});
        }
    }
    std::vector<std::vector<uint32_t>> mArrivals;
};

// Six rooms of 10 x 10 in a row, joined by doorways at x 10, 20, ... (y 4.5 to 5.5); Alpha Team
// of the sample mission stands in the first, the rest of the mission's soldiers out of the world.
class TeamMovesGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override { StartServer(TsSyntheticRoomsMap(6)); }
    // The registered handler points at mTap, a member of this fixture, so it is unregistered
    // before the base class takes the server down. The manager is tested for null because gtest
    // also runs TearDown after a failed SetUp.
    void TearDown() override {
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(&mTap));
        }
        TsSampleMissionServerTest::TearDown();
    }
    // A failed ASSERT only leaves this helper, not the test, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop there too.
    void PrepareTeam() {
        LoadMission();
        mTeam = gOruAIMgr->GetFireTeamAI(0, 0, 0);
        ASSERT_NE(mTeam, nullptr);
        // One member has to lead and at least one has to follow; the wingman test also reads
        // member 1 directly.
        ASSERT_GE(mTeam->GetMemberCount(), 2) << mLog.Text();
        ASSERT_NO_FATAL_FAILURE(LeaveOnlyTeam(mTeam, mIdle));
        for (int32_t i = 0; i < mTeam->GetMemberCount(); ++i) {
            SimHuman* member = mTeam->GetMember(i)->GetSimHuman();
            ASSERT_NE(member, nullptr);
            ASSERT_TRUE(member->TeleportTo(KvVector3(4.0f, 3.0f + 2.0f * static_cast<float>(i), 0.0f)));
            // With the lists emptied, a behaviour found on a member later was put there after this
            // point.
            mTeam->GetMember(i)->mBehaviors->Clear();
        }
        // The server's own player is one of Alpha Team's side, so the side's news reaches him.
        gOruRulesMgr->AddToCompany(0, KvLocalPlayerSlot(), 1);
        gKvGameMessageMgr->RegisterProcessor(
            kMsgID_TeamArrived, new KvGameMessageHandler<TeamMovesTap>(&mTap, &TeamMovesTap::OnMessage), 0,
            1);
        Frame();
    }
    // A move order as the command screen posts it: the team's address, the point, no waypoint.
    // Every member must end beyond `reachedX`.
    void MoveAndArrive(const KvVector3& target, float reachedX) {
        ASSERT_TRUE(mTeam->mAutonomous) << "the sample mission names no player's team";
        KvGameMessage* order = KvGameMessage::Create(kMsgID_OrderMove);
        // The three zeros are the address given to GetFireTeamAI in PrepareTeam, and the arrival
        // message is expected to carry the same three back.
        order->AddULong(0);
        order->AddULong(0);
        order->AddULong(0);
        order->AddFloat3(target.x, target.y, target.z);
        order->AddInt(-1);
        PostAndRun(order);
        ASSERT_TRUE(TeamHas(kTeamMovesTypeTeamLocation)) << mLog.Text();
        bool walked = false;
        bool followed = false;
        int frame = 0;
        // The loop ends at the first arrival or after 3000 frames, so a team that never arrives
        // fails the size check below instead of hanging the test.
        for (; frame < 3000 && mTap.mArrivals.empty(); ++frame) {
            Frame();
            // The leader is read afresh each frame, and a frame without one is skipped by the loop
            // condition.
            const AISoldier* pointMan = mTeam->mLeader;
            for (int32_t i = 0; pointMan && i < mTeam->GetMemberCount(); ++i) {
                const AISoldier* member = mTeam->GetMember(i);
                const int32_t top = member->GetTopBehaviorType();
                // Both flags latch: a member's top behaviour can change from frame to frame, so
                // one sighting during the walk is enough.
                walked = walked || (member == pointMan && top == kTeamMovesTypeLocation);
                followed = followed || (member != pointMan && top == kTeamMovesTypeMoveInFormation);
            }
        }
        ASSERT_EQ(mTap.mArrivals.size(), 1u) << "no arrival in " << frame << " frames\n" << mLog.Text();
        EXPECT_EQ(mTap.mArrivals[0], std::vector<uint32_t>({0u, 0u, 0u}));
        EXPECT_TRUE(walked) << "the point man walks";
        EXPECT_TRUE(followed) << "the others follow in formation";
        EXPECT_FALSE(TeamHas(kTeamMovesTypeTeamLocation));
        for (int32_t i = 0; i < mTeam->GetMemberCount(); ++i) {
            EXPECT_GT(mTeam->GetMember(i)->GetBodyPoint().x, reachedX) << "member " << i;
        }
        EXPECT_EQ(mLog.Text().find("Alpha Team: WARNING"), std::string::npos);
        // The simulation manager answers the charge-point question, empty until a mission fills it.
        EXPECT_NE(dynamic_cast<OruSimulationMgr*>(gIOruSimulationMgr), nullptr);
        EXPECT_EQ(gIOruSimulationMgr->FindChargePointNear(target, 5.0f), nullptr);
    }
    bool TeamHas(int32_t type) const {
        // GetTypedAt returning null marks the end of the list, so an empty list gives false.
        for (int32_t i = 0; AIBehavior* b = mTeam->GetBehaviors()->GetTypedAt(i); ++i) {
            if (b->GetType() == type) {
                return true;
            }
        }
        return false;
    }

    AIFireTeam* mTeam = nullptr;
    TeamMovesTap mTap;
};

// The target lies in the room the team starts in, so no doorway is involved; members start at x 4
// and must end beyond 5.
TEST_F(TeamMovesGameTest, AMoveOrderFromTheCommandScreenTakesTheAITeamThereInFormationAndItReportsArrival) {
    ASSERT_NO_FATAL_FAILURE(PrepareTeam());
    ASSERT_NO_FATAL_FAILURE(MoveAndArrive(KvVector3(8.0f, 8.0f, 0.0f), 5.0f));
}

// x 55 is in the sixth room, behind the doorways at 10, 20, 30, 40 and 50. The bound of 40 lets
// followers trail the point man by a room.
TEST_F(TeamMovesGameTest, AMoveOrderTakesTheAITeamFiveRoomsAlongThroughTheDoorways) {
    ASSERT_NO_FATAL_FAILURE(PrepareTeam());
    ASSERT_NO_FATAL_FAILURE(MoveAndArrive(KvVector3(55.0f, 5.0f, 0.0f), 40.0f));
}

TEST_F(TeamMovesGameTest, ThePlayersTeamFollowsHimAsWingmen) {
    ASSERT_NO_FATAL_FAILURE(PrepareTeam());
    // The player steers the leader of a team he commands.
    mTeam->mAutonomous = false;
    SimHuman* leader = mTeam->GetMember(0)->GetSimHuman();
    leader->SetActivationState(0);
    for (int frame = 0; frame < 5; ++frame) {
        Frame();
    }
    ASSERT_TRUE(TeamHas(kTeamMovesTypeTeamWingman)) << mLog.Text();
    AISoldier* wingman = mTeam->GetMember(1);
    EXPECT_EQ(mTeam->mLeader, mTeam->GetMember(0));
    // Index 0 is the front of the list; the cast gives null if another kind of behaviour is there,
    // and the assertion then prints its type.
    const auto* follow = dynamic_cast<const MoveInFormationBehavior*>(wingman->mBehaviors->GetTypedAt(0));
    ASSERT_NE(follow, nullptr) << wingman->GetTopBehaviorType();
    EXPECT_EQ(follow->mLeader, mTeam->GetMember(0));

    // He walks east along the middle of the room; his wingman comes after him.
    for (const KvVector3& step :
         {KvVector3(5.0f, 5.0f, 0.0f), KvVector3(6.0f, 5.0f, 0.0f), KvVector3(7.0f, 5.0f, 0.0f)}) {
        // Each teleport moves the leader by a small step, and the 20 frames after it give the
        // wingman time to react before the next.
        ASSERT_TRUE(leader->TeleportTo(step));
        for (int frame = 0; frame < 20; ++frame) {
            Frame();
        }
    }
    // Measures the distance on the ground, leaving z out, from the positions at the moment of each
    // call.
    const auto apart = [&] {
        const KvVector3 d = wingman->GetBodyPoint() - mTeam->GetMember(0)->GetBodyPoint();
        return std::sqrt(d.x * d.x + d.y * d.y);
    };
    int frame = 0;
    for (; frame < 600 && apart() > 4.0f; ++frame) {
        Frame();
    }
    EXPECT_LE(apart(), 4.0f) << "the wingman stays behind in " << frame << " frames";
    EXPECT_TRUE(TeamHas(kTeamMovesTypeTeamWingman));
}

} // namespace
