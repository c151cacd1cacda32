#include <algorithm>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "ai/behaviors/suppress_behavior.h"
#include "ai/core/ai_debug_commands.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "ai/vehicle/ai_vehicle.h"
#include "data/files/explosion_data.h"
#include "data/files/kit_firearm.h"
#include "data/files/vehicle_file.h"
#include "data/mission/setup_entries.h"
#include "data/mission/setup_file.h"
#include "effects/manager/oru_effects_mgr.h"
#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/console/console.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/messages/game_message_handler.h"
#include "framework/objects/game_object_mgr.h"
#include "objects/vehicles/sim_air_vehicle.h"
#include "objects/vehicles/sim_ground_vehicle.h"
#include "objects/weapons/sim_projectile.h"
#include "simulation/camera/sim_camera.h"
#include "simulation/simulation_mgr.h"
#include "state/records/mp_organisation.h"
#include "state/rules/rules_mgr.h"
#include "testsupport/framework/fake_network_mgr.h"
#include "testsupport/framework/fake_sound_mgr.h"
#include "testsupport/game/sample_mission_server.h"
#include "testsupport/world/model_node.h"
#include "testsupport/world/posable_node.h"
#include "world/paths/path_queries.h"
#include "world/primitives/cover_point.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

// Keeps the ids of the messages it is registered for, in order of arrival. An id that was not
// given to Tap is never recorded, so its count of 0 says nothing about whether the message went
// round.
class GroundVehicleGameTap {
public:
    void OnMessage(KvGameMessage* message) { mIds.push_back(message->GetId()); }
    // std::count returns a signed difference, hence the cast; the tests compare the result with
    // unsigned literals.
    size_t Count(uint16_t id) const { return static_cast<size_t>(std::count(mIds.begin(), mIds.end(), id)); }
    std::vector<int> mIds;
};

// The seat helpers of the truck's model, which a dedicated server does not load.
class GroundVehicleGameSeats final : public TsPosableNode {};

// The models of the sample vehicles as a client would load them: a dedicated server loads none,
// so the tests stand in for the model loader. The truck has a body with two seats and three wheels
// a side; the helicopter a door gun on a turret; the tank a body on two tracks.
class GroundVehicleGameModels final : public OruDefaultDisplayMgr {
public:
    // Builds the three node trees once, with the names the vehicles look up. Positions are
    // relative to the parent node: the body stands at 0.6 and seat0 at 0.9 on it, so the seat is
    // 1.5 above the truck's origin.
    GroundVehicleGameModels() {
        TsModelNode& body = mTruck.Add("<body>", KvVector3(0.0f, 0.0f, 0.6f));
        body.mHelpers["seat0"] = KvVector3(1.0f, -0.8f, 0.9f);
        body.mHelpers["eject0"] = KvVector3(1.0f, -1.8f, -1.1f);
        body.mHelpers["seat1"] = KvVector3(1.0f, 0.8f, 0.9f);
        body.mHelpers["eject1"] = KvVector3(1.0f, 1.8f, -1.1f);
        for (int i = 0; i < 3; ++i) {
            // Gives x of 1.5, 0 and -1.5, so wheel 0 is the front one and wheel 2 the rear one on
            // both sides.
            const float x = 1.5f - 1.5f * static_cast<float>(i);
            char name[32];
            // The first pair spells out its type because a nested brace list has none of its own
            // to deduce; the second pair is converted to it.
            for (const auto& [side, y] : {std::pair<const char*, float>{"left", 1.0f}, {"right", -1.0f}}) {
                // The buffer serves twice per wheel: first for the node, as in "<leftwheel0>",
                // then for its anchor helper, as in "leftwheel0anchor". The node has to be added
                // before the name is overwritten.
                std::snprintf(name, sizeof(name), "<%swheel%d>", side, i);
                mTruck.Add(name, KvVector3(x, y, 0.45f));
                std::snprintf(name, sizeof(name), "%swheel%danchor", side, i);
                // The anchor is given both on the truck's root and on its body, and the two must
                // name one point: the body stands at 0.6, so 0.4 on the body is 1.0 on the root.
                // Change one height and the other has to follow.
                mTruck.mHelpers[name] = KvVector3(x, y, 1.0f);
                body.mHelpers[name] = KvVector3(x, y, 0.4f);
            }
        }
        // Add returns the new child, so the gun hangs on the turret and turns with it rather than
        // standing beside it.
        mHelo.Add("<turret>", KvVector3(1.0f, 0.0f, -0.5f)).Add("<maingun>", KvVector3(0.3f, 0.0f, 0.0f));
        TsModelNode& hull = mTank.Add("<body>", KvVector3(0.0f, 0.0f, 0.5f));
        for (int i = 0; i < 4; ++i) {
            char name[32];
            // The index picks the corner: 0 and 1 are the front pair, 2 and 3 the rear pair; even
            // numbers lie at y -1 and odd ones at y 1. Corner 2 is therefore (-1.5, -1, 0).
            const KvVector3 corner(i < 2 ? 1.5f : -1.5f, i % 2 ? 1.0f : -1.0f, 0.0f);
            std::snprintf(name, sizeof(name), "bodyanchor%d", i);
            // A body anchor sits 0.3 straight above the track anchor of the same number, so the
            // two sets pair up by index.
            hull.mHelpers[name] = corner + KvVector3(0.0f, 0.0f, 0.3f);
            std::snprintf(name, sizeof(name), "trackanchor%d", i);
            hull.mHelpers[name] = corner;
        }
        for (const auto& [name, y] :
             {std::pair<const char*, float>{"<lefttrack>", 1.2f}, {"<righttrack>", -1.2f}}) {
            // The track node is 0.3 up and its contact points 0.3 below it, which puts them at the
            // height of the tank's origin, two metres ahead and two behind.
            TsModelNode& track = mTank.Add(name, KvVector3(0.0f, y, 0.3f));
            track.mHelpers["contactpoint0"] = KvVector3(2.0f, 0.0f, -0.3f);
            track.mHelpers["contactpoint1"] = KvVector3(-2.0f, 0.0f, -0.3f);
        }
    }
    // What the vehicles ask of a model beyond loading it goes to the game's display manager.
    void WriteNodeAnimationState(KvBinaryWriter& out, IKvNode* node) override {
        mShown->WriteNodeAnimationState(out, node);
    }
    void ReadNodeAnimationState(KvBinaryReader& in, IKvNode* node) override {
        mShown->ReadNodeAnimationState(in, node);
    }
    void GetTreeAnimationLength(IKvNode* node, float& length) override {
        mShown->GetTreeAnimationLength(node, length);
    }
    void SetAnimationTime(IKvNode* node, float time) override { mShown->SetAnimationTime(node, time); }
    // Hands out pointers to trees this object owns, so two vehicles of one model share the same
    // nodes. A name it does not know gives nullptr, which is also what a vehicle must expect where
    // no models are loaded.
    IKvNode* LoadPobModel(const KvString& fileName) override {
        if (fileName.EqualsChars("Truck_Cargo")) {
            return &mTruck;
        }
        if (fileName.EqualsChars("Tank_M1")) {
            return &mTank;
        }
        return fileName.EqualsChars("Helo_Transport") ? &mHelo : nullptr;
    }

