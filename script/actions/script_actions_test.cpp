// The action dispatch, the hand-over of event data around each run, and the variable, timer and
// flow actions.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/behaviors/delay_behavior.h"
#include "ai/behaviors/probe_behavior.h"
#include "ai/core/ai_behavior.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "ai/team/ai_platoon.h"

#include "foundation/memory/class_ids.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "script/compiled/compiled_script_writer.h"
#include "script/oru_script_mgr.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/script/script_test_world.h"

namespace {

// Exercises the script manager by writing small compiled scripts, loading them and running them to
// the end. A fixture supplies a recording message manager, a world with two companies and a
// manager subclass that notes what each run was bound to. Most cases go through a start block,
// then read back what it left: the operand stack, variables, bindings, timers or posted messages.
// Handles a start block needs must be bound after the reset and before the scripts start, because
// the start runs that block. The flee test stands apart and builds its own platoon.
constexpr int32_t kTell = 900; // an action number of the test's own: it notes what P1 is bound to

// The manager of the game with one more action, which notes the object and unit bound to the
// running block's first word.
class ScrTellingScript final : public OruScriptMgr {
public:
    // Remembers the block first, because the action below needs its first word as the key. The
    // base call then binds the soldier, unit or casualty under that same key, before the block's
    // code runs.
    void BeginBlock(Block* block) override {
        mRunning = block;
        OruScriptMgr::BeginBlock(block);
    }
    // Number 900 lies past the operand table, so the base dispatch would pass over it in silence.
    // It is caught here, takes no operands and returns true so that the block goes on.
    bool ExecuteAction(int32_t action) override {
        if (action != kTell) {
            return OruScriptMgr::ExecuteAction(action);
        }
        const int32_t key = mRunning ? mRunning->mParams[0] : 0;
        const auto object = GetObjectIds().find(key);
        const auto unit = GetUnitAddresses().find(key);
        // An unbound object is noted as -1 and an unbound unit as 0. Zero is also the address of
        // team 0 in platoon 0 of company 0, so a told unit of 0 does not by itself show that
        // nothing was bound.
        mToldObjects.push_back(object != GetObjectIds().end() ? object->second : -1);
        mToldUnits.push_back(unit != GetUnitAddresses().end() ? unit->second : 0u);
        return true;
    }
    Block* mRunning = nullptr;
    std::vector<int32_t> mToldObjects;
    std::vector<uint32_t> mToldUnits;
};

// Company 0 "Alpha Co", platoon 0 "_Platoon" of fire teams "_Alpha" {10, 11, 12, 13} and
// "_Bravo" {14}; platoon 1 "Support" {20}. Company 1 "Bravo Co" of no platoons.
class ScriptActionsTest : public ::testing::Test {
protected:
    // The records name soldiers by id only. A test that reads or sets the flags of a soldier's
    // object adds that object to the world itself.
    void SetUp() override {
        MPCompanyRecord* alpha = mWorld.AddCompany("Alpha Co");
        MPPlatoonRecord* players = ScrTestWorld::AddPlatoon(alpha, "_Platoon");
        ScrTestWorld::AddTeam(players, "_Alpha", {10, 11, 12, 13});
        ScrTestWorld::AddTeam(players, "_Bravo", {14});
        ScrTestWorld::AddTeam(ScrTestWorld::AddPlatoon(alpha, "Support"), "_Alpha", {20});
        mWorld.AddCompany("Bravo Co");
    }
    // One block to be written: its id, the event that runs it, its leading parameter words and its
    // code. For loop and casualty events the first word is the key that BeginBlock binds under.
    struct Spec {
        int32_t mBlockId;
        int32_t mEventType;
        std::vector<uint32_t> mWords;
        std::vector<CodeItem> mCode;
    };
    // ASSERT_TRUE needs a function returning void, and a failure leaves only this helper; the
    // calling test carries on with whatever was loaded.
    void Load(const std::vector<Spec>& blocks) {
        OruCompiledScriptWriter writer;
        for (const Spec& spec : blocks) {
            writer.AddBlock(spec.mBlockId, spec.mEventType, spec.mWords, spec.mCode);
        }
        ASSERT_TRUE(mScript.LoadCompiledScript(writer.Letters().c_str()));
    }
    // Runs one type-38 block of this code and gives back what it left on the stack, oldest first.
    std::vector<uint32_t> RunCode(const std::vector<CodeItem>& code) {
        // Starting from a reset lets one test call this many times: timers or variables of an
        // earlier call cannot mix with the new ones. Nothing is reset afterwards, so the caller
        // can still inspect the state this run left.
        mScript.Reset();
        Load({{-1, OruScriptMgr::kScriptEvent_ScriptsStarted, {}, code}});
        mScript.StartScripts();
        std::vector<uint32_t> words(static_cast<size_t>(mScript.GetOperandCount()));
        // Operands come off newest first, so the vector is filled from its back. A stack of 7,
        // 500, 501 pops as 501, 500, 7 and is returned as 7, 500, 501.
        for (auto it = words.rbegin(); it != words.rend(); ++it) {
            *it = mScript.PopOperand();
        }
        return words;
    }
    // Gives the first block with the id, so of two blocks sharing an id only one is reachable
    // here. Null means that none is left, which is how the tests see that a block was deleted.
    Block* BlockWithId(int32_t id) {
        for (Block* block : mScript.GetBlocks()) {
            if (block->mBlockId == id) {
                return block;
            }
        }
        return nullptr;
    }

