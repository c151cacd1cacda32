#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/behaviors/destroy_target_behavior.h"
#include "ai/behaviors/human_destroy_target_behavior.h"
#include "ai/behaviors/vehicle_destroy_target_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "ai/vehicle/ai_vehicle.h"
#include "data/mission/setup_entries.h"
#include "data/mission/setup_file.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/messages/game_message_handler.h"
#include "framework/objects/game_object_mgr.h"
#include "objects/vehicles/sim_ground_vehicle.h"
#include "script/compiled/compiled_script_writer.h"
#include "script/oru_script_mgr.h"
#include "simulation/simulation_mgr.h"
#include "testsupport/game/sample_mission_server.h"
#include "testsupport/world/model_node.h"

namespace {

class VehicleAIGameTap {
public:
    void OnMessage(KvGameMessage* message) {
        mIds.push_back(message->GetId());
        mObjects.push_back(message->GetParamCount() > 0 ? message->GetParam(0)->GetLong() : -1);
    }
    size_t Count(uint16_t id, int32_t object) const {
        size_t n = 0;
        for (size_t i = 0; i < mIds.size(); ++i) {
            n += mIds[i] == id && (object < 0 || mObjects[i] == object) ? 1 : 0;
        }
        return n;
    }
    std::vector<int> mIds;
    std::vector<int32_t> mObjects;
};

// The sample truck's model as a client would load it, which a dedicated server does not: a body
// with the driver's seat and three wheels a side, and, while a test asks for one, a turret with
// its gun on the cab.
class VehicleAIGameModels final : public OruDefaultDisplayMgr {
public:
    explicit VehicleAIGameModels(bool turret) {
        TsModelNode& body = mTruck.Add("<body>", KvVector3(0.0f, 0.0f, 0.6f));
        body.mHelpers["seat0"] = KvVector3(1.0f, -0.8f, 0.9f);
        body.mHelpers["eject0"] = KvVector3(1.0f, -1.8f, -1.1f);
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
        if (turret) {
            mTruck.Add("<turret>", KvVector3(0.5f, 0.0f, 2.0f)).Add("<maingun>", KvVector3(0.5f, 0.0f, 0.0f));
        }
    }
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
    IKvNode* LoadPobModel(const KvString& fileName) override {
        return fileName.EqualsChars("Truck_Cargo") ? &mTruck : nullptr;
    }

    TsModelNode mTruck;
    IOruDisplayMgr* mShown = &OruDefaultDisplayMgr::Instance();
};

class VehicleAIGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override { StartServer(TsSampleFieldMap()); }
    void TearDown() override {
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(&mTap));
        }
        TsSampleMissionServerTest::TearDown();
    }
    // The company's vehicle entry (alpha_company.toe's "Cargo Truck") handed to the population,
    // as a multiplayer mission takes only the platoon of the sample company; its model loads as a
    // client's would.
    SimGroundVehicle* CreateTruck(const char* name, const KvVector3& at, bool turret, uint32_t company = 0) {
        SetupFileVehicleEntry entry;
        entry.mVaskId = 50;
        entry.mName = KvString(name);
        entry.mFile = KvFileName("truck_cargo.vcl");
        entry.mPos = at;
        OruSimulationMgr* simulation = gOruGameMgr->GetManagers().mSimulationMgr.get();
        // The vehicle keeps the model's nodes: they live as long as the test.
        mKeptModels.push_back(std::make_unique<VehicleAIGameModels>(turret));
        VehicleAIGameModels& models = *mKeptModels.back();
        IOruDisplayMgr* shown = gIOruDisplayMgr;
        models.mShown = shown;
        gIOruDisplayMgr = &models;
        const bool created = simulation && simulation->CreateVehicle(entry, SetupFile(), company);
        RunFrame();
        RunFrame();
        gIOruDisplayMgr = shown;
        SimGroundVehicle* found = nullptr;
        for (int32_t id = 0; created && id <= 256; ++id) {
            auto* vehicle = dynamic_cast<SimGroundVehicle*>(gKvGameObjectMgr->GetObject(id));
            if (vehicle && vehicle->KvSimController::mName == KvString(name)) {
                found = vehicle;
            }
        }
        return found;
    }
    void Board(SimGroundVehicle* truck, SimHuman* driver) {
        KvVector3 eject;
        KvVector3 facing;
        ASSERT_TRUE(truck->GetEjectPoint(0, eject, facing));
        ASSERT_TRUE(driver->TeleportTo(KvVector3(eject.x, eject.y, truck->mCurrentState.mPosition.z)))
            << mLog.Text();
        RunFrame();
        KvGameMessage* enter = KvGameMessage::Create(kMsgID_EnterVehicle);
        enter->AddLong(truck->GetId());
        enter->AddLong(driver->GetId());
        enter->AddBool(true);
        PostAndRun(enter);
        ASSERT_EQ(truck->GetDriver(), driver) << mLog.Text();
    }
    void Tap(std::initializer_list<uint16_t> ids) {
        for (uint16_t id : ids) {
            gKvGameMessageMgr->RegisterProcessor(
                id, new KvGameMessageHandler<VehicleAIGameTap>(&mTap, &VehicleAIGameTap::OnMessage), 0, 1);
        }
    }
    // The soldiers of each side, the sides set far apart off the test's ground.
    void Sides(std::vector<SimHuman*>& friends, std::vector<SimHuman*>& enemies) {
        for (SimHuman* soldier : Soldiers()) {
            (soldier->GetCompanyIndex() == 0 ? friends : enemies).push_back(soldier);
        }
        for (size_t i = 0; i < friends.size(); ++i) {
            ASSERT_TRUE(
                friends[i]->TeleportTo(KvVector3(-50.0f, 50.0f - 2.0f * static_cast<float>(i), 0.0f)));
        }
        for (size_t i = 0; i < enemies.size(); ++i) {
            ASSERT_TRUE(
                enemies[i]->TeleportTo(KvVector3(50.0f, -50.0f + 2.0f * static_cast<float>(i), 0.0f)));
        }
        RunFrame();
    }

    // The sides still see and shoot at each other across the field, and a hit counts: where the
    // fight is not the test's, nobody takes wounds, so the shots end none of what it looks at.
    void NoWounds() const {
        for (SimHuman* soldier : Soldiers()) {
            soldier->mDamageable = 0;
        }
    }

    VehicleAIGameTap mTap;
    std::vector<std::unique_ptr<VehicleAIGameModels>> mKeptModels;
};

