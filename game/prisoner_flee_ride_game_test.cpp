// The running game's hostages, fleeing soldiers and riders on the sample mission's soldiers.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "ai/behaviors/flee_behavior.h"
#include "ai/behaviors/hostage_behavior.h"
#include "ai/behaviors/ride_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "ai/vehicle/ai_vehicle.h"
#include "animation/human/human_motion.h"
#include "data/mission/setup_entries.h"
#include "data/mission/setup_file.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message_handler.h"
#include "objects/vehicles/sim_ground_vehicle.h"
#include "script/compiled/compiled_script_writer.h"
#include "script/oru_script_mgr.h"
#include "simulation/simulation_mgr.h"
#include "testsupport/game/sample_mission_server.h"
#include "testsupport/world/posable_node.h"

namespace {

constexpr int32_t kPrisonerScriptId = 7;

class PrisonerGameTap {
public:
    void OnMessage(KvGameMessage* message) { mIds.push_back(message->GetId()); }
    size_t Count(uint16_t id) const { return static_cast<size_t>(std::count(mIds.begin(), mIds.end(), id)); }
    std::vector<uint16_t> mIds;
};

// The seat helpers of the truck's model, which a dedicated server does not load.
class PrisonerGameSeats final : public TsPosableNode {};

class PrisonerFleeRideGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override { StartServer(TsSampleFieldMap()); }
    // The sample mission, its start's opposing force holding still far from what the tests watch.
    void LoadMission() {
        TsSampleMissionServerTest::LoadMission();
        float y = 50.0f;
        for (SimHuman* soldier : Soldiers()) {
            if (soldier->GetCompanyIndex() == 2) {
                ASSERT_TRUE(soldier->TeleportTo(KvVector3(-50.0f, y, 0.0f)));
                gOruAIMgr->GetSoldierAIOfHuman(soldier)->mSuspended = 1;
                y -= 2.0f;
            }
        }
    }
    void TearDown() override {
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(&mTap));
        }
        TsSampleMissionServerTest::TearDown();
    }
    void Tap(std::initializer_list<uint16_t> ids) {
        for (uint16_t id : ids) {
            gKvGameMessageMgr->RegisterProcessor(
                id, new KvGameMessageHandler<PrisonerGameTap>(&mTap, &PrisonerGameTap::OnMessage), 0, 1);
        }
    }
    // A block for each event type, bound to the soldier: each leaves its type on the operand stack.
    void WatchWithScript(SimHuman* soldier, std::initializer_list<int32_t> eventTypes) {
        OruCompiledScriptWriter script;
        for (int32_t type : eventTypes) {
            script.AddBlock(-1, type, {static_cast<uint32_t>(kPrisonerScriptId)},
                            {{KvScriptMgr::kCode_Integer, static_cast<uint32_t>(type)}});
        }
        ASSERT_TRUE(gOruScriptMgr->LoadCompiledScript(script.Letters().c_str()));
        gOruScriptMgr->GetObjectIds()[kPrisonerScriptId] = soldier->GetId();
        mOperandsBefore = gOruScriptMgr->GetOperandCount();
    }
    // The event types the script's blocks ran for, in the order they ran.
    std::vector<uint32_t> BlocksRun() const {
        std::vector<uint32_t> run;
        while (gOruScriptMgr->GetOperandCount() > mOperandsBefore) {
            run.insert(run.begin(), gOruScriptMgr->PopOperand());
        }
        return run;
    }
    AISoldier* Member(int32_t company, int32_t team, int32_t member) const {
        AIFireTeam* unit = gOruAIMgr->GetFireTeamAI(company, 0, team);
        return unit ? unit->GetMember(member) : nullptr;
    }
    // Keys for a soldier a person steers, as his machine sends them.
    void Key(SimHuman* human, uint16_t id, bool pressed) {
        KvGameMessage* key = KvGameMessage::Create(id);
        key->AddLong(human->GetId());
        key->AddBool(pressed);
        key->SetRecipient(KvLocalPlayerSlot());
        gKvGameMessageMgr->Post(key, 0);
        key->RemoveRef();
    }
    static void Face(SimHuman* human, const KvVector3& point) {
        const KvVector3 d = point - human->GetPosition();
        human->TurnTo(std::atan2(d.y, d.x));
    }
    static float Distance2D(const KvVector3& a, const KvVector3& b) {
        return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
    }
    // The company's truck (alpha_company.toe's "Cargo Truck"), which a multiplayer mission leaves
    // out, handed to the population by the test.
    SimGroundVehicle* CreateTruck() {
        SetupFileVehicleEntry entry;
        entry.mVaskId = 50;
        entry.mName = KvString("Cargo Truck");
        entry.mFile = KvFileName("truck_cargo.vcl");
        entry.mPos = KvVector3(0.0f, 0.0f, 0.5f);
        OruSimulationMgr* simulation = gOruGameMgr->GetManagers().mSimulationMgr.get();
        if (!simulation || !simulation->CreateVehicle(entry, SetupFile(), 0)) {
            return nullptr;
        }
        RunFrame();
        RunFrame();
        return FindObject<SimGroundVehicle>();
    }

    PrisonerGameTap mTap;
    int32_t mOperandsBefore = 0;
};