    // Members are built in this order and destroyed in reverse, so the message recorder and the
    // world outlive the script manager.
    TsRecordingMessageMgr mMessages;
    ScrTestWorld mWorld;
    ScrTellingScript mScript;
};

// Each case ends by pushing 7, so a 7 left on the stack means the block went on and an empty stack
// means the action stopped it. The number -3 becomes 4294967293 when cast to unsigned, so the
// single range check in ExecuteAction turns away negative numbers too.
TEST_F(ScriptActionsTest, TheConditionalsEndTheBlockAndOtherNumbersLetItGoOn) {
    const struct {
        const char* what;
        std::vector<CodeItem> code;
        std::vector<uint32_t> left;
    } cases[] = {
        {"a number past the actions", {ScrAct(200), ScrInt(7)}, {7}},
        {"a negative number", {ScrAct(-3), ScrInt(7)}, {7}},
        {"end if true", {ScrBool(true), ScrAct(11), ScrInt(7)}, {}},
        {"end if false", {ScrBool(false), ScrAct(11), ScrInt(7)}, {7}},
        {"end unless false", {ScrBool(false), ScrAct(12), ScrInt(7)}, {}},
        {"end unless true", {ScrBool(true), ScrAct(12), ScrInt(7)}, {7}},
        // Only the low byte of a condition counts.
        {"a condition of 0x100", {ScrInt(0x100), ScrAct(11), ScrInt(7)}, {7}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunCode(c.code), c.left) << c.what;
    }
}

TEST_F(ScriptActionsTest, EveryActionTakesItsOperandsEvenWhenItsHandlesAreUnbound) {
    // Action 18 shows a text to an actor: the unbound actor 5 takes its text with it.
    EXPECT_EQ(RunCode({ScrInt(99), ScrInt(1), ScrInt(5), ScrAct(18)}), std::vector<uint32_t>{99});
    EXPECT_TRUE(mMessages.Messages().empty());
    // Every action, on a stack of exactly its own operands and a marker under them.
    for (int32_t action = 0; action < OruScriptMgr::kActionCount; ++action) {
        if (action == 11 || action == 12 || action == 108) {
            continue; // these end the block on a true or false word
        }
        // The marker shows an error in either direction. Action 91 takes five words, so the stack
        // is 77 and five times -1: taking six would swallow the 77, and taking four would leave a
        // -1 above it.
        std::vector<CodeItem> code = {ScrInt(77)};
        for (int32_t n = 0; n < OruScriptMgr::OperandCountOf(action); ++n) {
            // No handle is bound under -1, so the actions that look one up must still take all
            // their words when the lookup finds nothing.
            code.push_back(ScrInt(-1));
        }
        code.push_back(ScrAct(action));
        EXPECT_EQ(RunCode(code), std::vector<uint32_t>{77}) << "action " << action;
    }
}

TEST_F(ScriptActionsTest, AMessageBuiltWhereGroupOneIsNotOwnedIsReleasedUnposted) {
    IKvRecipientGroups* previous = gKvRecipientGroups;
    // GiveItem and the two posts are static and reach the recipient groups through this global, so
    // it is pointed at the fixture's rules for the length of the calls.
    gKvRecipientGroups = &mWorld.mRules;
    mWorld.mRules.SetLocalPlayer(1);
    mWorld.mRules.SetGroupOwner(0, 1);
    OruScriptMgr::GiveItem(10, 3);
    OruScriptMgr::PostWithdraw(10);
    EXPECT_TRUE(mMessages.Messages().empty());
    mWorld.mRules.SetLocalPlayer(0);
    // The same pair as before is given again. It is posted this time, so the attempt made as
    // player 1 did not leave the pair listed as given.
    OruScriptMgr::GiveItem(10, 3);
    OruScriptMgr::PostWithdraw(10);
    OruScriptMgr::PostReturnToWorld(10);
    // Put back before the first ASSERT, since a failing ASSERT leaves the test at once and later
    // tests would find the global pointing at a destroyed fixture.
    gKvRecipientGroups = previous;
    // Three messages for five calls: the two made as player 1 added nothing.
    ASSERT_EQ(mMessages.Messages().size(), 3u);
    const TsRecordedMessage& give = mMessages.Messages()[0];
    EXPECT_EQ(give.id, kMsgID_AddTriple);
    ASSERT_EQ(give.ParamCount(), 3);
    EXPECT_EQ(give.Param(0)->GetClassId(), kClassId_KvLong);
    EXPECT_EQ(give.Param(0)->GetLong(), 10);
    EXPECT_EQ(give.Param(1)->GetInt(), 3);
    // The caller passes only the object and the item; GiveItem adds this third parameter, 1,
    // itself.
    EXPECT_EQ(give.Param(2)->GetInt(), 1);
    EXPECT_EQ(mMessages.Messages()[1].id, kMsgID_TakeOutOfWorld);
    EXPECT_EQ(mMessages.Messages()[2].id, kMsgID_ReturnToWorld);
    EXPECT_EQ(mMessages.Messages()[2].Param(0)->GetLong(), 10);
}

TEST_F(ScriptActionsTest, AGivenItemIsGivenOnceAndTheMaskTestReadsItsHighHalf) {
    // Handing the message straight to the rules lists the pair 10 and 3 without posting anything,
    // so the recorder is still empty when GiveItem is tried.
    KvGameMessage* listed = KvGameMessage::Create(kMsgID_AddTriple);
    listed->AddLong(10);
    listed->AddInt(3);
    listed->AddInt(1);
    mWorld.mRules.HandleAddTriple(listed);
    listed->RemoveRef();
    OruScriptMgr::GiveItem(10, 3);
    EXPECT_TRUE(mMessages.Messages().empty()) << "the pair is listed";
    // Each call differs from the listed pair in one half only, so both the object and the item
    // have to match before a gift is held back.
    OruScriptMgr::GiveItem(10, 4);
    OruScriptMgr::GiveItem(11, 3);
    EXPECT_EQ(mMessages.Count(kMsgID_AddTriple), 2u);

    // Slots 32 to 63 live in the high word: slot 40 is its bit 40 - 32 = 8. The second row sets
    // bit 8 of the low word instead, which would wrongly match if the slot were merely wrapped to
    // 32 bits. Slot 64 is past both words and gives false even with every bit set.
    const struct {
        uint32_t low, high, slot;
        bool set;
    } masks[] = {
        {0, 1u << 8, 40, true},  {1u << 8, 0, 40, false}, {1u << 8, 0, 8, true},
        {0, 1u << 31, 63, true}, {~0u, ~0u, 64, false},
    };
    for (const auto& m : masks) {
        EXPECT_EQ(OruScriptMgr::IsSlotInMask(m.low, m.high, m.slot), m.set) << m.slot;
    }
    KvGameMessage* message = KvGameMessage::Create(kMsgID_StatusLine);
    OruScriptMgr::SetRecipientMask(message, 0x5u, 0x100u);
    // The high word moves up by 32 bits, so 0x5 and 0x100 make 0x0000010000000005. The cast has to
    // come before the shift, as a 32-bit value cannot be shifted by 32.
    EXPECT_EQ(message->GetRecipients(), (uint64_t{0x100} << 32) | 0x5u);
    message->RemoveRef();
}

TEST_F(ScriptActionsTest, TheFlagSettersChangeOnlyTheObjectsTheyName) {
    ScrTestObject* soldier = mWorld.AddObject(10, KvVector3());
    OruScriptMgr::SetDamageable(10, false);
    OruScriptMgr::SetDamageable(10, true);
    OruScriptMgr::SetPerceivable(10, false);
    OruScriptMgr::SetPerceivable(55, false); // no such object
    EXPECT_EQ(soldier->mDamageable, 1);
    EXPECT_EQ(soldier->mInAwareness, 0);
}

// Action 111 takes a block id from the top of the stack and the key of a unit under it. Two blocks
// with four soldiers each make eight runs, and each BeginBlock takes one id off the front of the
// event data. Runs and ids must therefore match one to one, or later runs would get the wrong
// soldier.
TEST_F(ScriptActionsTest, ALoopBindsEachSoldierInTurnAndACasualtyBlockSeesItsCasualty) {
    // Two per-soldier blocks of id 4, which keep themselves for their next runs; the start block
    // loops over fire team "_Alpha".
    Load({{4, OruScriptMgr::kScriptEvent_EachSoldier, {5}, {ScrAct(13), ScrAct(kTell)}},
          {4, OruScriptMgr::kScriptEvent_EachSoldier, {6}, {ScrAct(13), ScrAct(kTell)}},
          {-1, OruScriptMgr::kScriptEvent_Casualty, {7}, {ScrAct(13), ScrAct(kTell)}},
          {-1, OruScriptMgr::kScriptEvent_ScriptsStarted, {}, {ScrInt(2), ScrInt(4), ScrAct(111)}}});
    mScript.GetUnitAddresses()[2] = OruScriptMgr::MakeUnitAddress(0, 0, 0);
    mScript.StartScripts();
    EXPECT_EQ(mScript.mToldObjects, (std::vector<int32_t>{10, 11, 12, 13, 10, 11, 12, 13}));
    // Key 5 belongs to the first block alone. Ending at 13 shows that its runs took 10 to 13 in
    // order rather than sharing them in turn with the block bound to key 6.
    EXPECT_EQ(mScript.GetObjectIds().at(5), 13) << "the last run's soldier stays bound";
    EXPECT_TRUE(mScript.GetEventData().empty());

    mScript.mToldObjects.clear();
    KvGameMessage* casualty = KvGameMessage::Create(kMsgID_SoldierCasualty);
    casualty->AddLong(1234);
    casualty->AddLong(0);
    casualty->AddUChar(1);
    // The block was written with only its first word, 7. BeginBlock binds the second word under
    // the first, so the casualty's id has to reach that second word before the block runs.
    mScript.HandleCasualty(casualty);
    casualty->RemoveRef();
    mScript.RunQueue();
    EXPECT_EQ(mScript.mToldObjects, std::vector<int32_t>{1234});
    EXPECT_EQ(mScript.GetObjectIds().at(7), 1234);
}

TEST_F(ScriptActionsTest, AResetEmptiesTheLoopsQueueSoTheNextMissionTakesNoStaleSoldier) {
    Load({{4, OruScriptMgr::kScriptEvent_EachSoldier, {5}, {ScrAct(kTell)}}});
    mScript.GetUnitAddresses()[2] = OruScriptMgr::MakeUnitAddress(0, 0, 0);
    mScript.PushOperand(2);
    mScript.PushOperand(4);
    // Calling the action directly, outside a running script, queues the runs but starts none. The
    // four soldiers therefore stay in the event data for the reset to clear.
    mScript.ExecuteAction(111);
    ASSERT_EQ(mScript.GetEventData().size(), 4u);
    mScript.Reset();
    EXPECT_TRUE(mScript.GetEventData().empty());
    // The next mission's loop block runs without a soldier of the last one.
    Load({{4, OruScriptMgr::kScriptEvent_EachSoldier, {5}, {ScrAct(kTell)}}});
    // Queued by hand, with no event data beside it. BeginBlock finds the list empty and binds
    // nothing, so -1 is told; had the old list survived, soldier 10 would have been bound.
    mScript.QueueBlock(BlockWithId(4));
    mScript.RunQueue();
    EXPECT_EQ(mScript.mToldObjects, (std::vector<int32_t>{-1}));
}

TEST_F(ScriptActionsTest, AtTheEndOfARunBlocksAreDeletedKeptOrReArmedAndTheTemporariesGo) {
    const std::vector<CodeItem> keep = {ScrAct(13)};
    const uint32_t half = static_cast<uint32_t>(ScrFloatWord(0.5f));
    // Each id is 100 plus the event type, save 112, a second block of type 2. Types 0, 3, 38 and
    // 39 are deleted even though their code asks to be kept. Of the type 2 blocks, 102 asks and
    // stays, while 112 does not ask and goes. Timer block 101 is left out of this queue and runs
    // later, when its timer falls due.
    Load({{100, 0, {}, keep},
          {103, 3, {}, keep},
          {138, 38, {}, keep},
          {139, 39, {}, keep},
          {101, 1, {half}, keep},
          {102, 2, {5}, keep},
          {112, 2, {6}, {}}});
    for (const int32_t id : {100, 103, 138, 139, 101, 102, 112}) {
        mScript.ActivateBlocks(id);
    }
    // Three temporary bindings and two strings made while a block runs.
    mScript.BindTempObject(10);
    mScript.BindTempUnit(0x01000000u);
    mScript.BindTempZone(4);
    mScript.MakeTempString(KvString("a"));
    mScript.MakeTempString(KvString("b"));
    for (const int32_t id : {100, 103, 138, 139, 102, 112}) {
        mScript.QueueBlock(BlockWithId(id));
    }
    mScript.RunQueue();
    for (const int32_t id : {100, 103, 138, 139, 112}) {
        EXPECT_EQ(BlockWithId(id), nullptr) << id;
    }
    ASSERT_NE(BlockWithId(102), nullptr);
    EXPECT_EQ(mScript.GetFiledBlocks(2), std::vector<Block*>{BlockWithId(102)}) << "kept and still filed";
    for (int32_t k = OruScriptMgr::kFirstTempId; k < OruScriptMgr::kFirstTempId + 3; ++k) {
        // A temporary id may sit in any of the three maps, so the counts are added and the sum
        // must be zero.
        EXPECT_EQ(mScript.GetObjectIds().count(k) + mScript.GetUnitAddresses().count(k) +
                      mScript.GetLocationAliases().count(k),
                  0u)
            << k;
    }
    KvString text;
    EXPECT_FALSE(mScript.FindString(OruScriptMgr::kFirstTempId, text));
    EXPECT_FALSE(mScript.FindString(OruScriptMgr::kFirstTempId + 1, text));
    // Clearing the entries also sets both counters back, so the next object and the next string
    // get the first temporary id again.
    EXPECT_EQ(mScript.BindTempObject(10), OruScriptMgr::kFirstTempId);
    EXPECT_EQ(mScript.MakeTempString(KvString("c")), OruScriptMgr::kFirstTempId);

    // The kept timer block, due 1.0 s after its start, comes round again 1.0 s after its run.
    mScript.AdvanceScriptTime(1.0f);
    // The delay word of 0.5 was raised to 1.0, so the timer is due at script time 1.0. Firing it
    // takes the old record away, and the end of the block's run adds a new one due at 1.0 + 1.0 =
    // 2.0, which leaves exactly one.
    mScript.FireDueTimers();
    mScript.RunQueue();
    ASSERT_EQ(mScript.GetTimers().size(), 1u);
    EXPECT_EQ(mScript.GetTimers()[0].mId, -1);
    EXPECT_FLOAT_EQ(mScript.GetTimers()[0].mDelay, 1.0f);
    EXPECT_FLOAT_EQ(mScript.GetTimers()[0].mDue, 2.0f);
}

TEST_F(ScriptActionsTest, VariablesHandlesAliasesAndTimers) {
    // Action 4 adds one and action 5 takes one away, with an unset variable counting as 0:
    // variable 3 becomes 1 and variable 4, lowered twice, -2. Action 3 sets 8 to 40 before action
    // 4 raises it to 41. Action 2 sets a flag, and action 0 starts a timer from an id and a delay.
    RunCode({ScrInt(3),  ScrAct(4),     ScrInt(4), ScrAct(5), ScrInt(4),    ScrAct(5),     ScrInt(8),
             ScrInt(40), ScrAct(3),     ScrInt(8), ScrAct(4), ScrInt(2),    ScrBool(true), ScrAct(2),
             ScrInt(5),  ScrFlt(0.25f), ScrAct(0), ScrInt(9), ScrFlt(5.0f), ScrAct(0)});
    EXPECT_EQ(mScript.GetIntVariables(), (std::map<int32_t, int32_t>{{3, 1}, {4, -2}, {8, 41}}));
    EXPECT_EQ(mScript.GetBoolVariables(), (std::map<int32_t, bool>{{2, true}}));
    ASSERT_EQ(mScript.GetTimers().size(), 2u);
    EXPECT_EQ(mScript.GetTimers()[0].mId, 5);
    EXPECT_FLOAT_EQ(mScript.GetTimers()[0].mDue, 1.0f) << "a quarter second waits one";
    EXPECT_FLOAT_EQ(mScript.GetTimers()[1].mDue, 5.0f);

    // Two timers of one id stop together.
    RunCode({ScrInt(6), ScrFlt(2.0f), ScrAct(0), ScrInt(7), ScrFlt(2.0f), ScrAct(0), ScrInt(6), ScrFlt(3.0f),
             ScrAct(0), ScrInt(6), ScrAct(1)});
    ASSERT_EQ(mScript.GetTimers().size(), 1u);
    EXPECT_EQ(mScript.GetTimers()[0].mId, 7);

    RunCode({ScrInt(10), ScrInt(20), ScrAct(119), ScrInt(11), ScrInt(10), ScrAct(119), ScrInt(12), ScrInt(-1),
             ScrAct(119)});
    // The target is resolved when the alias is made: 11 is pointed at 10, which already stands for
    // 20, so 20 is stored. The target -1 stores nothing, and 12 is absent.
    EXPECT_EQ(mScript.GetLocationAliases(), (std::map<int32_t, int32_t>{{10, 20}, {11, 20}}));

    mScript.Reset();
    // RunCode is no use here, since its reset comes right before the start and leaves no place to
    // bind the handles that the block copies from.
    Load({{-1,
           38,
           {},
           {ScrInt(2), ScrInt(1), ScrAct(6), ScrInt(3), ScrInt(9), ScrAct(8), ScrInt(2), ScrInt(1),
            ScrAct(10)}}});
    mScript.GetUnitAddresses()[1] = 0x01FFFF00u;
    mScript.GetObjectIds()[1] = 10;
    mScript.GetObjectIds()[2] = 20;
    mScript.StartScripts();
    // Action 6 copies unit 1 to key 2, and action 10 replaces object 2, formerly 20, with object
    // 1. Action 8 names the unbound source 9, and key 3 appears in neither map.
    EXPECT_EQ(mScript.GetUnitAddresses(), (std::map<int32_t, uint32_t>{{1, 0x01FFFF00u}, {2, 0x01FFFF00u}}));
    EXPECT_EQ(mScript.GetObjectIds(), (std::map<int32_t, int32_t>{{1, 10}, {2, 10}}));
}

TEST_F(ScriptActionsTest, CallsAndLoopsQueueTheirBlocksWhetherOrNotTheyAreActive) {
    const std::vector<CodeItem> push = {ScrInt(500)};
    // Does what RunCode does, but with the callable and loop blocks loaded beside the start block
    // and the units bound in between. The told units are cleared by hand because they belong to
    // the test's subclass.
    const auto run = [&](const std::vector<CodeItem>& start) {
        mScript.Reset();
        mScript.mToldUnits.clear();
        Load({{50, OruScriptMgr::kScriptEvent_Called, {}, push},
              {50, OruScriptMgr::kScriptEvent_Called, {}, {ScrInt(501)}},
              {51, OruScriptMgr::kScriptEvent_EachTeam, {8}, {ScrAct(13), ScrAct(kTell)}},
              {52, OruScriptMgr::kScriptEvent_EachPlatoon, {8}, {ScrAct(13), ScrAct(kTell)}},
              {53, OruScriptMgr::kScriptEvent_EachCompany, {8}, {ScrAct(13), ScrAct(kTell)}},
              {-1, 38, {}, start}});
        // An address holds company, platoon and team in its top three bytes, and 0xFF stands for
        // the whole level: platoon 0 of company 0 is 0x0000FF00.
        mScript.GetUnitAddresses()[1] = OruScriptMgr::MakeUnitAddress(0, 0, 0xFF);
        mScript.GetUnitAddresses()[2] = OruScriptMgr::MakeUnitAddress(0, 0xFF, 0xFF);
        mScript.GetUnitAddresses()[3] = OruScriptMgr::MakeUnitAddress(9, 0xFF, 0xFF); // no such company
        mScript.StartScripts();
        std::vector<uint32_t> words(static_cast<size_t>(mScript.GetOperandCount()));
        for (auto it = words.rbegin(); it != words.rend(); ++it) {
            *it = mScript.PopOperand();
        }
        return words;
    };
    // A call queues its blocks and does not wait for them. The caller pushes its 7 first, and only
    // then do both blocks of id 50 run, in the order they were loaded.
    EXPECT_EQ(run({ScrInt(50), ScrAct(107), ScrInt(7)}), (std::vector<uint32_t>{7, 500, 501}));
    EXPECT_EQ(run({ScrBool(false), ScrInt(50), ScrAct(108), ScrInt(7)}), std::vector<uint32_t>{7});
    // On a true word action 108 queues the blocks and also ends the caller, so 7 is missing here;
    // on the false word above it does neither.
    EXPECT_EQ(run({ScrBool(true), ScrInt(50), ScrAct(108), ScrInt(7)}), (std::vector<uint32_t>{500, 501}));
    EXPECT_EQ(run({ScrInt(49), ScrAct(107)}), std::vector<uint32_t>{});

    run({ScrInt(53), ScrAct(112)});
    EXPECT_EQ(mScript.mToldUnits, (std::vector<uint32_t>{0x00FFFF00u, 0x01FFFF00u}));
    run({ScrInt(2), ScrInt(52), ScrAct(113)});
    EXPECT_EQ(mScript.mToldUnits, (std::vector<uint32_t>{0x0000FF00u, 0x0001FF00u}));
    run({ScrInt(1), ScrInt(51), ScrAct(114)});
    EXPECT_EQ(mScript.mToldUnits, (std::vector<uint32_t>{0x00000000u, 0x00000100u}));
    // An unbound unit, and an address past the organisation, queue nothing.
    run({ScrInt(4), ScrInt(52), ScrAct(113), ScrInt(3), ScrInt(52), ScrAct(113), ScrInt(3), ScrInt(51),
         ScrAct(114)});
    EXPECT_TRUE(mScript.mToldUnits.empty());
    // Addresses left here without a queued run would be handed to the next loop's blocks.
    EXPECT_TRUE(mScript.GetEventData().empty());
}

TEST_F(ScriptActionsTest, ATextGoesAsItsResourceIdOnlyWhenTheStringManagerHasATextForIt) {
    // String table 12: entry 0 "Hello", entry 1 empty.
    ScrTestStrings strings(12, {"Hello", ""});
    ASSERT_TRUE(strings.mLoaded);
    mWorld.Script().mTable = 12;
    OruCompiledScriptWriter writer;
    writer.AddString(5, "?Hello");
    writer.AddString(7, "plain");
    writer.AddString(9, "?Nothing to say");
    ASSERT_TRUE(mScript.LoadCompiledScript(writer.Letters().c_str()));
    const struct {
        int32_t id;
        // Only string 5 passes: it has the leading question mark and its text is in the table.
        // String 7 lacks the mark, 9 has no matching entry, and 42 was never written. The refused
        // ones must leave the message without parameters.
        bool sent;
    } cases[] = {{5, true}, {7, false}, {9, false}, {42, false}};
    for (const auto& c : cases) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_StatusLine);
        EXPECT_EQ(mScript.AddTextParams(message, c.id), c.sent) << c.id;
        ASSERT_EQ(message->GetParamCount(), c.sent ? 2 : 0) << c.id;
        if (c.sent) {
            EXPECT_EQ(message->GetParam(0)->GetClassId(), kClassId_KvUInt);
            // The table number sits above the low 20 bits and the entry number within them: table
            // 12, entry 0 gives 12582912.
            EXPECT_EQ(message->GetParam(0)->GetUInt(), 12u << 20);
            EXPECT_STREQ(message->GetParam(1)->GetStr(), "");
        }
        message->RemoveRef();
    }
}