TEST_F(VehicleAIGameTest, TheTrucksAIDrivesThreeWaypointsInTurnAndASoldierInItsPathStepsAside) {
    LoadMission();
    std::vector<SimHuman*> friends;
    std::vector<SimHuman*> enemies;
    Sides(friends, enemies);
    ASSERT_GE(friends.size(), 2u);
    // The enemy is far off but in sight: this test shows the truck's drive, not a fight.
    KeepTheTeamsOutOfFights();
    NoWounds();
    SimGroundVehicle* truck = CreateTruck("Cargo Truck", KvVector3(0.0f, 0.0f, 0.5f), false);
    ASSERT_NE(truck, nullptr) << mLog.Text();
    AIVehicle* ai = OruAIMgr::GetVehicleAI(truck);
    ASSERT_NE(ai, nullptr);
    ASSERT_TRUE(ai->IsGroundVehicle());
    Board(truck, friends[0]);
    if (HasFatalFailure()) {
        return;
    }
    // A soldier of his own side stands on the first leg, a little off the truck's line.
    SimHuman* walker = friends[1];
    ASSERT_TRUE(walker->TeleportTo(KvVector3(12.0f, 0.6f, 0.0f)));
    RunFrame();
    const KvVector3 points[3] = {{20.0f, 0.0f, 0.0f}, {20.0f, 16.0f, 0.0f}, {4.0f, 16.0f, 0.0f}};
    for (const KvVector3& p : points) {
        ai->AddWaypoint(p);
    }
    ASSERT_EQ(ai->mQueuedLocations, 3u);
    std::string visits;
    std::vector<uint32_t> pending;
    float closest = 100.0f;
    for (int frame = 0; frame < 3000 && visits.size() < 3; ++frame) {
        RunFrame();
        for (int i = 0; i < 3; ++i) {
            const KvVector3 d = truck->mCurrentState.mPosition - points[i];
            if (d.x * d.x + d.y * d.y < 2.25f && (visits.empty() || visits.back() != 'A' + i)) {
                visits.push_back(static_cast<char>('A' + i));
                pending.push_back(ai->mQueuedLocations);
            }
        }
        if (visits.empty()) {
            const KvVector3 d = walker->GetPosition() - truck->mCurrentState.mPosition;
            closest = std::min(closest, std::sqrt(d.x * d.x + d.y * d.y));
        }
    }
    EXPECT_EQ(visits, "ABC") << mLog.Text();
    ASSERT_EQ(pending.size(), 3u);
    EXPECT_GE(pending[0], pending[1]);
    EXPECT_GE(pending[1], pending[2]);
    EXPECT_FALSE(walker->IsDead()) << "warned of the truck, he stepped out of its way";
    EXPECT_GT(std::fabs(walker->GetPosition().y), 2.5f) << "off the truck's line";
    EXPECT_GT(closest, 2.5f) << "the truck never came near him";
    // At its last place the truck stops and lays out its footprint on the field.
    for (int frame = 0; frame < 40; ++frame) {
        RunFrame();
    }
    EXPECT_EQ(ai->mQueuedLocations, 0u);
    EXPECT_TRUE(ai->GetBehaviors()->IsEmpty());
    auto* ground = dynamic_cast<AIGroundVehicle*>(ai);
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(ground->mFootprintPending, 0);
    ASSERT_NE(ground->GetProbe(0), nullptr);
    EXPECT_NEAR(ground->GetProbe(0)->mStart.z, 0.0f, 0.05f) << "on the field";
    EXPECT_EQ(ground->GetTrailCount(), AIGroundVehicle::kTrailSize) << "the drive left a trail";
}

