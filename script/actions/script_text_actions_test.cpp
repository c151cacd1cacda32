// The actions that talk to the players and change the mission's goals, map and settings: the
// messages they build, byte for byte in their parameters, and when they build none.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/files/actor_file.h"
#include "foundation/maths/random.h"
#include "foundation/memory/class_ids.h"
#include "framework/console/console.h"
#include "framework/console/console_command.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "script/compiled/compiled_script_writer.h"
#include "script/oru_script_mgr.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/script/script_test_world.h"

namespace {

// Where the simulation would find a room: room 7 everywhere, noting each point asked.
class ScrTestRooms final : public OruDefaultSimulationMgr {
public:
    // The initialiser saves the current manager before the body replaces it, and the destructor
    // puts it back. Copying is disabled because a second object would restore the pointer twice.
    ScrTestRooms() : mPrevious(gIOruSimulationMgr) { gIOruSimulationMgr = this; }
    ~ScrTestRooms() { gIOruSimulationMgr = mPrevious; }
    ScrTestRooms(const ScrTestRooms&) = delete;
    ScrTestRooms& operator=(const ScrTestRooms&) = delete;
    int16_t GetRoomIdAt(const KvVector3& point) const override {
        mAsked.push_back(point);
        return mRoom;
    }
    // Mutable because the lookup that fills it is const. Run does not clear it, so it gathers
    // points over a whole test.
    mutable std::vector<KvVector3> mAsked;
    // Tests set this to -1 to act out a point that lies in no room.
    int16_t mRoom = 7;

private:
    IOruSimulationMgr* mPrevious;
};

// The table number sits above the low 20 bits, which hold the entry. kTable is entry 0 of table 12
// and kTable + 1 is entry 1.
constexpr uint32_t kTable = 12u << 20;

// Slots 0 to 3 play, slot 0 serves. Company 0 "Alpha Co" (slots 1 and 2) has platoon "_Platoon"
// of fire team {10, 11, 12}; company 1 "Bravo Co" has slot 3. String table 12 holds "Win!", an
// empty text and "Go".
class ScriptTextActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        MPCompanyRecord* alpha = mWorld.AddCompany("Alpha Co");
        // Only this company has its flag set, which PlatoonComment needs before it searches a
        // company's platoons.
        alpha->mFlag = 1;
        ScrTestWorld::AddTeam(ScrTestWorld::AddPlatoon(alpha, "_Platoon"), "_Alpha", {10, 11, 12});
        mWorld.AddCompany("Bravo Co");
        mPreviousGroups = gKvRecipientGroups;
        // The groups pointer is global, so the previous one is kept and put back in TearDown.
        gKvRecipientGroups = &mWorld.mRules;
        mWorld.mRules.SetLocalPlayer(0);
        mWorld.mRules.SetGroupOwner(0, 1);
        for (int8_t slot = 0; slot < 4; ++slot) {
            mWorld.mRules.AddToGroup(slot, 1, 1);
        }
        // These memberships give the masks the tests expect: slots 1 and 2 make 0x6 for company 0,
        // slot 3 makes 0x8 for company 1, and the four slots together make 0xF. Slot 0 belongs to
        // no company, so the losers against company 0 are 0x9.
        mWorld.mRules.AddToCompany(0, 1, 1);
        mWorld.mRules.AddToCompany(0, 2, 1);
        mWorld.mRules.AddToCompany(1, 3, 1);
        mWorld.Script().mTable = 12;
        ScriptObjective plain;
        plain.mScriptId = 1;
        plain.mText = KvString("Open the gate");
        // The three objectives cover three sources of text: a literal string, a table entry that
        // is empty, and a table entry with words in it.
        ScriptObjective empty;
        empty.mScriptId = 2;
        empty.mStringId = static_cast<int32_t>(kTable + 1);
        ScriptObjective localised;
        localised.mScriptId = 3;
        localised.mStringId = static_cast<int32_t>(kTable);
        for (const ScriptObjective& objective : {plain, empty, localised}) {
            mWorld.Script().mObjectives.Add(objective);
        }
        SetupFileZoneEntry point;
        point.mScriptId = 4;
        point.mType = 1;
        point.mPoint = 77;
        point.mPos0 = KvVector3(1.0f, 2.0f, 3.0f);
        // Only the second corner is set. The tests expect a midpoint of (5, 10, 2), which puts the
        // first corner at the origin.
        SetupFileZoneEntry box;
        box.mScriptId = 5;
        box.mType = 0;
        box.mPoint = 78;
        box.mPos1 = KvVector3(10.0f, 20.0f, 4.0f);
        // This zone has a script id but no marker number, so actions on it are expected to send
        // nothing.
        SetupFileZoneEntry unmarked;
        unmarked.mScriptId = 6;
        for (const SetupFileZoneEntry& zone : {point, box, unmarked}) {
            mWorld.Setup().mZones.Add(zone);
        }
    }
    void TearDown() override { gKvRecipientGroups = mPreviousGroups; }

    // Runs one start block of this code, after the bindings the tests share.
    void Run(const std::vector<CodeItem>& code) {
        // Messages and script state are cleared first, so a test can call Run repeatedly and see
        // just the latest run. Pointers taken from the recorder should be read before the next
        // call.
        mMessages.Clear();
        mScript.Reset();
        OruCompiledScriptWriter writer;
        // String ids 1 to 3 name texts and begin with a question mark; 4 to 8 are plain file
        // names.
        writer.AddString(1, "?Win!");
        writer.AddString(2, "?Quiet");
        writer.AddString(3, "?Go");
        writer.AddString(4, "radio_check");
        writer.AddString(5, "c_sound");
        writer.AddString(6, "b_sound");
        writer.AddString(7, "a_sound");
        writer.AddString(8, "end.avi");
        writer.AddBlock(-1, OruScriptMgr::kScriptEvent_ScriptsStarted, {}, code);
        // A failed ASSERT in a helper leaves the helper, not the test, so the script would then
        // not be started and the test's own checks would fail after it.
        ASSERT_TRUE(mScript.LoadCompiledScript(writer.Letters().c_str()));
        // Handles 20 and 21 stand for the two whole companies. They are bound before StartScripts,
        // since the block runs inside that call and looks them up at once.
        mScript.GetUnitAddresses()[20] = OruScriptMgr::MakeUnitAddress(0, 0xFF, 0xFF);
        mScript.GetUnitAddresses()[21] = OruScriptMgr::MakeUnitAddress(1, 0xFF, 0xFF);
        mScript.StartScripts();
    }
    std::vector<uint16_t> Ids() const {
        std::vector<uint16_t> ids;
        for (const TsRecordedMessage& message : mMessages.Messages()) {
            ids.push_back(message.id);
        }
        return ids;
    }
    // Reduces a message to the class ids of its parameters, so that one comparison checks their
    // number, types and order.
    static std::vector<uint16_t> Classes(const TsRecordedMessage& message) {
        std::vector<uint16_t> classes;
        for (int32_t i = 0; i < message.ParamCount(); ++i) {
            classes.push_back(message.Param(i)->GetClassId());
        }
        return classes;
    }

    TsRecordingMessageMgr mMessages;
    ScrTestWorld mWorld;
    // The order sets the entry numbers: "Win!" is 0, the empty text is 1 and "Go" is 2.
    ScrTestStrings mStrings{12, {"Win!", "", "Go"}};
    ScrTestRooms mRooms;
    OruScriptMgr mScript;
    IKvRecipientGroups* mPreviousGroups = nullptr;
};

