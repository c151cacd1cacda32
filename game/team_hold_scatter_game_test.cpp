#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "ai/ai_fire_team.h"
#include "ai/ai_soldier.h"
#include "ai/oru_ai_mgr.h"
#include "ai/run_for_cover_behavior.h"
#include "ai/suppress_behavior.h"
#include "ai/team_hold_behavior.h"
#include "framework/messages/game_message_handler.h"
#include "framework/objects/clock.h"
#include "simulation/simulation_mgr.h"
#include "testsupport/game/sample_mission_server.h"

namespace {

constexpr int32_t kHoldGameTypeTeamHold = 38;
constexpr int32_t kHoldGameTypeScatter = 35;
constexpr int32_t kHoldGameTypeSuppress = 9;
constexpr int32_t kHoldGameTypeRunForCover = 10;

class HoldGameTap {
public:
    void OnMessage(KvGameMessage* message) { mIds.push_back(message->GetId()); }
    size_t Count(uint16_t id) const { return static_cast<size_t>(std::count(mIds.begin(), mIds.end(), id)); }
    std::vector<uint16_t> mIds;
};

int32_t HoldGameTop(const AIBehaviorStack* stack) {
    const AIBehavior* top = stack->GetTypedAt(0);
    return top ? top->GetType() : -1;
}

// Two rooms of 10 x 10 joined by the doorway at x 10; Alpha Team stands in the east one, under
// the player's command, an enemy waits in the west room out of sight of the doorway, and the
// mission's other soldiers stand by in the far corners.
class TeamHoldScatterGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override { StartServer(TsSyntheticRoomsMap(2)); }
    void TearDown() override {
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(&mTap));
        }
        TsSampleMissionServerTest::TearDown();
    }
    void Frame() {
        for (AISoldier* idle : mIdle) {
            idle->mBehaviors->Clear();
        }
        RunFrame();
    }
    // An order to Alpha Team as the command screen sends it.
    void Order(uint16_t id, int32_t value) {
        KvGameMessage* order = KvGameMessage::Create(id);
        order->AddULong(0);
        order->AddULong(0);
        order->AddULong(0);
        order->AddInt(value);
        PostAndRun(order);
    }

    HoldGameTap mTap;
    std::vector<AISoldier*> mIdle;
};