TEST_F(PrisonerFleeRideGameTest, AHostageFollowsTheSoldierWhoTouchesHimIntoTheExtractionZone) {
    LoadMission();
    AISoldier* hostage = Member(0, 1, 0);
    AISoldier* rescuer = Member(0, 0, 0);
    AISoldier* guard = Member(1, 0, 0);
    ASSERT_TRUE(hostage && rescuer && guard) << mLog.Text();
    SimHuman* hostageHuman = hostage->GetSimHuman();
    SimHuman* rescuerHuman = rescuer->GetSimHuman();
    ASSERT_TRUE(hostageHuman && rescuerHuman && guard->GetSimHuman());
    // The guard stands off beyond the hostage's ten metres; a player leads Alpha Team and steers
    // its leader; the other soldiers keep out of the way.
    ASSERT_TRUE(guard->GetSimHuman()->TeleportTo(KvVector3(-40.0f, 40.0f, 0.0f)));
    ASSERT_TRUE(Member(0, 0, 1)->GetSimHuman()->TeleportTo(KvVector3(-40.0f, -40.0f, 0.0f)));
    ASSERT_TRUE(hostageHuman->TeleportTo(KvVector3(0.0f, 11.0f, 0.0f)));
    ASSERT_TRUE(rescuerHuman->TeleportTo(KvVector3(0.0f, 14.0f, 0.0f)));
    rescuer->mFireTeam->mAutonomous = false;
    rescuerHuman->SetActivationState(0);
    RunFrame();
    WatchWithScript(hostageHuman,
                    {OruScriptMgr::kScriptEvent_CaptiveFollowing, OruScriptMgr::kScriptEvent_CaptiveStopped,
                     OruScriptMgr::kScriptEvent_HostageArrived});
    hostage->GetBehaviors()->Clear();
    auto* behavior = new HostageBehavior();
    hostage->GetBehaviors()->PushFront(behavior);
    RunFrame();
    RunFrame();
    ASSERT_EQ(behavior->mState, HostageBehavior::kStateWaiting) << "no captor within ten metres";

    // The player walks into him, then on to the hill.
    Face(rescuerHuman, hostageHuman->GetPosition());
    Key(rescuerHuman, kMsgID_MoveForward, true);
    for (int frame = 0; frame < 100 && behavior->mState == HostageBehavior::kStateWaiting; ++frame) {
        RunFrame();
    }
    ASSERT_EQ(behavior->mState, HostageBehavior::kStateFollowing) << mLog.Text();
    EXPECT_EQ(behavior->mRescuerId, rescuerHuman->GetId());
    // Through the zone and out beyond it: the hostage, some way behind, comes into it.
    const KvVector3 hill(19.0f, 12.0f, 0.0f);
    for (int frame = 0; frame < 1200 && behavior->mState == HostageBehavior::kStateFollowing; ++frame) {
        Face(rescuerHuman, hill);
        if (Distance2D(rescuerHuman->GetPosition(), hill) < 0.5f) {
            Key(rescuerHuman, kMsgID_MoveForward, false);
        }
        RunFrame();
    }
    ASSERT_EQ(behavior->mState, HostageBehavior::kStateExtracting)
        << "hostage at " << hostageHuman->GetPosition().x << " " << hostageHuman->GetPosition().y
        << ", rescuer at " << rescuerHuman->GetPosition().x << " " << rescuerHuman->GetPosition().y
        << ", top " << hostage->GetTopBehaviorType() << ", trail " << rescuer->GetTrailCount() << "\n"
        << mLog.Text();
    const KvVector3 at = hostageHuman->GetPosition();
    EXPECT_GE(at.x, 10.0f);
    EXPECT_LE(at.x, 16.0f);
    EXPECT_GE(at.y, 10.0f);
    EXPECT_LE(at.y, 16.0f);
    RunFrame();
    EXPECT_EQ(BlocksRun(), (std::vector<uint32_t>{26, 28})) << mLog.Text();
}