TEST_F(ScriptTextActionsTest, EachMessageCarriesItsParametersInOrderToItsRecipients) {
    // Short names keep each row of expected parameter classes readable on one line.
    constexpr uint16_t U = kClassId_KvUInt, S = kClassId_KvStr, F = kClassId_KvFloat, B = kClassId_KvBool,
                       I = kClassId_KvInt, V = kClassId_KvFloat3, UL = kClassId_KvULong,
                       US = kClassId_KvUShort;
    // Code items run from left to right. Operands are pushed before their action and popped from
    // the right, so the text for action 19 comes first and the company last. A mask of 0xF means
    // everyone and 0x6 the players of company 0.
    const struct {
        const char* what;
        std::vector<CodeItem> code;
        uint16_t id;
        std::vector<uint16_t> classes;
        uint64_t recipients;
    } cases[] = {
        {"a text line", {ScrStr(1), ScrAct(17)}, kMsgID_TextLine, {U, S}, 0xF},
        {"a text line to a company", {ScrStr(1), ScrInt(20), ScrAct(19)}, kMsgID_TextLine, {U, S}, 0x6},
        {"a timed text", {ScrStr(1), ScrFlt(2.5f), ScrAct(31)}, kMsgID_StatusLine, {U, S, F, B, B}, 0xF},
        {"a sound", {ScrStr(4), ScrFlt(0.7f), ScrAct(95)}, kMsgID_PlaySound, {V, B, B, F, S, F, B}, 0xF},
        {"the win's no-harm flag", {ScrStr(1), ScrAct(20)}, kMsgID_SetInvulnerable, {B}, 0xF},
        {"a company's result", {ScrInt(20), ScrStr(1), ScrAct(124)}, kMsgID_MissionResultCode, {I}, 0x6},
        {"an added objective", {ScrInt(9), ScrAct(54)}, kMsgID_AddObjective, {I}, 0xF},
        {"a removed objective", {ScrInt(9), ScrAct(55)}, kMsgID_RemoveObjective, {I}, 0xF},
        {"a completed objective", {ScrInt(9), ScrAct(56)}, kMsgID_ObjectiveStateOne, {I}, 0xF},
        {"a failed objective", {ScrInt(9), ScrAct(57)}, kMsgID_ObjectiveStateTwo, {I}, 0xF},
        {"an objective to a company", {ScrInt(9), ScrInt(20), ScrAct(120)}, kMsgID_AddObjective, {I}, 0x6},
        {"the objective's captioned line",
         {ScrInt(1), ScrAct(56)},
         kMsgID_StatusLine,
         {U, S, F, B, B, U, S},
         0xF},
        {"a marker", {ScrInt(4), ScrBool(false), ScrAct(135)}, kMsgID_AddMapMarker, {UL, B, UL}, 0xF},
        {"a marker to a company",
         {ScrInt(4), ScrBool(false), ScrInt(20), ScrAct(136)},
         kMsgID_AddMapMarker,
         {UL, B, UL},
         0x6},
        {"a hidden marker", {ScrInt(4), ScrAct(137)}, kMsgID_RemoveMapMarker, {UL}, 0xF},
        {"a marker's effect",
         {ScrInt(5), ScrBool(true), ScrAct(135)},
         kMsgID_StartEffect,
         {S, V, V, US},
         0xF},
        {"the weather", {ScrInt(1), ScrAct(101)}, kMsgID_Weather, {I, F, F}, 0xF},
        {"a company's counter", {ScrInt(20), ScrInt(9), ScrAct(45)}, kMsgID_SetCompanyValue, {UL, I}, 0xF},
        {"unlimited ammunition", {ScrAct(78)}, kMsgID_SetUnlimitedAmmo, {B}, 0xF},
        {"the fog",
         {ScrInt(1), ScrInt(2), ScrInt(3), ScrFlt(4.0f), ScrFlt(5.0f), ScrAct(91)},
         kMsgID_Fog,
         {B, U, U, U, F, F},
         0xF},
        {"the sight distance", {ScrFlt(30.0f), ScrAct(102)}, kMsgID_SpottingDistance, {F}, 0xF},
        {"the end movie", {ScrStr(8), ScrAct(130)}, kMsgID_ScriptFileName, {S}, 0xF},
    };
    for (const auto& c : cases) {
        Run(c.code);
        // The lookup is by id because many actions send more than one message: ending the mission
        // also sends a text and a signal sound, for instance.
        const TsRecordedMessage* message = mMessages.Find(c.id);
        // ASSERT is needed here, since the checks below read through the pointer.
        ASSERT_NE(message, nullptr) << c.what;
        EXPECT_EQ(Classes(*message), c.classes) << c.what;
        EXPECT_EQ(message->recipients, c.recipients) << c.what;
    }

    // The values, where the message carries more than its class says.
    Run({ScrStr(1), ScrFlt(2.5f), ScrAct(31)});
    const TsRecordedMessage* timed = mMessages.Find(kMsgID_StatusLine);
    // A text from the table travels as its id, with an empty string beside it.
    EXPECT_EQ(timed->Param(0)->GetUInt(), kTable);
    EXPECT_STREQ(timed->Param(1)->GetStr(), "");
    EXPECT_FLOAT_EQ(timed->Param(2)->GetFloat(), 2.5f);
    // The two flags are the speech flag and the caption flag; both are off for a plain timed text.
    EXPECT_FALSE(timed->Param(3)->GetBool());
    EXPECT_FALSE(timed->Param(4)->GetBool());
    Run({ScrInt(1), ScrInt(2), ScrInt(3), ScrFlt(4.0f), ScrFlt(5.0f), ScrAct(91), ScrAct(92)});
    // Action 92 takes no operands, so the single run yields two fog messages: one switched on with
    // the given values and one switched off with zeros.
    const std::vector<const TsRecordedMessage*> fogs = mMessages.WithId(kMsgID_Fog);
    ASSERT_EQ(fogs.size(), 2u);
    EXPECT_TRUE(fogs[0]->Param(0)->GetBool());
    // Distinct numbers show that popping in reverse has not turned the values round: the colours 1
    // to 3 and the distances 4 and 5 arrive in the order they were pushed.
    EXPECT_EQ(fogs[0]->Param(1)->GetUInt(), 1u);
    EXPECT_EQ(fogs[0]->Param(3)->GetUInt(), 3u);
    EXPECT_FLOAT_EQ(fogs[0]->Param(5)->GetFloat(), 5.0f);
    EXPECT_FALSE(fogs[1]->Param(0)->GetBool());
    EXPECT_FLOAT_EQ(fogs[1]->Param(4)->GetFloat(), 0.0f);
    Run({ScrInt(20), ScrInt(9), ScrAct(45), ScrStr(8), ScrAct(130)});
    // The class list would not show a wrong counter or file name, so the values are read here.
    EXPECT_EQ(mMessages.Find(kMsgID_SetCompanyValue)->Param(1)->GetInt(), 9);
    EXPECT_STREQ(mMessages.Find(kMsgID_ScriptFileName)->Param(0)->GetStr(), "end.avi");
}

