#include <algorithm>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "ai/oru_ai_mgr.h"
#include "data/files/explosion_data.h"
#include "data/files/kit_firearm.h"
#include "data/files/vehicle_file.h"
#include "data/mission/setup_entries.h"
#include "data/mission/setup_file.h"
#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/console/console.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/messages/game_message_handler.h"
#include "framework/objects/game_object_mgr.h"
#include "objects/sim_air_vehicle.h"
#include "objects/sim_ground_vehicle.h"
#include "simulation/simulation_mgr.h"
#include "testsupport/framework/fake_network_mgr.h"
#include "testsupport/game/sample_mission_server.h"
#include "testsupport/world/model_node.h"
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

// The models of the sample vehicles as a client would load them: a dedicated server loads none,
// so the tests stand in for the model loader. The truck has a body with two seats and three wheels
// a side; the helicopter a door gun on a turret.
class GroundVehicleGameModels final : public OruDefaultDisplayMgr {
public:
    GroundVehicleGameModels() {
        TsModelNode& body = mTruck.Add("<body>", KvVector3(0.0f, 0.0f, 0.6f));
        body.mHelpers["seat0"] = KvVector3(1.0f, -0.8f, 0.9f);
        body.mHelpers["eject0"] = KvVector3(1.0f, -1.8f, -1.1f);
        body.mHelpers["seat1"] = KvVector3(1.0f, 0.8f, 0.9f);
        body.mHelpers["eject1"] = KvVector3(1.0f, 1.8f, -1.1f);
        for (int i = 0; i < 3; ++i) {
            const float x = 1.5f - 1.5f * static_cast<float>(i);
            char name[32];
            for (const auto& [side, y] : {std::pair<const char*, float>{"left", 1.0f}, {"right", -1.0f}}) {
                std::snprintf(name, sizeof(name), "<%swheel%d>", side, i);
                mTruck.Add(name, KvVector3(x, y, 0.45f));
                std::snprintf(name, sizeof(name), "%swheel%danchor", side, i);
                mTruck.mHelpers[name] = KvVector3(x, y, 1.0f);
                body.mHelpers[name] = KvVector3(x, y, 0.4f);
            }
        }
        mHelo.Add("<turret>", KvVector3(1.0f, 0.0f, -0.5f)).Add("<maingun>", KvVector3(0.3f, 0.0f, 0.0f));
    }
    // What the vehicles ask of a model beyond loading it goes to the game's display manager.
    void WriteNodeAnimationState(KvBinaryWriter& out, IKvNode* node) override {
        mShown->WriteNodeAnimationState(out, node);
    }
    void ReadNodeAnimationState(KvBinaryReader& in, IKvNode* node) override {
        mShown->ReadNodeAnimationState(in, node);
    }
    float GetAnimationLength(IKvNode* node) override { return mShown->GetAnimationLength(node); }
    void SetAnimationTime(IKvNode* node, float time) override { mShown->SetAnimationTime(node, time); }
    IKvNode* LoadModel(const KvString& fileName) override {
        if (fileName.EqualsChars("Truck_Cargo")) {
            return &mTruck;
        }
        return fileName.EqualsChars("Helo_Transport") ? &mHelo : nullptr;
    }

    TsModelNode mTruck;
    TsModelNode mHelo;
    IOruDisplayMgr* mShown = &OruDefaultDisplayMgr::Instance();
};

class GroundVehicleGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override { StartServer(TsSampleFieldMap()); }
    void TearDown() override {
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(&mTap));
        }
        TsSampleMissionServerTest::TearDown();
    }
    // The vehicles' models load while `run` runs, as a client's display manager would load them.
    template <class Run> void WithModels(Run run) {
        IOruDisplayMgr* shown = gIOruDisplayMgr;
        mModels.mShown = shown;
        gIOruDisplayMgr = &mModels;
        run();
        gIOruDisplayMgr = shown;
    }

    SimGroundVehicle* FindVehicle() const { return FindObject<SimGroundVehicle>(); }

    // A multiplayer mission takes only the platoon of the sample company, so the test hands the
    // company's vehicle entry (alpha_company.toe's "Cargo Truck") to the population itself.
    SimGroundVehicle* CreateTruck() {
        return CreateVehicle<SimGroundVehicle>("Cargo Truck", "truck_cargo.vcl", KvVector3(0.0f, 0.0f, 0.5f));
    }
    template <class T> T* CreateVehicle(const char* name, const char* file, const KvVector3& position) {
        SetupFileVehicleEntry entry;
        entry.mVaskId = 50;
        entry.mName = KvString(name);
        entry.mFile = KvFileName(file);
        entry.mPos = position;
        OruSimulationMgr* simulation = gOruGameMgr->GetManagers().mSimulationMgr.get();
        bool created = false;
        WithModels([&] {
            created = simulation && simulation->CreateVehicle(entry, SetupFile(), 0);
            RunFrame();
            RunFrame();
        });
        return created ? FindObject<T>() : nullptr;
    }
    static size_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        size_t i = 0;
        while (i < a.size() && i < b.size() && a[i] == b[i]) {
            ++i;
        }
        return i;
    }
    static std::vector<uint8_t> Stream(const KvGameObject& object) {
        KvBinaryWriter out;
        object.Write(out);
        return out.Bytes();
    }
    void Tap(std::initializer_list<uint16_t> ids) {
        for (uint16_t id : ids) {
            gKvGameMessageMgr->RegisterProcessor(
                id, new KvGameMessageHandler<GroundVehicleGameTap>(&mTap, &GroundVehicleGameTap::OnMessage),
                0, 1);
        }
    }

    GroundVehicleGameTap mTap;
    GroundVehicleGameModels mModels;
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
    // What its model gives it: the body's two seats, six wheels on their springs, and so a truck.
    EXPECT_EQ(truck->GetSeatCount(), 2);
    EXPECT_EQ(truck->mWheels.GetCount(), 6);
    EXPECT_TRUE(truck->HasSuspension());
    EXPECT_EQ(truck->mKind, kGroundVehicleTruck);
    EXPECT_EQ(truck->mHitPoints, 60.0f);
    EXPECT_NE(truck->mWheels[1].mTyreTrack, nullptr) << "the effects manager made its trail";
    EXPECT_EQ(truck->mWheels[0].mTyreTrack, nullptr);
    KvVector3 seat;
    KvVector3 facing;
    ASSERT_TRUE(truck->GetSeat(1, seat, facing));
    EXPECT_NEAR(seat.z, 0.6f + 0.9f, 1e-4f) << "on the body, on the truck set down on the field";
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
    // The copy stands for the truck on another machine: the truck itself leaves the world, so
    // that it does not stand ahead of its own copy.
    truck->HandleMessage336();
    for (int i = 0; i < 4; ++i) {
        RunFrame();
        copy.Update();
    }
    EXPECT_GT(copy.mCurrentState.mPosition.x, copyStart) << "it moves toward the driven truck";

    KvGameMessage* leave = KvGameMessage::Create(kMsgID_LeaveVehicle);
    leave->AddLong(truck->GetId());
    leave->AddLong(soldier->GetId());
    PostAndRun(leave);
    EXPECT_EQ(mTap.Count(kMsgID_LeaveVehicle), 1u);
    EXPECT_EQ(truck->GetDriver(), nullptr) << mLog.Text();
    EXPECT_EQ(soldier->mInVehicle, 0);
    EXPECT_EQ(soldier->mVehicleId, -1);
}

