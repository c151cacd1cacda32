// The zone patrol on a dedicated server's real managers: the hill patrol's guards reach the
// patrol of their round, and a patrol of two boxes sends them from spot to spot inside both.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/behaviors/team_location_behavior.h"
#include "ai/behaviors/team_patrol_zone_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "objects/human/sim_human.h"
#include "script/oru_script_mgr.h"
#include "testsupport/game/sample_mission_server.h"
#include "testsupport/world/synthetic_map.h"

namespace {

class TeamZoneGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override { StartServer(TsSampleFieldMap()); }

    // The mission's timer block gives the guards their second plan six minutes in, in place of
    // whatever they do: the script is set aside once its start has spawned the opposing force.
    AIFireTeam* GuardsWithoutTheirScript() {
        LoadMission("hill_patrol.mis");
        gOruScriptMgr->Reset();
        AIFireTeam* guards = gOruAIMgr->GetFireTeamAI(1, 0, 0);
        // The opposing force stands in sight of them; this test shows the patrol, not the fight,
        // and guards who go from spot to spot would meet its fire: it leaves the world.
        for (SimHuman* soldier : Soldiers()) {
            if (soldier->GetCompanyIndex() != 1) {
                KvGameMessage* out = KvGameMessage::Create(kMsgID_TakeOutOfWorld);
                out->AddLong(soldier->GetId());
                PostAndRun(out);
            }
        }
        if (guards) {
            guards->mEngagementAllowed = false;
            guards->mInvestigationAllowed = false;
        }
        RunFrame();
        return guards;
    }
    static void WalkOver(AIFireTeam* team) {
        const AIBehavior* top = team->GetBehaviors()->GetTypedAt(0);
        WalkTheMoveOver(team, top ? dynamic_cast<const TeamLocationBehavior*>(top->mChildren->GetTypedAt(0))
                                  : nullptr);
    }
    static std::string Types(const AIFireTeam* team) {
        std::string types;
        for (int32_t i = 0; const AIBehavior* b = team->GetBehaviors()->GetTypedAt(i); ++i) {
            types += std::to_string(b->GetType()) + " ";
        }
        return types;
    }
    // Every spot the patrol sends the team to in `frames` frames, in order.
    std::vector<KvVector3> SpotsChosen(AIFireTeam* team, const TeamPatrolZoneBehavior* patrol, int frames) {
        std::vector<KvVector3> spots;
        const AIBehavior* last = nullptr;
        for (int frame = 0; frame < frames; ++frame) {
            RunFrame();
            WalkOver(team);
            if (team->GetBehaviors()->GetTypedAt(0) != patrol) {
                continue;
            }
            const auto* move = dynamic_cast<const TeamLocationBehavior*>(patrol->mChildren->GetTypedAt(0));
            if (move && move != last) {
                spots.push_back(move->mTarget);
            }
            last = move;
        }
        return spots;
    }
};

TEST_F(TeamZoneGameTest, TheGuardsPatrolTheZoneAtTheEndOfTheirRound) {
    AIFireTeam* guards = GuardsWithoutTheirScript();
    ASSERT_NE(guards, nullptr) << mLog.Text();
    gOruScriptMgr->RestartFireTeamPlan(guards, 60);
    const auto* patrol = dynamic_cast<const TeamPatrolZoneBehavior*>(guards->GetBehaviors()->GetTypedAt(1));
    ASSERT_NE(patrol, nullptr);
    for (int frame = 0; frame < 100 && guards->GetBehaviors()->GetTypedAt(0) != patrol; ++frame) {
        RunFrame();
        WalkOver(guards);
    }
    ASSERT_EQ(guards->GetBehaviors()->GetTypedAt(0), patrol)
        << "the round's waypoints are behind them: " << Types(guards);
    const std::vector<KvVector3> spots = SpotsChosen(guards, patrol, 800);
    ASSERT_FALSE(spots.empty()) << mLog.Text();
    for (const KvVector3& spot : spots) {
        const float dx = spot.x - 26.0f;
        const float dy = spot.y - 26.0f;
        EXPECT_LT(dx * dx + dy * dy, 25.0f) << "within the circle of the round's end";
        EXPECT_NEAR(spot.z, 0.0f, 0.001f) << "on the field's floor";
    }
    EXPECT_EQ(guards->mOnPath, 1);
}

TEST_F(TeamZoneGameTest, AGuardTeamPatrollingTwoBoxesGoesToSpotsInBoth) {
    AIFireTeam* guards = GuardsWithoutTheirScript();
    ASSERT_NE(guards, nullptr) << mLog.Text();
    ASSERT_NE(guards->mLeader, nullptr);
    const KvVector3 at = guards->mLeader->mPosition;
    auto* patrol = new TeamPatrolZoneBehavior();
    // Either side of the point man, beyond the 3 m a spot must lie away.
    patrol->AddBox(KvVector3(at.x + 5.0f, at.y - 2.0f, 0.0f), KvVector3(at.x + 9.0f, at.y + 2.0f, 2.0f));
    patrol->AddBox(KvVector3(at.x - 9.0f, at.y + 2.0f, 0.0f), KvVector3(at.x - 5.0f, at.y - 2.0f, 2.0f));
    guards->GetBehaviors()->Clear();
    guards->GetBehaviors()->PushFront(patrol);
    const std::vector<KvVector3> spots = SpotsChosen(guards, patrol, 1600);
    ASSERT_GE(spots.size(), 3u) << Types(guards);
    int east = 0;
    int west = 0;
    for (const KvVector3& spot : spots) {
        const bool inEast = spot.x > at.x + 5.0f && spot.x < at.x + 9.0f;
        const bool inWest = spot.x > at.x - 9.0f && spot.x < at.x - 5.0f;
        EXPECT_TRUE(inEast || inWest) << spot.x;
        EXPECT_GT(spot.y, at.y - 2.0f);
        EXPECT_LT(spot.y, at.y + 2.0f);
        east += inEast ? 1 : 0;
        west += inWest ? 1 : 0;
    }
    EXPECT_GT(east, 0);
    EXPECT_GT(west, 0);
}

} // namespace