TEST_F(ScriptTextActionsTest, TheMissionEndsOnceAndATextWithoutAStringSendsNoTextYetEndsIt) {
    // Both endings run in the same block. The second finds the countdown active, so there is one
    // set of messages and the result code of action 20 stays. The sound in the list is the signal
    // that goes with a text that was sent.
    Run({ScrStr(1), ScrAct(20), ScrStr(3), ScrAct(21)});
    EXPECT_EQ(Ids(), (std::vector<uint16_t>{kMsgID_StatusLine, kMsgID_PlaySound, kMsgID_SetInvulnerable}));
    EXPECT_EQ(mScript.GetResultCode(), 1) << "the second end does nothing";
    EXPECT_TRUE(mScript.IsEndCountdownActive());

    // String 2's text is empty, and 99 names no string.
    for (const int32_t text : {2, 99}) {
        Run({ScrStr(text), ScrAct(21)});
        // Neither the line nor its signal is sent, but the players are still made invulnerable and
        // the ending goes on.
        EXPECT_EQ(Ids(), std::vector<uint16_t>{kMsgID_SetInvulnerable}) << text;
        EXPECT_EQ(mScript.GetResultCode(), 2);
        // Clearing drops the messages of the start block, so the next check sees only what the
        // frames send.
        mMessages.Clear();
        // This leaves 0.1 s of the 3 second countdown, so no result may be sent yet; the next
        // frame uses up the rest.
        mScript.RunFrame(2.9f);
        EXPECT_TRUE(mMessages.Messages().empty());
        mScript.RunFrame(0.1f);
        ASSERT_NE(mMessages.Find(kMsgID_MissionResult), nullptr);
        EXPECT_EQ(mMessages.Find(kMsgID_MissionResult)->Param(0)->GetInt(), 2);
    }
}