TEST_F(VehicleAIGameTest, AHandMadeTurretTruckGrowsAlertAtAnEnemySoldierAndFiresOnHim) {
    LoadMission();
    std::vector<SimHuman*> friends;
    std::vector<SimHuman*> enemies;
    Sides(friends, enemies);
    ASSERT_FALSE(enemies.empty());
    NoWounds();
    SimGroundVehicle* truck = CreateTruck("Cargo Truck", KvVector3(0.0f, 0.0f, 0.5f), true);
    ASSERT_NE(truck, nullptr) << mLog.Text();
    ASSERT_TRUE(truck->HasTurret());
    AIVehicle* ai = OruAIMgr::GetVehicleAI(truck);
    ASSERT_NE(ai, nullptr);
    Board(truck, friends[0]);
    if (HasFatalFailure()) {
        return;
    }
    Tap({kMsgID_Shot});
    // An enemy soldier close by, whom a vehicle sees whichever way it faces, makes it alert.
    SimHuman* enemy = enemies[0];
    ASSERT_TRUE(enemy->TeleportTo(KvVector3(0.0f, 3.0f, 0.0f)));
    for (int frame = 0; frame < 40 && truck->mAlertLevel < 3; ++frame) {
        RunFrame();
    }
    EXPECT_EQ(truck->mAlertLevel, 3) << mLog.Text();
    EXPECT_EQ(ai->mPerception.GetContactCount(), 0) << "too near to fight";
    // Farther off it sees along its gun alone: he stands dead ahead of it.
    ASSERT_TRUE(enemy->TeleportTo(KvVector3(25.0f, 0.0f, 0.0f)));
    // The truck sees no wider than its gun's line, and a soldier's awareness points are his
    // bones: he stands off his patrol, still and facing it, so that his spine stays on that line.
    AISoldier* standing = gOruAIMgr->GetSoldierAIOfHuman(enemy);
    ASSERT_NE(standing, nullptr);
    standing->mBehaviors->Clear();
    standing->mFireTeam = nullptr;
    enemy->ResetControls();
    enemy->SetHeading(kPi);
    bool contact = false;
    for (int frame = 0; frame < 400 && mTap.Count(kMsgID_Shot, truck->GetId()) == 0; ++frame) {
        RunFrame();
        contact = contact || ai->mPerception.GetContactCount() > 0;
    }
    EXPECT_TRUE(contact);
    EXPECT_GE(mTap.Count(kMsgID_Shot, truck->GetId()), 1u) << mLog.Text();
    const KvVector3 aim = truck->mTurret->mTargetPoint - enemy->GetPosition();
    EXPECT_LT(std::sqrt(aim.x * aim.x + aim.y * aim.y), 1.0f) << "the turret laid on him";
}