TEST_F(TeamHoldScatterGameTest,
       ATeamOrderedToHoldUnderFireTakesCoverWithOneSuppressingAndScattersFromAGrenade) {
    LoadMission();
    AIFireTeam* team = gOruAIMgr->GetFireTeamAI(0, 0, 0);
    ASSERT_NE(team, nullptr);
    ASSERT_GE(team->GetMemberCount(), 2);
    team->mAutonomous = false;
    std::vector<SimHuman*> alpha;
    SimHuman* enemy = nullptr;
    std::vector<SimHuman*> others;
    for (SimHuman* soldier : Soldiers()) {
        if (soldier->GetCompanyIndex() == 0 && soldier->mPlatoonIndex == 0 && soldier->mTeamIndex == 0) {
            alpha.push_back(soldier);
        } else if (soldier->GetCompanyIndex() == 1 && !enemy) {
            enemy = soldier;
        } else {
            others.push_back(soldier);
        }
    }
    ASSERT_GE(alpha.size(), 2u) << mLog.Text();
    ASSERT_NE(enemy, nullptr) << mLog.Text();
    ASSERT_TRUE(alpha[0]->TeleportTo(KvVector3(17.0f, 5.0f, 0.0f)));
    ASSERT_TRUE(alpha[1]->TeleportTo(KvVector3(16.0f, 8.0f, 0.0f)));
    for (size_t i = 2; i < alpha.size(); ++i) {
        ASSERT_TRUE(alpha[i]->TeleportTo(KvVector3(18.0f, 2.0f + static_cast<float>(i), 0.0f)));
    }
    ASSERT_TRUE(enemy->TeleportTo(KvVector3(8.0f, 8.0f, 0.0f)));
    for (size_t i = 0; i < others.size(); ++i) {
        const float step = static_cast<float>(i) * 0.8f;
        ASSERT_TRUE(others[i]->GetCompanyIndex() == 0
                        ? others[i]->TeleportTo(KvVector3(19.0f, 9.5f - step * 0.5f, 0.0f))
                        : others[i]->TeleportTo(KvVector3(1.0f, 9.0f - step, 0.0f)));
    }
    for (SimHuman* soldier : Soldiers()) {
        soldier->mDamageable = 0;
        if (std::find(alpha.begin(), alpha.end(), soldier) == alpha.end()) {
            AISoldier* idle = gOruAIMgr->GetSoldierAIOfHuman(soldier);
            ASSERT_NE(idle, nullptr);
            idle->mFireTeam = nullptr;
            mIdle.push_back(idle);
        }
    }
    for (uint16_t id : {kMsgID_Shot}) {
        gKvGameMessageMgr->RegisterProcessor(
            id, new KvGameMessageHandler<HoldGameTap>(&mTap, &HoldGameTap::OnMessage), 0, 1);
    }
    Frame();
    ASSERT_TRUE(team->mInitialised);

    // Under fire: the team knows the enemy and is in combat.
    const auto enemyId = static_cast<uint32_t>(enemy->GetId());
    team->AddOrUpdateThreat(enemyId, true);
    ASSERT_NE(team->FindThreat(enemyId), nullptr);
    team->SetAlertLevel(3, true);
    Order(kMsgID_OrderCombatROE, kCombatROESuppress);
    int frame = 0;
    for (; frame < 120 && team->mCombatROE != kCombatROESuppress; ++frame) {
        Frame();
    }
    ASSERT_EQ(team->mCombatROE, kCombatROESuppress);
    Order(kMsgID_OrderMovementROE, kMovementROEHold);
    for (; frame < 120 && HoldGameTop(team->GetBehaviors()) != kHoldGameTypeTeamHold; ++frame) {
        Frame();
    }
    ASSERT_EQ(HoldGameTop(team->GetBehaviors()), kHoldGameTypeTeamHold) << mLog.Text();
    const auto* hold = static_cast<const TeamHoldBehavior*>(team->GetBehaviors()->GetTypedAt(0));
    EXPECT_TRUE(hold->mTakeCover) << "nobody of the team is a player";
    if (!hold->mStarted) {
        Frame();
    }
    EXPECT_TRUE(hold->mStarted);
    int32_t suppressors = 0;
    for (int32_t i = 0; i < team->GetMemberCount(); ++i) {
        const int32_t top = HoldGameTop(team->GetMember(i)->mBehaviors);
        suppressors += top == kHoldGameTypeSuppress ? 1 : 0;
        EXPECT_TRUE(top == kHoldGameTypeSuppress || top == kHoldGameTypeRunForCover) << i << ": " << top;
    }
    EXPECT_EQ(suppressors, 1) << "of " << team->CountAbleMembers() << " able, " << team->mThreats.size()
                              << " threats";

    // They run for the room's cover point and hold there; the suppressor fires at the enemy.
    bool inCover = false;
    for (frame = 0; frame < 300 && !inCover; ++frame) {
        Frame();
        for (int32_t i = 0; i < team->GetMemberCount(); ++i) {
            inCover = inCover || team->GetMember(i)->GetHeldCover() != nullptr;
        }
    }
    EXPECT_TRUE(inCover) << mLog.Text();
    for (frame = 0; frame < 60 && mTap.Count(kMsgID_Shot) == 0; ++frame) {
        Frame();
    }
    EXPECT_GE(mTap.Count(kMsgID_Shot), 1u) << "the suppressor's fire";
    EXPECT_EQ(HoldGameTop(team->GetBehaviors()), kHoldGameTypeTeamHold) << "still holding";

    // A grenade of the enemy's bursts near the team: the detonation tells every soldier of
    // another side within earshot, as a burst does.
    gOruSimulationMgr->ReportExplosionNoise(enemy, KvVector3(15.0f, 6.0f, 0.0f), 0);
    bool scattered = false;
    for (frame = 0; frame < 40 && !scattered; ++frame) {
        Frame();
        scattered = HoldGameTop(team->GetBehaviors()) == kHoldGameTypeScatter;
    }
    ASSERT_TRUE(scattered) << mLog.Text();
    const auto* scatter = static_cast<const ScatterBehavior*>(team->GetBehaviors()->GetTypedAt(0));
    const KvVector3 off = scatter->mDangerPoint - KvVector3(15.0f, 6.0f, 0.0f);
    EXPECT_LT(off.x * off.x + off.y * off.y, 9.0f) << "from where it burst";
    Frame();
    int32_t running = 0;
    for (int32_t i = 0; i < team->GetMemberCount(); ++i) {
        running += HoldGameTop(team->GetMember(i)->mBehaviors) == kHoldGameTypeRunForCover ? 1 : 0;
    }
    EXPECT_GE(running, 1) << "away from the burst";
    // The scatter is over within seconds and the hold is back on top.
    for (frame = 0; frame < 120 && HoldGameTop(team->GetBehaviors()) == kHoldGameTypeScatter; ++frame) {
        Frame();
    }
    EXPECT_EQ(HoldGameTop(team->GetBehaviors()), kHoldGameTypeTeamHold);
}

} // namespace