TEST_F(ScriptTextActionsTest, AUnitsWinSplitsThePlayersAndCompanyWinsRecordOneWinnerOrNone) {
    // Pushed in the order unit, winners' text, losers' text, which UnitWinsMission pops from the
    // end.
    Run({ScrInt(20), ScrStr(1), ScrStr(3), ScrAct(24)});
    std::vector<std::pair<uint16_t, uint64_t>> sent;
    for (const TsRecordedMessage& message : mMessages.Messages()) {
        sent.emplace_back(message.id, message.recipients);
    }
    // The order is part of the check: each side's text is followed by its own signal, then come
    // the two result codes, and the invulnerable message for everyone closes the list.
    EXPECT_EQ(sent, (std::vector<std::pair<uint16_t, uint64_t>>{{kMsgID_StatusLine, 0x6},
                                                                {kMsgID_PlaySound, 0x6},
                                                                {kMsgID_StatusLine, 0x9},
                                                                {kMsgID_PlaySound, 0x9},
                                                                {kMsgID_MissionResultCode, 0x6},
                                                                {kMsgID_MissionResultCode, 0x9},
                                                                {kMsgID_SetInvulnerable, 0xF}}));
    // The winner's company index is recorded even though no name is, because the name needs a
    // multiplayer game with the right lobby kind.
    EXPECT_EQ(mScript.GetResultDetail(), 0);
    EXPECT_STREQ(mScript.GetResultText().Chars(), "") << "not a game of a company per player";

    // Every player in the winners' company: the losers' messages reach nobody.
    mWorld.mRules.AddToCompany(0, 0, 1);
    // With slots 0 and 3 added, the winners' mask is 0xF and the losers' mask becomes 0xF without
    // 0xF, which is 0.
    mWorld.mRules.AddToCompany(0, 3, 1);
    Run({ScrInt(20), ScrStr(1), ScrStr(3), ScrAct(24)});
    for (const TsRecordedMessage* result : mMessages.WithId(kMsgID_MissionResultCode)) {
        // Code 1 has to reach the four players, and the losers' code has to carry an empty mask
        // instead of falling back to everyone.
        EXPECT_EQ(result->recipients, result->Param(0)->GetInt() == 1 ? 0xFu : 0u);
    }
    for (const TsRecordedMessage* text : mMessages.WithId(kMsgID_StatusLine)) {
        // Inverting the winners' mask sets the high bits; this checks that none beyond the four
        // slots gets through.
        EXPECT_EQ(text->recipients & ~uint64_t{0xF}, 0u);
    }

    // The first win records company 0 and the second, by company 1, clears it again.
    Run({ScrInt(20), ScrStr(1), ScrAct(124), ScrInt(21), ScrStr(1), ScrAct(124)});
    EXPECT_EQ(mScript.GetResultDetail(), -1) << "two winners make none";
    EXPECT_STREQ(mScript.GetResultText().Chars(), "");
    EXPECT_FALSE(mScript.IsEndCountdownActive()) << "company results let the mission go on";
    // A loss sends code 2 but must not record the company as a winner.
    Run({ScrInt(21), ScrStr(1), ScrAct(125)});
    EXPECT_EQ(mMessages.Find(kMsgID_MissionResultCode)->Param(0)->GetInt(), 2);
    EXPECT_EQ(mScript.GetResultDetail(), -1);
}