    TsModelNode mTruck;
    TsModelNode mHelo;
    TsModelNode mTank;
    // The manager that the forwarding methods above call. WithModels sets it to whichever manager
    // was installed before; it must never point at this object, or those methods would call
    // themselves without end.
    IOruDisplayMgr* mShown = &OruDefaultDisplayMgr::Instance();
};

// The sample data has no tank: while one is made, its record stands beside the game's own.
class GroundVehicleGameTankData final : public OruDefaultDataMgr {
public:
    GroundVehicleGameTankData() {
        mTank.mFileName = KvFileName("tank_m1.vcl");
        mTank.mType = 6;
        mTank.mModelName = KvString("Tank_M1");
        mTank.mBodyMass = 40000.0f;
        mTank.mWheelMass = 500.0f;
        mTank.mSuspensionStrength = 2000.0f;
        mTank.mAcceleration = 2.0f;
        mTank.mDeceleration = 4.0f;
        mTank.mTopSpeed = 12.0f;
    }
    // Answers for the tank alone and passes other names on, so the game's own vehicles can still
    // be looked up while this is installed. The method is const but returns a writable record,
    // which is why mTank is mutable.
    VehicleFile* GetVehicleByName(const KvString& name) const override {
        return name.EqualsChars("tank_m1.vcl") ? &mTank : mGame->GetVehicleByName(name);
    }

    // Taken when the object is made, so make it before pointing gIOruDataMgr at it. The test also
    // restores the global from here.
    IOruDataMgr* mGame = gIOruDataMgr;
    mutable VehicleFile mTank;
};

// Shared ground for the vehicle and console tests: it makes vehicles through the simulation
// manager, lends them models, boards drivers, and records messages. A derived fixture changes the
// world by overriding Map alone.
class GroundVehicleGameTest : public TsSampleMissionServerTest {
protected:
    // Called after construction is complete, so the virtual call reaches the Map of a derived
    // fixture; from the constructor it would reach this class's own.
    void SetUp() override { StartServer(Map()); }
    virtual TsSynthMap Map() const { return TsSampleFieldMap(); }
    // The registered handlers hold a pointer to mTap, a member of this fixture. They are taken out
    // while the message manager still stands, before the base class ends the server and before
    // mTap is destroyed.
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
    SimGroundVehicle* CreateTruck(const KvVector3& at = KvVector3(0.0f, 0.0f, 0.5f)) {
        return CreateVehicle<SimGroundVehicle>("Cargo Truck", "truck_cargo.vcl", at);
    }
    // The soldier takes the truck's wheel through the real boarding handler.
    void Board(SimGroundVehicle* truck, SimHuman* driver) {
        // Goes through the message rather than setting the seat directly, so boarding rules apply
        // and the driver has to stand at his door first. The facing is filled in by GetEjectPoint
        // but not needed. A failed ASSERT here returns only from Board, and the caller must look
        // at HasFatalFailure.
        KvVector3 eject;
        KvVector3 facing;
        ASSERT_TRUE(truck->GetEjectPoint(0, eject, facing));
        // Only x and y come from the eject point. Its height would be wrong for standing: with the
        // model's body at 0.6 and the helper at -1.1 it lies 0.5 below the truck's origin, so the
        // truck's own height is used.
        ASSERT_TRUE(driver->TeleportTo(KvVector3(eject.x, eject.y, truck->mCurrentState.mPosition.z)))
            << mLog.Text();
        RunFrame();
        KvGameMessage* enter = KvGameMessage::Create(kMsgID_EnterVehicle);
        enter->AddLong(truck->GetId());
        enter->AddLong(driver->GetId());
        // True asks for the driver's place. The tests that want a passenger send false from beside
        // the other door and find him in seat 1.
        enter->AddBool(true);
        PostAndRun(enter);
        ASSERT_EQ(truck->GetDriver(), driver) << mLog.Text();
    }
    // Makes a vehicle from a setup entry as the population would. The result is looked up by type
    // alone, so a test should have one vehicle of type T. It returns nullptr if there is no
    // simulation manager or the entry is refused.
    template <class T> T* CreateVehicle(const char* name, const char* file, const KvVector3& position) {
        SetupFileVehicleEntry entry;
        entry.mVaskId = 50;
        entry.mName = KvString(name);
        entry.mFile = KvFileName(file);
        entry.mPos = position;
        OruSimulationMgr* simulation = gOruGameMgr->GetManagers().mSimulationMgr.get();
        bool created = false;
        // The two frames run inside WithModels together with the creation, so that a model asked
        // for while the frames run is still found.
        WithModels([&] {
            created = simulation && simulation->CreateVehicle(entry, SetupFile(), 0);
            RunFrame();
            RunFrame();
        });
        return created ? FindObject<T>() : nullptr;
    }
    // Helps read a failed comparison of two streams. If one is a prefix of the other it gives the
    // shorter length: {1, 2, 3} against {1, 2} gives 2. For equal streams it gives their size.
    static size_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        size_t i = 0;
        while (i < a.size() && i < b.size() && a[i] == b[i]) {
            ++i;
        }
        return i;
    }
    // The bytes an object writes for a saved game, so two states can be compared as a whole
    // instead of field by field.
    static std::vector<uint8_t> Stream(const KvGameObject& object) {
        KvBinaryWriter out;
        object.Write(out);
        return out.Bytes();
    }
    // Registers a separate handler for each id, all feeding the one tap. Messages dispatched
    // before the call are not recorded, so the place of the call in a test decides what its counts
    // cover.
    void Tap(std::initializer_list<uint16_t> ids) {
        for (uint16_t id : ids) {
            gKvGameMessageMgr->RegisterProcessor(
                id, new KvGameMessageHandler<GroundVehicleGameTap>(&mTap, &GroundVehicleGameTap::OnMessage),
                0, 1);
        }
    }

    GroundVehicleGameTap mTap;
    // A member rather than a local of WithModels: vehicles are given pointers into its trees, and
    // these must stay valid after the display manager has been switched back.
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
    EXPECT_EQ(truck->mCurrentState.mWeapon, 1) << "its AI takes the last of its loaded guns";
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
    // The sum leaves no room for the 0.5 at which the truck was created: had it not been set down
    // on the field, the seat would be at 2.0.
    EXPECT_NEAR(seat.z, 0.6f + 0.9f, 1e-4f) << "on the body, on the truck set down on the field";
    // The rules reach the vehicle through its own interface.
    EXPECT_EQ(static_cast<IOruRulesVehicle*>(truck)->GetEntryIndex(),
              static_cast<int32_t>(truck->mCompanyVehicleIndex));
}

