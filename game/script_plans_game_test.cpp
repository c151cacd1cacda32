// The hill patrol's plans and spawns on a dedicated server's real managers: the guard team's
// round from the mission's plan list, the opposing force the start block spawns, and the
// later block that gives the guards their second plan.
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/behaviors/delay_behavior.h"
#include "ai/behaviors/team_path_behavior.h"
#include "ai/behaviors/team_patrol_zone_behavior.h"
#include "ai/behaviors/team_state_change_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "data/mission/mission_file.h"
#include "data/mission/setup_file.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "objects/human/sim_human.h"
#include "script/compiled/compiled_script_writer.h"
#include "script/oru_script_mgr.h"
#include "state/records/mp_organisation.h"
#include "state/rules/rules_mgr.h"
#include "testsupport/game/sample_mission_server.h"
#include "testsupport/net/lobby_network_mgr.h"

namespace {

class ScriptPlansGameTest : public TsSampleMissionServerTest {
protected:
    // The server of the sample field, with the sample data as a test's case changes it before
    // the game indexes its files.
    void SetUp() override {
        StartServer(TsSampleFieldMap(), [this] { PrepareData(); });
    }
    virtual void PrepareData() {}
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            RunFrame();
        }
    }
    // The action as a block would run it, its operands pushed in order.
    static void Act(int32_t action, std::initializer_list<int32_t> operands) {
        for (const int32_t word : operands) {
            gOruScriptMgr->PushOperand(static_cast<uint32_t>(word));
        }
        gOruScriptMgr->ExecuteAction(action);
    }
    // A box of the mission's zones, under the script id.
    static void AddBoxZone(int32_t scriptId, const KvVector3& from, const KvVector3& to) {
        SetupFileZoneEntry zone;
        zone.mScriptId = scriptId;
        zone.mType = 0;
        zone.mPos0 = from;
        zone.mPos1 = to;
        gIOruDataMgr->GetCurrentMission()->mSetup->mZones.Add(zone);
    }
    static int32_t Bound(int32_t handle) {
        const auto& ids = gOruScriptMgr->GetObjectIds();
        const auto it = ids.find(handle);
        return it != ids.end() ? it->second : -99;
    }
    static std::vector<int32_t> Types(const AIObject* unit) {
        std::vector<int32_t> types;
        for (int32_t i = 0; const AIBehavior* b = unit->GetBehaviors()->GetTypedAt(i); ++i) {
            types.push_back(b->GetType());
        }
        return types;
    }
};