TEST_F(ScriptTextActionsTest, SpeechAndSoundsPlayWhetherOrNotTheirTextIsShown) {
    // String 2 resolves to an empty text, so the line is dropped while the sound still goes out.
    // The operands are text, sound file and volume.
    Run({ScrStr(2), ScrStr(4), ScrFlt(0.8f), ScrAct(34)});
    ASSERT_EQ(Ids(), std::vector<uint16_t>{kMsgID_PlaySound});
    const TsRecordedMessage* speech = mMessages.Find(kMsgID_PlaySound);
    EXPECT_STREQ(speech->Param(4)->GetStr(), "radio_check");
    EXPECT_FLOAT_EQ(speech->Param(5)->GetFloat(), 0.8f);
    EXPECT_TRUE(speech->Param(6)->GetBool()) << "a spoken line";
    // With a text that has words the line is sent before the sound, and its fourth parameter marks
    // it as speech.
    Run({ScrStr(3), ScrStr(4), ScrFlt(0.8f), ScrAct(34)});
    EXPECT_EQ(Ids(), (std::vector<uint16_t>{kMsgID_StatusLine, kMsgID_PlaySound}));
    EXPECT_TRUE(mMessages.Find(kMsgID_StatusLine)->Param(3)->GetBool());

    // At a place: its centre, and the range flag only for a range.
    const struct {
        // The two rows differ only in the range, to show that the flag follows the value and not
        // the action.
        float range;
        bool given;
    } ranges[] = {{0.0f, false}, {5.0f, true}};
    for (const auto& r : ranges) {
        // An unresolved place must send nothing at all, not a sound at some default position.
        Run({ScrStr(4), ScrInt(40), ScrFlt(1.0f), ScrFlt(r.range), ScrAct(96)});
        EXPECT_TRUE(mMessages.Messages().empty()) << "location 40 resolves to nothing";
        // Location 5 is the box zone, which runs to (10, 20, 4), so its centre has x 5 and y 10.
        Run({ScrStr(4), ScrInt(5), ScrFlt(1.0f), ScrFlt(r.range), ScrAct(96)});
        const TsRecordedMessage* sound = mMessages.Find(kMsgID_PlaySound);
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->Param(0)->GetFloat3()[0], 5.0f) << "the box's midpoint";
        EXPECT_EQ(sound->Param(0)->GetFloat3()[1], 10.0f);
        EXPECT_TRUE(sound->Param(1)->GetBool());
        EXPECT_EQ(sound->Param(2)->GetBool(), r.given) << r.range;
        // The range is sent in both cases; only the flag before it tells whether it counts.
        EXPECT_FLOAT_EQ(sound->Param(3)->GetFloat(), r.range);
    }
}

