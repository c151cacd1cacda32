/*
 * Types console commands into the real console and checks the printed reply, the messages posted
 * and what reaches a stand-alone soldier that records its calls. The fixture swaps in its own
 * object factory and global managers, so a soldier can be created by class id and found again
 * through the id in mState.mControlled. A test sets that id, creates the soldier, runs a line
 * through Run and then reads mMessages, mLog or the soldier. The commands work on globals and
 * static switches, which is why the fixture puts them back after each test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/console/console.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/objects/object_factory.h"
#include "testsupport/simulation/mission_test_fixture.h"
#include "testsupport/world/sim_scene_builder.h"
#include "world/rooms/sim_level.h"

namespace {

// A soldier that stores what the commands do to him. Teleports and facing are kept for the tests
// to read, while company, posture and mCanStand are set by the tests to steer a command into one
// branch or another.
class ConsoleTestSoldier final : public OruSimController, public ISimHuman {
public:
    ConsoleTestSoldier() : OruSimController(KvString("console soldier")) {}
    uint16_t GetClassId() const override { return 57; }
    bool IsHuman() const override { return true; }
    ISimHuman* GetHuman() override { return this; }
    void RequestReload() override {}
    void SetDetailLevel(int32_t) override {}
    void ClearFireTeamReference(const OruSimController*) override {}
    ShooterRecord GetShooterRecord() const override { return {}; }
    int32_t GetCompanyIndex() const override { return mCompany; }
    // The point is recorded before the answer is worked out, so a refused teleport still leaves
    // one entry. It is refused when there is no level or when the test has cleared mCanStand.
    bool TeleportTo(const KvVector3& point, KvSimLevel* level) override {
        mTeleports.push_back(point);
        return level && mCanStand;
    }
    void TurnTo(float facing) override { mFacing = facing; }
    int32_t GetPosture() const override { return mPosture; }
    int32_t mCompany = 0;
    int32_t mPosture = 0;
    std::vector<KvVector3> mTeleports;
    bool mCanStand = true;
    float mFacing = 0.0f;
};

// The cast names the KvGameObject base as the way up, since the soldier has a second base,
// ISimHuman, beside the controller.
KvObject* ConsoleTestCreate() {
    return static_cast<KvGameObject*>(new ConsoleTestSoldier());
}

class SimConsoleCommandsTest : public TsMissionLoadTest {
protected:
    // The base fixture goes first because mSim comes from it. The previous factory is read after
    // that, so TearDown restores whatever the base had left in place, and class 57 is registered
    // before a test asks for a soldier.
    void SetUp() override {
        TsMissionLoadTest::SetUp();
        mPreviousFactory = gKvObjectFactory;
        gKvObjectFactory = &mFactory;
        mFactory.Register(57, &ConsoleTestCreate);
        mSim->ResetMission(false);
        gOruSimulationMgr = mSim.get();
        mPreviousGroups = gKvRecipientGroups;
        gKvRecipientGroups = nullptr; // alone: this machine is the server
        mMessages.Clear();
    }
    // The two switches are static and would carry over into the next test if a command had left
    // them on. The factory pointer goes back last, so mFactory stays installed while the base
    // fixture tears the mission down.
    void TearDown() override {
        OruSimulationMgr::mChickenSwitch = false;
        OruSimulationMgr::mSquirrelSwitch = false;
        gKvRecipientGroups = mPreviousGroups;
        gOruSimulationMgr = nullptr;
        TsMissionLoadTest::TearDown();
        gKvObjectFactory = mPreviousFactory;
    }
    // The line as typed, and what the console printed last.
    std::string Run(const char* line) {
        KvConsole* console = KvConsole::Get();
        EXPECT_NE(console, nullptr);
        // The mark tells a silent command from a talking one: if it is still the newest history
        // line afterwards, the command printed nothing and the result is an empty string.
        console->Print("%s", "-- mark --");
        console->ExecuteText(false, line);
        const std::string newest = console->GetHistoryLine(0);
        return newest == "-- mark --" ? "" : newest;
    }
    // Creates the record through the object manager, which needs class 57 registered by SetUp. The
    // id is what a test puts in mState.mControlled to make this soldier the one the commands act
    // on.
    ConsoleTestSoldier* Soldier(int32_t id, int32_t company) {
        auto* objects = static_cast<KvGameObjectMgr*>(mSim->GetGameObjectMgr());
        auto* soldier = dynamic_cast<ConsoleTestSoldier*>(objects->CreateObjectRecord(57, id, 0));
        soldier->mCompany = company;
        return soldier;
    }

    KvObjectFactory mFactory;
    KvObjectFactory* mPreviousFactory = nullptr;
    IKvRecipientGroups* mPreviousGroups = nullptr;
};

TEST_F(SimConsoleCommandsTest, TheTwelveCommandsAreRegisteredInOrder) {
    const char* const names[] = {"ammo",       "refill",       "kit", "loc",   "spawn", "teleport",
                                 "chickenrun", "squirrelkite", "run", "cisco", "god",   "badtree"};
    int32_t first = -1;
    // There is no break, so the last command called "ammo" sets the start. If none is found, first
    // stays -1 and the assertion below ends the test before a name is looked up with it.
    for (int32_t i = 0; i < KvConsole::GetCommandCount(); ++i) {
        if (std::string(KvConsole::GetCommandName(i)) == "ammo") {
            first = i;
        }
    }
    ASSERT_GE(first, 0);
    for (int32_t i = 0; i < 12; ++i) {
        EXPECT_STREQ(KvConsole::GetCommandName(first + i), names[i]);
    }
}

// The rows run in order on one mission and depend on it: a toggle appears twice, first to switch
// on and then to switch off. That is why the chicken switch must be off and the run speed factor
// back at 1 after the loop. The soldier has no room here, which gives "god" its reply about going
// outside.
TEST_F(SimConsoleCommandsTest, CommandsPrintTheirTextsAndPostOnTheServer) {
    mState.mControlled = 40;
    Soldier(40, 0);
    struct Case {
        const char* line;
        const char* printed;
        uint16_t posted;
    };
    const Case cases[] = {
        {"refill", "Inventory replenished", kMsgID_RefillInventory},
        {"kit rifleman.kit", "Changing kit", kMsgID_KitChange},
        {"kit", "", 0},
        {"kit ..\\..\\secret.kit", "", 0},
        {"kit c:/kits/rifleman.kit", "", 0},
        {"spawn 52", "Format: spawn x (0-35 for solo spawns, 36-51 for team spawns)", 0},
        {"spawn -1", "Format: spawn x (0-35 for solo spawns, 36-51 for team spawns)", 0},
        {"teleport 1 2 3 4", "format: teleport x y z -OR- teleport x y -OR- teleport (if you have used mark)",
         0},
        {"teleport", "try marking a place using the 'mark' command first", 0},
        {"loc", "location is 0.0 0.0 0.0 ", 0},
        {"chickenrun", "Why did the chicken cross the battlefield?", 0},
        {"chickenrun", "No chicken? Ok. Sandwiches for everyone!", 0},
        {"squirrelkite", "Lets make a kite out of squirrels and fly it to the moon!", 0},
        {"squirrelkite", "THUD!", 0},
        {"run", "Ondalay!  Ondalay!  Arriba!", 0},
        {"run", "Slow and steady wins the race.", 0},
        {"god", "Go outside, live a little.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        mMessages.Clear();
        EXPECT_EQ(Run(c.line), c.printed);
        // A row with a message id must have posted it with the controlled soldier's id, 40, as the
        // first parameter. A row with 0 checks that no kit change went out, which matters for the
        // kit names with a directory in them.
        if (c.posted != 0) {
            const TsRecordedMessage* posted = mMessages.Find(c.posted);
            ASSERT_NE(posted, nullptr);
            EXPECT_EQ(posted->Param(0)->GetLong(), 40);
        } else {
            EXPECT_EQ(mMessages.Count(kMsgID_KitChange), 0u);
        }
    }
    EXPECT_FALSE(OruSimulationMgr::mChickenSwitch);
    EXPECT_FLOAT_EQ(mSim->GetRunSpeedFactor(), 1.0f);
    // Cleared again so that Find returns the message of this one command, whose second parameter
    // is the file name as typed.
    mMessages.Clear();
    Run("kit rifleman.kit");
    EXPECT_STREQ(mMessages.Find(kMsgID_KitChange)->Param(1)->GetStr(), "rifleman.kit");
}

// No soldier is put under control, so the first four commands answer as for an observer.
TEST_F(SimConsoleCommandsTest, ObserversAndClientsAreTold) {
    EXPECT_EQ(Run("loc"), "Try that again not in observer mode.");
    EXPECT_EQ(Run("god"), "Bah!  Observer mode!");
    EXPECT_EQ(Run("cisco"), "Bah!  Observer mode!");
    EXPECT_EQ(Run("spawn 3"), "Bah!  Observer mode!");

    // Setting the recipient groups ends the server role that a null pointer stands for. Refill and
    // kit are then refused, while "ammo" still answers with its state, and none of the three may
    // post a message.
    mRules.ResetGroups();
    mRules.SetLocalPlayer(1);
    mRules.SetGroupOwner(0, 1);
    gKvRecipientGroups = &mRules;
    mMessages.Clear();
    EXPECT_EQ(Run("refill"), "Refill command only available to master.");
    EXPECT_EQ(Run("kit rifleman.kit"), "Kit command only available to master.");
    EXPECT_EQ(Run("ammo"), "Unlimited ammo Off");
    EXPECT_TRUE(mMessages.Messages().empty());
}

// Of the three listed soldiers one may be struck: 51 is in company 1 and has a room. Soldier 52
// shares company 0 with the controlled soldier, and 53 is an enemy without a room.
TEST_F(SimConsoleCommandsTest, CiscoStrikesEveryLivingSoldierOfTheOtherSides) {
    mState.mControlled = 50;
    Soldier(50, 0);
    KvSimRoom room;
    ConsoleTestSoldier* enemy = Soldier(51, 1);
    ConsoleTestSoldier* friendly = Soldier(52, 0);
    ConsoleTestSoldier* roomless = Soldier(53, 1);
    for (ConsoleTestSoldier* s : {enemy, friendly, roomless}) {
        s->SetActivationState(1);
        mSim->AddController(s);
    }
    enemy->mRoom = &room;
    friendly->mRoom = &room;
    EXPECT_EQ(Run("cisco"), "Sic'em, boy!");
    const auto kills = mMessages.WithId(kMsgID_SoldierCasualty);
    ASSERT_EQ(kills.size(), 1u);
    EXPECT_EQ(kills[0]->Param(0)->GetLong(), 51);
    EXPECT_EQ(kills[0]->Param(1)->GetUChar(), 7);
    EXPECT_EQ(kills[0]->Param(2)->GetUChar(), 5);
    // The room is a local of this test, so the soldiers must drop their pointers to it before it
    // goes out of scope.
    enemy->mRoom = nullptr;
    friendly->mRoom = nullptr;
    for (ConsoleTestSoldier* s : {enemy, friendly, roomless}) {
        mSim->RemoveController(s);
    }
}

// The facing is the same for each zone built here; the spawn test looks for that 1.5 on the
// soldier.
SetupFileZoneEntry ConsoleTestZone(int32_t type, KvVector3 a, KvVector3 b, int32_t point, int32_t base) {
    SetupFileZoneEntry zone;
    zone.mType = type;
    zone.mPos0 = a;
    zone.mPos1 = b;
    zone.mPoint = point;
    zone.mBase = base;
    zone.mFacing = 1.5f;
    return zone;
}

// Spawn numbers below 36 look for a zone's point and those from 36 for a base, counted from 0. So
// 3 lands on the first corner of its zone, x 10, and 36 on the middle of the base 0 area, (8 + 14)
// / 2 = 11. Number 37 finds nothing, as the zone with base 1 is of type 2.
TEST_F(SimConsoleCommandsTest, SpawnAndTeleportPutTheSoldierOnTheFloor) {
    // "1yard" is the outdoor room, its floor at z 0 over x 6 to 20 and y 0 to 6; the scene has
    // plan-floor elevations.
    TsBuiltScene scene(TsIndoorOutdoorDoorScene(), true);
    mData.mMission.mSetup = std::make_unique<SetupFile>();
    KvArray<SetupFileZoneEntry>& zones = mData.mMission.mSetup->mZones;
    zones.Add(ConsoleTestZone(1, {50, 50, 0}, {}, 5, -1));
    zones.Add(ConsoleTestZone(1, {10, 3, 0}, {11, 3, 0}, 3, -1));
    zones.Add(ConsoleTestZone(0, {8, 1, 0}, {14, 5, 0}, -1, 0));
    zones.Add(ConsoleTestZone(2, {10, 3, 0}, {11, 3, 0}, -1, 1));
    mState.mControlled = 60;
    ConsoleTestSoldier* soldier = Soldier(60, 0);
    struct Case {
        const char* line;
        bool canStand;
        const char* printed;
        float x;
        float z;
    };
    // An x of 0 marks a row in which the soldier must not be asked to teleport at all. The third
    // row differs: the soldier refuses, so an error is printed although the call was made. A spawn
    // ends 0.01 above the floor, which the printed single decimal does not show.
    const Case cases[] = {
        {"spawn 3", true, "Teleported avatar to: 10.0 3.0 0.0", 10.0f, 0.01f},
        {"spawn 36", true, "Teleported avatar to: 11.0 3.0 0.0", 11.0f, 0.01f},
        {"spawn 3", false, "Error: Level not found for: 10.0 3.0 0.0", 10.0f, 0.01f},
        {"spawn 37", true, "No location found", 0.0f, 0.0f},
        {"spawn 4", true, "No location found", 0.0f, 0.0f},
        {"spawn 5", true, "Error: Failed to set height at point with planning level", 0.0f, 0.0f},
        {"teleport 12 2", true, "Teleported avatar to: 12.0 2.0 0.0", 12.0f, 0.0f},
        {"teleport 12 2 0.5", true, "Teleported avatar to: 12.0 2.0 0.5", 12.0f, 0.5f},
        {"teleport 50 50", true, "Level not found for: 50.0 50.0 1000.0", 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        soldier->mTeleports.clear();
        soldier->mCanStand = c.canStand;
        EXPECT_EQ(Run(c.line), c.printed);
        if (c.x == 0.0f) {
            EXPECT_TRUE(soldier->mTeleports.empty());
            continue;
        }
        ASSERT_EQ(soldier->mTeleports.size(), 1u);
        EXPECT_FLOAT_EQ(soldier->mTeleports[0].x, c.x);
        EXPECT_NEAR(soldier->mTeleports[0].z, c.z, 1e-5f);
    }
    // TurnTo is what writes this field, so the value shows that a spawn hands on the zone's
    // facing.
    EXPECT_FLOAT_EQ(soldier->mFacing, 1.5f);
    EXPECT_TRUE(mLog.Contains("*** Could not set height at 50"));
    EXPECT_TRUE(mLog.Contains("*** Level not found for 50"));
}

// With a radius of 0.3, the trees at 17 and 17.6 stand 0.6 apart, and the tree at 14 is 0.5 from
// the path point at 14.5. Those make the three bad trees. The tree at 10 is 2 away from its
// nearest path point and must not be reported.
TEST_F(SimConsoleCommandsTest, BadTreeFindsCrowdedTreesAndTreesOnPathPoints) {
    TsBuiltScene scene(TsIndoorOutdoorDoorScene(), true);
    KvSimRoom* yard = nullptr;
    for (KvSimRoom* room : gKvSimScene->mRooms) {
        yard = room->IsOutdoor() ? room : yard;
    }
    ASSERT_NE(yard, nullptr);
    KvSimLevel* level = yard->mLevels[0];
    // A lone tree, one beside a path point, and two standing too close together.
    for (float x : {10.0f, 14.0f, 17.0f, 17.6f}) {
        KvStaticCylinder tree;
        tree.mBase = KvVector3(x, 3.0f, 0.0f);
        tree.mRadius = 0.3f;
        tree.mHeight = 6.0f;
        // The room's array takes the tree first, because the level is given its index and the
        // stored element.
        const int32_t index = yard->mObjects.mCylinders.Add(tree);
        level->AddStaticCylinder(index, yard->mObjects.mCylinders[index]);
    }
    level->AddPathPoint(KvVector3(14.5f, 3.0f, 0.0f));
    level->AddPathPoint(KvVector3(12.0f, 3.0f, 0.0f));
    Run("badtree");
    EXPECT_TRUE(mLog.Contains("*** looking for trees in "));
    EXPECT_TRUE(mLog.Contains("processing room "));
    EXPECT_TRUE(mLog.Contains("+++ bad tree/pathpoint at 14"));
    EXPECT_TRUE(mLog.Contains("+++ bad tree at 17"));
    EXPECT_FALSE(mLog.Contains("at 10"));
    EXPECT_TRUE(mLog.Contains("=== found 3 bad trees out of 4"));
    EXPECT_TRUE(mLog.Contains("**** found 1 places where trees are too close to pathpoints"));
}

// With the room's upper bound at 30 the limit is 28, two below it. From the ground the soldier is
// lifted to 28 unharmed; at 28.5 he is not lifted again and one casualty is posted. A posture of 2
// gets a refusal before either.
TEST_F(SimConsoleCommandsTest, GodLiftsAnOutdoorSoldierAndStrikesHimNearTheTop) {
    TsBuiltScene scene(TsIndoorOutdoorDoorScene(), true);
    KvSimRoom* yard = nullptr;
    for (KvSimRoom* room : gKvSimScene->mRooms) {
        yard = room->IsOutdoor() ? room : yard;
    }
    ASSERT_NE(yard, nullptr);
    mState.mControlled = 70;
    ConsoleTestSoldier* soldier = Soldier(70, 0);
    soldier->mRoom = yard;
    yard->mBounds.mMax.z = 30.0f; // an open sky has no top to strike from
    const float top = 28.0f;

    soldier->mPosture = 2;
    EXPECT_EQ(Run("god"), "Why don't you stand up and say that?");
    soldier->mPosture = 0;
    soldier->mWorldPosition = KvVector3(10.0f, 3.0f, 0.0f);
    // The position is written straight into the field, so the dirty marks are cleared to let it
    // count as current.
    soldier->mTransformDirty = 0;
    soldier->mNodeDirty = 0;
    EXPECT_EQ(Run("god"), "31 is NOT a power of 2.");
    ASSERT_EQ(soldier->mTeleports.size(), 1u);
    EXPECT_FLOAT_EQ(soldier->mTeleports[0].z, top);
    EXPECT_EQ(mMessages.Count(kMsgID_SoldierCasualty), 0u);

    soldier->mWorldPosition = KvVector3(10.0f, 3.0f, top + 0.5f);
    soldier->mTransformDirty = 0;
    soldier->mNodeDirty = 0;
    Run("god");
    EXPECT_EQ(soldier->mTeleports.size(), 1u);
    EXPECT_EQ(mMessages.Count(kMsgID_SoldierCasualty), 1u);
    soldier->mRoom = nullptr;
}

} // namespace