TEST_F(GroundVehicleGameTest, ASavedMissionBringsBackTheVehiclesTheirOccupantsAndTurrets) {
    LoadMission();
    gOruAIMgr->SetAIEnabled(false);
    SimGroundVehicle* truck = CreateTruck();
    ASSERT_NE(truck, nullptr) << mLog.Text();
    SimAirVehicle* helo =
        CreateVehicle<SimAirVehicle>("Transport", "helo_transport.vcl", KvVector3(4.0f, 2.0f, 0.5f));
    ASSERT_NE(helo, nullptr) << mLog.Text();
    ASSERT_EQ(helo->GetClassId(), 70);
    ASSERT_TRUE(helo->HasTurret());
    helo->mTurret->mJoints[0].mAngle = 0.5f;

    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_FALSE(soldiers.empty());
    SimHuman* soldier = soldiers[0];
    KvVector3 eject;
    KvVector3 facing;
    ASSERT_TRUE(truck->GetEjectPoint(1, eject, facing));
    ASSERT_TRUE(soldier->TeleportTo(KvVector3(eject.x, eject.y, 0.0f))) << mLog.Text();
    RunFrame();
    KvGameMessage* enter = KvGameMessage::Create(kMsgID_EnterVehicle);
    enter->AddLong(truck->GetId());
    enter->AddLong(soldier->GetId());
    enter->AddBool(false);
    PostAndRun(enter);
    ASSERT_EQ(truck->GetOccupant(1), soldier) << mLog.Text();
    truck->mHitPoints = 25.0f;
    truck->mWheels[4].mFlat = 1;

    const int32_t truckId = truck->GetId();
    const int32_t heloId = helo->GetId();
    const int32_t soldierId = soldier->GetId();
    const std::vector<uint8_t> truckBytes = Stream(*truck);
    const std::vector<uint8_t> heloBytes = Stream(*helo);
    KvConsole* console = KvConsole::Get();
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(console->ExecuteText(false, "SaveGame convoy.sav"));
    WithModels([&] { ASSERT_TRUE(console->ExecuteText(false, "LoadGame convoy.sav")); });

    auto* loadedTruck = dynamic_cast<SimGroundVehicle*>(gKvGameObjectMgr->GetObject(truckId));
    auto* loadedHelo = dynamic_cast<SimAirVehicle*>(gKvGameObjectMgr->GetObject(heloId));
    ASSERT_NE(loadedTruck, nullptr) << mLog.Text();
    ASSERT_NE(loadedHelo, nullptr) << mLog.Text();
    // The saved streams, read into fresh vehicles under the running game's managers, write the
    // same bytes.
    for (const auto& [bytes, air] :
         {std::pair<const std::vector<uint8_t>*, bool>{&truckBytes, false}, {&heloBytes, true}}) {
        std::unique_ptr<SimVehicle> fresh(air ? static_cast<SimVehicle*>(new SimAirVehicle())
                                              : static_cast<SimVehicle*>(new SimGroundVehicle()));
        KvBinaryReader in(bytes->data(), bytes->size(), "the test");
        WithModels([&] { fresh->Read(in); });
        EXPECT_TRUE(in.Ok()) << mLog.Text();
        EXPECT_EQ(in.Remaining(), 0u);
        const std::vector<uint8_t> again = Stream(*fresh);
        EXPECT_EQ(again, *bytes) << "first difference at " << FirstDifference(again, *bytes);
    }
    EXPECT_EQ(loadedTruck->mHitPoints, 25.0f);
    EXPECT_EQ(loadedTruck->mWheels[4].mFlat, 1);
    ASSERT_TRUE(loadedHelo->HasTurret());
    EXPECT_EQ(loadedHelo->mTurret->mJoints[0].mAngle, 0.5f);
    EXPECT_NE(loadedTruck->mRoom, nullptr);
    ASSERT_EQ(loadedTruck->GetSeatCount(), 2);
    EXPECT_EQ(loadedTruck->mSeats[1].mOccupantId, static_cast<uint32_t>(soldierId));
    EXPECT_EQ(loadedTruck->mSeats[1].mOccupied, 1);
    RunFrame();
    auto* loadedSoldier = dynamic_cast<SimHuman*>(gKvGameObjectMgr->GetObject(soldierId));
    ASSERT_NE(loadedSoldier, nullptr);
    EXPECT_EQ(loadedTruck->GetOccupant(1), loadedSoldier) << mLog.Text();
    EXPECT_EQ(loadedTruck->GetOccupant(0), nullptr);
}