TEST_F(PrisonerFleeRideGameTest, AFleeingSoldiersSurrenderRunsTheScriptsBlockAndHeGivesUp) {
    LoadMission();
    AISoldier* guard = Member(1, 0, 0);
    ASSERT_NE(guard, nullptr);
    SimHuman* human = guard->GetSimHuman();
    ASSERT_NE(human, nullptr);
    WatchWithScript(human, {OruScriptMgr::kScriptEvent_ObjectNeutralized});
    Tap({kMsgID_SoldierFled, kMsgID_BehaviourFlag});
    guard->GetBehaviors()->Clear();
    guard->GetBehaviors()->PushFront(new FleeBehavior());
    for (int frame = 0; frame < 10; ++frame) {
        RunFrame();
    }
    EXPECT_EQ(mTap.Count(kMsgID_SoldierFled), 1u);
    EXPECT_EQ(BlocksRun(), (std::vector<uint32_t>{29})) << mLog.Text();
    EXPECT_EQ(human->mSurrendered, 1);
    EXPECT_EQ(human->mState.mFlag345, 1) << mTap.Count(kMsgID_BehaviourFlag);
    EXPECT_EQ(human->mState.mSelectedSlot, 3);
    EXPECT_TRUE(guard->IsFleeing());
    EXPECT_FALSE(guard->IsAble());
}

TEST_F(PrisonerFleeRideGameTest, ARiflemanBoardsTheSampleTruckAndGetsOffWhenItStops) {
    LoadMission();
    SimGroundVehicle* truck = CreateTruck();
    ASSERT_NE(truck, nullptr) << mLog.Text();
    PrisonerGameSeats seats;
    seats.mHelpers["seat0"] = KvVector3(1.0f, -0.8f, 1.5f);
    seats.mHelpers["eject0"] = KvVector3(1.0f, -1.8f, -0.5f);
    truck->LoadSeats(&seats);
    AISoldier* rider = Member(0, 0, 1);
    ASSERT_NE(rider, nullptr);
    SimHuman* human = rider->GetSimHuman();
    ASSERT_NE(human, nullptr);
    ASSERT_TRUE(human->TeleportTo(KvVector3(1.0f, -1.8f, 0.0f))) << mLog.Text();
    RunFrame();

    Tap({kMsgID_EnterVehicle, kMsgID_LeaveVehicle});
    rider->GetBehaviors()->Clear();
    // The truck's one seat is the driver's.
    auto* ride = new RideBehavior(KvString("Cargo Truck"), true);
    rider->GetBehaviors()->PushFront(ride);
    for (int frame = 0; frame < 5; ++frame) {
        RunFrame();
    }
    ASSERT_EQ(human->mInVehicle, 1) << mLog.Text();
    EXPECT_EQ(ride->mPhase, RideBehavior::kPhaseRiding);
    EXPECT_EQ(truck->GetDriver(), human);

    // Saved and loaded while riding, the ride finds its truck again by its name.
    KvBinaryWriter out;
    ride->Write(out);
    KvBinaryReader in(out.Bytes().data(), out.Bytes().size());
    RideBehavior loaded;
    loaded.Read(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_EQ(loaded.mPhase, RideBehavior::kPhaseRiding);
    EXPECT_EQ(loaded.GetVehicle(), truck);

    // Under way the passengers may go, but the truck is still rolling: he stays aboard until it
    // stands.
    // The truck's own AI drives it, as the mission's plan would, to a point down the road.
    AIVehicle* driving = OruAIMgr::GetVehicleAI(truck);
    KeepTheTeamsOutOfFights();
    ASSERT_NE(driving, nullptr);
    driving->BeginWaypoints(false);
    driving->AddWaypoint(truck->mCurrentState.mPosition + KvVector3(12.0f, 0.0f, 0.0f));
    driving->EndWaypoints();
    for (int frame = 0; frame < 20; ++frame) {
        RunFrame();
    }
    truck->mDismount = 1;
    for (int frame = 0; frame < 10; ++frame) {
        RunFrame();
    }
    EXPECT_GT(truck->mCurrentState.mVelocity.Length(), 0.1f);
    EXPECT_EQ(mTap.Count(kMsgID_LeaveVehicle), 0u);
    EXPECT_EQ(human->mInVehicle, 1);
    // It stops at the end of its road.
    for (int frame = 0; frame < 2400 && mTap.Count(kMsgID_LeaveVehicle) == 0; ++frame) {
        RunFrame();
    }
    ASSERT_EQ(mTap.Count(kMsgID_LeaveVehicle), 1u) << mLog.Text();
    const KvVector3& v = truck->mCurrentState.mVelocity;
    EXPECT_LT(v.x * v.x + v.y * v.y + v.z * v.z, 0.01f);
    // Getting off gives his team its fights back. Whether the enemy his team-mate has been firing
    // at still lives is the draw of the shots, so the team is kept out of the fight again: this
    // shows the ride.
    ASSERT_NE(rider->mFireTeam, nullptr);
    EXPECT_TRUE(rider->mFireTeam->mEngagementAllowed);
    KeepTheTeamsOutOfFights();
    RunFrame();
    RunFrame();
    EXPECT_EQ(human->mInVehicle, 0) << mLog.Text();
    EXPECT_TRUE(rider->GetBehaviors()->IsEmpty()) << "the ride is over";
    EXPECT_EQ(mTap.Count(kMsgID_EnterVehicle), 1u);
}

} // namespace