TEST_F(ScriptActionsTest, TheAppendersTheActionsUseMakeOneParameterOfTheirClassEach) {
    KvGameMessage* message = KvGameMessage::Create(kMsgID_StatusLine);
    message->AddBool(1);
    message->AddUChar(2);
    message->AddUShort(3);
    message->AddInt(-4);
    message->AddUInt(5);
    message->AddLong(-6);
    message->AddULong(7);
    message->AddFloat(8.5f);
    message->AddStr("");
    message->AddFloat3(1.0f, 2.0f, 3.0f);
    const uint16_t classes[] = {kClassId_KvBool, kClassId_KvUChar, kClassId_KvUShort, kClassId_KvInt,
                                kClassId_KvUInt, kClassId_KvLong,  kClassId_KvULong,  kClassId_KvFloat,
                                kClassId_KvStr,  kClassId_KvFloat3};
    // Compared as plain numbers as well, so that renumbering a class id shows up here even when
    // the appenders and the constants still agree. The order follows the calls above, which is why
    // 14 comes after 17.
    const uint16_t ids[] = {1, 5, 7, 8, 9, 10, 11, 12, 17, 14};
    ASSERT_EQ(message->GetParamCount(), 10);
    for (int32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(message->GetParam(i)->GetClassId(), classes[i]) << i;
        EXPECT_EQ(classes[i], ids[i]) << i;
        // One reference means that the message alone holds the parameter, so releasing the message
        // releases it too.
        EXPECT_EQ(message->GetParam(i)->GetRefCount(), 1) << i;
    }
    EXPECT_EQ(message->GetParam(3)->GetInt(), -4);
    EXPECT_EQ(message->GetParam(5)->GetLong(), -6);
    EXPECT_STREQ(message->GetParam(8)->GetStr(), "");
    message->RemoveRef();
}

