// The actions on single objects and on the soldiers of a unit: their flags, moves, kills, kits,
// leaving and returning, items, the mission's doors, targets, destruction and the attached effect.
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/memory/class_ids.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "objects/scenery/sim_door.h"
#include "objects/scenery/sim_dynamic.h"
#include "objects/scenery/sim_target.h"
#include "script/compiled/compiled_script_writer.h"
#include "script/oru_script_mgr.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/script/script_test_world.h"

namespace {

// Company 0 "Alpha Co": platoon 0 "_Platoon" of "_Alpha" {10, 11} and "_Bravo" {12}. Company 1
// "Bravo Co": platoon 0 "Enemy" of "_Alpha" {20}. Actors 1 to 3 are soldiers 10, 11 and 20;
// units 5 Alpha's "_Alpha", 6 Alpha's platoon, 7 Bravo Co; 9 is bound as soldier 12 and as
// Alpha's "_Alpha" both. The mission's door 30 is the gate, 31 names the crate.
class ScriptActorActionsTest : public ::testing::Test {
public:
    // Builds the organisation's records first, then the objects that stand for its soldiers, and
    // last the three objects that the door, target and name actions are aimed at.
    void SetUp() override {
        MPCompanyRecord* alpha = mWorld.AddCompany("Alpha Co");
        MPPlatoonRecord* players = ScrTestWorld::AddPlatoon(alpha, "_Platoon");
        ScrTestWorld::AddTeam(players, "_Alpha", {10, 11});
        ScrTestWorld::AddTeam(players, "_Bravo", {12});
        ScrTestWorld::AddTeam(ScrTestWorld::AddPlatoon(mWorld.AddCompany("Bravo Co"), "Enemy"), "_Alpha",
                              {20});
        const struct {
            int32_t id, company, platoon, team;
            KvVector3 at;
        } soldiers[] = {{10, 0, 0, 0, {1, 0, 0}},
                        {11, 0, 0, 0, {2, 0, 0}},
                        {12, 0, 0, 1, {3, 0, 0}},
                        {20, 1, 0, 0, {9, 4, 0}}};
        for (const auto& s : soldiers) {
            ScrTestObject* soldier = mWorld.AddObject(s.id, s.at);
            // The three indexes must follow the order in which the records were added above.
            // Soldier 12 is in team 1 because "_Bravo" was the second team added to its platoon; a
            // wrong index would put him in another unit's walk.
            soldier->PlaceIn(s.company, s.platoon, s.team);
            mSim.List(soldier, ("soldier" + std::to_string(s.id)).c_str());
            mSoldiers[s.id] = soldier;
        }
        // The gate, the target and the crate are of three different classes, so a test can also
        // aim an action at the wrong kind of object and expect no message.
        mGate = mWorld.AddSimObject<SimDoor>(50);
        mSim.List(mGate, "gate<door>");
        mTarget = mWorld.AddSimObject<SimTarget>(51);
        mSim.List(mTarget, "range_target");
        mCrate = mWorld.AddSimObject<SimDynamic>(52);
        mSim.List(mCrate, "crate");
        for (const auto& [scriptId, name] :
             {std::pair<int32_t, const char*>{30, "gate<door>"}, {31, "crate"}}) {
            // Entry 31 lists the crate as if it were a door, which gives the cast in the door
            // actions something to turn away. Id 32 is left without an entry for the case of an
            // unknown door.
            SetupFileDoorEntry door;
            door.mScriptId = scriptId;
            door.mDoor = KvString(name);
            mWorld.Setup().mDoors.Add(door);
        }
    }
    // Runs the code as one block with the fixture's bindings and gives back the messages it posted.
    const std::vector<TsRecordedMessage>& Run(const std::vector<CodeItem>& code) {
        OruCompiledScriptWriter writer;
        // The number given to each string is what ScrStr refers to in the tests: ScrStr(2) is the
        // target's name and ScrStr(4) the kit's file.
        writer.AddString(1, "?gate<door>");
        writer.AddString(2, "range_target");
        writer.AddString(3, "crate");
        writer.AddString(4, "sapper.kit");
        // The block hangs on the start event, so StartScripts below is what makes it run. Until
        // then the bindings can still be put in place.
        writer.AddBlock(-1, OruScriptMgr::kScriptEvent_ScriptsStarted, {}, code);
        mMessages.Clear();
        EXPECT_TRUE(mScript.LoadCompiledScript(writer.Letters().c_str()));
        // Both tables are replaced whole on each run, so a binding changed by one case does not
        // reach the next. Script id 19 is the gate, object 50, which lets the tests hand a door to
        // actions meant for soldiers.
        mScript.GetObjectIds() = {{1, 10}, {2, 11}, {3, 20}, {9, 12}, {19, 50}};
        mScript.GetUnitAddresses() = {{5, OruScriptMgr::MakeUnitAddress(0, 0, 0)},
                                      {6, OruScriptMgr::MakeUnitAddress(0, 0, 0xFF)},
                                      {7, OruScriptMgr::MakeUnitAddress(1, 0xFF, 0xFF)},
                                      {9, OruScriptMgr::MakeUnitAddress(0, 0, 0)}};
        mScript.StartScripts();
        // Checked after each run, also in the cases where the action finds nobody: an operand left
        // behind fails the test here, whatever the test itself looks at.
        EXPECT_EQ(mScript.GetOperandCount(), 0) << "every action takes its operands";
        // This is the recorder's own list, not a copy. The next Run clears it, so a caller must
        // finish with one result before asking for another.
        return mMessages.Messages();
    }
    // Each soldier's flag, by object id.
    std::map<int32_t, int> Flags(uint8_t OruSimController::*flag) {
        // The flags are widened from bytes to int, so that a failed comparison prints numbers and
        // not characters. The member pointer lets one helper read either flag.
        std::map<int32_t, int> flags;
        for (const auto& [id, soldier] : mSoldiers) {
            flags[id] = soldier->*flag;
        }
        return flags;
    }

