#include <algorithm>
#include <fstream>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/behaviors/frag_location_behavior.h"
#include "ai/behaviors/run_for_cover_behavior.h"
#include "ai/behaviors/scatter_behavior.h"
#include "ai/behaviors/suppress_behavior.h"
#include "ai/behaviors/team_hold_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "data/files/inventory.h"
#include "framework/messages/game_message_handler.h"
#include "framework/objects/clock.h"
#include "testsupport/game/sample_mission_server.h"

namespace {

constexpr int32_t kHoldGameTypeTeamHold = 38;
constexpr int32_t kHoldGameTypeScatter = 35;
constexpr int32_t kHoldGameTypeSuppress = 9;
constexpr int32_t kHoldGameTypeRunForCover = 10;
// Frames of 50 ms without a shot: longer than a heard shot is kept.
constexpr int kHoldGameQuietFrames = 50;

// A hand grenade beside the sample's launcher round, for this test's copy of the data: it falls
// under full gravity, bounces, and bursts on its fuse.
constexpr const char* kHoldGameHandGrenade = "<ProjectileFile>\n"
                                             "\t<VersionNumber>2.1</VersionNumber>\n"
                                             "\t<Type>0</Type>\n"
                                             "\t<ModelFileName>grenade_he40.kvm</ModelFileName>\n"
                                             "\t<Weight>0.4</Weight>\n"
                                             "\t<AirResistanceConstant>0.02</AirResistanceConstant>\n"
                                             "\t<DetonateOnImpact>0</DetonateOnImpact>\n"
                                             "\t<DelayTime>1.0</DelayTime>\n"
                                             "\t<InitialVelocity>25</InitialVelocity>\n"
                                             "\t<ExplosionDataVersion>1</ExplosionDataVersion>\n"
                                             "\t<IsStunOnly>FALSE</IsStunOnly>\n"
                                             "\t<BlastRadius>8.000000</BlastRadius>\n"
                                             "</ProjectileFile>\n";

// Shots, launches and where blasts go off.
class HoldGameTap {
public:
    void OnMessage(KvGameMessage* message) {
        mIds.push_back(message->GetId());
        if (message->GetId() == kMsgID_ExplosionEffect) {
            const float* p = message->GetParam(0)->GetFloat3();
            mBlasts.push_back(KvVector3(p[0], p[1], p[2]));
        }
    }
    size_t Count(uint16_t id) const { return static_cast<size_t>(std::count(mIds.begin(), mIds.end(), id)); }
    std::vector<uint16_t> mIds;
    std::vector<KvVector3> mBlasts;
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
    void SetUp() override {
        StartServer(TsSyntheticRoomsMap(2), [this] {
            std::ofstream(mRoot.Path() + "/data/equip/grenade_hand.prj") << kHoldGameHandGrenade;
        });
    }
    void TearDown() override {
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(&mTap));
        }
        TsSampleMissionServerTest::TearDown();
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
        } else if (soldier->GetCompanyIndex() != 0 && !enemy && soldier->GetInventory()->IsFirearm(0)) {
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
    AISoldier* thrower = gOruAIMgr->GetSoldierAIOfHuman(enemy);
    ASSERT_NE(thrower, nullptr);
    AIFireTeam* enemyTeam = thrower->mFireTeam;
    ASSERT_NE(enemyTeam, nullptr);
    for (SimHuman* soldier : Soldiers()) {
        soldier->mDamageable = 0;
        if (std::find(alpha.begin(), alpha.end(), soldier) == alpha.end()) {
            AISoldier* idle = gOruAIMgr->GetSoldierAIOfHuman(soldier);
            ASSERT_NE(idle, nullptr);
            idle->mFireTeam = nullptr;
            mIdle.push_back(idle);
        }
    }
    for (uint16_t id : {kMsgID_Shot, kMsgID_ProjectileLaunch, kMsgID_ExplosionEffect}) {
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

    // The hold sends a soldier probing toward the enemy or not, by chance; one who went forward
    // to the doorway, or one who stands in its line, would shoot the thrower below and his team
    // would scatter him off the throw. They step back into the room, out of the doorway's line and
    // within the grenade's reach, and take up the fight from there.
    const KvVector3 backInTheRoom[] = {
        {16.0f, 3.0f, 0.0f}, {16.0f, 7.0f, 0.0f}, {18.0f, 3.0f, 0.0f}, {18.0f, 7.0f, 0.0f}};
    for (size_t i = 0; i < alpha.size() && i < std::size(backInTheRoom); ++i) {
        ASSERT_TRUE(alpha[i]->TeleportTo(backInTheRoom[i]));
        gOruAIMgr->GetSoldierAIOfHuman(alpha[i])->mBehaviors->Clear();
    }

    // The suppressor's burst ends within seconds. A soldier who hears fire that near takes it
    // for fire at himself and his team scatters, so the enemy throws once it has died away.
    size_t shots = mTap.Count(kMsgID_Shot);
    int quiet = 0;
    for (frame = 0; frame < 400 && quiet < kHoldGameQuietFrames; ++frame) {
        Frame();
        quiet = mTap.Count(kMsgID_Shot) == shots ? quiet + 1 : 0;
        shots = mTap.Count(kMsgID_Shot);
    }
    ASSERT_EQ(quiet, kHoldGameQuietFrames) << "the suppressor stops";
    EXPECT_EQ(HoldGameTop(team->GetBehaviors()), kHoldGameTypeTeamHold) << "still holding";

    // The enemy steps into the line of the doorway and throws a grenade of his own at the team:
    // the simulation carries it across and bursts it, and the burst is what the team hears.
    mIdle.erase(std::find(mIdle.begin(), mIdle.end(), thrower));
    thrower->mFireTeam = enemyTeam;
    // His team would take him off the throw to fight the team it sees: the fight is not this test's.
    enemyTeam->mEngagementAllowed = false;
    enemyTeam->mInvestigationAllowed = false;
    // Nor may it send him running for cover from a fight it began while he stood idle.
    enemyTeam->GetBehaviors()->Clear();
    thrower->mBehaviors->Clear();
    ASSERT_TRUE(enemy->TeleportTo(KvVector3(5.0f, 5.0f, 0.0f)));
    // The grenade goes in the first free slot, after his rifle, where his hands find it.
    int8_t grenadeSlot = 0;
    while (enemy->GetInventory()->GetItem(grenadeSlot)) {
        ++grenadeSlot;
    }
    enemy->GetInventory()->AddThrownItemByName(grenadeSlot, KvFileName("grenade_hand.prj"), 1);
    auto* frag = new FragLocationBehavior();
    frag->mTarget = KvVector3(15.0f, 5.0f, 0.0f);
    thrower->mBehaviors->PushFront(frag);
    for (frame = 0; frame < 200 && mTap.mBlasts.empty(); ++frame) {
        Frame();
    }
    ASSERT_EQ(mTap.Count(kMsgID_ProjectileLaunch), 1u) << "thrown, not refused\n" << mLog.Text();
    ASSERT_EQ(mTap.mBlasts.size(), 1u) << mLog.Text();
    const KvVector3 burst = mTap.mBlasts[0];
    float nearest = 1.0e6f;
    for (SimHuman* soldier : alpha) {
        const KvVector3 d = soldier->GetPosition() - burst;
        nearest = std::min(nearest, d.x * d.x + d.y * d.y);
    }
    EXPECT_LT(nearest, 9.0f) << "through the doorway, within 3 m of the team, at " << burst.x << ", "
                             << burst.y;
    EXPECT_EQ(enemy->GetInventory()->GetCount(grenadeSlot), 0) << "his one grenade gone";
    bool scattered = HoldGameTop(team->GetBehaviors()) == kHoldGameTypeScatter;
    for (frame = 0; frame < 40 && !scattered; ++frame) {
        Frame();
        scattered = HoldGameTop(team->GetBehaviors()) == kHoldGameTypeScatter;
    }
    ASSERT_TRUE(scattered) << mLog.Text();
    const auto* scatter = static_cast<const ScatterBehavior*>(team->GetBehaviors()->GetTypedAt(0));
    const KvVector3 danger = scatter->mDangerPoint;
    const KvVector3 watched = scatter->mWatchPoint;
    const KvVector3 off = danger - burst;
    EXPECT_LT(off.x * off.x + off.y * off.y, 1.0f) << "from where it burst";
    // Every soldier drops what he was doing: one behind cover he can stand at stays there, any
    // other runs from the burst, and each then watches the way the grenade came.
    Frame();
    for (int32_t i = 0; i < team->GetMemberCount(); ++i) {
        AISoldier* member = team->GetMember(i);
        const AIBehavior* top = member->mBehaviors->GetTypedAt(0);
        ASSERT_NE(top, nullptr) << i;
        if (const auto* run = dynamic_cast<const RunForCoverBehavior*>(top)) {
            const KvVector3 from = run->mThreatPos - danger;
            EXPECT_LT(KvVector3::Dot(from, from), 1.0e-6f) << i << " runs from the burst";
            continue;
        }
        const KvCoverPoint* held = member->GetHeldCover();
        EXPECT_TRUE(held && AICoverStands(*held)) << i << " neither runs nor stands in cover";
        const auto* watch = dynamic_cast<const CoverAreaBehavior*>(top);
        ASSERT_NE(watch, nullptr) << i << ": " << top->GetType();
        const KvVector3 away = watch->mPoint - watched;
        EXPECT_LT(KvVector3::Dot(away, away), 1.0e-6f) << i << " watches the thrower's way";
    }
    // The scatter is over within seconds and the hold is back on top.
    for (frame = 0; frame < 120 && HoldGameTop(team->GetBehaviors()) == kHoldGameTypeScatter; ++frame) {
        Frame();
    }
    EXPECT_EQ(HoldGameTop(team->GetBehaviors()), kHoldGameTypeTeamHold);
}

} // namespace