// Takes one truck through boarding, driving, firing, replication, a remote copy and leaving. The
// stages build on each other: the update sent to the client has a velocity only because the truck
// is still rolling from the drive.
TEST_F(GroundVehicleGameTest, ASoldierBoardsDrivesFiresTheRifleAndLeavesAndItsStateReachesACopy) {
    LoadMission();
    // The truck has an AI of its own. It is switched off so that the throttle, target speed and
    // trigger set by hand below stay as the test sets them.
    gOruAIMgr->SetAIEnabled(false);
    SimGroundVehicle* truck = CreateTruck();
    ASSERT_NE(truck, nullptr) << mLog.Text();
    // Replaces the model's two seats with a single one. The heights are those of the model in the
    // truck's own space: 0.6 + 0.9 is 1.5 for the seat and 0.6 - 1.1 is -0.5 for the eject point.
    GroundVehicleGameSeats seats;
    seats.mHelpers["seat0"] = KvVector3(1.0f, -0.8f, 1.5f);
    seats.mHelpers["eject0"] = KvVector3(1.0f, -1.8f, -0.5f);
    truck->LoadSeats(&seats);
    ASSERT_EQ(truck->GetSeatCount(), 1);

    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_FALSE(soldiers.empty());
    SimHuman* soldier = soldiers[0];
    // The x and y of the eject point, since the truck was made at the origin, but at the height of
    // the field.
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
    // Twenty frames make one second. At 0.8 per second squared the truck reaches 0.8, far below
    // its target of 5, and covers about 0.4, so the check for 0.2 leaves a margin.
    for (int i = 0; i < 20; ++i) {
        RunFrame();
    }
    EXPECT_NEAR(truck->mCurrentState.mSpeed, 0.8f, 0.1f) << "a second at \"Acceleration\" 0.8";
    EXPECT_GT(truck->mCurrentState.mPosition.x, startX + 0.2f);
    // He started at x 1.0, the same x as his seat, so passing 1.2 needs the truck to have carried
    // him.
    EXPECT_GT(soldier->mState.mPosition.x, 1.2f) << "the driver rides along";

    // The rifle on full automatic.
    auto* rifle = dynamic_cast<KitFirearm*>(truck->mInventory.GetItem(0));
    ASSERT_NE(rifle, nullptr);
    rifle->SetFireOption(2);
    // Holding the trigger for ten frames is half a second of fire. The extra frame after it is
    // cleared lets the truck notice the release, without which no end of firing would be counted.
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
    // Made after the join, so its record holds what was sent from here on.
    TsFakeNetworkMgr network;
    KvGameMessage* sent = nullptr;
    uint64_t sentTo = 0;
    // Waits at most three seconds and takes the first match. The message id is not enough, because
    // another vehicle's state could go out too; the first parameter tells whose state it is.
    for (int i = 0; i < 60 && !sent; ++i) {
        RunFrame();
        for (const TsRecordedMessage& m : network.Sent()) {
            if (!sent && m.id == kMsgID_VehicleState && m.Param(0)->GetLong() == truck->GetId()) {
                sent = m.message;
                // Takes a reference of the test's own, so that the message stays alive until the
                // copy has read it. The RemoveRef after HandleStateUpdate gives it back.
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
    // Handed straight to Initialize and never posted, so the test releases it itself, unlike the
    // messages it gives to PostAndRun. Name, file and position come first, and the parameters must
    // keep this order.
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
    // Taken after the update was applied, so the later comparison measures movement the copy makes
    // by itself and not a jump to the position it received.
    const float copyStart = copy.mCurrentState.mPosition.x;
    // The copy stands for the truck on another machine: the truck itself leaves the world, so
    // that it does not stand ahead of its own copy.
    truck->HandleMessage336();
    for (int i = 0; i < 4; ++i) {
        RunFrame();
        copy.Update();
    }
    EXPECT_GT(copy.mCurrentState.mPosition.x, copyStart) << "it moves toward the driven truck";

    // The truck is out of the world by now but still exists and must still let its driver go.
    // Afterwards a vehicle id of -1 marks a soldier who is in none.
    KvGameMessage* leave = KvGameMessage::Create(kMsgID_LeaveVehicle);
    leave->AddLong(truck->GetId());
    leave->AddLong(soldier->GetId());
    PostAndRun(leave);
    EXPECT_EQ(mTap.Count(kMsgID_LeaveVehicle), 1u);
    EXPECT_EQ(truck->GetDriver(), nullptr) << mLog.Text();
    EXPECT_EQ(soldier->mInVehicle, 0);
    EXPECT_EQ(soldier->mVehicleId, -1);
}

// Puts the vehicles in a state that new ones do not have: a turned joint, lowered hit points, a
// flat tyre and a passenger without a driver. Values found after the load must then have come from
// the file.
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
    // One half is exact in binary, so the comparison after the load can ask for equality.
    helo->mTurret->mJoints[0].mAngle = 0.5f;

    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_FALSE(soldiers.empty());
    SimHuman* soldier = soldiers[0];
    KvVector3 eject;
    KvVector3 facing;
    // The door of seat 1, on the other side from the driver's, so that boarding puts him in the
    // passenger's seat.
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

    // Ids are what carries over the load. Objects are looked up again by id afterwards, and the
    // pointers from before it are not used again.
    const int32_t truckId = truck->GetId();
    const int32_t heloId = helo->GetId();
    const int32_t soldierId = soldier->GetId();
    // Taken with no frame between them and the save, so these bytes describe the same state that
    // goes into the file.
    const std::vector<uint8_t> truckBytes = Stream(*truck);
    const std::vector<uint8_t> heloBytes = Stream(*helo);
    KvConsole* console = KvConsole::Get();
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(console->ExecuteText(false, "SaveGame convoy.sav"));
    // Loading makes the vehicles anew, and they need their models for seats, wheels and turret.
    // The ASSERT leaves only the lambda, so a failed load also shows up in the null checks that
    // follow.
    WithModels([&] { ASSERT_TRUE(console->ExecuteText(false, "LoadGame convoy.sav")); });

    auto* loadedTruck = dynamic_cast<SimGroundVehicle*>(gKvGameObjectMgr->GetObject(truckId));
    auto* loadedHelo = dynamic_cast<SimAirVehicle*>(gKvGameObjectMgr->GetObject(heloId));
    ASSERT_NE(loadedTruck, nullptr) << mLog.Text();
    ASSERT_NE(loadedHelo, nullptr) << mLog.Text();
    // The saved streams, read into fresh vehicles under the running game's managers, write the
    // same bytes.
    for (const auto& [bytes, air] :
         {std::pair<const std::vector<uint8_t>*, bool>{&truckBytes, false}, {&heloBytes, true}}) {
        // The arms of the conditional are unrelated pointer types, so both are cast to the common
        // base to give it one type.
        std::unique_ptr<SimVehicle> fresh(air ? static_cast<SimVehicle*>(new SimAirVehicle())
                                              : static_cast<SimVehicle*>(new SimGroundVehicle()));
        KvBinaryReader in(bytes->data(), bytes->size(), "the test");
        WithModels([&] { fresh->Read(in); });
        // The checks complement each other: the reader did not run short, nothing was left unread,
        // and writing the object again gives the same bytes, so no value was dropped or altered on
        // the way.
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
    // Straight after the load the seat is checked by the occupant's id. A frame runs before
    // GetOccupant is asked for the soldier himself.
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
    // Eight metres ahead, on the line y = 0 that the truck drives along.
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
    // Fifteen seconds at most. At 0.8 per second squared the whole 8 metres take about 4.5
    // seconds, or 90 frames, so the limit is reached only if the truck fails to get there or fails
    // to kill.
    for (int frame = 0; frame < 300 && !enemy->IsDead(); ++frame) {
        RunFrame();
        ASSERT_NEAR(truck->mCurrentState.mPosition.z, 0.0f, 0.05f) << "on the floor, frame " << frame;
    }
    EXPECT_TRUE(enemy->IsDead()) << mLog.Text();
    EXPECT_EQ(mTap.Count(kMsgID_SoldierCasualty), 1u);
    EXPECT_GT(truck->mCurrentState.mPosition.x, startX + 4.0f);
    // Still at or above the speed needed to run someone over, so the collision did not bring the
    // truck to a stop.
    EXPECT_GE(truck->mCurrentState.mSpeed, SimGroundVehicle::kRunOverSpeedWheeled);

    // A grenade beside it: its outcome goes round as 443 and the real handler applies it.
    ExplosionData grenade;
    grenade.mCombatCoefficients[0][ExplosionData::kRowV0] = 1.0f;
    grenade.mCombatCoefficients[0][ExplosionData::kRowK1] = 1.0e6f;
    // Brought down to 10 from the 60 of its record, so that a single blast is enough.
    truck->mHitPoints = 10.0f;
    // The burst lies two metres to the side at positive y, and the direction points from there
    // back at the truck. The frame that follows lets the casualty message go round and be applied.
    truck->ApplyBlastDamage(nullptr, grenade, 0, false, false, true, true, nullptr, 1.0f,
                            truck->GetPosition() + KvVector3(0.0f, 2.0f, 0.0f), KvVector3(0.0f, -1.0f, 0.0f),
                            true);
    RunFrame();
    EXPECT_EQ(mTap.Count(kMsgID_VehicleCasualty), 1u);
    EXPECT_FALSE(truck->IsIntact()) << mLog.Text();
    EXPECT_EQ(truck->mIdleSound, nullptr) << "the engine stopped";
    // Nothing in the test takes back the throttle or the target speed of 5. A target of 0 and a
    // falling speed must therefore come from the destruction itself.
    const float speed = truck->mCurrentState.mSpeed;
    for (int frame = 0; frame < 10; ++frame) {
        RunFrame();
    }
    EXPECT_EQ(truck->mCurrentState.mTargetSpeed, 0.0f);
    EXPECT_LT(truck->mCurrentState.mSpeed, speed) << "a destroyed truck brakes to a stop";
}

// The sample mission on a map of two levels: a ramp up to a deck that a wall closes.
class GroundVehicleRampGameTest : public GroundVehicleGameTest {
protected:
    TsSynthMap Map() const override { return TsRampDeckMap(); }
    // The floor of the map under x.
    static float FloorAt(float x) { return x <= 0.0f ? 0.0f : (x >= 12.0f ? 2.0f : x / 6.0f); }
};

// Drives one truck through the whole map and then disables it, checking the company's record on
// the way. The truck has to be at rest at the wall before the launcher is aimed, since the aim is
// taken from its position at that moment.
TEST_F(GroundVehicleRampGameTest, ADrivenTruckClimbsTheRampRunsAnEnemyOverStopsAtTheWallAndAGrenadeEndsIt) {
    LoadMission();
    gOruAIMgr->SetAIEnabled(false);
    // Eight metres short of the ramp's foot, so the truck starts on the lower level and has some
    // speed when it begins to climb.
    SimGroundVehicle* truck = CreateTruck(KvVector3(-8.0f, 0.0f, 0.5f));
    ASSERT_NE(truck, nullptr) << mLog.Text();
    ASSERT_NE(truck->mLevel, nullptr);
    EXPECT_EQ(truck->mLevel->mName, KvString("ground"));
    EXPECT_NEAR(truck->mCurrentState.mPosition.z, 0.0f, 1e-3f);

    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_GE(soldiers.size(), 3u);
    SimHuman* driver = soldiers[0];
    SimHuman* enemy = soldiers[1];
    SimHuman* grenadier = soldiers[2];
    for (size_t i = 3; i < soldiers.size(); ++i) {
        soldiers[i]->TeleportTo(KvVector3(-35.0f, -8.0f + 1.5f * static_cast<float>(i), 0.0f));
    }
    ASSERT_TRUE(enemy->TeleportTo(KvVector3(24.0f, 0.0f, 2.0f))) << mLog.Text();
    // On the deck as well, but eight metres to the side: out of the truck's lane, with a line of
    // fire to where it will stop.
    ASSERT_TRUE(grenadier->TeleportTo(KvVector3(20.0f, 8.0f, 2.0f))) << mLog.Text();
    Board(truck, driver);
    // Board's ASSERTs return only from Board. Without this check the test would go on with a truck
    // nobody drives.
    if (HasFatalFailure()) {
        return;
    }
    Tap({kMsgID_SoldierCasualty, kMsgID_VehicleCasualty});

    truck->mCurrentState.mThrottle = 1;
    truck->mCurrentState.mTargetSpeed = 14.0f;
    float lastX = truck->mCurrentState.mPosition.x;
    int32_t stillFrames = 0;
    for (int frame = 0; frame < 400 && stillFrames < 10; ++frame) {
        RunFrame();
        const KvVector3& at = truck->mCurrentState.mPosition;
        // The band is wider than on the flat field because FloorAt knows only the floor under the
        // truck's origin. With that at the foot of the ramp, wheels 1.5 metres ahead already stand
        // 0.25 higher.
        ASSERT_NEAR(at.z, FloorAt(at.x), 0.3f) << "on the floor at x " << at.x << ", frame " << frame;
        // Counts frames in a row with an advance under a tenth of a millimetre; one frame of
        // movement starts the count again. The loop therefore ends after half a second at rest,
        // not at a single slow frame such as the first.
        stillFrames = at.x - lastX < 1e-4f ? stillFrames + 1 : 0;
        lastX = at.x;
    }
    ASSERT_NE(truck->mLevel, nullptr);
    EXPECT_EQ(truck->mLevel->mName, KvString("upper")) << "it crossed the line at the ramp's foot";
    EXPECT_TRUE(enemy->IsDead()) << mLog.Text();
    EXPECT_EQ(mTap.Count(kMsgID_SoldierCasualty), 1u) << "one 411 ran him over";
    EXPECT_EQ(stillFrames, 10) << "the wall stopped it";
    EXPECT_EQ(truck->mCollided, 1);
    // The front edge of the truck's box. Adding the box's x to the position is enough because the
    // truck drives straight along x.
    EXPECT_LT(truck->mCurrentState.mPosition.x + truck->mBox.mMax.x, 36.05f) << "short of the wall";
    EXPECT_GT(truck->mCurrentState.mPosition.x + truck->mBox.mMax.x, 35.0f);
    EXPECT_NEAR(truck->mCurrentState.mPosition.z, 2.0f, 0.05f) << "on the deck";

    // The grenadier's launcher sends a round at the stopped truck; it bursts at the wall behind
    // it. The truck, worn down and without its armour, takes the blast through 443.
    if (!grenadier->GetInventory()->IsFirearm(1)) {
        grenadier->GetInventory()->AddFirearmByName(1, KvFileName("launcher_gl1.gun"), 4);
    }
    ASSERT_TRUE(grenadier->CanFireItem(1)) << mLog.Text();
    // A hit that only takes a tyre costs the company nothing.
    ASSERT_NE(gOruRulesMgr, nullptr);
    MPCompanyRecord* company = gOruRulesMgr->GetCompany(truck->GetCompanyIndex());
    ASSERT_NE(company, nullptr);
    ASSERT_LT(truck->GetEntryIndex(), company->mEntries.GetCount());
    // The flag is 1 while the truck counts for its company and 0 once it is lost. It is checked
    // before the tyre, after the tyre and after the blast, so that only the last is seen to change
    // it.
    ASSERT_EQ(company->mEntries[truck->GetEntryIndex()].mFlag, 1);
    KvGameMessage* tyre = KvGameMessage::Create(kMsgID_VehicleCasualty);
    tyre->AddLong(truck->GetId());
    tyre->AddULong(0);
    // A tyre's bit is 0x40 shifted by the wheel's index: wheel 1 gives 0x80. The lower bits stay
    // clear, so the hit flattens that tyre and leaves the truck intact.
    tyre->AddUShort(0x40u << 1);
    tyre->AddFloat3(0.0f, 0.0f, 0.0f);
    tyre->AddFloat3(0.0f, 0.0f, 1.0f);
    PostAndRun(tyre);
    EXPECT_EQ(truck->mWheels[1].mFlat, 1);
    EXPECT_TRUE(truck->IsIntact());
    EXPECT_EQ(company->mEntries[truck->GetEntryIndex()].mFlag, 1);

    truck->mArmour = 0.0f;
    truck->mHitPoints = 20.0f;
    // The driver is made invulnerable, as a script may: a blast that killed him before the
    // truck took its share would disable the truck first and earn no credit for it.
    driver->mDamageable = 0;
    const KvVector3 muzzle(20.0f, 8.0f, 3.4f);
    // Aims one metre above the truck's origin, which is 3.0 on the deck, so the round falls
    // slightly from the muzzle at 3.4.
    const KvVector3 aim = truck->mCurrentState.mPosition + KvVector3(0.0f, 0.0f, 1.0f) - muzzle;
    KvGameMessage* launch = KvGameMessage::Create(kMsgID_ProjectileLaunch);
    launch->AddLong(grenadier->GetId());
    launch->AddChar(1);
    launch->AddFloat3(muzzle.x, muzzle.y, muzzle.z);
    // The message takes a direction of length one. The division cannot be by zero, because the
    // muzzle is some eight metres to the side of the truck.
    const KvVector3 unit = aim * (1.0f / aim.Length());
    launch->AddFloat3(unit.x, unit.y, unit.z);
    launch->AddFloat(0.0f);
    PostAndRun(launch);
    // Checked before further frames run, so that a launch that made no projectile is told apart
    // from a round that missed.
    ASSERT_NE(FindObject<SimProjectile>(), nullptr) << mLog.Text();
    for (int frame = 0; frame < 20 && truck->IsIntact(); ++frame) {
        RunFrame();
    }
    EXPECT_GE(mTap.Count(kMsgID_VehicleCasualty), 1u) << mLog.Text();
    EXPECT_FALSE(truck->IsIntact()) << mLog.Text();
    EXPECT_EQ(truck->mKillerId, grenadier->GetId());
    EXPECT_EQ(truck->mIdleSound, nullptr) << "the engine stopped";
    // The rules count the truck lost to its company.
    EXPECT_EQ(company->mEntries[truck->GetEntryIndex()].mFlag, 0) << mLog.Text();
}

// Fires three blasts at the same point and varies only whether the hit is direct and which visual
// type the explosion has. Only the last combination may destroy the truck, and then only the
// driver is close enough to die.
TEST_F(GroundVehicleGameTest, AnOutrightBlastKillsTheCrewNearItAndSparesTheRest) {
    LoadMission();
    gOruAIMgr->SetAIEnabled(false);
    // At the recruit level the kill roll is halved; what is tried here is the blast's reach.
    gOruRulesMgr->SetDifficultyLevel(1);
    SimGroundVehicle* truck = CreateTruck();
    ASSERT_NE(truck, nullptr) << mLog.Text();
    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_GE(soldiers.size(), 2u);
    for (size_t i = 2; i < soldiers.size(); ++i) {
        soldiers[i]->TeleportTo(KvVector3(-40.0f, 10.0f + 2.0f * static_cast<float>(i), 0.0f));
    }
    SimHuman* driver = soldiers[0];
    SimHuman* passenger = soldiers[1];
    Board(truck, driver);
    if (HasFatalFailure()) {
        return;
    }
    KvVector3 eject;
    KvVector3 facing;
    // The passenger takes the same steps as Board, but from the other door and without asking for
    // the driver's place.
    ASSERT_TRUE(truck->GetEjectPoint(1, eject, facing));
    ASSERT_TRUE(passenger->TeleportTo(KvVector3(eject.x, eject.y, 0.0f))) << mLog.Text();
    RunFrame();
    KvGameMessage* enter = KvGameMessage::Create(kMsgID_EnterVehicle);
    enter->AddLong(truck->GetId());
    enter->AddLong(passenger->GetId());
    enter->AddBool(false);
    PostAndRun(enter);
    ASSERT_EQ(truck->GetOccupant(1), passenger) << mLog.Text();

    // The shell bursts on the driver's side, half a metre beyond his middle spine: the passenger's
    // lies further than the blast's reach into the cab.
    const KvVector3 driverSpine = driver->GetBonePosition(3);
    const KvVector3 passengerSpine = passenger->GetBonePosition(3);
    const KvVector3 across = driverSpine - passengerSpine;
    ASSERT_GT(across.Length(), 1.6f);
    // Continues the line from passenger to driver by half a metre. With the spines more than 1.6
    // apart the burst is more than 2.1 from the passenger, which the next check relies on.
    const KvVector3 burst = driverSpine + across * (0.5f / across.Length());
    ASSERT_GT((burst - passengerSpine).Length(), 2.0f);
    ExplosionData shell;
    shell.mVisualType = 2;
    shell.mCombatCoefficients[0][ExplosionData::kRowV0] = 1.0f;
    shell.mCombatCoefficients[0][ExplosionData::kRowK1] = 1.0e6f;
    // Strong enough to hold against the first two blasts, so the loss of the truck in the third
    // cannot be put down to ordinary damage.
    truck->mArmour = 1000.0f;
    Tap({kMsgID_SoldierCasualty, kMsgID_VehicleCasualty});

    // The order matters: the blast that destroys the truck and kills the driver comes last, since
    // neither is restored between rows.
    const struct {
        const char* name;
        bool direct;
        int32_t visualType;
        bool outright;
    } blasts[] = {
        {"a shell that bursts beside it", false, 2, false},
        {"a grenade on it", true, 1, false},
        {"a shell on it", true, 2, true},
    };
    for (const auto& b : blasts) {
        SCOPED_TRACE(b.name);
        // Emptied for each blast so that the counts below belong to it alone.
        mTap.mIds.clear();
        shell.mVisualType = b.visualType;
        // The direction is the unit vector from the driver's side towards the passenger, which is
        // the way from the burst into the cab.
        truck->ApplyBlastDamage(nullptr, shell, 0, b.direct, false, true, true, nullptr, 0.5f, burst,
                                across * (-1.0f / across.Length()), true);
        RunFrame();
        EXPECT_EQ(mTap.Count(kMsgID_VehicleCasualty), 1u) << "armour this strong still reports the blast";
        EXPECT_EQ(truck->IsIntact(), !b.outright) << mLog.Text();
        EXPECT_EQ(driver->IsDead(), b.outright) << mLog.Text();
        EXPECT_FALSE(passenger->IsDead());
        EXPECT_EQ(mTap.Count(kMsgID_SoldierCasualty) > 0, b.outright);
    }
    EXPECT_EQ(driver->mExplosionStamp, truck->mExplosionStamp + 1);
    EXPECT_EQ(passenger->mExplosionStamp, 0u);
}

// Builds the tank by hand, since the sample mission's data has none, and compares the camera's
// rumble at several distances and speeds with the expected linear fall-off.
TEST_F(GroundVehicleGameTest, AMovingTankRumblesTheCameraNearIt) {
    LoadMission();
    gOruAIMgr->SetAIEnabled(false);
    SimCamera* camera = gOruSimulationMgr->GetSimCamera();
    ASSERT_NE(camera, nullptr);
    // Declared before the tank and so destroyed after it: a record the tank got from here stays
    // valid for as long as the tank exists.
    GroundVehicleGameTankData data;
    SimGroundVehicle tank;
    tank.SetId(241);
    // Slot 0 makes it the server's own vehicle, so it moves by its own state; the copy in the
    // earlier test belongs to slot 1 and follows updates.
    tank.SetOwner(0);
    KvGameMessage* init = KvGameMessage::Create(kMsgID_InitVehicle);
    init->AddStr("Tank");
    init->AddStr("tank_m1.vcl");
    init->AddFloat3(-30.0f, 20.0f, 0.5f);
    init->AddUShort(0);
    init->AddULong(0);
    init->AddULong(0);
    init->AddFloat(0.0f);
    gIOruDataMgr = &data;
    WithModels([&] { tank.Initialize(init); });
    gIOruDataMgr = data.mGame;
    init->RemoveRef();
    ASSERT_NE(tank.mRoom, nullptr) << mLog.Text();
    ASSERT_FALSE(tank.IsWheeled());
    ASSERT_EQ(tank.mTracks.GetCount(), 2);

    // The limit is 35 metres. The last two rows keep the distance at 20 and change only the speed,
    // which shows that a standing tank is silent even in range.
    const struct {
        const char* name;
        float cameraAhead;
        float speed;
        bool rumbles;
    } frames[] = {
        {"moving 10 m from the camera", 10.0f, 3.0f, true},
        {"moving 40 m from it", 40.0f, 3.0f, false},
        {"moving 20 m from it", 20.0f, 3.0f, true},
        {"standing 20 m from it", 20.0f, 0.0f, false},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.name);
        tank.mCurrentState.mThrottle = f.speed > 0.0f ? 1 : 0;
        tank.mCurrentState.mTargetSpeed = f.speed;
        // Sets the actual speed together with the target, so the tank is at speed at once and does
        // not first have to accelerate.
        tank.mCurrentState.mSpeed = f.speed;
        RunFrame();
        // Placed relative to where the tank is now, as it moves on from row to row. Update is then
        // called by hand, and the camera is read straight after it.
        camera->SetPosition(tank.mCurrentState.mPosition + KvVector3(f.cameraAhead, 0.0f, 0.0f));
        tank.Update();
        EXPECT_EQ(camera->IsRumbling(), f.rumbles);
        if (f.rumbles) {
            // Measured again, because the update may have moved the tank. The strength falls in a
            // straight line from 0.002 at the tank to 0 at 35 metres: 10 metres gives about
            // 0.00143 and 20 metres about 0.00086.
            const float d = (camera->GetPosition() - tank.mCurrentState.mPosition).Length();
            EXPECT_NEAR(camera->GetRumbleStrength(), (35.0f - d) / 35.0f * 0.002f, 1e-6f);
            EXPECT_EQ(tank.mRumbleHandle, camera->GetRumbleHandle());
        }
    }
}

// Here the AI stays on, unlike in the other driving tests: it has to work the truck's controls by
// itself, and the test only hands it two points.
TEST_F(GroundVehicleGameTest, TheTrucksAIDrivesThePathItIsGivenBackAndForth) {
    LoadMission();
    SimGroundVehicle* truck = CreateTruck();
    ASSERT_NE(truck, nullptr) << mLog.Text();
    AIVehicle* ai = OruAIMgr::GetVehicleAI(truck);
    ASSERT_NE(ai, nullptr) << "the population gave the truck its AI";
    EXPECT_TRUE(ai->IsGroundVehicle());
    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_FALSE(soldiers.empty());
    // Everybody but the driver leaves the world: sides kept apart at the field's edges still
    // come within range of the road and of each other, and their fight would stop the truck.
    for (size_t i = 1; i < soldiers.size(); ++i) {
        KvGameMessage* out = KvGameMessage::Create(kMsgID_TakeOutOfWorld);
        out->AddLong(soldiers[i]->GetId());
        PostAndRun(out);
    }
    Board(truck, soldiers[0]);
    if (HasFatalFailure()) {
        return;
    }
    // As a mission plan's path gives it.
    const KvVector3 a(14.0f, 0.0f, 0.0f);
    const KvVector3 b(-2.0f, 0.0f, 0.0f);
    // The points are added between Begin and End, and two must be queued afterwards. With two
    // points the truck is expected to turn round at the second and return to the first.
    ai->BeginWaypoints(false);
    ai->AddWaypoint(a);
    ai->AddWaypoint(b);
    ai->EndWaypoints();
    EXPECT_EQ(ai->mQueuedLocations, 2u);

    std::string visits;
    // The soldiers about it leave the truck to its AI rather than hold it for a fight.
    KeepTheTeamsOutOfFights();
    // Within two metres, ignoring height; the squares are compared, hence 4. The ends are 16
    // metres apart, so it cannot be near both. The truck starts exactly 2 metres from b, and the
    // strict comparison keeps that from counting as a visit.
    const auto near = [&](const KvVector3& p) {
        const KvVector3 d = truck->mCurrentState.mPosition - p;
        return d.x * d.x + d.y * d.y < 4.0f;
    };
    for (int frame = 0; frame < 2400 && visits.size() < 3; ++frame) {
        RunFrame();
        const char here = near(a) ? 'A' : (near(b) ? 'B' : 0);
        // A visit is noted only when the end differs from the last one noted. Many frames near A,
        // some between, many near B and then A again give "ABA", however long each stay lasts.
        if (here && (visits.empty() || visits.back() != here)) {
            visits.push_back(here);
        }
        ASSERT_NEAR(truck->mCurrentState.mPosition.z, 0.0f, 0.05f) << "frame " << frame;
    }
    EXPECT_EQ(visits, "ABA") << mLog.Text();
    // It is still driving after the third visit, so the path goes on and did not end with its last
    // point.
    EXPECT_EQ(truck->mCurrentState.mThrottle & AIVehicle::kDriveBit, AIVehicle::kDriveBit);
}

// The rooms map: twenty rooms in a row joined by doors, and one more alone in the next row.
class AIDebugCommandsGameTest : public GroundVehicleGameTest {
protected:
    TsSynthMap Map() const override { return TsSyntheticRoomsMap(21); }
    // Returns the last line the command printed. A marker is printed first: if it is still the
    // newest line, the command printed nothing and the result is empty. Of several lines only the
    // last comes back.
    std::string Run(const char* line) {
        KvConsole* console = KvConsole::Get();
        EXPECT_NE(console, nullptr);
        console->Print("%s", "-- mark --");
        EXPECT_TRUE(console->ExecuteText(false, line)) << line;
        const std::string newest = console->GetHistoryLine(0);
        return newest == "-- mark --" ? "" : newest;
    }
    // Runs a command with a recording sound manager in place and returns the files it played. The
    // names are copied out before the recorder goes out of scope.
    std::vector<std::string> Sounds2D(const char* line) {
        TsFakeSoundMgr sounds;
        IOruSoundMgr* previous = gIOruSoundMgr;
        gIOruSoundMgr = &sounds;
        Run(line);
        gIOruSoundMgr = previous;
        std::vector<std::string> files;
        for (const auto& played : sounds.mPlayed2D) {
            files.push_back(played.mFile);
        }
        return files;
    }
};

TEST_F(AIDebugCommandsGameTest, TheAIsCommandsRunFromTheRealConsole) {
    LoadMission();
    const std::vector<SimHuman*> soldiers = Soldiers();
    std::vector<SimHuman*> friends;
    std::vector<SimHuman*> enemies;
    for (SimHuman* soldier : soldiers) {
        (soldier->GetCompanyIndex() == 0 ? friends : enemies).push_back(soldier);
    }
    ASSERT_GE(friends.size(), 2u);
    ASSERT_FALSE(enemies.empty());
    SimHuman* player = friends[0];
    // The commands work from the soldier the player controls, so one friend is put under control
    // before any of them is run.
    KvGameMessage* control = KvGameMessage::Create(kMsgID_ControlledObject);
    control->AddLong(player->GetId());
    PostAndRun(control);
    ASSERT_EQ(gOruSimulationMgr->GetPlayerController(), player);
    ASSERT_TRUE(player->TeleportTo(KvVector3(2.0f, 2.0f, 0.0f))) << mLog.Text();
    for (size_t i = 0; i < enemies.size(); ++i) {
        // Lays the enemies out in rows of six, one metre apart: number 7 stands at (13, 3).
        ASSERT_TRUE(enemies[i]->TeleportTo(
            KvVector3(12.0f + static_cast<float>(i % 6), 2.0f + static_cast<float>(i / 6), 0.0f)));
    }
    RunFrame();

    // The display mode.
    struct Mode {
        const char* line;
        int32_t mode;
    } const modes[] = {{"aiinfo", 1}, {"aiinfo", 0}, {"aiinfo", 1}, {"airoe", 2},
                       {"aiinfo", 1}, {"airoe", 2},  {"airoe", 0}};
    // The two commands share one mode. Each switches its own mode on, or off if it is already on,
    // and takes over from the other: "airoe" after "aiinfo" goes from 1 straight to 2, not through
    // 0.
    for (const Mode& m : modes) {
        EXPECT_EQ(Run(m.line), "") << m.line;
        EXPECT_EQ(GetAIInfoMode(), m.mode) << m.line;
        EXPECT_EQ(gOruAIMgr->IsInfoDisplayOn(), m.mode == 1) << m.line;
    }
    EXPECT_EQ(Run("dist"), "");

    // The marks feed the teleport command.
    const AISoldier* own = gOruAIMgr->GetSoldierAIOfHuman(player);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(Run("mark"), "");
    ASSERT_NE(GetMarkLevel(), nullptr);
    // The mark is the body point that the soldier's AI keeps, and the teleport checks below
    // compare the player's position with it.
    EXPECT_EQ(*GetMarkPosition(), own->mBodyPoint);
    ASSERT_TRUE(player->TeleportTo(KvVector3(6.0f, 7.0f, 0.0f)));
    RunFrame();
    EXPECT_EQ(Run("mark2"), "");
    EXPECT_NE(GetSecondMarkLevel(), nullptr);
    EXPECT_NE(Run("teleport").find("Teleported avatar to: "), std::string::npos);
    EXPECT_NEAR(player->GetPosition().x, GetMarkPosition()->x, 0.5f);
    EXPECT_NEAR(player->GetPosition().y, GetMarkPosition()->y, 0.5f);
    // The first teleport brought the player back to the first mark. Reaching y 7 now shows that
    // the number picks the second one.
    EXPECT_NE(Run("teleport 2").find("Teleported avatar to: "), std::string::npos);
    EXPECT_NEAR(player->GetPosition().y, 7.0f, 0.5f);
    ASSERT_TRUE(player->TeleportTo(KvVector3(2.0f, 2.0f, 0.0f)));
    RunFrame();

    // The reticule follows a soldier by name, and nothing else.
    SimCamera* camera = gOruSimulationMgr->GetSimCamera();
    ASSERT_NE(camera, nullptr);
    SimGroundVehicle* truck = CreateTruck(KvVector3(25.0f, 5.0f, 0.5f));
    ASSERT_NE(truck, nullptr) << mLog.Text();
    std::string name = enemies[0]->KvSimController::mName.Chars();
    // The console takes a name as a single word, so its spaces are written as underscores: "Cargo
    // Truck" becomes Cargo_Truck.
    for (char& c : name) {
        c = c == ' ' ? '_' : c;
    }
    Run(("reticule " + name).c_str());
    EXPECT_EQ(camera->GetReticuleSubject(), enemies[0]->GetId());
    Run("reticule Cargo_Truck");
    EXPECT_EQ(camera->GetReticuleSubject(), -1) << "a vehicle is no subject";
    // Set again first, so that the -1 after the bare command shows it was cleared and is not left
    // over from the vehicle.
    Run(("reticule " + name).c_str());
    Run("reticule");
    EXPECT_EQ(camera->GetReticuleSubject(), -1);
    Run("reticule nobody_at_all");
    EXPECT_EQ(camera->GetReticuleSubject(), -1);

    // A path to every enemy, tested; then one of them alone in the room nothing joins.
    EXPECT_EQ(Sounds2D("testpath"), std::vector<std::string>{"qz_bark.wav"}) << mLog.Text();
    ASSERT_TRUE(enemies.back()->TeleportTo(KvVector3(5.0f, 15.0f, 0.0f)));
    RunFrame();
    EXPECT_EQ(Sounds2D("testpath"), std::vector<std::string>{"a_foghorn.wav"});
    // These commands are run for what they do not do: a word in place of a number, an unknown name
    // or a negative count must print nothing.
    EXPECT_EQ(Run("findcover 12 2 0"), "");
    EXPECT_EQ(Run("findcover 12 x"), "");
    EXPECT_EQ(Run("cover nobody 10 -3"), "");
    EXPECT_EQ(Run("report"), "");

    // "rock": the nearest friend lays fire on the nearest enemy.
    EXPECT_EQ(Run("rock 5"), "LET'S ROCK!");
    bool suppressing = false;
    for (SimHuman* f : friends) {
        // Which friend is nearest is not assumed, so all are searched. A soldier without an AI is
        // passed over before his behaviours are looked at.
        const AISoldier* ai = gOruAIMgr->GetSoldierAIOfHuman(f);
        if (auto* top = ai ? dynamic_cast<SuppressBehavior*>(ai->GetBehaviors()->GetTop()) : nullptr) {
            suppressing = true;
            EXPECT_EQ(top->mUsePoint, 1);
            EXPECT_GT(top->mEndTime, 4.0f);
        }
    }
    EXPECT_TRUE(suppressing);
    // With every enemy dead, it does nothing and says nothing.
    for (SimHuman* enemy : enemies) {
        KvGameMessage* kill = KvGameMessage::Create(kMsgID_SoldierCasualty);
        kill->AddLong(enemy->GetId());
        kill->AddUChar(7);
        kill->AddUChar(5);
        kill->AddFloat3(0.0f, 0.0f, 0.0f);
        kill->AddFloat3(1.0f, 0.0f, 0.0f);
        kill->AddInt(enemy->RandomHeadDeathMotion());
        PostAndRun(kill);
    }
    for (SimHuman* enemy : enemies) {
        ASSERT_TRUE(enemy->IsDead());
    }
    EXPECT_EQ(Run("rock"), "");

    // The AI switch, both ways, under either name.
    ASSERT_TRUE(gOruAIMgr->IsAIEnabled());
    // One name turns the AI off and the other turns it on again, so both must work the same
    // switch.
    Run("toggleAI");
    EXPECT_FALSE(gOruAIMgr->IsAIEnabled());
    Run("extremepaintball");
    EXPECT_TRUE(gOruAIMgr->IsAIEnabled());
    // The mode was left at 0 above, so the display is turned on first to give the reset something
    // to turn off.
    Run("aiinfo");
    gOruAIMgr->ResetMission();
    EXPECT_EQ(GetAIInfoMode(), 0) << "a mission reset turns the display off";
}

// Repeats the command's search directly and compares the points found with the live marker effects
// after each run, so it needs no fixed list of positions for the map.
TEST_F(AIDebugCommandsGameTest, TheCoverCommandMarksThePointsItFindsUntilTheNextOne) {
    LoadMission();
    SimHuman* soldier = nullptr;
    for (SimHuman* s : Soldiers()) {
        // Keeps the first soldier that has an AI; once one is found the condition fails and later
        // soldiers leave it unchanged.
        soldier = !soldier && gOruAIMgr->GetSoldierAIOfHuman(s) ? s : soldier;
    }
    ASSERT_NE(soldier, nullptr);
    ASSERT_TRUE(soldier->TeleportTo(KvVector3(5.0f, 5.0f, 0.0f))) << mLog.Text();
    RunFrame();
    const AISoldier* ai = gOruAIMgr->GetSoldierAIOfHuman(soldier);
    ASSERT_NE(ai, nullptr);
    ASSERT_NE(ai->mLevel, nullptr);
    std::string name = soldier->KvSimController::mName.Chars();
    for (char& c : name) {
        c = c == ' ' ? '_' : c;
    }
    // The points the same search from the soldier finds.
    const auto cover = [&](int32_t count) {
        // Uses the command's own origin, level and radius of 30. The array has as many slots as
        // the limit passed, and only the entries reported as found are read.
        std::vector<const KvCoverPoint*> points(static_cast<size_t>(count), nullptr);
        const int32_t found = CollectCoverPoints(ai->mBodyPoint, ai->mLevel, nullptr,
                                                 gKvSimScene->mPathCounters, points.data(), count, 30.0f);
        std::vector<KvVector3> at;
        for (int32_t i = 0; i < found; ++i) {
            at.push_back(points[static_cast<size_t>(i)]->mPosition);
        }
        return at;
    };
    // Walks the live particle effects by their links and keeps those of the class the command uses
    // for its marks. The result is compared with the search element by element, so the order has
    // to agree as well.
    const auto markers = [] {
        std::vector<KvVector3> at;
        const auto& effects = gOruEffectsMgr->GetEffectManager().GetPool<ParticleEffectInstance>().GetLive();
        for (const EffectInstance* effect = effects.Begin(); effect; effect = effect->mNextLive) {
            if (effect->mClassIndex == 57) {
                at.push_back(static_cast<const ParticleEffectInstance*>(effect)->mCreationPosition);
            }
        }
        return at;
    };

    // The counts go down as well as up, so marks left from an earlier run would show: one point
    // after three, none after twenty. Without a count the command marks up to 20, and the bare
    // command clears the five before it.
    const struct {
        std::string line;
        int32_t count;
    } runs[] = {
        {"cover " + name + " 30 3", 3}, {"cover " + name + " 30 1", 1}, {"cover " + name + " 30", 20},
        {"cover " + name + " 30 0", 0}, {"cover " + name + " 30 5", 5}, {"cover", 0},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(Run(r.line.c_str()), "");
        // For a count of 0 the expected list is simply empty and the search is not called with an
        // empty array.
        const std::vector<KvVector3> expected = r.count > 0 ? cover(r.count) : std::vector<KvVector3>{};
        EXPECT_EQ(markers(), expected) << "the last command's points are marked, and only they";
        if (r.count >= 3) {
            EXPECT_GE(expected.size(), 2u) << "the search reaches past the soldier's own room";
        }
    }
}

} // namespace
