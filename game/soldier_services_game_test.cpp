/*
 * Runs AI soldiers in the sample mission and checks two things they do without a player: riding in
 * a truck and idling. In the first test a scripted behavior is put at the front of a soldier's
 * behaviors and posts the boarding message itself, while a tap registered with the message manager
 * counts the enter and leave messages that go by. In the second, a guard and a team leader are
 * posed and calmed, then watched over many frames for fidget motions and voice lines. Soldiers,
 * truck and messages advance only as the test runs frames.
 */
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "ai/core/ai_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "animation/human/human_motion.h"
#include "data/mission/setup_entries.h"
#include "data/mission/setup_file.h"
#include "framework/messages/game_message_handler.h"
#include "framework/motion/motion_names.h"
#include "objects/vehicles/sim_ground_vehicle.h"
#include "script/oru_script_mgr.h"
#include "simulation/simulation_mgr.h"
#include "sound/sound_mgr.h"
#include "testsupport/game/sample_mission_server.h"
#include "testsupport/world/posable_node.h"

namespace {

class ServicesGameTap {
public:
    // Keeps the id alone and not the message, so nothing here depends on how long a message lives.
    void OnMessage(KvGameMessage* message) { mIds.push_back(message->GetId()); }
    size_t Count(uint16_t id) const { return static_cast<size_t>(std::count(mIds.begin(), mIds.end(), id)); }
    std::vector<uint16_t> mIds;
};

// A ride there and back: the soldier asks to board the vehicle, and once aboard leaves it
// through the soldier's own operation.
class ServicesGameRide final : public AIBehaviorOf<105, 0, 0> {
public:
    explicit ServicesGameRide(int32_t vehicleId) : mVehicleId(vehicleId) { mType = 28; }
    void UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) override {
        (void)push;
        SimHuman* human = soldier->GetSimHuman();
        if (!human) {
            return;
        }
        // Called again on later updates, this moves through three stages: the first call posts the
        // request, the following ones do nothing while he is still outside, and the first that
        // finds him aboard makes him leave and reports the behavior done. Without mAsked each
        // waiting update would post another request, and the test expects exactly one.
        if (!mAsked) {
            mAsked = true;
            KvGameMessage* board = KvGameMessage::Create(kMsgID_EnterVehicle);
            board->AddLong(mVehicleId);
            board->AddLong(human->GetId());
            // The truck's one seat is the driver's.
            board->AddBool(true);
            board->SetRecipientsMode1(1);
            gKvGameMessageMgr->PostIfGroupOwner(1, board, 0);
            board->RemoveRef();
        } else if (human->mInVehicle) {
            mWasAboard = true;
            soldier->LeaveVehicle();
            *done = 1;
        }
    }
    int32_t mVehicleId;
    bool mAsked = false;
    bool mWasAboard = false;
};

// The seat helpers of the truck's model, which a dedicated server does not load.
class ServicesGameSeats final : public TsPosableNode {};

class SoldierServicesGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override { StartServer(TsSampleFieldMap()); }
    // The registered handlers point at mTap, a member of this fixture, so they are taken out while
    // the message manager still exists and before the base class ends the game. The check covers a
    // manager that was never made or is already gone.
    void TearDown() override {
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(&mTap));
        }
        TsSampleMissionServerTest::TearDown();
    }
    // Call this after the server has started, since it needs the message manager, and just before
    // the part to be counted: messages handled earlier are not in the tap.
    void Tap(std::initializer_list<uint16_t> ids) {
        for (uint16_t id : ids) {
            gKvGameMessageMgr->RegisterProcessor(
                id, new KvGameMessageHandler<ServicesGameTap>(&mTap, &ServicesGameTap::OnMessage), 0, 1);
        }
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
        // Returns null both when the simulation refuses the entry and, through FindObject, when no
        // vehicle turns up after the frames, so the caller has to check the result.
        if (!simulation || !simulation->CreateVehicle(entry, SetupFile(), 0)) {
            return nullptr;
        }
        RunFrame();
        RunFrame();
        return FindObject<SimGroundVehicle>();
    }

    ServicesGameTap mTap;
};

