#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "ai/oru_ai_mgr.h"
#include "data/files/kit_firearm.h"
#include "data/files/vehicle_file.h"
#include "data/mission/setup_entries.h"
#include "data/mission/setup_file.h"
#include "foundation/memory/typed_values.h"
#include "framework/messages/game_message_handler.h"
#include "framework/objects/game_object_mgr.h"
#include "objects/sim_ground_vehicle.h"
#include "simulation/simulation_mgr.h"
#include "testsupport/framework/fake_network_mgr.h"
#include "testsupport/game/sample_mission_server.h"
#include "testsupport/world/posable_node.h"

namespace {

class GroundVehicleGameTap {
public:
    void OnMessage(KvGameMessage* message) { mIds.push_back(message->GetId()); }
    size_t Count(uint16_t id) const { return static_cast<size_t>(std::count(mIds.begin(), mIds.end(), id)); }
    std::vector<int> mIds;
};

// The seat helpers of the truck's model, which a dedicated server does not load.
class GroundVehicleGameSeats final : public TsPosableNode {};

class GroundVehicleGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override { StartServer(TsSampleFieldMap()); }
    void TearDown() override {
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(&mTap));
        }
        TsSampleMissionServerTest::TearDown();
    }

    SimGroundVehicle* FindVehicle() const { return FindObject<SimGroundVehicle>(); }

    // A multiplayer mission takes only the platoon of the sample company, so the test hands the
    // company's vehicle entry (alpha_company.toe's "Cargo Truck") to the population itself.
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
        return FindVehicle();
    }
    void Tap(std::initializer_list<uint16_t> ids) {
        for (uint16_t id : ids) {
            gKvGameMessageMgr->RegisterProcessor(
                id, new KvGameMessageHandler<GroundVehicleGameTap>(&mTap, &GroundVehicleGameTap::OnMessage),
                0, 1);
        }
    }

    GroundVehicleGameTap mTap;
};

TEST_F(GroundVehicleGameTest, ThePopulationMakesTheCargoTruckAGroundVehicleWithItsRecordAndWeapons) {
    LoadMission();
    SimGroundVehicle* truck = CreateTruck();
    ASSERT_NE(truck, nullptr) << mLog.Text();
    EXPECT_EQ(truck->GetClassId(), 71);
    EXPECT_EQ(truck->KvSimController::mName, KvString("Cargo Truck"));
    ASSERT_NE(truck->GetVehicleData(), nullptr) << mLog.Text();
    EXPECT_EQ(KvString(truck->GetVehicleData()->mFileName), KvString("truck_cargo.vcl"));
    EXPECT_NE(truck->mRoom, nullptr) << mLog.Text();
    EXPECT_EQ(truck->GetCompanyIndex(), 0);
    EXPECT_TRUE(truck->IsWheeled());
    // Both guns of the record came back from the server as inventory entries.
    EXPECT_TRUE(truck->mInventory.IsFirearm(0)) << mLog.Text();
    EXPECT_TRUE(truck->mInventory.IsFirearm(1)) << mLog.Text();
    EXPECT_EQ(truck->mInventory.GetMagazineCount(0), 100);
    EXPECT_EQ(truck->mCurrentState.mWeapon, 0);
    // The rules reach the vehicle through its own interface.
    EXPECT_EQ(static_cast<IOruRulesVehicle*>(truck)->GetEntryIndex(),
              static_cast<int32_t>(truck->mCompanyVehicleIndex));
}