TEST(ScriptFleeTest, AFleeingSoldierDropsHisBehavioursAndFleesAtAlertness4) {
    AIPlatoon platoon;
    AIFireTeam* alpha = platoon.AddFireTeam(0, 0, KvString("_Alpha"), true);
    AIFireTeam* bravo = platoon.AddFireTeam(0, 1, KvString("_Bravo"), true);
    for (int32_t m = 0; m < 2; ++m) {
        alpha->AddSoldier(0, m, KvString("a"), 10 + m);
    }
    bravo->AddSoldier(1, 0, KvString("b"), 20);
    for (AISoldier* soldier : {alpha->GetMember(0), alpha->GetMember(1), bravo->GetMember(0)}) {
        soldier->GetBehaviors()->PushFront(new DelayBehavior());
        // Pushed last, so this behaviour is on top, with the delay beneath it. Both must go when
        // the soldier flees.
        soldier->GetBehaviors()->PushFront(new ProbeBehavior());
    }
    OruScriptMgr::SoldierFlee(alpha->GetMember(0));
    EXPECT_EQ(alpha->GetMember(0)->GetTopBehaviorType(), 25);
    EXPECT_EQ(alpha->GetMember(0)->GetBehaviors()->GetTypedAt(1), nullptr) << "the rest is gone";
    // His team mate still has his own top behaviour: SoldierFlee reaches one soldier, not the
    // team.
    EXPECT_EQ(alpha->GetMember(1)->GetTopBehaviorType(), 20);
    // Covers both teams, including the soldier who is fleeing already. He must again end with a
    // single behaviour, not a second one stacked on the first.
    OruScriptMgr::PlatoonFlee(&platoon);
    for (AISoldier* soldier : {alpha->GetMember(0), alpha->GetMember(1), bravo->GetMember(0)}) {
        EXPECT_TRUE(soldier->IsFleeing());
        EXPECT_EQ(soldier->GetBehaviors()->GetTypedAt(1), nullptr);
    }
    // A null soldier, team or platoon must be passed over without effect.
    OruScriptMgr::SoldierFlee(nullptr);
    OruScriptMgr::TeamFlee(nullptr);
    OruScriptMgr::PlatoonFlee(nullptr);
}