TEST_F(ScriptTextActionsTest, ThePlatoonsCommentsAreDrawnFromThoseStillToPlay) {
    // K = 1 soldier of a kind, N = 2 of none.
    ActorFile kind;
    // A nonzero mReserved is what puts a soldier in PlatoonComment's count k. Soldier 10 gets this
    // record; 11 and 12 get the other and land in n.
    kind.mReserved = 1;
    ActorFile none;
    for (const int32_t id : {10, 11, 12}) {
        ScrTestObject* soldier = mWorld.AddObject(id, KvVector3());
        // Company 0, platoon 0, team 0 is where the fixture's team with these three ids was added.
        soldier->PlaceIn(0, 0, 0);
        soldier->mHuman.mActor = id == 10 ? &kind : &none;
    }
    const std::vector<CodeItem> comment = {ScrStr(5), ScrStr(6), ScrStr(7), ScrAct(97)};
    // The generator is shared by the whole program, so its seed is kept and restored at the end of
    // the test.
    const uint32_t seed = GetGlobalRandom().GetSeed();
    for (const int32_t draw : {0, 1, 2}) {
        uint32_t s = 1;
        // Looks for a seed whose first draw from 0 to 2 is the wanted one. This works because the
        // first comment has three candidates and draws from the same range; another draw from the
        // shared generator in between would shift the result.
        while (KvRandom(s).RangeInt(0, 2) != draw) {
            ++s;
        }
        GetGlobalRandom().Seed(s);
        // Despite its name this holds the comment three times. The third call finds nothing left,
        // which is why two sounds are expected.
        std::vector<CodeItem> twice = comment;
        twice.insert(twice.end(), comment.begin(), comment.end());
        twice.insert(twice.end(), comment.begin(), comment.end());
        Run(twice);
        std::vector<std::string> played;
        for (const TsRecordedMessage* sound : mMessages.WithId(kMsgID_PlaySound)) {
            played.emplace_back(sound->Param(4)->GetStr());
            EXPECT_FLOAT_EQ(sound->Param(5)->GetFloat(), 0.3f);
        }
        // Draw 1 plays b. Draws 0 and 2 both play c. Since k is 1, c and b then rule each other
        // out, so the second call has only a to offer and the third has an empty list.
        const std::vector<std::string> expected = draw == 1 ? std::vector<std::string>{"b_sound", "a_sound"}
                                                            : std::vector<std::string>{"c_sound", "a_sound"};
        EXPECT_EQ(played, expected) << "draw " << draw;
    }
    GetGlobalRandom().Seed(seed);
}

TEST_F(ScriptTextActionsTest, ObjectivesShowTheirTextWithACaption) {
    const struct {
        // Each row gives the objective, the action that changes its state, and the text id, own
        // text and caption id expected in the status line.
        int32_t objective;
        int32_t action;
        uint32_t text;
        const char* own;
        uint32_t caption;
    } cases[] = {
        {1, 56, 0xFFFFFFFFu, "Open the gate", 0x2600184u},
        {2, 56, 0xFFFFFFFFu, "", 0x2600184u}, // its localised text is empty
        {3, 57, kTable, "", 0x26001A9u},
    };
    for (const auto& c : cases) {
        Run({ScrInt(c.objective), ScrAct(c.action)});
        // The state change comes first, then the signal, then the line, which is the reverse of
        // the order used for plain texts.
        EXPECT_EQ(Ids(),
                  (std::vector<uint16_t>{static_cast<uint16_t>(c.action == 56 ? kMsgID_ObjectiveStateOne
                                                                              : kMsgID_ObjectiveStateTwo),
                                         kMsgID_PlaySound, kMsgID_StatusLine}))
            << c.objective;
        const TsRecordedMessage* line = mMessages.Find(kMsgID_StatusLine);
        // An objective with its own text sends all bits set in place of a table id, and one with a
        // usable table entry sends the id with an empty string. Objective 2 falls back to the
        // first form because its entry has no words.
        EXPECT_EQ(line->Param(0)->GetUInt(), c.text) << c.objective;
        EXPECT_STREQ(line->Param(1)->GetStr(), c.own) << c.objective;
        EXPECT_FLOAT_EQ(line->Param(2)->GetFloat(), 3.0f);
        // This flag is false for texts sent through SendText. Here it is true, and two further
        // parameters, the caption's id and string, come after it.
        EXPECT_TRUE(line->Param(4)->GetBool()) << "a caption follows";
        EXPECT_EQ(line->Param(5)->GetUInt(), c.caption);
        EXPECT_STREQ(line->Param(6)->GetStr(), "");
    }
    // The state message and signal do not depend on the objective being known; only the line needs
    // its text.
    Run({ScrInt(9), ScrAct(56)});
    EXPECT_EQ(Ids(), (std::vector<uint16_t>{kMsgID_ObjectiveStateOne, kMsgID_PlaySound}))
        << "no such objective";
    Run({ScrInt(9), ScrInt(55), ScrAct(121)});
    EXPECT_TRUE(mMessages.Messages().empty()) << "an unbound unit";
}