    // Members are built in this order and destroyed in reverse, so the recorder, the world and the
    // simulation exist before the script manager and outlast it.
    TsRecordingMessageMgr mMessages;
    ScrTestWorld mWorld;
    ScrTestSimulation mSim;
    OruScriptMgr mScript;
    // Keyed by object id, not by script id: script id 1 is bound to soldier 10 and is found here
    // under 10.
    std::map<int32_t, ScrTestObject*> mSoldiers;
    SimDoor* mGate = nullptr;
    SimTarget* mTarget = nullptr;
    SimDynamic* mCrate = nullptr;
};

// The expected maps name all four soldiers, so a walk that goes too far fails as surely as one
// that stops short. Company 1 has a fire team "_Alpha" too, which shows that a team is found by
// its address and not by its name.
TEST_F(ScriptActorActionsTest, TheFlagActionsReachTheSoldiersTheirWalkNames) {
    using Flag = uint8_t OruSimController::*;
    const Flag damageable = &OruSimController::mDamageable;
    const Flag perceivable = &OruSimController::mInAwareness;
    // Action 70 with unit 5 shows how the number wins over the address: 70 - 66 is 4, which is
    // even and so clears, and 4 / 2 is 2, a company. Soldiers 10, 11 and 12 lose the flag though
    // the address names just the first two.
    const struct {
        const char* what;
        std::vector<CodeItem> code;
        Flag flag;
        std::map<int32_t, int> after;
    } cases[] = {
        {"an actor made invulnerable",
         {ScrInt(1), ScrAct(35)},
         damageable,
         {{10, 0}, {11, 1}, {12, 1}, {20, 1}}},
        {"... and vulnerable again",
         {ScrInt(1), ScrAct(35), ScrInt(1), ScrAct(36)},
         damageable,
         {{10, 1}, {11, 1}, {12, 1}, {20, 1}}},
        {"an actor hidden from the AI",
         {ScrInt(3), ScrAct(37)},
         perceivable,
         {{10, 1}, {11, 1}, {12, 1}, {20, 0}}},
        {"an unbound actor", {ScrInt(99), ScrAct(35)}, damageable, {{10, 1}, {11, 1}, {12, 1}, {20, 1}}},
        {"a fire team hidden", {ScrInt(5), ScrAct(72)}, perceivable, {{10, 0}, {11, 0}, {12, 1}, {20, 1}}},
        {"a whole platoon's address hidden as a fire team",
         {ScrInt(6), ScrAct(72)},
         perceivable,
         {{10, 1}, {11, 1}, {12, 1}, {20, 1}}},
        {"a platoon hidden", {ScrInt(6), ScrAct(74)}, perceivable, {{10, 0}, {11, 0}, {12, 0}, {20, 1}}},
        {"... and shown again",
         {ScrInt(6), ScrAct(74), ScrInt(5), ScrAct(73)},
         perceivable,
         {{10, 1}, {11, 1}, {12, 0}, {20, 1}}},
        {"a fire team's address made invulnerable as a company",
         {ScrInt(5), ScrAct(70)},
         damageable,
         {{10, 0}, {11, 0}, {12, 0}, {20, 1}}},
        {"a company made invulnerable",
         {ScrInt(7), ScrAct(70)},
         damageable,
         {{10, 1}, {11, 1}, {12, 1}, {20, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The soldiers are shared by the cases, so both flags go back to 1 before each. Because
        // they start at 1, an action that sets a flag can be seen only after one that clears it:
        // 74 hides 10, 11 and 12, then 73 shows 10 and 11, and 12 stays at 0.
        for (auto& [id, soldier] : mSoldiers) {
            soldier->mDamageable = 1;
            soldier->mInAwareness = 1;
        }
        // The code has to run before the flags are read on the next line. The empty list shows
        // that these actions write to the soldiers directly and post nothing.
        EXPECT_TRUE(Run(c.code).empty()) << "the flags are set on the spot";
        EXPECT_EQ(Flags(c.flag), c.after);
    }
}

TEST_F(ScriptActorActionsTest, TheMessagesOfTheActionsGoToEveryoneWithTheirParameters) {
    // With the gate open, opening and locking must send nothing and closing must send its order.
    // The shut gate has a test of its own.
    mGate->mOpen = 1;
    // Each case: what it sends, as id and parameter values (class id, value) in order.
    struct Param {
        uint16_t mClass;
        int64_t mValue;
    };
    struct Sent {
        uint16_t mId;
        std::vector<Param> mParams;
    };
    const auto Long = [](int64_t v) { return Param{kClassId_KvLong, v}; };
    const auto Bool = [](bool v) { return Param{kClassId_KvBool, v ? 1 : 0}; };
    // Cases with an empty list matter as much as the others: they hold the rule that an unbound
    // id, a wrong kind of object or a door in the wrong state sends nothing.
    const struct {
        const char* what;
        std::vector<CodeItem> code;
        std::vector<Sent> sent;
    } cases[] = {
        {"a refill", {ScrInt(2), ScrAct(80)}, {{kMsgID_RefillInventory, {Long(11)}}}},
        {"a soldier destroyed is sent all the same",
         {ScrInt(1), ScrAct(127)},
         {{kMsgID_DestroyObject, {Long(10)}}}},
        {"an effect on", {ScrInt(1), ScrAct(142)}, {{kMsgID_SetAttachedLight, {Long(10), Bool(true)}}}},
        {"an effect off a door",
         {ScrInt(19), ScrAct(143)},
         {{kMsgID_SetAttachedLight, {Long(50), Bool(false)}}}},
        {"an id bound as object and unit withdraws only the object",
         {ScrInt(9), ScrAct(43)},
         {{kMsgID_TakeOutOfWorld, {Long(12)}}}},
        {"a whole platoon returns",
         {ScrInt(6), ScrAct(44)},
         {{kMsgID_ReturnToWorld, {Long(10)}},
          {kMsgID_ReturnToWorld, {Long(11)}},
          {kMsgID_ReturnToWorld, {Long(12)}}}},
        {"an unbound id", {ScrInt(99), ScrAct(43)}, {}},
        {"a named object withdrawn", {ScrStr(3), ScrAct(128)}, {{kMsgID_TakeOutOfWorld, {Long(52)}}}},
        {"a target knocked down", {ScrStr(2), ScrAct(50)}, {{kMsgID_RaiseTarget, {Long(51)}}}},
        {"a door is no target", {ScrStr(1), ScrAct(50)}, {}},
        {"a named object destroyed", {ScrStr(3), ScrAct(53)}, {{kMsgID_DestroyObject, {Long(52)}}}},
        {"an open door opened", {ScrInt(30), ScrAct(51)}, {}},
        {"an open door locked", {ScrInt(30), ScrAct(140)}, {}},
        {"an open door closed",
         {ScrInt(30), ScrAct(52)},
         {{kMsgID_CloseDoor, {Long(50), Long(-1), Bool(false)}}}},
        {"a door entry naming a crate", {ScrInt(31), ScrAct(52)}, {}},
        {"a door the mission does not list", {ScrInt(32), ScrAct(52)}, {}},
        {"a fire team given an item",
         {ScrInt(6), ScrInt(5), ScrAct(99)},
         {{kMsgID_AddTriple, {Long(10), {kClassId_KvInt, 6}, {kClassId_KvInt, 1}}},
          {kMsgID_AddTriple, {Long(11), {kClassId_KvInt, 6}, {kClassId_KvInt, 1}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<TsRecordedMessage>& messages = Run(c.code);
        // An assertion and not an expectation, because the loop below indexes both lists by the
        // same number. A difference in size ends the test here, before anything is read past an
        // end.
        ASSERT_EQ(messages.size(), c.sent.size());
        for (size_t m = 0; m < messages.size(); ++m) {
            EXPECT_EQ(messages[m].id, c.sent[m].mId);
            EXPECT_EQ(messages[m].recipients, OruScriptMgr::EveryoneMask()) << "to everyone";
            ASSERT_EQ(messages[m].ParamCount(), static_cast<int32_t>(c.sent[m].mParams.size()));
            for (size_t p = 0; p < c.sent[m].mParams.size(); ++p) {
                const KvObject* param = messages[m].Param(static_cast<int32_t>(p));
                // The class is settled before the value is read, since the getter is chosen by
                // class.
                ASSERT_EQ(param->GetClassId(), c.sent[m].mParams[p].mClass) << p;
                // Booleans and ints have their own getters and anything else is read as a long.
                // The table must therefore keep to these three classes; strings, bytes and vectors
                // are checked in the test of kills and kits.
                const int64_t value = param->GetClassId() == kClassId_KvBool  ? param->GetBool()
                                      : param->GetClassId() == kClassId_KvInt ? param->GetInt()
                                                                              : param->GetLong();
                EXPECT_EQ(value, c.sent[m].mParams[p].mValue) << p;
            }
        }
    }
}

// The fixture is built anew for each test, so the gate is shut here although another test opens
// it.
TEST_F(ScriptActorActionsTest, ADoorIsOpenedLockedOrUnlockedOnlyWhileItIsShut) {
    for (const auto& [action, id, value] : {std::tuple<int32_t, uint16_t, bool>{51, kMsgID_OperateDoor, true},
                                            {140, kMsgID_SetDoorLocked, true},
                                            {141, kMsgID_SetDoorLocked, false}}) {
        SCOPED_TRACE(action);
        // Each case needs the gate still shut after the one before. The order to open it is only
        // recorded, and the gate does not move.
        const std::vector<TsRecordedMessage>& messages = Run({ScrInt(30), ScrAct(action)});
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].id, id);
        EXPECT_EQ(messages[0].Param(0)->GetLong(), 50);
        EXPECT_EQ(messages[0].Param(1)->GetLong(), -1);
        EXPECT_EQ(messages[0].Param(2)->GetBool(), value);
    }
    // Closing asks for an open door, so the shut gate gets no message, the mirror of the open gate
    // in the table above.
    EXPECT_TRUE(Run({ScrInt(30), ScrAct(52)}).empty()) << "a shut door is not closed again";
}

TEST_F(ScriptActorActionsTest, AKillReportsAHeadShotAndAKitChangeNamesItsFile) {
    // Script id 2 is soldier 11, whose id is expected as the first parameter. This list must be
    // read to its end before the next Run replaces its contents.
    const std::vector<TsRecordedMessage>& kill = Run({ScrInt(2), ScrAct(40)});
    ASSERT_EQ(kill.size(), 1u);
    EXPECT_EQ(kill[0].id, kMsgID_SoldierCasualty);
    const std::vector<uint16_t> classes = {kClassId_KvLong,   kClassId_KvUChar,  kClassId_KvUChar,
                                           kClassId_KvFloat3, kClassId_KvFloat3, kClassId_KvInt};
    // Count and classes are checked before the values, so the getters below are used on parameters
    // of the right class. The two vectors are checked by class alone.
    ASSERT_EQ(kill[0].ParamCount(), static_cast<int32_t>(classes.size()));
    for (size_t p = 0; p < classes.size(); ++p) {
        EXPECT_EQ(kill[0].ParamClassId(static_cast<int32_t>(p)), classes[p]) << p;
    }
    EXPECT_EQ(kill[0].Param(0)->GetLong(), 11);
    EXPECT_EQ(kill[0].Param(1)->GetUChar(), 7);
    EXPECT_EQ(kill[0].Param(2)->GetUChar(), 3);
    // This 12 is the number of a motion and has nothing to do with soldier 12; the one killed is
    // 11.
    EXPECT_EQ(kill[0].Param(5)->GetInt(), 12) << "the soldier's own head-hit death motion";
    EXPECT_TRUE(Run({ScrInt(19), ScrAct(40)}).empty()) << "a door has no death";

    // The script gives the actor first and the kit second, and the action pops them the other way
    // round. Swapped operands would show in both checks below.
    const std::vector<TsRecordedMessage>& kit = Run({ScrInt(3), ScrStr(4), ScrAct(42)});
    ASSERT_EQ(kit.size(), 1u);
    EXPECT_EQ(kit[0].id, kMsgID_KitChange);
    EXPECT_EQ(kit[0].Param(0)->GetLong(), 20);
    EXPECT_STREQ(kit[0].Param(1)->GetStr(), "sapper.kit");
}

TEST_F(ScriptActorActionsTest, AnItemGivenTwiceIsSentOnceItsGrantHasReachedTheRules) {
    // Item 3 goes to soldier 11: the item is pushed first and the actor last, so that the actor is
    // on top.
    const std::vector<TsRecordedMessage>& first = Run({ScrInt(3), ScrInt(2), ScrAct(58)});
    ASSERT_EQ(first.size(), 1u);
    // The grant has to be handed to the rules by hand, as the recorded message does not get there
    // alone. It must happen before the next Run, which clears the list that holds the message. The
    // repeat then sends nothing, while item 4 for the same soldier still does.
    mWorld.mRules.HandleAddTriple(first[0].message);
    EXPECT_TRUE(Run({ScrInt(3), ScrInt(2), ScrAct(58)}).empty());
    EXPECT_EQ(Run({ScrInt(4), ScrInt(2), ScrAct(58)}).size(), 1u) << "another kind";
}

TEST_F(ScriptActorActionsTest, AMoveToAnActorsHandleTakesTheSoldierToThatActor) {
    // Script id 3 serves as a location here although it is bound to an actor, and it resolves to
    // the place of soldier 20. The empty list shows that the move is made at once and not by
    // message.
    EXPECT_TRUE(Run({ScrInt(1), ScrInt(3), ScrAct(39)}).empty());
    EXPECT_EQ(mSoldiers[10]->mAt, KvVector3(9, 4, 0));
    // Where he cannot stand he stays, with a line in the log.
    mSoldiers[11]->mHuman.mCanStand = false;
    Run({ScrInt(2), ScrInt(3), ScrAct(39)});
    // Soldier 11 is still at the place he was given in SetUp: a refused teleport leaves his
    // position as it was.
    EXPECT_EQ(mSoldiers[11]->mAt, KvVector3(2, 0, 0));
    // A door is neither soldier nor vehicle, and a place the script does not know moves nobody.
    Run({ScrInt(19), ScrInt(3), ScrAct(39)});
    Run({ScrInt(3), ScrInt(77), ScrAct(39)});
    // Soldier 20 was the one sent to the unknown place 77, so his own position is the proof. The
    // call for the door is covered by the operand check within Run.
    EXPECT_EQ(mSoldiers[20]->mAt, KvVector3(9, 4, 0));
}

} // namespace
