// The script's value functions: what each yields over a small mission, what each takes from the
// stack, and the searches of kills, supplies and what a side knows.
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/files/gun_file.h"
#include "data/files/hand_held_item_file.h"
#include "framework/messages/message_ids.h"
#include "objects/scenery/sim_door.h"
#include "objects/scenery/sim_dynamic.h"
#include "objects/scenery/sim_spotlight.h"
#include "objects/scenery/sim_target.h"
#include "script/compiled/compiled_script_writer.h"
#include "script/oru_script_mgr.h"
#include "state/records/game_records.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/script/script_test_world.h"

namespace {

constexpr int32_t kNote = 900; // an action of the test's own: it notes the top word and its bindings
// A block's first temporary binding gets this id, so the tests expect it as the word wherever a
// function binds its result.
constexpr uint32_t kTemp = OruScriptMgr::kFirstTempId;

// What a function left, and what the script's tables bind it to while the block runs.
struct ScrNoted {
    uint32_t mWord = 0;
    int32_t mObject = -1;
    // 0 is also the address of company 0, platoon 0, fire team 0, so a 0 here does not by itself
    // show that nothing was bound.
    uint32_t mUnit = 0;
    int32_t mZone = -1;
    std::string mText;
    // Separates a word bound to an empty text from one bound to no text, since mText is empty in
    // both cases.
    bool mHasText = false;
};

// Reads the bindings from inside the running block, because temporary ids are gone from the tables
// once the block ends. Other actions go to the base class unchanged.
class ScrNotingScript final : public OruScriptMgr {
public:
    bool ExecuteAction(int32_t action) override {
        if (action != kNote) {
            return OruScriptMgr::ExecuteAction(action);
        }
        ScrNoted noted;
        // Takes only the top word, so whatever the function left beneath it stays on the stack for
        // Eval to collect.
        noted.mWord = PopOperand();
        const auto key = static_cast<int32_t>(noted.mWord);
        // The id is counted before it is indexed, as indexing a map with an absent key would add
        // an entry and change the table under test.
        if (GetObjectIds().count(key) != 0) {
            noted.mObject = GetObjectIds()[key];
        }
        if (GetUnitAddresses().count(key) != 0) {
            noted.mUnit = GetUnitAddresses()[key];
        }
        if (GetLocationAliases().count(key) != 0) {
            noted.mZone = GetLocationAliases()[key];
        }
        KvString text;
        noted.mHasText = FindString(key, text);
        noted.mText = noted.mHasText && text.Chars() ? text.Chars() : "";
        mNoted.push_back(noted);
        return true;
    }
    std::vector<ScrNoted> mNoted;
};

// Gives the word a float result is expected to have, so float cases can share the table's integer
// comparison.
uint32_t Bits(float value) {
    return static_cast<uint32_t>(ScrFloatWord(value));
}

// Company 0 "Alpha Co": platoon 0 "_Platoon" of "_Alpha" {10, 11} and "_Bravo" {12}. Company 1
// "Bravo Co": platoon 0 "Enemy" of "_Alpha" {20}. The four soldiers are listed in the simulation
// in that order. Actors 1 and 4 are soldier 10, 2 is 11, 3 is 20; units 5 and 6 are Alpha's fire
// team, 7 Bravo Co, 8 Alpha's platoon; places 30 and 31 are aliases of zone 40.
class ScriptValueFunctionsTest : public ::testing::Test {
public:
    void SetUp() override {
        MPCompanyRecord* alpha = mWorld.AddCompany("Alpha Co");
        MPPlatoonRecord* players = ScrTestWorld::AddPlatoon(alpha, "_Platoon");
        ScrTestWorld::AddTeam(players, "_Alpha", {10, 11});
        ScrTestWorld::AddTeam(players, "_Bravo", {12});
        MPCompanyRecord* bravo = mWorld.AddCompany("Bravo Co");
        ScrTestWorld::AddTeam(ScrTestWorld::AddPlatoon(bravo, "Enemy"), "_Alpha", {20});
        // The indexes repeat the organisation built above. Some functions read the records and
        // others ask the soldier himself, so the two have to agree.
        const struct {
            int32_t id, company, platoon, team;
            KvVector3 at;
        } soldiers[] = {{10, 0, 0, 0, {1, 0, 0}},
                        {11, 0, 0, 0, {2, 0, 0}},
                        {12, 0, 0, 1, {3, 0, 0}},
                        {20, 1, 0, 0, {9, 0, 0}}};
        for (const auto& s : soldiers) {
            ScrTestObject* soldier = mWorld.AddObject(s.id, s.at);
            soldier->PlaceIn(s.company, s.platoon, s.team);
            // The listing order matters to the functions that yield the first soldier they meet,
            // and each gets a name such as "soldier10".
            mSim.List(soldier, ("soldier" + std::to_string(s.id)).c_str());
            mSoldiers.push_back(soldier);
        }
        // Actors 1 and 4 share object 10 on purpose, to show that sameness compares the object and
        // not the id.
        mScript.GetObjectIds() = {{1, 10}, {2, 11}, {3, 20}, {4, 10}};
        // Units 5 and 6 hold equal addresses for the same reason. 0xFF in the team or platoon byte
        // makes 7 a whole company and 8 a whole platoon.
        mScript.GetUnitAddresses() = {{5, OruScriptMgr::MakeUnitAddress(0, 0, 0)},
                                      {6, OruScriptMgr::MakeUnitAddress(0, 0, 0)},
                                      {7, OruScriptMgr::MakeUnitAddress(1, 0xFF, 0xFF)},
                                      {8, OruScriptMgr::MakeUnitAddress(0, 0, 0xFF)}};
        mScript.GetLocationAliases() = {{30, 40}, {31, 40}};
    }
    // Gives null for an id outside the four soldiers; the tests dereference the result directly,
    // so they must ask only for 10, 11, 12 or 20.
    ScrTestObject* Soldier(int32_t id) {
        for (ScrTestObject* soldier : mSoldiers) {
            if (soldier->GetId() == id) {
                return soldier;
            }
        }
        return nullptr;
    }
    // Runs the code in one block, notes the word it leaves on top, and gives back what is left
    // under it.
    ScrNoted Eval(std::vector<CodeItem> code, std::vector<uint32_t>* under = nullptr) {
        // The note action is appended to the test's own copy of the code, so it runs right after
        // the function under test and within the same block.
        code.push_back(ScrAct(kNote));
        OruCompiledScriptWriter writer;
        writer.AddString(1, "?crate");
        writer.AddString(2, "Joined ");
        writer.AddString(3, "text");
        writer.AddString(4, "range_target");
        writer.AddString(5, "tower_light");
        // The block hangs on the scripts-started event and runs when StartScripts is called below.
        writer.AddBlock(-1, OruScriptMgr::kScriptEvent_ScriptsStarted, {}, code);
        // Copied before loading, as the load wipes the three tables. Anything a test added to them
        // beforehand thus survives each Eval.
        const auto objects = mScript.GetObjectIds();
        const auto units = mScript.GetUnitAddresses();
        const auto aliases = mScript.GetLocationAliases();
        mScript.mNoted.clear();
        // Loading starts the script afresh; the test's bindings come back after it.
        EXPECT_TRUE(mScript.LoadCompiledScript(writer.Letters().c_str()));
        mScript.GetObjectIds() = objects;
        mScript.GetUnitAddresses() = units;
        mScript.GetLocationAliases() = aliases;
        mScript.StartScripts();
        std::vector<uint32_t> left(static_cast<size_t>(mScript.GetOperandCount()));
        // Words pop from the top down, so the vector is filled from its end and reads from the
        // bottom of the stack upward.
        for (auto it = left.rbegin(); it != left.rend(); ++it) {
            *it = mScript.PopOperand();
        }
        if (under) {
            *under = left;
        }
        // A second or missing note would mean that the block ran twice or not at all. The line
        // below then still returns something, so the test can go on.
        EXPECT_EQ(mScript.mNoted.size(), 1u);
        return mScript.mNoted.empty() ? ScrNoted{} : mScript.mNoted.back();
    }