TEST_F(VehicleAIGameTest, AnAntiArmourSoldierAndATurretTruckDestroyANamedTruckAndTheScriptHearsItGo) {
    LoadMission();
    std::vector<SimHuman*> friends;
    std::vector<SimHuman*> enemies;
    Sides(friends, enemies);
    SimHuman* breacher = nullptr;
    for (SimHuman* soldier : friends) {
        breacher = soldier->KvSimController::mName == KvString("Breacher") ? soldier : breacher;
    }
    ASSERT_NE(breacher, nullptr);
    // The sample's anti-armour kit, through the game's own kit change.
    KvGameMessage* kit = KvGameMessage::Create(kMsgID_KitChange);
    kit->AddLong(breacher->GetId());
    kit->AddStr("antiarmour_woodland.kit");
    PostAndRun(kit);
    AISoldier* soldier = gOruAIMgr->GetSoldierAIOfHuman(breacher);
    ASSERT_NE(soldier, nullptr);
    ASSERT_TRUE(soldier->HasLoadedType5Weapon()) << mLog.Text();
    ASSERT_TRUE(breacher->TeleportTo(KvVector3(0.0f, 10.0f, 0.0f)));

    SimGroundVehicle* target = CreateTruck("Target Truck", KvVector3(30.0f, 0.0f, 0.5f), false, 1);
    ASSERT_NE(target, nullptr) << mLog.Text();
    SimGroundVehicle* gun = CreateTruck("Gun Truck", KvVector3(0.0f, -10.0f, 0.5f), true);
    ASSERT_NE(gun, nullptr) << mLog.Text();
    AIVehicle* gunAI = OruAIMgr::GetVehicleAI(gun);
    ASSERT_NE(gunAI, nullptr);
    // Block type 13 for the target: it sets variable 7 to 42 when the truck goes.
    constexpr int32_t kTargetScriptId = 5;
    OruCompiledScriptWriter script;
    script.AddBlock(
        -1, OruScriptMgr::kScriptEvent_VehicleDestroyed, {static_cast<uint32_t>(kTargetScriptId)},
        {{KvScriptMgr::kCode_Integer, 7}, {KvScriptMgr::kCode_Integer, 42}, {KvScriptMgr::kCode_Action, 3}});
    ASSERT_TRUE(gOruScriptMgr->LoadCompiledScript(script.Letters().c_str()));
    gOruScriptMgr->GetObjectIds()[kTargetScriptId] = target->GetId();
    Tap({kMsgID_Shot, kMsgID_ProjectileLaunch, kMsgID_VehicleCasualty});

    // The truck is told first: its gun lays on the target for the long aim time and fires.
    auto* gunOrder = new VehicleDestroyTargetBehavior();
    gunOrder->mTargetName = KvString("Target Truck");
    gunAI->GetBehaviors()->PushFront(gunOrder);
    for (int frame = 0; frame < 400 && mTap.Count(kMsgID_Shot, gun->GetId()) == 0; ++frame) {
        RunFrame();
    }
    ASSERT_GE(mTap.Count(kMsgID_Shot, gun->GetId()), 1u) << mLog.Text();
    EXPECT_FALSE(target->IsDead()) << "its rifle rounds do not stop a truck";

    // Then the breacher's team: he alone carries the weapon that can.
    AIFireTeam* team = soldier->mFireTeam;
    ASSERT_NE(team, nullptr);
    auto* teamOrder = new DestroyTargetBehavior();
    teamOrder->mTargetName = KvString("Target Truck");
    team->GetBehaviors()->PushFront(teamOrder);
    bool sent = false;
    for (int frame = 0; frame < 600 && !target->IsDead(); ++frame) {
        RunFrame();
        sent = sent ||
               dynamic_cast<HumanDestroyTargetBehavior*>(soldier->GetBehaviors()->GetBottom()) != nullptr;
    }
    EXPECT_TRUE(sent);
    ASSERT_TRUE(target->IsDead()) << mLog.Text();
    EXPECT_GE(mTap.Count(kMsgID_ProjectileLaunch, -1), 1u) << "his rocket";
    EXPECT_GE(mTap.Count(kMsgID_VehicleCasualty, target->GetId()), 1u);
    for (int frame = 0; frame < 10; ++frame) {
        RunFrame();
    }
    EXPECT_EQ(gOruScriptMgr->GetIntVariables()[7], 42) << "the script's block for the truck ran";
    EXPECT_TRUE(gunAI->GetBehaviors()->IsEmpty()) << "the truck's order is done";
    for (AIBehavior* b = team->GetBehaviors()->GetTop(); b; b = b->mNext) {
        EXPECT_EQ(dynamic_cast<DestroyTargetBehavior*>(b), nullptr) << "the team's order is done";
    }
    for (AIBehavior* b = soldier->GetBehaviors()->GetTop(); b; b = b->mNext) {
        EXPECT_EQ(dynamic_cast<HumanDestroyTargetBehavior*>(b), nullptr) << "his share is done";
    }
}

} // namespace
