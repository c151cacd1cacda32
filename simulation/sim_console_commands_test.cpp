#include <gtest/gtest.h>

#include <string>

#include "framework/console/console.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/objects/object_factory.h"
#include "simulation/mission_test_fixture.h"

namespace {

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
    int32_t mCompany = 0;
};

KvObject* ConsoleTestCreate() {
    return static_cast<KvGameObject*>(new ConsoleTestSoldier());
}

class SimConsoleCommandsTest : public TsMissionLoadTest {
protected:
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
        console->Print("%s", "-- mark --");
        console->ExecuteText(false, line);
        const std::string newest = console->GetHistoryLine(0);
        return newest == "-- mark --" ? "" : newest;
    }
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
    mMessages.Clear();
    Run("kit rifleman.kit");
    EXPECT_STREQ(mMessages.Find(kMsgID_KitChange)->Param(1)->GetStr(), "rifleman.kit");
}

TEST_F(SimConsoleCommandsTest, ObserversAndClientsAreTold) {
    EXPECT_EQ(Run("loc"), "Try that again not in observer mode.");
    EXPECT_EQ(Run("god"), "Bah!  Observer mode!");
    EXPECT_EQ(Run("cisco"), "Bah!  Observer mode!");
    EXPECT_EQ(Run("spawn 3"), "Bah!  Observer mode!");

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
    enemy->mRoom = nullptr;
    friendly->mRoom = nullptr;
    for (ConsoleTestSoldier* s : {enemy, friendly, roomless}) {
        mSim->RemoveController(s);
    }
}

} // namespace