TEST_F(SoldierServicesGameTest, AnAISoldierBoardsTheSampleTruckAndLeavesItThroughHisOwnOperation) {
    LoadMission();
    SimGroundVehicle* truck = CreateTruck();
    ASSERT_NE(truck, nullptr) << mLog.Text();
    ServicesGameSeats seats;
    // The eject point lies on the ground beside the truck: its z of -0.5 added to the truck's
    // starting height of 0.5 gives 0. The sum (1, -1.8, 0) is also where the rider is placed
    // below, so he starts within reach of the seat.
    seats.mHelpers["seat0"] = KvVector3(1.0f, -0.8f, 1.5f);
    seats.mHelpers["eject0"] = KvVector3(1.0f, -1.8f, -0.5f);
    truck->LoadSeats(&seats);
    AIFireTeam* team = gOruAIMgr->GetFireTeamAI(0, 0, 0);
    ASSERT_NE(team, nullptr);
    AISoldier* rider = team->GetMember(0);
    ASSERT_NE(rider, nullptr);
    SimHuman* human = rider->GetSimHuman();
    ASSERT_NE(human, nullptr);
    ASSERT_TRUE(human->TeleportTo(KvVector3(1.0f, -1.8f, 0.0f))) << mLog.Text();
    RunFrame();

    Tap({kMsgID_EnterVehicle, kMsgID_LeaveVehicle});
    auto* ride = new ServicesGameRide(truck->GetId());
    // The soldier's own behaviors are cleared so that none of them competes with the ride for him.
    rider->GetBehaviors()->Clear();
    rider->GetBehaviors()->PushFront(ride);
    bool aboard = false;
    // Ends at the first leave message, or after 20 frames if the ride never gets that far, in
    // which case the counts below fail.
    for (int frame = 0; frame < 20 && mTap.Count(kMsgID_LeaveVehicle) == 0; ++frame) {
        RunFrame();
        // Latched, because he may already be out again when the loop ends.
        aboard = aboard || human->mInVehicle;
    }
    EXPECT_TRUE(aboard) << mLog.Text();
    EXPECT_EQ(mTap.Count(kMsgID_EnterVehicle), 1u);
    EXPECT_EQ(mTap.Count(kMsgID_LeaveVehicle), 1u);
    // One more frame passes after the leave message before his state is read.
    RunFrame();
    EXPECT_EQ(human->mInVehicle, 0) << mLog.Text();
    EXPECT_EQ(rider->mStance, 0);
}

TEST_F(SoldierServicesGameTest, TheSampleSoldiersFidgetAndAChatteringPoseSpeaksToTheSoundManager) {
    LoadMission();
    AIFireTeam* guards = gOruAIMgr->GetFireTeamAI(1, 0, 0);
    AIFireTeam* alpha = gOruAIMgr->GetFireTeamAI(0, 0, 0);
    ASSERT_NE(guards, nullptr);
    ASSERT_NE(alpha, nullptr);
    // The guard is posed for interrogation and chatters, as a mission's non-combatant would be;
    // Alpha Team's leader crouches. Both bind to their characters again.
    AISoldier* guard = guards->GetMember(0);
    SimHuman* guardHuman = guard->GetSimHuman();
    ASSERT_NE(guardHuman, nullptr);
    // The mission's later plan for the guards would end his pose: its block finds no team.
    gOruScriptMgr->GetUnitAddresses().erase(3);
    guardHuman->mCreationCode = 16;
    guardHuman->mChatter = 1;
    // The human was fetched into guardHuman above, so the test keeps hold of it while the
    // soldier's own pointer is empty. The pose and chatter are set first, to be in place when he
    // binds again.
    guard->mHuman = nullptr;
    AISoldier* crouched = alpha->GetMember(0);
    SimHuman* crouchedHuman = crouched->GetSimHuman();
    ASSERT_NE(crouchedHuman, nullptr);
    crouchedHuman->GetMotion().SetPosture(1);
    crouched->mHuman = nullptr;
    // Both teams calm, and every soldier heedless of the enemies the sample mission puts in his
    // sight, who would alarm the teams.
    for (AIFireTeam* team : {guards, alpha}) {
        team->mAlertLevel = 0;
    }
    for (SimHuman* soldier : Soldiers()) {
        soldier->mAlertLevel = 0;
    }
    // Lines spoken before this point are left out of the checks below.
    const size_t linesBefore = gOruSoundMgr->GetVoiceLines().size();
    std::vector<int32_t> fidgets;
    for (int frame = 0; frame < 800; ++frame) {
        RunFrame();
        // Checked in every frame, so the pose may not lapse even briefly while he chatters.
        ASSERT_STREQ(MotionNameCheck[guardHuman->mLoopMotion], "2249_npcs_intg_e") << frame;
        if (crouchedHuman->mOneShotMotion != 0) {
            fidgets.push_back(crouchedHuman->mOneShotMotion);
            // Cleared once noted, or a motion that stayed set would be noted again in each
            // following frame.
            crouchedHuman->mOneShotMotion = 0;
        }
    }
    ASSERT_FALSE(fidgets.empty()) << mLog.Text();
    // Four motion ids are allowed, 389 to 392, both ends included.
    for (int32_t motion : fidgets) {
        EXPECT_GE(motion, 389);
        EXPECT_LE(motion, 392);
    }
    const std::vector<OruSoundMgr::VoiceLine>& lines = gOruSoundMgr->GetVoiceLines();
    // More than two new lines means at least three, so the chatter has to repeat and not merely
    // begin.
    ASSERT_GT(lines.size(), linesBefore + 2) << mLog.Text();
    for (size_t i = linesBefore; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].mRadio);
        EXPECT_TRUE(lines[i].mLine == 16 || lines[i].mLine == 17) << lines[i].mLine;
        EXPECT_EQ(lines[i].mSpeaker, guardHuman->GetId());
    }
}

} // namespace