TEST_F(GroundVehicleGameTest, ADrivenTruckKeepsToTheFloorRunsAnEnemyOverAndIsDestroyedByABlast) {
    LoadMission();
    gOruAIMgr->SetAIEnabled(false);
    SimGroundVehicle* truck = CreateTruck();
    ASSERT_NE(truck, nullptr) << mLog.Text();
    // Put down 0.5 above the field, it stands on it.
    EXPECT_NEAR(truck->mCurrentState.mPosition.z, 0.0f, 1e-3f);

    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_GE(soldiers.size(), 2u);
    SimHuman* driver = soldiers[0];
    SimHuman* enemy = soldiers[1];
    KvVector3 eject;
    KvVector3 facing;
    ASSERT_TRUE(truck->GetEjectPoint(0, eject, facing));
    ASSERT_TRUE(driver->TeleportTo(KvVector3(eject.x, eject.y, 0.0f))) << mLog.Text();
    const float startX = truck->mCurrentState.mPosition.x;
    ASSERT_TRUE(enemy->TeleportTo(KvVector3(startX + 8.0f, 0.0f, 0.0f))) << mLog.Text();
    // Everyone else keeps out of the way.
    for (size_t i = 2; i < soldiers.size(); ++i) {
        soldiers[i]->TeleportTo(KvVector3(-40.0f, 10.0f + 2.0f * static_cast<float>(i), 0.0f));
    }
    RunFrame();
    Tap({kMsgID_SoldierCasualty, kMsgID_VehicleCasualty});
    KvGameMessage* enter = KvGameMessage::Create(kMsgID_EnterVehicle);
    enter->AddLong(truck->GetId());
    enter->AddLong(driver->GetId());
    enter->AddBool(true);
    PostAndRun(enter);
    ASSERT_EQ(truck->GetDriver(), driver) << mLog.Text();

    truck->mCurrentState.mThrottle = 1;
    truck->mCurrentState.mTargetSpeed = 5.0f;
    for (int frame = 0; frame < 300 && !enemy->IsDead(); ++frame) {
        RunFrame();
        ASSERT_NEAR(truck->mCurrentState.mPosition.z, 0.0f, 0.05f) << "on the floor, frame " << frame;
    }
    EXPECT_TRUE(enemy->IsDead()) << mLog.Text();
    EXPECT_EQ(mTap.Count(kMsgID_SoldierCasualty), 1u);
    EXPECT_GT(truck->mCurrentState.mPosition.x, startX + 4.0f);
    EXPECT_GE(truck->mCurrentState.mSpeed, SimGroundVehicle::kRunOverSpeedWheeled);

    // A grenade beside it: its outcome goes round as 443 and the real handler applies it.
    ExplosionData grenade;
    grenade.mCombatCoefficients[0][ExplosionData::kRowV0] = 1.0f;
    grenade.mCombatCoefficients[0][ExplosionData::kRowK1] = 1.0e6f;
    truck->mHitPoints = 10.0f;
    truck->ApplyBlastDamage(nullptr, grenade, 0, false, false, true, true, nullptr, 1.0f,
                            truck->GetPosition() + KvVector3(0.0f, 2.0f, 0.0f), KvVector3(0.0f, -1.0f, 0.0f),
                            true);
    RunFrame();
    EXPECT_EQ(mTap.Count(kMsgID_VehicleCasualty), 1u);
    EXPECT_FALSE(truck->IsIntact()) << mLog.Text();
    EXPECT_EQ(truck->mIdleSound, nullptr) << "the engine stopped";
    const float speed = truck->mCurrentState.mSpeed;
    for (int frame = 0; frame < 10; ++frame) {
        RunFrame();
    }
    EXPECT_EQ(truck->mCurrentState.mTargetSpeed, 0.0f);
    EXPECT_LT(truck->mCurrentState.mSpeed, speed) << "a destroyed truck brakes to a stop";
}

} // namespace