TEST_F(ScriptActionsTest, TheWithdrawnTestsPassAUnitOnlyWhenNoMemberHasTheFlag) {
    for (const int32_t id : {10, 11, 12, 13, 14, 20}) {
        mWorld.AddObject(id, KvVector3());
    }
    const uint32_t alpha = OruScriptMgr::MakeUnitAddress(0, 0, 0);
    const uint32_t bravo = OruScriptMgr::MakeUnitAddress(0, 0, 1);
    const uint32_t players = OruScriptMgr::MakeUnitAddress(0, 0, 0xFF);
    const uint32_t company = OruScriptMgr::MakeUnitAddress(0, 0xFF, 0xFF);
    const uint32_t empty = OruScriptMgr::MakeUnitAddress(1, 0xFF, 0xFF);
    // The test passes when no member's flag equals the given value. All flags here are 0, so
    // asking for 1 passes and asking for 0 fails.
    EXPECT_TRUE(mScript.NoTeamMemberFlagEquals(alpha, 1));
    EXPECT_FALSE(mScript.NoTeamMemberFlagEquals(alpha, 0));
    // Soldier 14 is the whole of the second team. Flagging him fails that team, its platoon and
    // its company, as one member is enough at each level, while the first team still passes.
    static_cast<OruSimController*>(mWorld.mObjects.GetObject(14))->mRemoved = 1;
    EXPECT_TRUE(mScript.NoTeamMemberFlagEquals(alpha, 1));
    EXPECT_FALSE(mScript.NoTeamMemberFlagEquals(bravo, 1));
    EXPECT_FALSE(mScript.NoPlatoonMemberFlagEquals(players, 1));
    EXPECT_FALSE(mScript.NoCompanyMemberFlagEquals(company, 1));
    EXPECT_TRUE(mScript.NoCompanyMemberFlagEquals(empty, 1)) << "a company of no members passes";
}

} // namespace
