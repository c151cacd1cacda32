// Two fire teams meeting on a dedicated server's real managers, each choosing its own fight:
// Alpha Team inside a building of three rooms, the guard in the field west of it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/behaviors/attack_structure_behavior.h"
#include "ai/behaviors/team_engagement_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "framework/objects/clock.h"
#include "script/oru_script_mgr.h"
#include "testsupport/game/sample_mission_server.h"
#include "testsupport/world/synthetic_map.h"

namespace {

constexpr int32_t kFightTypeEngagement = 31;
constexpr int32_t kFightTypeAttackStructure = 40;
constexpr int32_t kFightTypeDefendStructure = 41;

class TeamFightGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override { StartServer(TsSyntheticRoomsMap(3, 0, TsRoomsYard::kWest)); }

    // What the team fights with under its engagement; -1 when it is not engaged.
    static int32_t FightOf(const AIFireTeam* team) {
        const AIBehavior* top = team->GetBehaviors()->GetTypedAt(0);
        if (!top || top->GetType() != kFightTypeEngagement) {
            return -1;
        }
        const AIBehavior* fight = top->mChildren->GetTypedAt(0);
        return fight ? fight->GetType() : 0;
    }
    static bool Engaged(const AIFireTeam* team) {
        for (int32_t i = 0; const AIBehavior* b = team->GetBehaviors()->GetTypedAt(i); ++i) {
            if (b->GetType() == kFightTypeEngagement) {
                return true;
            }
        }
        return false;
    }
    static float Now() { return gKvClock->GetGameTime(); }
};

TEST_F(TeamFightGameTest,
       TheTeamInsideDefendsTheOneOutsideStormsAndTheDefenceEndsTwentySecondsAfterItsLastThreat) {
    LoadMission("hill_patrol.mis");
    // The mission's timer would hand the guards a new plan in the middle of the fight.
    gOruScriptMgr->Reset();
    AIFireTeam* alpha = gOruAIMgr->GetFireTeamAI(0, 0, 0);
    AIFireTeam* guards = gOruAIMgr->GetFireTeamAI(1, 0, 0);
    ASSERT_NE(alpha, nullptr) << mLog.Text();
    ASSERT_NE(guards, nullptr) << mLog.Text();
    ASSERT_GE(alpha->GetMemberCount(), 2);
    ASSERT_NE(guards->mLeader, nullptr);
    SimHuman* guard = guards->mLeader->GetSimHuman();
    ASSERT_NE(guard, nullptr);
    int32_t placed = 0;
    std::vector<SimHuman*> watchers;
    for (SimHuman* soldier : Soldiers()) {
        soldier->mDamageable = 0;
        AISoldier* ai = gOruAIMgr->GetSoldierAIOfHuman(soldier);
        ASSERT_NE(ai, nullptr);
        if (ai->mFireTeam == alpha) {
            // In the room by the field, looking out of its doorway.
            ASSERT_TRUE(
                soldier->TeleportTo(KvVector3(4.0f, 4.6f + 0.8f * static_cast<float>(placed++), 0.0f)));
            soldier->TurnTo(3.14159265f);
            // On watch: a soldier who is not looks at nothing.
            soldier->mAlertLevel = 1;
            watchers.push_back(soldier);
        } else if (ai->mFireTeam != guards) {
            KvGameMessage* out = KvGameMessage::Create(kMsgID_TakeOutOfWorld);
            out->AddLong(soldier->GetId());
            PostAndRun(out);
        }
    }
    ASSERT_TRUE(guard->TeleportTo(KvVector3(-6.0f, 5.0f, 0.0f)));
    guard->TurnTo(0.0f);
    alpha->GetBehaviors()->Clear();
    guards->GetBehaviors()->Clear();

    bool defended = false;
    bool stormed = false;
    int frame = 0;
    for (; frame < 400 && !(defended && stormed); ++frame) {
        // Each side keeps its eyes on the doorway until it has seen the other, where idle
        // glances would not.
        for (SimHuman* soldier : watchers) {
            if (alpha->mThreats.empty()) {
                soldier->TurnTo(3.14159265f);
            }
        }
        if (guards->mThreats.empty()) {
            guard->TurnTo(0.0f);
        }
        RunFrame();
        defended = defended || FightOf(alpha) == kFightTypeDefendStructure;
        stormed = stormed || FightOf(guards) == kFightTypeAttackStructure;
    }
    ASSERT_TRUE(defended) << "Alpha's fight: " << FightOf(alpha) << "\n" << mLog.Text();
    ASSERT_TRUE(stormed) << "the guards' fight: " << FightOf(guards) << "\n" << mLog.Text();

    // Alpha's last threat falls.
    KvGameMessage* kill = KvGameMessage::Create(kMsgID_SoldierCasualty);
    kill->AddLong(guard->GetId());
    kill->AddUChar(7);
    kill->AddUChar(5);
    kill->AddFloat3(0.0f, 0.0f, 0.0f);
    kill->AddFloat3(1.0f, 0.0f, 0.0f);
    kill->AddInt(guard->RandomHeadDeathMotion());
    PostAndRun(kill);
    ASSERT_TRUE(guard->IsDead());
    float emptied = -1.0f;
    for (; frame < 1400 && emptied < 0.0f; ++frame) {
        if (alpha->mThreats.empty()) {
            emptied = Now();
            break;
        }
        RunFrame();
    }
    ASSERT_GE(emptied, 0.0f) << "the guard stays Alpha's threat";
    ASSERT_EQ(FightOf(alpha), kFightTypeDefendStructure) << "the defence never ends by itself";
    const float lastContact = alpha->mLastContactTime;
    ASSERT_LE(lastContact, emptied);
    float finished = -1.0f;
    for (; frame < 2400 && finished < 0.0f; ++frame) {
        RunFrame();
        if (!Engaged(alpha)) {
            finished = Now();
        } else {
            ASSERT_EQ(FightOf(alpha), kFightTypeDefendStructure) << Now() - emptied;
        }
    }
    ASSERT_GE(finished, 0.0f) << "the engagement outlived the quiet";
    EXPECT_EQ(alpha->mLastContactTime, lastContact) << "nobody was seen since";
    // The quiet runs from the guard's last sighting, the frame before he fell and left the list;
    // the engagement ends at the first frame strictly past it.
    constexpr float kFightFrame = 0.05f;
    EXPECT_GT(finished - lastContact, 20.0f);
    EXPECT_LE(finished - lastContact, 20.0f + kFightFrame + 0.001f);
    EXPECT_GE(finished - emptied, 20.0f - kFightFrame - 0.001f);
    for (int32_t i = 0; i < alpha->GetMemberCount(); ++i) {
        EXPECT_TRUE(alpha->GetMember(i)->GetBehaviors()->IsEmpty())
            << "the soldiers' orders are reset: " << i;
    }
}

} // namespace