TEST_F(ScriptPlansGameTest, TheGuardsWalkTheirRoundTheStartSpawnsAnOpposingForceAndALaterBlockGivesPlanTwo) {
    LoadMission("hill_patrol.mis");
    ASSERT_TRUE(gOruScriptMgr->IsMissionScriptStarted()) << mLog.Text();
    AIFireTeam* guards = gOruAIMgr->GetFireTeamAI(1, 0, 0);
    ASSERT_NE(guards, nullptr) << mLog.Text();
    EXPECT_EQ(guards->mOnPath, 1) << "the population gave the guards their round, and they walk it";

    // The round again from its start: the path's three waypoints one after the other, then the
    // patrol of the zone around the last one.
    gOruScriptMgr->RestartFireTeamPlan(guards, 60);
    ASSERT_EQ(Types(guards), (std::vector<int32_t>{45, 33}));
    auto* path = dynamic_cast<TeamPathBehavior*>(guards->GetBehaviors()->GetTop());
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->mWaypoints.size(), 3u);
    EXPECT_EQ(path->mPingPong, 0);
    const auto* patrol = dynamic_cast<const TeamPatrolZoneBehavior*>(guards->GetBehaviors()->GetTypedAt(1));
    ASSERT_EQ(patrol->mCircles.size(), 1u);
    EXPECT_EQ(patrol->mCircles[0].mCentre, KvVector3(26.0f, 26.0f, 0.0f));
    EXPECT_FLOAT_EQ(patrol->mCircles[0].mRadius, 5.0f);
    std::vector<int32_t> visited;
    SimHuman* walker = guards->GetMember(0)->GetSimHuman();
    ASSERT_NE(walker, nullptr);
    for (int frame = 0; frame < 60 && guards->GetBehaviors()->GetTop() == path; ++frame) {
        RunFrame();
        // The guard is at each waypoint as soon as he is sent there, his walk over.
        if (guards->GetBehaviors()->GetTop() == path && path->mIndex >= 0 &&
            static_cast<size_t>(path->mIndex) < path->mWaypoints.size()) {
            walker->TeleportTo(path->mWaypoints[static_cast<size_t>(path->mIndex)]);
            guards->GetMember(0)->GetBehaviors()->Clear();
        }
        if (guards->GetBehaviors()->GetTop() == path && (visited.empty() || visited.back() != path->mIndex)) {
            visited.push_back(path->mIndex);
        }
    }
    EXPECT_EQ(visited, (std::vector<int32_t>{0, 1, 2}));

    // The start block's opposing force: a company of its own, one platoon, two fire teams of one
    // soldier each from the numbered files.
    ASSERT_EQ(gOruRulesMgr->GetCompanyCount(), 3) << mLog.Text();
    const MPCompanyRecord* opposing = gOruRulesMgr->GetCompany(2);
    EXPECT_EQ(opposing->mName, KvString("_Opposing Company"));
    ASSERT_EQ(opposing->GetPlatoonCount(), 1);
    const MPPlatoonRecord* platoon = opposing->GetPlatoon(0);
    ASSERT_EQ(platoon->GetTeamCount(), 2);
    for (int32_t t = 0; t < 2; ++t) {
        const MPTeamRecord* team = platoon->GetTeam(t);
        EXPECT_EQ(team->mName, KvString(("_Opposing Team" + std::to_string(t)).c_str()));
        ASSERT_EQ(team->mSlots.GetCount(), 1) << t;
        auto* soldier = dynamic_cast<SimHuman*>(gKvGameObjectMgr->GetObject(team->mSlots[0].mObjectId));
        ASSERT_NE(soldier, nullptr) << t << mLog.Text();
        EXPECT_STREQ(soldier->GetActorFileName().Chars(), "opposing_force_0.atr");
        AIFireTeam* teamAI = gOruAIMgr->GetFireTeamAI(2, 0, t);
        ASSERT_NE(teamAI, nullptr);
        ASSERT_EQ(teamAI->GetMemberCount(), 1);
    }
    EXPECT_TRUE(mLog.Contains("opposing_force_1.atr"))
        << "the count of actor files ends at the first missing";

    // Six minutes in, the timer block gives the guards plan 2, no grenades and a wait, in place
    // of whatever they were doing; the minutes go by in frames of a tenth of a second. Everyone
    // but the guards leaves the world first: the minutes are the timer's, not a fight's.
    for (SimHuman* soldier : Soldiers()) {
        if (soldier->GetCompanyIndex() != 1) {
            KvGameMessage* out = KvGameMessage::Create(kMsgID_TakeOutOfWorld);
            out->AddLong(soldier->GetId());
            PostAndRun(out);
        }
    }
    for (int frame = 0; frame < 3700 && Types(guards) != std::vector<int32_t>{48, 18}; ++frame) {
        mClock.AdvanceMs(100);
        gOruGameMgr->Update();
    }
    ASSERT_EQ(Types(guards), (std::vector<int32_t>{48, 18})) << mLog.Text();
    EXPECT_GE(gOruScriptMgr->GetScriptTime(), 360.0f);
    const auto* change = dynamic_cast<const TeamStateChangeBehavior*>(guards->GetBehaviors()->GetTop());
    EXPECT_EQ(change->mKind, TeamStateChangeBehavior::kGrenades);
    EXPECT_EQ(change->mValue, 0);
    EXPECT_EQ(dynamic_cast<const DelayBehavior*>(guards->GetBehaviors()->GetTypedAt(1))->mDuration, 30.0f);
    // Spawns only work while the mission starts.
    gOruScriptMgr->PushOperand(1);
    gOruScriptMgr->ExecuteAction(118);
    EXPECT_EQ(gOruRulesMgr->GetCompanyCount(), 3);
}

// A second actor file of the opposing force.
class ScriptSpawnsGameTest : public ScriptPlansGameTest {
protected:
    void PrepareData() override {
        std::filesystem::copy_file(mRoot.File("data/actor/opposing_force_0.atr"),
                                   mRoot.File("data/actor/opposing_force_1.atr"));
    }
};