TEST_F(GroundVehicleGameTest, ASoldierBoardsDrivesFiresTheRifleAndLeavesAndItsStateReachesACopy) {
    LoadMission();
    gOruAIMgr->SetAIEnabled(false);
    SimGroundVehicle* truck = CreateTruck();
    ASSERT_NE(truck, nullptr) << mLog.Text();
    GroundVehicleGameSeats seats;
    seats.mHelpers["seat0"] = KvVector3(1.0f, -0.8f, 1.5f);
    seats.mHelpers["eject0"] = KvVector3(1.0f, -1.8f, -0.5f);
    truck->LoadSeats(&seats);
    ASSERT_EQ(truck->GetSeatCount(), 1);

    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_FALSE(soldiers.empty());
    SimHuman* soldier = soldiers[0];
    ASSERT_TRUE(soldier->TeleportTo(KvVector3(1.0f, -1.8f, 0.0f))) << mLog.Text();
    RunFrame();

    Tap({kMsgID_EnterVehicle, kMsgID_LeaveVehicle, kMsgID_Shot, kMsgID_ShotReport, kMsgID_BeginFiring,
         kMsgID_EndFiring});
    KvGameMessage* enter = KvGameMessage::Create(kMsgID_EnterVehicle);
    enter->AddLong(truck->GetId());
    enter->AddLong(soldier->GetId());
    enter->AddBool(true);
    PostAndRun(enter);
    EXPECT_EQ(mTap.Count(kMsgID_EnterVehicle), 1u);
    ASSERT_EQ(truck->GetDriver(), soldier) << mLog.Text();
    EXPECT_EQ(soldier->mInVehicle, 1);
    EXPECT_EQ(soldier->mVehicleId, truck->GetId());
    EXPECT_EQ(soldier->mDriverFlag, 1);

    // Driven through its current state, as a driver's controls set it.
    const float startX = truck->mCurrentState.mPosition.x;
    truck->mCurrentState.mThrottle = 1;
    truck->mCurrentState.mTargetSpeed = 5.0f;
    for (int i = 0; i < 20; ++i) {
        RunFrame();
    }
    EXPECT_NEAR(truck->mCurrentState.mSpeed, 0.8f, 0.1f) << "a second at \"Acceleration\" 0.8";
    EXPECT_GT(truck->mCurrentState.mPosition.x, startX + 0.2f);
    EXPECT_GT(soldier->mState.mPosition.x, 1.2f) << "the driver rides along";

    // The rifle on full automatic.
    auto* rifle = dynamic_cast<KitFirearm*>(truck->mInventory.GetItem(0));
    ASSERT_NE(rifle, nullptr);
    rifle->SetFireOption(2);
    truck->mCurrentState.mTurretFlags = SimVehicle::kTriggerBit;
    for (int i = 0; i < 10; ++i) {
        RunFrame();
    }
    truck->mCurrentState.mTurretFlags = 0;
    RunFrame();
    const size_t shots = mTap.Count(kMsgID_Shot);
    EXPECT_GE(shots, 5u) << mLog.Text();
    EXPECT_EQ(mTap.Count(kMsgID_BeginFiring), 1u);
    EXPECT_EQ(mTap.Count(kMsgID_EndFiring), 1u);
    EXPECT_EQ(mTap.Count(kMsgID_ShotReport), shots) << "every 405 reached the shot handler";

    KvGameMessage* leave = KvGameMessage::Create(kMsgID_LeaveVehicle);
    leave->AddLong(truck->GetId());
    leave->AddLong(soldier->GetId());
    PostAndRun(leave);
    EXPECT_EQ(mTap.Count(kMsgID_LeaveVehicle), 1u);
    EXPECT_EQ(truck->GetDriver(), nullptr) << mLog.Text();
    EXPECT_EQ(soldier->mInVehicle, 0);
    EXPECT_EQ(soldier->mVehicleId, -1);

    // In a mission the population makes its vehicles before replication starts; the test's truck
    // came later, so replication starts again over it.
    KvGameMessage* replicate = KvGameMessage::Create(kMsgID_SetReplication);
    replicate->AddBool(true);
    PostAndRun(replicate);
    // Ann (slot 1) joins the server's game, and the truck's state goes out to her.
    KvGameMessage* join = KvGameMessage::Create(kMsgID_PlayerJoinedGroup);
    join->AddParam(KvChar::CreateWith(1));
    join->AddUChar(1);
    join->AddUChar(3);
    PostAndRun(join);
    TsFakeNetworkMgr network;
    KvGameMessage* sent = nullptr;
    uint64_t sentTo = 0;
    for (int i = 0; i < 60 && !sent; ++i) {
        RunFrame();
        for (const TsRecordedMessage& m : network.Sent()) {
            if (!sent && m.id == kMsgID_VehicleState && m.Param(0)->GetLong() == truck->GetId()) {
                sent = m.message;
                sent->AddRef();
                sentTo = m.recipients;
            }
        }
    }
    ASSERT_NE(sent, nullptr) << "no 332 for the truck went out";
    EXPECT_EQ(sentTo, KvSlotBit(1)) << "to Ann";

    // A copy of the truck that another machine drives follows the update by dead reckoning.
    SimGroundVehicle copy;
    copy.SetId(240);
    copy.SetOwner(1);
    KvGameMessage* init = KvGameMessage::Create(kMsgID_InitVehicle);
    init->AddStr("Cargo Truck");
    init->AddStr("truck_cargo.vcl");
    init->AddFloat3(startX, 0.0f, 0.5f);
    init->AddUShort(0);
    init->AddULong(0);
    init->AddULong(0);
    init->AddFloat(0.0f);
    copy.Initialize(init);
    init->RemoveRef();
    ASSERT_NE(copy.mRoom, nullptr) << mLog.Text();
    copy.HandleStateUpdate(sent);
    sent->RemoveRef();
    EXPECT_GT(copy.mCurrentState.mVelocity.x, 0.0f) << mLog.Text();
    EXPECT_EQ(copy.mCurrentState.mThrottle, 1);
    const float copyStart = copy.mCurrentState.mPosition.x;
    for (int i = 0; i < 4; ++i) {
        RunFrame();
        copy.Update();
    }
    EXPECT_GT(copy.mCurrentState.mPosition.x, copyStart) << "it moves toward the driven truck";
}

} // namespace