    TsRecordingMessageMgr mMessages;
    ScrTestWorld mWorld;
    ScrTestSimulation mSim;
    ScrNotingScript mScript;
    std::vector<ScrTestObject*> mSoldiers;
};

TEST_F(ScriptValueFunctionsTest, EachFunctionYieldsItsWordOrItsDefault) {
    const struct {
        const char* what;
        std::vector<CodeItem> code;
        uint32_t word;
        std::function<void(ScriptValueFunctionsTest&)> arrange = nullptr;
        // Left at -1 the object is not checked. The word alone then decides, together with the
        // unit or text if one applies.
        int32_t object = -1;
        uint32_t unit = 0;
        const char* text = nullptr;
    } cases[] = {
        {"7 - 2", {ScrInt(7), ScrInt(2), ScrFn(3)}, 5},
        {"7 / 0 is the dividend", {ScrInt(7), ScrInt(0), ScrFn(5)}, 7},
        {"-7 / 2 toward zero", {ScrInt(-7), ScrInt(2), ScrFn(5)}, static_cast<uint32_t>(-3)},
        {"the lowest int / -1 wraps", {ScrInt(INT32_MIN), ScrInt(-1), ScrFn(5)}, 0x80000000u},
        {"1.0 / 0.0000005 is the dividend", {ScrFlt(1.0f), ScrFlt(0.0000005f), ScrFn(9)}, Bits(1.0f)},
        {"1.0 / 4.0", {ScrFlt(1.0f), ScrFlt(4.0f), ScrFn(9)}, Bits(0.25f)},
        {"a float past an int", {ScrFlt(3.0e9f), ScrFn(11)}, 0x7FFFFFFFu},
        {"-2.7 to int", {ScrFlt(-2.7f), ScrFn(11)}, static_cast<uint32_t>(-2)},
        {"compare with operator 6", {ScrInt(1), ScrInt(1), ScrInt(6), ScrFn(12)}, 0},
        {"3 >= 3", {ScrInt(3), ScrInt(3), ScrInt(4), ScrFn(12)}, 1},
        {"two actors of one object", {ScrInt(1), ScrInt(4), ScrInt(0), ScrFn(14)}, 1},
        {"two actors of two objects", {ScrInt(1), ScrInt(2), ScrInt(0), ScrFn(14)}, 0},
        {"a bound actor and an unbound id", {ScrInt(1), ScrInt(99), ScrInt(0), ScrFn(14)}, 0},
        {"... not the same", {ScrInt(1), ScrInt(99), ScrInt(1), ScrFn(14)}, 1},
        {"two units of one fire team", {ScrInt(5), ScrInt(6), ScrInt(0), ScrFn(14)}, 1},
        {"a unit and a company", {ScrInt(5), ScrInt(7), ScrInt(0), ScrFn(14)}, 0},
        {"an alias and its zone", {ScrInt(30), ScrInt(40), ScrInt(0), ScrFn(14)}, 1},
        {"two aliases of one zone", {ScrInt(30), ScrInt(31), ScrInt(0), ScrFn(14)}, 1},
        {"sameness with operator 2", {ScrInt(1), ScrInt(1), ScrInt(2), ScrFn(14)}, 0},
        {"no kills at all", {ScrFn(22)}, static_cast<uint32_t>(-1)},
        {"two of 3 kills and none more",
         {ScrFn(22)},
         static_cast<uint32_t>(-1),
         [](ScriptValueFunctionsTest& t) {
             // One soldier's gunshots against another's explosives: soldier 10 leads with 3, then
             // soldier 20 equals him and clears the winner.
             t.Soldier(10)->mHuman.mShots.mKills = 3;
             t.Soldier(20)->mHuman.mBlasts.mKills = 3;
         }},
        {"one of 4 kills leads",
         {ScrFn(22)},
         kTemp,
         [](ScriptValueFunctionsTest& t) {
             // Soldier 10 leads with 3 until soldier 11 passes him with 2 by gunshot and 2 by
             // explosives, 4 in all. Counting either kind alone would name the wrong one.
             t.Soldier(10)->mHuman.mShots.mKills = 3;
             t.Soldier(11)->mHuman.mShots.mKills = 2;
             t.Soldier(11)->mHuman.mBlasts.mKills = 2;
         },
         11},
        {"two companies of 5 kills",
         {ScrFn(23)},
         static_cast<uint32_t>(-1),
         [](ScriptValueFunctionsTest& t) {
             // Company 0 reaches 2 + 3 = 5 across two fire teams, and company 1 has 5 from one
             // soldier, so the tie yields -1.
             t.Soldier(10)->mHuman.mShots.mKills = 2;
             t.Soldier(12)->mHuman.mShots.mKills = 3;
             t.Soldier(20)->mHuman.mShots.mKills = 5;
         }},
        {"one company ahead",
         {ScrFn(23)},
         kTemp,
         [](ScriptValueFunctionsTest& t) {
             // Company 1 passes 3 with 4 and is bound as a whole company, address 0x01FFFF00.
             t.Soldier(12)->mHuman.mShots.mKills = 3;
             t.Soldier(20)->mHuman.mShots.mKills = 4;
         },
         -1,
         0x01FFFF00u},
        {"the kills of a fire team's whole company",
         {ScrInt(5), ScrFn(19)},
         6,
         [](ScriptValueFunctionsTest& t) {
             // Unit 5 is the fire team of 10 and 11, yet soldier 12's 5 kills count as well: 1 + 5
             // = 6. The 9 kills of the other company stay out.
             t.Soldier(11)->mHuman.mShots.mKills = 1;
             t.Soldier(12)->mHuman.mBlasts.mKills = 5;
             t.Soldier(20)->mHuman.mShots.mKills = 9;
         }},
        {"a place nobody knows is far", {ScrInt(1), ScrInt(77), ScrFn(45)}, Bits(1.0e9f)},
        {"2.5 as a text", {ScrFlt(2.5f), ScrFn(74)}, kTemp, nullptr, -1, 0, "2.50"},
        {"-12 as a text", {ScrInt(-12), ScrFn(73)}, kTemp, nullptr, -1, 0, "-12"},
        {"an unbound actor's name", {ScrInt(99), ScrFn(75)}, kTemp, nullptr, -1, 0, "Unknown"},
        {"two texts joined", {ScrStr(2), ScrStr(3), ScrFn(76)}, kTemp, nullptr, -1, 0, "Joined text"},
        {"the first soldier in play",
         {ScrFn(31)},
         kTemp,
         [](ScriptValueFunctionsTest& t) { t.Soldier(10)->mDead = true; },
         11},
        {"the nearest soldier, not the one on the point", {ScrInt(1), ScrFn(46)}, kTemp, nullptr, 11},
        {"the fire team of a soldier", {ScrInt(2), ScrFn(36)}, kTemp, nullptr, -1, 0x00000000u},
        {"the company of a soldier", {ScrInt(3), ScrFn(37)}, kTemp, nullptr, -1, 0x01FFFF00u},
        {"the platoon of a soldier", {ScrInt(3), ScrFn(96)}, kTemp, nullptr, -1, 0x0100FF00u},
        {"the first platoon of the players", {ScrFn(49)}, kTemp, nullptr, -1, 0x0000FF00u},
        {"base 4", {ScrInt(4), ScrFn(91)}, static_cast<uint32_t>(-1)},
        {"an unbound company's lobby value", {ScrInt(99), ScrFn(99)}, 4},
        {"a lobby value never assigned", {ScrInt(7), ScrFn(99)}, 4},
        {"an assigned lobby value",
         {ScrInt(7), ScrFn(99)},
         1,
         [](ScriptValueFunctionsTest& t) { t.mWorld.mRules.GetCompany(1)->mValueC = 2; }},
        {"a company's counter",
         {ScrInt(5), ScrFn(95)},
         8,
         [](ScriptValueFunctionsTest& t) { t.mWorld.mRules.GetCompany(0)->mValueB = 8; }},
        {"a fire team in play", {ScrInt(5), ScrFn(34)}, 2},
        {"a platoon is no fire team", {ScrInt(8), ScrFn(34)}, 0},
        {"nobody attacked", {ScrInt(1), ScrFn(39)}, static_cast<uint32_t>(-1)},
        {"the killer",
         {ScrInt(1), ScrFn(39)},
         kTemp,
         [](ScriptValueFunctionsTest& t) { t.Soldier(10)->mKillerId = 20; },
         20},
        {"a wounded soldier",
         {ScrInt(2), ScrFn(87)},
         1,
         [](ScriptValueFunctionsTest& t) { t.Soldier(11)->mWounded = true; }},
        {"a dead soldier is out of play",
         {ScrInt(1), ScrFn(29)},
         0,
         [](ScriptValueFunctionsTest& t) { t.Soldier(10)->mDead = true; }},
        {"an unbound actor is out of play", {ScrInt(99), ScrFn(29)}, 0},
        {"the local player's soldier", {ScrFn(48)}, static_cast<uint32_t>(-1)},
        {"a room the scene does not have is lit", {ScrInt(5), ScrFn(55)}, 1},
        {"... and not dark", {ScrInt(5), ScrFn(56)}, 0},
        {"difficulty 1",
         {ScrFn(25)},
         1,
         [](ScriptValueFunctionsTest& t) { t.mWorld.mRules.SetDifficultyLevel(1); }},
        {"no campaign", {ScrFn(98)}, 1},
        {"above 99", {ScrInt(7), ScrFn(100)}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes what earlier cases did to the soldiers. Values set on companies and the
        // difficulty level are not reset, so the case for a lobby value never assigned has to stay
        // ahead of the one that assigns it.
        for (ScrTestObject* soldier : mSoldiers) {
            soldier->mHuman.mShots = {};
            soldier->mHuman.mBlasts = {};
            soldier->mDead = false;
            soldier->mWounded = false;
            soldier->mKillerId = -1;
        }
        // Changes made here reach the evaluation because Eval reloads the script but leaves the
        // soldiers and the organisation as they are.
        if (c.arrange) {
            c.arrange(*this);
        }
        std::vector<uint32_t> under;
        const ScrNoted noted = Eval(c.code, &under);
        EXPECT_EQ(noted.mWord, c.word);
        if (c.object != -1) {
            EXPECT_EQ(noted.mObject, c.object);
        }
        // A temporary id without an expected object or text must be a unit, so it is checked even
        // when the expected address is 0. That covers the fire team of company 0, platoon 0.
        if (c.unit != 0 || (c.word == kTemp && c.object == -1 && !c.text)) {
            EXPECT_EQ(noted.mUnit, c.unit);
        }
        if (c.text) {
            EXPECT_TRUE(noted.mHasText);
            EXPECT_EQ(noted.mText, c.text);
        }
        // Function 100 is past the table and pops nothing, so its operand 7 is still there. Every
        // other case must leave the stack empty beneath its result.
        EXPECT_EQ(under,
                  (c.what == std::string("above 99") ? std::vector<uint32_t>{7} : std::vector<uint32_t>{}))
            << "what the function left under its word";
    }
}

TEST_F(ScriptValueFunctionsTest, EveryFunctionTakesExactlyItsOperands) {
    // Operand counts by function number.
    const int32_t counts[OruScriptMgr::kFunctionCount] = {
        1, 1, 2, 2, 2, 2, 2, 2, 2, 2, // 0 to 9
        1, 1, 3, 3, 3, 2, 2, 1, 1, 1, // 10 to 19
        1, 1, 0, 0, 0, 0, 0, 2, 2, 1, // 20 to 29
        0, 0, 0, 0, 1, 1, 1, 1, 1, 1, // 30 to 39
        1, 1, 1, 2, 2, 2, 1, 1, 0, 0, // 40 to 49
        0, 0, 0, 1, 1, 1, 1, 1, 1, 1, // 50 to 59
        1, 1, 1, 2, 2, 2, 2, 2, 2, 1, // 60 to 69
        1, 1, 1, 1, 1, 1, 2, 1, 3, 3, // 70 to 79
        3, 1, 1, 2, 2, 2, 2, 1, 0, 0, // 80 to 89
        0, 1, 1, 1, 1, 1, 1, 1, 0, 1, // 90 to 99
    };
    // Runs the whole table of functions, so a changed pop count in one case shows up under its own
    // number.
    for (int32_t function = 0; function < OruScriptMgr::kFunctionCount; ++function) {
        // The marker 77 lies below the operands. One pop too many would consume it, and one too
        // few would leave a 5 above it.
        std::vector<CodeItem> code = {ScrInt(77)};
        for (int32_t n = 0; n < counts[function]; ++n) {
            // The same word 5 serves as every operand whatever its kind. It is bound as a unit but
            // not as an object, so early returns for unbound actors are exercised too.
            code.push_back(ScrInt(5));
        }
        code.push_back(ScrFn(function));
        std::vector<uint32_t> under;
        Eval(code, &under);
        // Holds for results of any value, as the note action has already taken the function's own
        // word.
        EXPECT_EQ(under, std::vector<uint32_t>{77}) << "function " << function;
    }
    // Pop one, yield 0; pop none, yield -1.
    for (int32_t function : {20, 21, 41, 42}) {
        // The 5 is taken and not returned, so neither 5 nor the 77 beneath may come back as the
        // result.
        EXPECT_EQ(Eval({ScrInt(77), ScrInt(5), ScrFn(function)}).mWord, 0u) << function;
    }
    // No operand is pushed for these two, as they pop none; the 77 must not be taken for their
    // result.
    for (int32_t function : {51, 52}) {
        EXPECT_EQ(Eval({ScrInt(77), ScrFn(function)}).mWord, static_cast<uint32_t>(-1)) << function;
    }
}

TEST_F(ScriptValueFunctionsTest, TwoTemporariesOfABlockFollowEachOtherAndTheNextBlockStartsAgain) {
    // A single kill makes soldier 11 the sole leader, so each call of function 22 binds a
    // temporary id.
    Soldier(11)->mHuman.mShots.mKills = 1;
    std::vector<uint32_t> under;
    // Both calls run in one block. The second gets a fresh id even though it finds the same
    // soldier, and the first id is left on the stack beneath it.
    const ScrNoted second = Eval({ScrFn(22), ScrFn(22)}, &under);
    EXPECT_EQ(second.mWord, kTemp + 1);
    EXPECT_EQ(second.mObject, 11);
    EXPECT_EQ(under, std::vector<uint32_t>{kTemp});
    // The bindings are inspected after the block has ended, which is why the noted copy above
    // still has soldier 11 and the table has no entry.
    EXPECT_EQ(mScript.GetObjectIds().count(kTemp), 0u) << "gone with the block";
    // A new block hands out the first temporary id again and does not continue from the last one.
    EXPECT_EQ(Eval({ScrFn(22)}).mWord, kTemp);
    // The distance between two actors' places.
    float distance = 0.0f;
    // Actor 1 is soldier 10 at x = 1 and actor 3 is soldier 20 at x = 9, so the distance is 8.
    const uint32_t word = Eval({ScrInt(1), ScrInt(3), ScrFn(45)}).mWord;
    // The word carries the float's bits, so they are copied; a numeric conversion would give a
    // different value.
    std::memcpy(&distance, &word, sizeof distance);
    EXPECT_NEAR(distance, 8.0f, 0.01f);
}

TEST_F(ScriptValueFunctionsTest, TheMissionsDoorsZonesAndNamedObjectsAnswerByTheirState) {
    SimDoor* gate = mWorld.AddSimObject<SimDoor>(50);
    // The name must match the setup's door entry below, as the door functions start from the
    // script id and reach the object through that entry.
    mSim.List(gate, "gate<door>");
    SimTarget* target = mWorld.AddSimObject<SimTarget>(51);
    mSim.List(target, "range_target");
    SimDynamic* crate = mWorld.AddSimObject<SimDynamic>(52);
    mSim.List(crate, "crate");
    SimSpotlight* light = mWorld.AddSimObject<SimSpotlight>(53);
    mSim.List(light, "tower_light");
    SetupFile& setup = mWorld.Setup();
    SetupFileDoorEntry door;
    door.mScriptId = 30;
    door.mDoor = KvString("gate<door>");
    setup.mDoors.Add(door);
    // Its name leads to the crate, a listed object of another type. Asking whether this door is
    // closed must then yield 0, not the opposite of open.
    SetupFileDoorEntry notADoor;
    notADoor.mScriptId = 31;
    notADoor.mDoor = KvString("crate");
    setup.mDoors.Add(notADoor);
    // Pairs of script id and base. Zones 61 and 62 share base 2, so function 91 has to settle on
    // 61, listed first, while 62 alone carries mReconOut for function 90.
    for (const auto& z : {std::pair<int32_t, int32_t>{60, -1}, {61, 2}, {62, 2}}) {
        SetupFileZoneEntry zone;
        zone.mScriptId = z.first;
        zone.mBase = z.second;
        zone.mReconOut = z.first == 62 ? 1 : 0;
        setup.mZones.Add(zone);
    }
    // Binds actor 9 to the crate, so functions 53 and 54 can be tried on an object that is not a
    // soldier.
    mScript.GetObjectIds()[9] = 52;

    const struct {
        const char* what;
        std::function<void()> arrange;
        std::vector<CodeItem> code;
        uint32_t word;
        // Left at -1 the noted zone is not compared, since most cases here yield a plain truth
        // value.
        int32_t zone = -1;
    } cases[] = {
        {"a closed door", [] {}, {ScrInt(30), ScrFn(59)}, 0},
        {"... is closed", [] {}, {ScrInt(30), ScrFn(60)}, 1},
        {"an open door", [gate] { gate->mOpen = 1; }, {ScrInt(30), ScrFn(59)}, 1},
        {"a listed object that is no door", [] {}, {ScrInt(31), ScrFn(60)}, 0},
        {"a door the list does not have", [] {}, {ScrInt(32), ScrFn(59)}, 0},
        {"a target that is down", [] {}, {ScrStr(4), ScrFn(58)}, 1},
        {"a raised target", [target] { target->mRaised = 1; }, {ScrStr(4), ScrFn(58)}, 0},
        {"a whole crate", [] {}, {ScrStr(1), ScrFn(58)}, 0},
        {"a broken crate", [crate] { crate->mDestroyed = 1; }, {ScrStr(1), ScrFn(58)}, 1},
        {"a spotlight tracking nobody", [] {}, {ScrStr(5), ScrFn(92)}, 0},
        {"... yields nobody", [] {}, {ScrStr(5), ScrFn(93)}, static_cast<uint32_t>(-1)},
        {"a spotlight tracking a soldier", [light] { light->mTrackedId = 11; }, {ScrStr(5), ScrFn(92)}, 1},
        {"no spotlight of the name", [] {}, {ScrStr(1), ScrFn(93)}, 0},
        {"the second zone of base 2", [] {}, {ScrInt(2), ScrFn(91)}, kTemp, 61},
        {"the recon-out zone", [] {}, {ScrFn(90)}, kTemp, 62},
        {"no central area", [] {}, {ScrFn(88)}, static_cast<uint32_t>(-1)},
        {"a withdrawn object", [crate] { crate->mRemoved = 1; }, {ScrInt(9), ScrFn(53)}, 1},
        {"... is not present", [crate] { crate->mRemoved = 1; }, {ScrInt(9), ScrFn(54)}, 0},
        {"a fire team with one member withdrawn",
         [this] { Soldier(10)->mRemoved = 1; },
         {ScrInt(5), ScrFn(53)},
         0},
        {"... is not present", [this] { Soldier(10)->mRemoved = 1; }, {ScrInt(5), ScrFn(54)}, 0},
        {"a fire team all withdrawn",
         [this] { Soldier(10)->mRemoved = Soldier(11)->mRemoved = 1; },
         {ScrInt(5), ScrFn(53)},
         1},
        {"a platoon with the other fire team present",
         [this] { Soldier(10)->mRemoved = Soldier(11)->mRemoved = 1; },
         {ScrInt(8), ScrFn(53)},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every object goes back to its resting state before each case, so a case sets only what
        // it is about and an open door does not leak into the next.
        gate->mOpen = 0;
        target->mRaised = 0;
        light->mTrackedId = -1;
        crate->mDestroyed = 0;
        crate->mRemoved = 0;
        for (ScrTestObject* soldier : mSoldiers) {
            soldier->mRemoved = 0;
        }
        // Runs after the reset and before Eval, because the functions read the live objects while
        // the block runs.
        c.arrange();
        // String 1, "?crate", names the crate without its "?".
        const ScrNoted noted = Eval(c.code);
        EXPECT_EQ(noted.mWord, c.word);
        if (c.zone != -1) {
            EXPECT_EQ(noted.mZone, c.zone);
        }
    }
}

TEST_F(ScriptValueFunctionsTest, ASidesKnowledgeIsReadFromItsFirstChainByStateAndFromItsSecondWhole) {
    // Bravo's soldier 20 watches Alpha: he has noted soldier 10 as a soldier (state 1), soldier
    // 12 as something else (state 2), and perceives soldier 11.
    ScrTestObject* watcher = Soldier(20);
    // The arguments are the noted object, its state and whether it is perceived. This record is on
    // the first chain only, and state 1 makes it count for soldier 10's unit there.
    ASSERT_NE(mSim.Note(watcher, 10, 1, false), nullptr);
    // State 2 keeps soldier 12 from counting for his fire team on the first chain. His platoon and
    // company are still known there, through soldier 10.
    mSim.Note(watcher, 12, 2, false);
    // Perceived, so the record is on both chains. State 3 does not count for a unit on the first
    // chain, but the second takes no heed of the state, and fire team 0 is known there through
    // soldier 11.
    mSim.Note(watcher, 11, 3, true);
    mScript.GetUnitAddresses()[15] = OruScriptMgr::MakeUnitAddress(0, 0, 1); // Alpha's "_Bravo"
    const struct {
        const char* what;
        std::vector<CodeItem> code;
        bool known;
        // Marks the one case in which the watcher himself is withdrawn, so that his records remain
        // but no longer answer.
        bool withdrawn = false;
    } cases[] = {
        {"the object on the first chain", {ScrInt(1), ScrInt(7), ScrFn(43)}, true},
        {"a perceived object is on the first chain too", {ScrInt(2), ScrInt(7), ScrFn(43)}, true},
        {"an object noted only on the first chain", {ScrInt(1), ScrInt(7), ScrFn(44)}, false},
        {"the perceived object on the second chain", {ScrInt(2), ScrInt(7), ScrFn(44)}, true},
        {"an object nobody noted", {ScrInt(3), ScrInt(7), ScrFn(43)}, false},
        {"the fire team of a state-1 soldier", {ScrInt(5), ScrInt(7), ScrFn(63)}, true},
        {"a fire team noted only in another state", {ScrInt(15), ScrInt(7), ScrFn(63)}, false},
        {"the same fire team perceived", {ScrInt(5), ScrInt(7), ScrFn(64)}, true},
        {"a fire team never perceived", {ScrInt(15), ScrInt(7), ScrFn(64)}, false},
        {"the platoon", {ScrInt(15), ScrInt(7), ScrFn(65)}, true},
        {"the company", {ScrInt(15), ScrInt(7), ScrFn(67)}, true},
        {"the watchers' own company", {ScrInt(7), ScrInt(7), ScrFn(68)}, false},
        {"one soldier of another", {ScrInt(1), ScrInt(3), ScrFn(83)}, true},
        {"the company of a withdrawn watcher", {ScrInt(1), ScrInt(7), ScrFn(43)}, false, true},
        {"an unbound watcher", {ScrInt(1), ScrInt(99), ScrFn(43)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set for every case and not just the withdrawn one, so the flag is cleared again for the
        // case that follows.
        watcher->mRemoved = c.withdrawn ? 1 : 0;
        EXPECT_EQ(Eval(c.code).mWord, c.known ? 1u : 0u);
    }
}

// A game where every soldier of group 1's players can come back, or none can.
class ScrRespawnGame final : public OruDefaultSimulationMgr {
public:
    // Remembers the managers in place and installs itself, so the code under test sees this game
    // through the global pointers for as long as the object lives.
    ScrRespawnGame() : mPrevious(gIOruSimulationMgr), mPreviousState(gIOruStateMgr) {
        gIOruSimulationMgr = this;
        gIOruStateMgr = &mState;
    }
    // Puts the earlier managers back at the end of the scope, before the fixture's own world is
    // taken down.
    ~ScrRespawnGame() {
        gIOruSimulationMgr = mPrevious;
        gIOruStateMgr = mPreviousState;
    }
    // A copy would restore the globals a second time when destroyed, possibly while the first
    // object is still in use.
    ScrRespawnGame(const ScrRespawnGame&) = delete;
    ScrRespawnGame& operator=(const ScrRespawnGame&) = delete;
    // Every object is owned by player 0, the one the supply test adds to group 1, so the respawn
    // answer is the same for all soldiers.
    bool GetObjectOwner(int32_t, int8_t* owner) const override {
        *owner = 0;
        return true;
    }
    class State final : public OruDefaultStateMgr {
    public:
        OruGameInfo* GetOruGameInfo() const override { return &mInfo; }
        // Mutable because the const getter above hands out a pointer through which the test
        // changes the respawn type and the arcade mode.
        mutable OruGameInfo mInfo;
    };
    State mState;

private:
    IOruSimulationMgr* mPrevious;
    IOruStateMgr* mPreviousState;
};

// The data of the supply counts: hand-held item 4 is of type 3, item 5 of type 1; gun 6 is of
// weapon motion type 5 and holds 30 rounds a magazine.
class ScrSupplyData final : public OruDefaultDataMgr {
public:
    // Only the charge has the item type and only the launcher the motion type that the supply
    // counts look for; the light is there to be passed over.
    ScrSupplyData() : mPrevious(gIOruDataMgr) {
        mCharge.mType = 3;
        mLight.mType = 1;
        mLauncher.mWeaponMotionType = 5;
        mLauncher.mMagazineCapacity = 30;
        gIOruDataMgr = this;
    }
    ~ScrSupplyData() { gIOruDataMgr = mPrevious; }
    ScrSupplyData(const ScrSupplyData&) = delete;
    ScrSupplyData& operator=(const ScrSupplyData&) = delete;
    HandHeldItemFile* GetHandHeldItem(uint16_t id) const override {
        // Ids other than 4 and 5 have no data and give null.
        return id == 4 ? &mCharge : id == 5 ? &mLight : nullptr;
    }
    GunFile* GetGun(uint16_t id) const override { return id == 6 ? &mLauncher : nullptr; }
    // The current mission still comes from the fixture's data, so mOuter must be set before
    // anything asks for it; it is null until then.
    MissionFile* GetCurrentMission() override { return mOuter->GetCurrentMission(); }

    mutable HandHeldItemFile mCharge;
    mutable HandHeldItemFile mLight;
    mutable GunFile mLauncher;
    IOruDataMgr* mOuter = nullptr;

private:
    IOruDataMgr* mPrevious;
};

// Function 81 counts charges and 82 rounds, over the same platoon and through four kinds of game.
TEST_F(ScriptValueFunctionsTest, SuppliesCountTheLivingAndThoseWhoReturnCountForAThousand) {
    // Declared before the game, so the two are undone in reverse order and each puts back the
    // global pointers it replaced.
    ScrSupplyData data;
    data.mOuter = &mWorld.mData;
    ScrRespawnGame game;
    mWorld.mRules.AddToGroup(0, 1, kRecipientMode_Members);
    // Alpha's fire team: 10 with two charges, a light and a launcher of 2 magazines; 11 with one
    // charge. Soldier 12 of the other fire team carries 5 charges.
    Soldier(10)->mHuman.mInventory.AddHandHeldItemById(0, 4, 2);
    // Seven lights of type 1, which must not show up in any expected item count.
    Soldier(10)->mHuman.mInventory.AddHandHeldItemById(1, 5, 7);
    // Two magazines of 30 rounds give the 60 rounds expected while soldier 10 lives. He is the
    // only one with a counted weapon.
    Soldier(10)->mHuman.mInventory.AddFirearmById(2, 6, 2);
    Soldier(11)->mHuman.mInventory.AddHandHeldItemById(0, 4, 1);
    // Soldier 12 is in the other fire team of the platoon, so his 5 charges show that the count
    // goes by platoon.
    Soldier(12)->mHuman.mInventory.AddHandHeldItemById(3, 4, 5);
    const struct {
        const char* what;
        bool dead;
        int32_t respawnType;
        bool arcade;
        // With everyone living this is 2 + 1 + 5 = 8. When soldiers return or the game is arcade,
        // each of the three carriers counts for 1000 whatever his stack, which makes 3000.
        uint32_t items;
        // Drops from 60 to 0 when soldier 10 is dead for good, and becomes 1000, not 3000, when he
        // can return, as nobody else carries the launcher.
        uint32_t rounds;
    } cases[] = {
        {"all living, none returns", false, 0, false, 2 + 1 + 5, 60},
        {"10 dead for good", true, 0, false, 1 + 5, 0},
        {"10 dead but returning", true, 3, false, 3000, 1000},
        {"an arcade game", false, 0, true, 3000, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only soldier 10's death varies between cases. He carries both kinds of supplies, so it
        // moves both expected numbers.
        Soldier(10)->mDead = c.dead;
        game.mState.mInfo.mRespawnType = c.respawnType;
        game.mState.mInfo.mArcadeMode = c.arcade;
        // Unit 8 is the whole platoon, while the next line passes unit 5, a fire team; both walks
        // cover the platoon.
        EXPECT_EQ(Eval({ScrInt(8), ScrFn(81)}).mWord, c.items);
        EXPECT_EQ(Eval({ScrInt(5), ScrFn(82)}).mWord, c.rounds);
    }
    // An unbound id yields 0 before any member is visited, even though the last case left the game
    // in arcade mode, where each carrier would add 1000.
    EXPECT_EQ(Eval({ScrInt(99), ScrFn(81)}).mWord, 0u) << "an unbound platoon";
}

} // namespace