// The script of a mission that has not started: its start blocks may spawn, with the actor and
// kit file names as strings 1 and 2.
TEST_F(ScriptSpawnsGameTest, SpawnsFillATeamToSixKeepOffLivingSoldiersAndBindTheNewUnitsUntilTheStart) {
    LoadMission("hill_patrol.mis");
    OruCompiledScriptWriter strings;
    strings.AddString(1, "opposing_force_0.atr");
    strings.AddString(2, "opposing_force_0.kit");
    gOruScriptMgr->Reset();
    ASSERT_TRUE(gOruScriptMgr->LoadCompiledScript(strings.Letters().c_str()));
    ASSERT_FALSE(gOruScriptMgr->IsMissionScriptStarted());
    AddBoxZone(90, KvVector3(30.0f, 30.0f, 0.0f), KvVector3(34.0f, 34.0f, 2.0f));
    AddBoxZone(91, KvVector3(-34.0f, 30.0f, 0.0f), KvVector3(-30.0f, 34.0f, 2.0f));
    gOruScriptMgr->GetUnitAddresses()[5] = OruScriptMgr::MakeUnitAddress(1, 0, 0);
    AIFireTeam* guards = gOruAIMgr->GetFireTeamAI(1, 0, 0);
    ASSERT_EQ(guards->GetMemberCount(), 1);

    // The guard team of one grows to six: four at the corners of one box, one at the next box.
    for (int32_t handle = 20; handle < 26; ++handle) {
        Act(103, {handle, 5, 1, 2, handle < 24 ? 90 : 91});
    }
    ASSERT_EQ(guards->GetMemberCount(), 6) << mLog.Text();
    for (int32_t handle = 20; handle < 25; ++handle) {
        const auto* soldier = dynamic_cast<SimHuman*>(gKvGameObjectMgr->GetObject(Bound(handle)));
        ASSERT_NE(soldier, nullptr) << handle;
        EXPECT_EQ(soldier->GetMemberIndex(), handle - 19) << "the new member is the next of the team";
    }
    EXPECT_EQ(Bound(25), -99) << "a team of six takes no seventh";

    // A fire team of its own in the guards' platoon: the box of four soldiers takes no fifth
    // while they live, and takes one at the corner of a dead one.
    Act(104, {6, 5});
    EXPECT_EQ(gOruScriptMgr->GetUnitAddresses()[6], OruScriptMgr::MakeUnitAddress(1, 0, 1));
    Act(103, {30, 6, 1, 2, 90});
    EXPECT_EQ(Bound(30), -99) << "every corner has a living soldier by it";
    auto* corner = dynamic_cast<SimHuman*>(gKvGameObjectMgr->GetObject(Bound(21)));
    corner->PostWound(7, 5, corner->GetWorldPosition(), KvVector3(1.0f, 0.0f, 0.0f),
                      corner->RandomHeadDeathMotion());
    RunFrame();
    ASSERT_TRUE(corner->IsDead());
    Act(103, {30, 6, 1, 2, 90});
    auto* spawned = dynamic_cast<SimHuman*>(gKvGameObjectMgr->GetObject(Bound(30)));
    ASSERT_NE(spawned, nullptr) << mLog.Text();
    const KvVector3 d = spawned->GetWorldPosition() - corner->GetWorldPosition();
    EXPECT_LT(d.x * d.x + d.y * d.y, 1.0f) << "at the dead soldier's corner";

    // A company, its platoon and a fire team in it; each handle names its unit, 0xFF for the
    // levels below it.
    const int32_t companies = gOruRulesMgr->GetCompanyCount();
    Act(106, {7});
    EXPECT_EQ(gOruScriptMgr->GetUnitAddresses()[7],
              OruScriptMgr::MakeUnitAddress(static_cast<uint32_t>(companies), 0xFF, 0xFF));
    Act(105, {8, 7});
    EXPECT_EQ(gOruScriptMgr->GetUnitAddresses()[8],
              OruScriptMgr::MakeUnitAddress(static_cast<uint32_t>(companies), 0, 0xFF));
    Act(104, {9, 8});
    EXPECT_EQ(gOruScriptMgr->GetUnitAddresses()[9],
              OruScriptMgr::MakeUnitAddress(static_cast<uint32_t>(companies), 0, 0));
    EXPECT_EQ(gOruRulesMgr->GetCompany(companies)->mName, KvString("_Spawned Company"));

    // An opposing force of twelve draws its actors from files 0 and 1.
    Act(118, {12});
    ASSERT_EQ(gOruRulesMgr->GetCompanyCount(), companies + 2);
    const MPPlatoonRecord* platoon = gOruRulesMgr->GetCompany(companies + 1)->GetPlatoon(0);
    ASSERT_EQ(platoon->GetTeamCount(), 12);
    std::set<std::string> files;
    for (int32_t t = 0; t < 12; ++t) {
        const auto* soldier =
            dynamic_cast<SimHuman*>(gKvGameObjectMgr->GetObject(platoon->GetTeam(t)->mSlots[0].mObjectId));
        ASSERT_NE(soldier, nullptr) << t;
        files.insert(soldier->GetActorFileName().Chars());
    }
    EXPECT_EQ(files, (std::set<std::string>{"opposing_force_0.atr", "opposing_force_1.atr"}));

    // Once the start has run, nothing spawns.
    gOruScriptMgr->StartScripts();
    ASSERT_TRUE(gOruScriptMgr->IsMissionScriptStarted());
    Act(106, {10});
    Act(118, {2});
    EXPECT_EQ(gOruRulesMgr->GetCompanyCount(), companies + 2);
    EXPECT_EQ(gOruScriptMgr->GetUnitAddresses().count(10), 0u);
}

class ScriptPlansNoKitGameTest : public ScriptPlansGameTest {
protected:
    void PrepareData() override { std::filesystem::remove(mRoot.File("data/kits/opposing_force_0.kit")); }
};

// With no kit to equip them, the opposing force spawns nobody, and the mission says so once.
TEST_F(ScriptPlansNoKitGameTest, AnOpposingForceWithoutAKitFileSpawnsNothing) {
    LoadMission("hill_patrol.mis");
    ASSERT_TRUE(gOruScriptMgr->IsMissionScriptStarted()) << mLog.Text();
    EXPECT_EQ(gOruRulesMgr->GetCompanyCount(), 2);
    const std::string text = mLog.Text();
    const std::string line =
        "OruScriptMgr: SpawnOpposingForce found no opposing_force_0 kit file; nothing spawned";
    const size_t first = text.find(line);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(line, first + 1), std::string::npos) << "once";
}

} // namespace
