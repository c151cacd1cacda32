/*
 * Drives the rules manager through real messages and checks what it keeps and what it posts. The
 * fixture's recording message manager passes messages on, so a handler's own posts reach further
 * handlers within the same test. The fakes supply definitions, settings, game record and players,
 * and their string table answers with the entry number, as in "S423" for string 423. Most input
 * goes through Local; the two state-change callbacks are called directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/memory/typed_values.h"
#include "framework/managers/game_constants.h"
#include "framework/messages/game_message.h"
#include "framework/objects/clock.h"
#include "state/rules/rules_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/fake_network_mgr.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/state/rules_test_progress.h"
#include "testsupport/state/rules_test_world.h"

namespace {

// The caller owns the returned reference; Local takes it over and releases it.
KvGameMessage* ProgTestInt(uint16_t id, int32_t value) {
    KvGameMessage* m = KvGameMessage::Create(id);
    m->AddInt(value);
    return m;
}

// The order is next, then previous, matching how OnGameStateChanging and OnGameStateChanged read
// parameters 0 and 1.
KvGameMessage* ProgTestStates(uint16_t id, uint32_t next, uint32_t previous) {
    KvGameMessage* m = KvGameMessage::Create(id);
    m->AddULong(next);
    m->AddULong(previous);
    return m;
}

} // namespace

// Holds the fakes and the manager under test, and points the global clock and recipient groups at
// its own members while a test runs.
class MissionProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without passing on, posts would be recorded but not handled, and the checks on the
        // resulting state would fail.
        mMessages.SetPassThrough(true);
        gKvRecipientGroups = &mRules;
        ASSERT_EQ(mRules.Initialize("Tessaryne", 13, 0x01010000, 0x01010000), 0);
        mClock.Reset();
        gKvClock = &mClock;
        // Drops whatever was recorded during set-up, so the tests can count messages from zero.
        mMessages.Clear();
    }
    // The globals point into this fixture and have to be cleared before its members are destroyed.
    void TearDown() override {
        gKvClock = nullptr;
        gKvRecipientGroups = nullptr;
    }
    // Addresses the message to the local player, posts it and gives up the caller's reference, so
    // the message must not be used afterwards.
    void Local(KvGameMessage* message) {
        message->SetRecipient(mRules.GetLocalPlayer());
        mMessages.Post(message, 0);
        message->RemoveRef();
    }
    // Moves time in steps of 100 ms with a clock update after each one. The amount is rounded up
    // to whole steps: 250 would advance 300.
    void Advance(int ms) {
        for (; ms > 0; ms -= 100) {
            mTime.AdvanceMs(100);
            mClock.Update();
        }
    }

    TsFakeTimeSource mTime;
    KvClock mClock;
    TsRecordingMessageMgr mMessages;
    TsFakeNetworkMgr mNetwork;
    TsRulesWorld mWorld;
    TsRulesProgress mProgress;
    // Declared last, so it is built after the fakes and destroyed before them.
    OruRulesMgr mRules;
};

// Follows the list through reset, add, remove and state changes, checking by index and by id.
TEST_F(MissionProgressTest, ObjectivesFollowTheScriptMessages) {
    // The last argument marks the definitions that the reset lists; here these are 12 and 14.
    mProgress.AddObjective(11, "first", -1, false);
    mProgress.AddObjective(12, "second", -1, true);
    mProgress.AddObjective(13, "third", TsRulesProgress::Id(7), false);
    mProgress.AddObjective(14, "fourth", TsRulesProgress::Id(9), true);
    Local(KvGameMessage::Create(382));
    ASSERT_EQ(mRules.GetObjectiveCount(), 2u);
    EXPECT_EQ(TsRulesNarrow(mRules.GetObjectiveText(0)), "second");
    // Objective 14 has a string id, so the lookup by index shows the table's text, while the
    // lookup by id below still gives the written one.
    EXPECT_EQ(TsRulesNarrow(mRules.GetObjectiveText(1)), "S9");
    EXPECT_EQ(mRules.GetObjectiveStringId(1), static_cast<int32_t>(TsRulesProgress::Id(9)));
    EXPECT_EQ(TsRulesNarrow(mRules.GetObjectiveTextById(14)), "fourth");
    EXPECT_EQ(TsRulesNarrow(mRules.GetObjectiveDescription(0)), "second in full");

    // Appended to the end, making the list 12, 14, 13, 99.
    for (int32_t id : {13, 99}) {
        Local(ProgTestInt(435, id));
    }
    Local(ProgTestInt(436, 14)); // the middle of 12, 14, 13
    Local(ProgTestInt(437, 12));
    Local(ProgTestInt(438, 13));
    Local(ProgTestInt(437, 55)); // not listed: nothing
    ASSERT_EQ(mRules.GetObjectiveCount(), 3u);
    EXPECT_EQ(mRules.GetObjectiveState(12), 1);
    EXPECT_EQ(mRules.GetObjectiveState(13), 2);
    // With 14 gone, 13 has moved from index 2 to index 1 and kept its state.
    EXPECT_EQ(mRules.GetObjectiveStateAt(1), 2);
    EXPECT_EQ(mRules.GetObjectiveState(99), 0);
    EXPECT_EQ(TsRulesNarrow(mRules.GetObjectiveText(1)), "S7");
    // 99 has no definition: no text and no id.
    EXPECT_EQ(TsRulesNarrow(mRules.GetObjectiveText(2)), "");
    EXPECT_EQ(mRules.GetObjectiveStringId(2), -1);
    // Index 7 lies beyond the three entries, which is answered with -1 and not an error.
    EXPECT_EQ(mRules.GetObjectiveDescriptionId(7), -1);

    // The mission reset keeps the list; the next 382 replaces it.
    Local(KvGameMessage::Create(122));
    EXPECT_EQ(mRules.GetObjectiveCount(), 3u);
    Local(KvGameMessage::Create(382));
    EXPECT_EQ(mRules.GetObjectiveCount(), 2u);
}

TEST_F(MissionProgressTest, SettingsAnswerFromTheGameTheMissionOrTheOptions) {
    const struct {
        int32_t level;
        uint32_t scale;
    } scales[] = {{0, 50}, {1, 60}, {2, 70}, {3, 100}, {7, 100}, {-1, 100}};
    // Covers the three named levels and values on both sides of them, which share the default of
    // 100.
    for (const auto& c : scales) {
        mRules.SetDifficultyLevel(c.level);
        EXPECT_EQ(mRules.GetDifficultyScale(), c.scale) << c.level;
    }

    mProgress.mTimeLimit = 899.9f;
    // The fraction is cut off, not rounded.
    EXPECT_EQ(mRules.GetTimeLimitSeconds(), 899);
    EXPECT_TRUE(mRules.IsTimeLimitActive());

    // Multiplayer: the game's record.
    mWorld.mGameInfo->mHeartbeatOn = true;
    mWorld.mGameInfo->mThreatIndicator = false;
    mProgress.mOptions->mAutoTarget = 2;
    // A game that does not allow it answers 0 whatever the option says.
    const uint8_t firstFlag = GetKvConstants() ? GetKvConstants()->mFlags[0] : 0;
    // Sets the permission to match the first constant flag: false if the flag is 0, true if it is
    // 1. The opposite value further down lets the option through.
    mWorld.mGameInfo->mAllowAutoTarget = firstFlag != 0;
    EXPECT_EQ(mRules.GetHeartbeatOn(), 1);
    EXPECT_EQ(mRules.GetThreatIndicatorOn(), 0);
    EXPECT_EQ(mRules.GetAutoTarget(), 0u);
    mWorld.mGameInfo->mAllowAutoTarget = firstFlag == 0;
    EXPECT_EQ(mRules.GetAutoTarget(), 2u);

    // Single player: the mission's values when it has them, else the options; hard levels
    // never beat.
    mProgress.mGameMode = 1;
    EXPECT_EQ(mRules.GetTimeLimitSeconds(), 0);
    mProgress.mOptions->mHeartbeatAlwaysOn = 1;
    mRules.SetDifficultyLevel(2);
    mProgress.mHasMissionSettings = true;
    // Auto target is 1 here against 2 in the options, so the result shows which source was used.
    mProgress.mMissionSettings = OruRulesMissionSettings{1, 0, 0, 1, 0};
    // Level 2 silences the heartbeat although the mission turns it on; back at level 0 the
    // mission's value counts.
    EXPECT_EQ(mRules.GetHeartbeatOn(), 0);
    mRules.SetDifficultyLevel(0);
    EXPECT_EQ(mRules.GetHeartbeatOn(), 1);
    EXPECT_EQ(mRules.GetAutoTarget(), 1u);
    EXPECT_EQ(mRules.GetUseDefaultPlan(), 0);
    EXPECT_EQ(mRules.GetThreatIndicatorOn(), 0);
    mProgress.mHasMissionSettings = false;
    EXPECT_EQ(mRules.GetAutoTarget(), 2u);
    EXPECT_EQ(mRules.GetUseDefaultPlan(), mProgress.mOptions->mUseDefaultPlan);
    EXPECT_EQ(mRules.GetThreatIndicatorOn(), mProgress.mOptions->mThreatIndicatorEnabled);
}

TEST_F(MissionProgressTest, GameTypeByTheGameOrByTheChosenFile) {
    // A file's place in this list is its game type id, so id 1 is "team.gtf".
    mWorld.mGameTypeFiles = {"coop.gtf", "team.gtf"};
    EXPECT_FALSE(mRules.HasGameType());
    EXPECT_EQ(TsRulesNarrow(mRules.GetGameTypeName()), "S423");
    mWorld.mGameInfo->mGameTypeId = 1;
    EXPECT_TRUE(mRules.HasGameType());
    EXPECT_EQ(mRules.GetGameType(), 1);
    EXPECT_EQ(TsRulesNarrow(mRules.GetGameTypeName()), "type team.gtf");

    mProgress.mGameMode = 1;
    // The record still holds id 1, but in single player the chosen file name counts, and none is
    // set yet.
    EXPECT_FALSE(mRules.HasGameType());
    mRules.GetGameTypeFileName() = KvFileName("coop.gtf");
    EXPECT_TRUE(mRules.HasGameType());
    EXPECT_EQ(TsRulesNarrow(mRules.GetGameTypeName()), "type coop.gtf");
}

TEST_F(MissionProgressTest, PlayStartsTheTimeLimitAndAnnouncesTheRules) {
    mWorld.mGameInfo->mRespawnType = 1;
    mWorld.mGameInfo->mRespawnCount = 3;
    mWorld.mGameInfo->mLobbyConfig = 4;
    // Moves the clock off zero so that a start time taken from it can be told from an unset one.
    Advance(500);
    KvGameMessage* play = KvGameMessage::Create(37);
    // The top byte is 6, the playing state; the lower bytes do not matter to the handler.
    play->AddULong(0x06010000);
    Local(play);
    EXPECT_FLOAT_EQ(mRules.GetTimeLimitStart(), mClock.GetGameTime());
    const std::vector<const TsRecordedMessage*> chats = mMessages.WithId(90);
    ASSERT_EQ(chats.size(), 2u);
    // Pattern 350 gets string 317, which is 316 plus respawn type 1, and the count 3.
    EXPECT_EQ(TsRulesNarrow(chats[0]->Param(2)->GetUIStr()), "S350[S317|3]");
    // Pattern 322 gets string 304, which is 300 plus lobby configuration 4, and string 423 because
    // no game type is set.
    EXPECT_EQ(TsRulesNarrow(chats[1]->Param(2)->GetUIStr()), "S322[S304|S423]");
    EXPECT_EQ(chats[0]->Param(0)->GetChar(), 0);
    EXPECT_EQ(chats[0]->Param(3)->GetChar(), 0);

    // Without a per-soldier or per-company count the second argument is empty.
    mMessages.Clear();
    mWorld.mGameInfo->mRespawnType = 3;
    play = KvGameMessage::Create(37);
    play->AddULong(0x06000000);
    Local(play);
    EXPECT_EQ(TsRulesNarrow(mMessages.Find(90)->Param(2)->GetUIStr()), "S350[S319|]");

    // Time passes before the end so that the end time differs from the start of play.
    Advance(300);
    KvGameMessage* ended = KvGameMessage::Create(37);
    ended->AddULong(0x07000000);
    Local(ended);
    EXPECT_FLOAT_EQ(mRules.GetMissionEndTime(), mClock.GetGameTime());
}

TEST_F(MissionProgressTest, EndOfMissionReportsTheResultAndEndsTheState) {
    // The lower bytes are filled so that the check on 0x07020304 proves they are kept.
    mProgress.mGameState = 0x06020304;
    Local(ProgTestInt(213, 5));
    Local(KvGameMessage::Create(57));
    const TsRecordedMessage* report = mMessages.Find(212);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->Param(0)->GetInt(), 5);
    EXPECT_EQ(report->Param(1)->GetInt(), -1);
    const TsRecordedMessage* state = mMessages.Find(37);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->Param(0)->GetULong(), 0x07020304u);
    // The order in this list shows that the state is pushed before it is sent to group 1.
    EXPECT_EQ(mProgress.mCalls, (std::vector<std::string>{"PushGameState", "Broadcast 1 1 0 0 0"}));

    // Next mission without a result message: the previous one's result is sent.
    Local(KvGameMessage::Create(122));
    // Message 55 adds slot 62 and clears the result flag, so the report below has to come from the
    // previous mission.
    Local(KvGameMessage::Create(55));
    mMessages.Clear();
    Local(KvGameMessage::Create(58));
    EXPECT_EQ(mMessages.Find(212)->Param(0)->GetInt(), 5);
}

TEST_F(MissionProgressTest, ReservedSlotsJoinAndLeaveEveryCompany) {
    // Two companies are made, so that the masks prove the reserved slots join more than the first
    // one.
    for (const char* name : {"A", "B"}) {
        KvGameMessage* company = KvGameMessage::Create(141);
        company->AddStr(name);
        company->AddULong(0);
        company->AddBool(true);
        Local(company);
        KvGameMessage* platoon = KvGameMessage::Create(142);
        platoon->AddStr("_Platoon");
        platoon->AddULong(name[0] == 'A' ? 0 : 1);
        platoon->AddULong(0);
        Local(platoon);
    }
    Local(KvGameMessage::Create(50));
    Local(KvGameMessage::Create(55));
    // Message 50 brings in slot 61 and message 55 slot 62; 51 and 57 take them out again.
    EXPECT_EQ(mRules.GetAllCompaniesMask(), (uint64_t{1} << 61) | (uint64_t{1} << 62));
    EXPECT_EQ(mRules.GetCompanyMask(1, 1), (uint64_t{1} << 61) | (uint64_t{1} << 62));
    Local(KvGameMessage::Create(51));
    Local(KvGameMessage::Create(57));
    EXPECT_EQ(mRules.GetAllCompaniesMask(), 0u);
}

TEST_F(MissionProgressTest, BackToTheLobbyAdmitsTheWaitingPlayers) {
    // Slot 9 is the waiting player, placed in group 5.
    mRules.AddToGroup(9, 5, 1);
    mRules.AddToGroup(9, 5, 3);
    mRules.AddToGroup(9, 0, 1);
    EXPECT_TRUE(mRules.HasGroupFiveMembers());
    mMessages.Clear();
    mRules.OnGameStateChanging(ProgTestStates(38, 0x03000000, 0x07000000));
    std::vector<uint16_t> ids;
    for (const TsRecordedMessage& m : mMessages.Messages()) {
        ids.push_back(m.id);
        // The messages go to slots 0 and 9, so the waiting player hears of the change as well.
        EXPECT_EQ(m.recipients, (uint64_t{1} << 0) | (uint64_t{1} << 9)) << m.id;
    }
    // The sequence is leaving group 5, joining group 1, then admission.
    EXPECT_EQ(ids, (std::vector<uint16_t>{138, 137, 98}));
    EXPECT_FALSE(mRules.HasGroupFiveMembers());
    EXPECT_NE(mRules.GetGroupMembersMask(1) & (uint64_t{1} << 9), 0u);

    // Other transitions, or another game mode, leave them waiting.
    mMessages.Clear();
    mRules.AddToGroup(9, 5, 3);
    // The previous state is playing, not ended, so nobody is moved.
    mRules.OnGameStateChanging(ProgTestStates(38, 0x03000000, 0x06000000));
    mProgress.mGameMode = 3;
    // The right transition this time, but in game mode 3.
    mRules.OnGameStateChanging(ProgTestStates(38, 0x03000000, 0x07000000));
    EXPECT_TRUE(mMessages.Messages().empty());
}

TEST_F(MissionProgressTest, RandomTeamsAreClearedAfterTheMission) {
    mWorld.mGameInfo->mRandomTeams = true;
    mWorld.AddPlayer(0, "Host");
    // Positions and slots need not be adjacent; the slot 4 given here is what the second message
    // has to carry.
    mWorld.AddPlayer(4, "Bob");
    // Puts slot 4 in group 1, which is why it shows up among the recipients below.
    mRules.AddToGroup(4, 1, 1);
    mRules.OnGameStateChanged(ProgTestStates(39, 0x03000000, 0x07000000));
    const std::vector<const TsRecordedMessage*> clears = mMessages.WithId(254);
    ASSERT_EQ(clears.size(), 2u);
    EXPECT_EQ(clears[1]->Param(0)->GetChar(), 4);
    EXPECT_EQ(clears[1]->Param(3)->GetInt(), 0);
    EXPECT_EQ(clears[1]->recipients, (uint64_t{1} << 0) | (uint64_t{1} << 4));
}

TEST_F(MissionProgressTest, TriplesAndTheScriptFileName) {
    KvGameMessage* triple = KvGameMessage::Create(447);
    // A long and then two ints, the types and order that HandleAddTriple reads.
    triple->AddLong(5);
    triple->AddInt(6);
    triple->AddInt(7);
    Local(triple);
    ASSERT_EQ(mRules.GetTripleCount(), 1u);
    int32_t a = 0, b = 0, c = 0;
    mRules.GetTriple(0, &a, &b, &c);
    EXPECT_EQ(std::vector<int32_t>({a, b, c}), std::vector<int32_t>({5, 6, 7}));
    KvGameMessage* name = KvGameMessage::Create(214);
    name->AddStr("\\Scripts\\M01.SCR");
    Local(name);
    // The file name is kept in lower case, so comparisons have to use that form.
    EXPECT_STREQ(mRules.GetScriptFileName().Chars(), "\\scripts\\m01.scr");

    // 125 starts a mission afresh: triples, script name and groups.
    mRules.AddToGroup(6, 1, 1);
    Local(KvGameMessage::Create(125));
    EXPECT_EQ(mRules.GetTripleCount(), 0u);
    EXPECT_TRUE(mRules.GetScriptFileName().IsEmpty());
    // Bit 0 alone: slot 6 is gone from group 1 and the local player remains.
    EXPECT_EQ(mRules.GetGroupMembersMask(1), uint64_t{1});
}