TEST_F(ScriptTextActionsTest, MarkersAndTheirEffectsFollowTheZoneAndItsAlias) {
    // The marker carries the zone's mPoint, 77 for zone 4. The operand 0 arrives as 1.
    Run({ScrInt(4), ScrInt(0), ScrAct(139)});
    ASSERT_NE(mMessages.Find(kMsgID_AddMapMarker), nullptr);
    EXPECT_EQ(mMessages.Find(kMsgID_AddMapMarker)->Param(0)->GetULong(), 77u);
    EXPECT_EQ(mMessages.Find(kMsgID_AddMapMarker)->Param(2)->GetULong(), 1u) << "numbered from 1";

    // Action 119 makes 90 another name for zone 5, and the marker is then asked for through that
    // name. The true operand asks for the effect as well.
    Run({ScrInt(90), ScrInt(5), ScrAct(119), ScrInt(90), ScrBool(true), ScrAct(135)});
    const TsRecordedMessage* effect = mMessages.Find(kMsgID_StartEffect);
    ASSERT_NE(effect, nullptr);
    EXPECT_STREQ(effect->Param(0)->GetStr(), "general_type48(1000000)");
    const float* at = effect->Param(1)->GetFloat3();
    // The effect stands at the middle of the box zone, halfway between the origin and (10, 20, 4).
    EXPECT_EQ(std::vector<float>(at, at + 3), (std::vector<float>{5.0f, 10.0f, 2.0f}));
    const float* direction = effect->Param(2)->GetFloat3();
    EXPECT_EQ(std::vector<float>(direction, direction + 3), (std::vector<float>{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(effect->Param(3)->GetUShort(), 7u);
    // The list is not cleared between runs, so a single entry also shows that the first marker,
    // without an effect, asked for no room.
    ASSERT_EQ(mRooms.mAsked.size(), 1u);
    // The box's middle is at height 2, and 2 plus 3 gives 5. The effect itself stays at height 2.
    EXPECT_EQ(mRooms.mAsked[0].z, 5.0f) << "the room is looked up 3 m above";

    // Room -1 suppresses the effect but must leave the marker in place.
    mRooms.mRoom = -1;
    Run({ScrInt(4), ScrBool(true), ScrAct(135)});
    EXPECT_EQ(Ids(), std::vector<uint16_t>{kMsgID_AddMapMarker}) << "no room, no effect";
    // Zone 6 exists without a marker number and 44 names no zone. Adding and removing are run
    // together, and neither may send anything.
    for (const int32_t zone : {6, 44}) {
        Run({ScrInt(zone), ScrBool(true), ScrAct(135), ScrInt(zone), ScrAct(137)});
        EXPECT_TRUE(mMessages.Messages().empty()) << "zone " << zone;
    }
    Run({ScrInt(5), ScrInt(55), ScrAct(138)});
    EXPECT_TRUE(mMessages.Messages().empty()) << "an unbound unit";
}

TEST_F(ScriptTextActionsTest, SettingsChangeOnlyWhenTheyDifferAndCountersStepFromTheCompanys) {
    // Action 79 switches the setting off. It is off from the start, so nothing has to be sent.
    Run({ScrAct(79)});
    EXPECT_TRUE(mMessages.Messages().empty()) << "already off";
    KvGameMessage* on = KvGameMessage::Create(kMsgID_SetUnlimitedAmmo);
    on->AddBool(true);
    // The message goes straight to the rules and not through the recorder, so the setting changes
    // while the list of sent messages stays empty. The reference from Create is released
    // afterwards.
    mWorld.mRules.HandleSetUnlimitedAmmo(on);
    on->RemoveRef();
    Run({ScrAct(78)});
    EXPECT_TRUE(mMessages.Messages().empty()) << "already on";
    Run({ScrAct(79)});
    ASSERT_EQ(Ids(), std::vector<uint16_t>{kMsgID_SetUnlimitedAmmo});
    EXPECT_FALSE(mMessages.Find(kMsgID_SetUnlimitedAmmo)->Param(0)->GetBool());

    // The start value differs from 0, so a step counted from zero would show up.
    mWorld.mRules.GetCompany(1)->mValueB = 41;
    // The recorder only notes the messages and does not apply them, so both steps start from 41:
    // one up gives 42 and one down gives 40, not 41. Handle 55 is unbound and adds no third
    // message.
    Run({ScrInt(21), ScrAct(46), ScrInt(21), ScrAct(47), ScrInt(55), ScrAct(46)});
    const std::vector<const TsRecordedMessage*> counters = mMessages.WithId(kMsgID_SetCompanyValue);
    ASSERT_EQ(counters.size(), 2u);
    EXPECT_EQ(counters[0]->Param(0)->GetULong(), 1u);
    EXPECT_EQ(counters[0]->Param(1)->GetInt(), 42);
    EXPECT_EQ(counters[1]->Param(1)->GetInt(), 40);
}

// Plain counters, because the console takes function pointers that carry no state of their own.
// The test sets them to zero before it runs the script.
int sScrTestLockedRuns = 0;
int sScrTestOpenRuns = 0;
uint8_t ScrTestLocked(KvConsoleVariable*, int32_t, const char**) {
    ++sScrTestLockedRuns;
    return 1;
}
uint8_t ScrTestOpen(KvConsoleVariable*, int32_t, const char**) {
    ++sScrTestOpenRuns;
    return 1;
}
// The two commands differ in their third argument, the access value: 4 for the locked one and 0
// for the open one.
KvConsoleCommand sScrTestLockedCommand("scrtestlocked", ScrTestLocked, 4, false);
KvConsoleCommand sScrTestOpenCommand("scrtestopen", ScrTestOpen, 0, false);

TEST_F(ScriptTextActionsTest, AMissionsConsoleLineRunsAsTextWithTheRemoteUsersRights) {
    // Remembered so that the test destroys the console only if it created it.
    const bool hadConsole = KvConsole::Get() != nullptr;
    if (!hadConsole) {
        KvConsole::Create();
    }
    KvConsole* console = KvConsole::Get();
    console->BuildMaps();
    const uint32_t mask = console->GetAccessMask();
    // The console's own mask is set to the locked command's value, so a refusal below cannot come
    // from the console's own rights; it has to come from the lower rights given to a script's
    // line.
    console->SetAccessMask(4);
    sScrTestLockedRuns = 0;
    sScrTestOpenRuns = 0;
    OruCompiledScriptWriter writer;
    // One line holds two commands split by a semicolon, which shows that refusing the first does
    // not stop the second.
    writer.AddString(1, "scrtestlocked; scrtestopen");
    // Text full of format specifiers. Used as a printf format it would read and write through
    // arguments that do not exist; it has to pass through as ordinary characters.
    writer.AddString(2, "%s%s%s%n");
    // The script is built here and not through Run, because it needs its own strings under ids 1
    // and 2.
    writer.AddBlock(-1, OruScriptMgr::kScriptEvent_ScriptsStarted, {},
                    {ScrStr(1), ScrAct(117), ScrStr(2), ScrAct(117)});
    ASSERT_TRUE(mScript.LoadCompiledScript(writer.Letters().c_str()));
    mScript.StartScripts();
    EXPECT_EQ(sScrTestLockedRuns, 0) << "kept from remote users, kept from scripts";
    EXPECT_EQ(sScrTestOpenRuns, 1);
    // Checks that the history setting is on once the script's lines have been run.
    EXPECT_TRUE(console->GetKeepHistory());
    // The console may outlive this test, so the mask it had before is put back.
    console->SetAccessMask(mask);
    if (!hadConsole) {
        KvConsole::Destroy();
    }
}

} // namespace
