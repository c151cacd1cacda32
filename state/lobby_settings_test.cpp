/*
 * The tests post numbered messages at the state manager's lobby handlers and then read the game
 * record, the player record, the change counter, the captured log and the messages posted in
 * response. One fixture hands over messages that look as if they came from the network to a single
 * state manager. The other turns a request into packet bytes and carries the server's answer to a
 * second state manager through a fake network. Both reach their managers through global pointers,
 * so set-up points these at the fixture's objects before handlers are registered and tear-down
 * unhooks them before the objects go. The small data and network managers in between install
 * themselves in the same way for the scope of a test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/managers/game_constants.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/object_factory.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/game_rules_mgr.h"
#include "state/rules/rules_mgr.h"
#include "state/state_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/fake_network_mgr.h"
#include "testsupport/framework/recording_message_mgr.h"

// A client in slot 2 of a game whose server is slot 0.
class LobbySettingsTest : public ::testing::Test {
protected:
    // The rules pointers are set before the state manager creates records and registers handlers.
    // Clearing the recorder last makes later counts cover only what the test itself causes. A
    // failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override {
        mMessages.SetPassThrough(true);
        gKvRecipientGroups = &mRules;
        gKvGameRulesMgr = &mRules;
        mRules.SetLocalPlayer(2);
        mRules.SetGroupOwner(0, 1);
        ASSERT_EQ(mState.CreateGameRecords(), 0);
        ASSERT_EQ(mState.RegisterHandlers(), 0);
        mMessages.Clear();
    }
    // Members are destroyed in reverse order, so mState goes before mMessages. The processors are
    // dropped here, while the state manager they belong to still exists, and the globals stop
    // pointing at mRules before it goes.
    void TearDown() override {
        mMessages.ClearProcessors();
        gKvRecipientGroups = nullptr;
        gKvGameRulesMgr = nullptr;
    }
    // Delivers one assignment as if slot `sender` had sent it over the network. Callers read the
    // result right after the call, so they rely on the handler having run before Post returns.
    // `params` must add the values in the order the handler reads them.
    void Assign(int8_t sender, uint16_t id, const std::function<void(KvGameMessage*)>& params) {
        KvGameMessage* m = KvGameMessage::Create(id);
        params(m);
        m->SetSender(sender);
        m->SetFromNetwork(true);
        // The recipient stays slot 2 even in tests that make slot 0 the local player.
        m->SetRecipient(2);
        mMessages.Post(m, 0);
        // Gives up the reference held since Create, so `m` must not be used after this.
        m->RemoveRef();
    }
    // Fetches the record on each call instead of keeping a reference, because message 259 can
    // replace the record during a test.
    OruGameInfo& Info() { return *mState.GetOruGameInfo(); }

    // Declaration order matters: the log capture, constants, message manager and rules are built
    // before the state manager and outlive it.
    TsLogCapture mLog;
    std::unique_ptr<OruConstants> mConstants = OruConstants::Create("Tessaryne");
    TsRecordingMessageMgr mMessages;
    KvGameRulesMgr mRules;
    OruStateMgr mState;
};

// Each row is sent twice, first from slot 5, which must change nothing, then from slot 0, which
// must take effect. This works only if the sent value differs from what the field holds
// beforehand: mMaxPlayers starts at 16, so 12 is sent, and rows 238 and 271 send false because
// those flags start true. Rows share one game record, so a new row must not depend on a field that
// an earlier row has set.
TEST_F(LobbySettingsTest, EachSettingLandsInItsField) {
    const struct {
        uint16_t id;
        std::function<void(KvGameMessage*)> params;
        std::function<bool(const OruGameInfo&)> check;
    } cases[] = {
        {234, [](KvGameMessage* m) { m->AddUShort(12); },
         [](const OruGameInfo& i) { return i.mMaxPlayers == 12; }},
        {236, [](KvGameMessage* m) { m->AddBool(true); },
         [](const OruGameInfo& i) { return i.mPlayerPasswordRequired; }},
        {238, [](KvGameMessage* m) { m->AddBool(false); },
         [](const OruGameInfo& i) { return !i.mThreatIndicator; }},
        {239, [](KvGameMessage* m) { m->AddFloat(7.5f); },
         [](const OruGameInfo& i) { return i.mSetupTimeRemaining == 7.5f; }},
        {244, [](KvGameMessage* m) { m->AddInt(2); },
         [](const OruGameInfo& i) { return i.mLobbyConfig == 2; }},
        {246, [](KvGameMessage* m) { m->AddStr("modA"); },
         [](const OruGameInfo& i) { return i.mActiveMod == KvString("modA"); }},
        {248, [](KvGameMessage* m) { m->AddInt(600); },
         [](const OruGameInfo& i) { return i.mGameTimeLimit == 600.0f; }},
        {250, [](KvGameMessage* m) { m->AddInt(3); },
         [](const OruGameInfo& i) { return i.mRespawnType == 3; }},
        {252,
         [](KvGameMessage* m) {
             // The value comes first and the index second, so 1 then 4 means mPlatoonCompany[4] =
             // 1.
             m->AddInt(1);
             m->AddInt(4);
         },
         [](const OruGameInfo& i) { return i.mPlatoonCompany[4] == 1; }},
        {265, [](KvGameMessage* m) { m->AddInt(2); },
         [](const OruGameInfo& i) { return i.mDifficulty == 2; }},
        {267, [](KvGameMessage* m) { m->AddInt(4); },
         [](const OruGameInfo& i) { return i.mRespawnCount == 4; }},
        {269, [](KvGameMessage* m) { m->AddBool(true); },
         [](const OruGameInfo& i) { return i.mRandomZones; }},
        {271, [](KvGameMessage* m) { m->AddBool(false); },
         [](const OruGameInfo& i) { return !i.mAllowObservers; }},
        {273, [](KvGameMessage* m) { m->AddBool(true); }, [](const OruGameInfo& i) { return i.mArcadeMode; }},
        {275, [](KvGameMessage* m) { m->AddBool(true); }, [](const OruGameInfo& i) { return i.mAIBackup; }},
        {277, [](KvGameMessage* m) { m->AddBool(true); },
         [](const OruGameInfo& i) { return i.mRandomTeams; }},
        {279, [](KvGameMessage* m) { m->AddBool(true); },
         [](const OruGameInfo& i) { return i.mPlayerVoting; }},
        {289, [](KvGameMessage* m) { m->AddStr("night.kil"); },
         [](const OruGameInfo& i) { return i.mKitRestriction == KvString("night.kil"); }},
        {291, [](KvGameMessage* m) { m->AddInt(2); }, [](const OruGameInfo& i) { return i.mIFF == 2; }},
        {305, [](KvGameMessage* m) { m->AddParam(KvChar::CreateWith(3)); },
         [](const OruGameInfo& i) { return i.mServerAccessHolder == 3; }},
        {309,
         [](KvGameMessage* m) {
             // The two numbers fill mMapScriptMods from entry 0 in the order they were added.
             m->AddInt(2);
             m->AddInt(5);
         },
         [](const OruGameInfo& i) { return i.mMapScriptMods[0] == 2 && i.mMapScriptMods[1] == 5; }},
        {310, [](KvGameMessage* m) { m->AddParam(KvChar::CreateWith(4)); },
         [](const OruGameInfo& i) { return i.mVoteKickActive && i.mVoteKickTarget == 4; }},
        {321, [](KvGameMessage* m) { m->AddBool(true); },
         [](const OruGameInfo& i) { return i.mAllowAutoTarget; }},
        {323, [](KvGameMessage* m) { m->AddBool(true); },
         [](const OruGameInfo& i) { return i.mHeartbeatOn; }},
        {325, [](KvGameMessage* m) { m->AddFloat(30.0f); },
         [](const OruGameInfo& i) { return i.mAfterActionTime == 30.0f; }},
    };
    for (const auto& c : cases) {
        // Reset once per row and not between the two sends, so the expected 1 also proves that the
        // refused message from slot 5 did not count as a change: 0 + 1 = 1.
        mState.mGameInfoChanged = 0;
        Assign(5, c.id, c.params);
        EXPECT_FALSE(c.check(Info())) << "from slot 5: " << c.id;
        Assign(0, c.id, c.params);
        EXPECT_TRUE(c.check(Info())) << c.id;
        // Assignment 305 stores the access holder without raising the change counter, unlike the
        // other rows.
        EXPECT_EQ(mState.mGameInfoChanged, c.id == 305 ? 0 : 1) << c.id;
    }
}

TEST_F(LobbySettingsTest, WrongSenderLogsOneLineAndChangesNothing) {
    Assign(5, 234, [](KvGameMessage* m) { m->AddUShort(3); });
    // 16 is the value the record starts with, so the refused 3 left no trace.
    EXPECT_EQ(Info().mMaxPlayers, 16u);
    EXPECT_EQ(mState.mGameInfoChanged, 0);
    EXPECT_TRUE(mLog.Contains("OruStateMgr::HandleMaxPlayersAssign - Only server should send this"));
}

// The first value is a bit mask, and the message carries a value only for the bits that are set. A
// reader that expected values for unset bits would take the wrong parameter for a field.
TEST_F(LobbySettingsTest, LocalGameInfoConsumesOnlyTheValuesItsMaskNames) {
    Assign(0, 231, [](KvGameMessage* m) {
        // 0x05 sets bits 0 and 2, so exactly two values follow: the string ends up in mGameName
        // and the bool in mDedicatedServer.
        m->AddUInt(0x05);
        m->AddStr("Night Raid");
        m->AddBool(true);
    });
    EXPECT_EQ(Info().mGameName, KvString("Night Raid"));
    EXPECT_TRUE(Info().mDedicatedServer);
    // Two fields changed, but the counter rises once per message, not once per field.
    EXPECT_EQ(mState.mGameInfoChanged, 1);
    mState.mGameInfoChanged = 0;
    // Read before the message is built so that the record gets back the status it already has.
    // With mask 0x10 and an equal value, the handler must not report a change.
    const int32_t status = Info().mServerStatus;
    Assign(0, 231, [status](KvGameMessage* m) {
        m->AddUInt(0x10);
        m->AddInt(status);
    });
    EXPECT_EQ(mState.mGameInfoChanged, 0);
}

TEST_F(LobbySettingsTest, OutOfRangePlatoonAndMissingRecordsAreSafe) {
    // Indexes 5 and -1 lie just beyond entries 4 and 0. Those end entries keep their starting 5,
    // which shows that the value 1 was neither written nor moved to the nearest valid entry.
    Assign(0, 252, [](KvGameMessage* m) {
        m->AddInt(1);
        m->AddInt(5);
    });
    Assign(0, 252, [](KvGameMessage* m) {
        m->AddInt(1);
        m->AddInt(-1);
    });
    EXPECT_EQ(Info().mPlatoonCompany[4], 5);
    EXPECT_EQ(Info().mPlatoonCompany[0], 5);
    const KvString before = Info().mMissionName;
    // This test installs no name tables, so mission 7 cannot be looked up. The id is stored all
    // the same, and the old name stays.
    Assign(0, 242, [](KvGameMessage* m) { m->AddUShort(7); });
    EXPECT_EQ(Info().mMissionId, 7);
    EXPECT_EQ(Info().mMissionName, before);
    // As a signed 16-bit id, 0xFFFF is -1. The record then shows the name "Mission" with its own
    // text id, although no table has been installed to supply one.
    Assign(0, 240, [](KvGameMessage* m) { m->AddUShort(0xFFFF); });
    EXPECT_EQ(Info().mMultiplayerGameType, KvString("Mission"));
    EXPECT_EQ(Info().mGameTypeNameId, 0x26001A7);
    // A short message is refused, not read past its end.
    Assign(0, 254, [](KvGameMessage* m) { m->AddParam(KvChar::CreateWith(2)); });
    // The message named slot 2, the local player, so the platoon stayed 0 because the three
    // numbers were missing and not because the slot was someone else's.
    EXPECT_EQ(mState.GetOruPlayerInfo()->mPlatoon, 0);
}

TEST_F(LobbySettingsTest, TeamAssignmentOnlyForTheLocalPlayer) {
    // Slot 3 is not this machine's player, so the local record must keep its values and no record
    // change may be announced.
    Assign(0, 254, [](KvGameMessage* m) {
        m->AddParam(KvChar::CreateWith(3));
        m->AddInt(1);
        m->AddInt(2);
        m->AddInt(3);
    });
    EXPECT_EQ(mState.GetOruPlayerInfo()->mPlatoon, 0);
    EXPECT_EQ(mMessages.Count(kMsgID_PlayerRecordChanged), 0u);
    // The same numbers for slot 2 do apply, even though the test installs no table of player
    // records. The three numbers go to mPlatoon, mFireTeam and mPosition in that order, which is
    // why mFireTeam becomes 2.
    Assign(0, 254, [](KvGameMessage* m) {
        m->AddParam(KvChar::CreateWith(2));
        m->AddInt(1);
        m->AddInt(2);
        m->AddInt(3);
    });
    EXPECT_EQ(mState.GetOruPlayerInfo()->mFireTeam, 2);
    EXPECT_TRUE(mState.GetOruPlayerInfo()->mAssigned);
    EXPECT_EQ(mMessages.Count(kMsgID_PlayerRecordChanged), 1u);
}

// Player records of slots 0 and 2 only, as the network manager keeps them.
class LobbyPlayers final : public OruDefaultNetworkMgr {
public:
    // Construction puts this object in the global pointer and destruction puts the previous one
    // back, so the records can be found only while the object is in scope. Nested instances must
    // end in reverse order, as locals do.
    LobbyPlayers() : mPrevious(gIOruNetworkMgr) {
        mRecords[0].mSystemId = 0;
        mRecords[1].mSystemId = 2;
        gIOruNetworkMgr = this;
    }
    ~LobbyPlayers() { gIOruNetworkMgr = mPrevious; }
    // Copying is ruled out because a destroyed copy would restore the old pointer while the
    // original is still in use.
    LobbyPlayers(const LobbyPlayers&) = delete;
    LobbyPlayers& operator=(const LobbyPlayers&) = delete;
    // Searches by mSystemId, not by array position: slot 2 is found in mRecords[1], and slot 1
    // gives null. The cast lets a const lookup hand out a record that the handlers can write to.
    OruPlayerInfo* GetPlayerBySlot(int8_t slot) const override {
        for (const OruPlayerInfo& record : mRecords) {
            if (record.mSystemId == slot) {
                return const_cast<OruPlayerInfo*>(&record);
            }
        }
        return nullptr;
    }
    // This is a slot number, not a count. A loop from 0 to 2 meets a null record at slot 1 and has
    // to skip it.
    int32_t GetHighestOccupiedSlot() const override { return 2; }

    IOruNetworkMgr* mPrevious;
    OruPlayerInfo mRecords[2];
};

TEST_F(LobbySettingsTest, HostGameInfoReplacesTheRecordOnlyInAGame) {
    auto hostInfo = [](KvGameMessage* m) {
        // The lambda runs once for each Assign, so each of the two deliveries carries a new record
        // of its own.
        auto* received = new OruGameInfo();
        received->mGameName = "Night Raid";
        received->mHostMessage = "welcome";
        received->mMaxPlayers = 9;
        received->mDifficulty = 2;
        m->AddParam(received);
    };
    // Kept as an address, because in the lobby the record object itself must stay in place, not
    // just hold equal values.
    const OruGameInfo* before = &Info();
    mState.ChangeState(0x00020000);
    Assign(0, 259, hostInfo);
    // The message is not ignored in this state: it leads to two chat lines, while the settings it
    // carries are left out of the record.
    EXPECT_EQ(mMessages.Count(kMsgID_ChatLine), 2u);
    EXPECT_EQ(&Info(), before) << "the lobby keeps its own record";
    EXPECT_EQ(Info().mMaxPlayers, 16u);

    mState.ChangeState(0x00030000);
    Assign(0, 259, hostInfo);
    EXPECT_EQ(Info().mGameName, KvString("Night Raid"));
    EXPECT_EQ(Info().mMaxPlayers, 9u);
    EXPECT_EQ(Info().mDifficulty, 2);
    // The counter is not reset between the deliveries, so 1 is the total for both states.
    EXPECT_EQ(mState.mGameInfoChanged, 1);

    // The parameter is present but is an int, not a game record. The handler has to check the type
    // before using it, then log and keep the 9 received earlier.
    Assign(0, 259, [](KvGameMessage* m) { m->AddInt(4); });
    EXPECT_TRUE(mLog.Contains("OruStateMgr::HandleHostGameInfo - no game record in the message, ignored"));
    EXPECT_EQ(Info().mMaxPlayers, 9u);
}

TEST_F(LobbySettingsTest, PerSlotAssignmentsWithoutAPlayerRecord) {
    // Although slot 2 is the local player, the ready flag depends on finding a record through the
    // network manager. Without one, the local record stays unready as well.
    Assign(0, 293, [](KvGameMessage* m) {
        m->AddParam(KvChar::CreateWith(2));
        m->AddBool(true);
    });
    EXPECT_TRUE(
        mLog.Contains("OruStateMgr::HandlePlayerReadyAssign - Could not find player info for SystemID"));
    EXPECT_FALSE(mState.GetOruPlayerInfo()->mReady);
    EXPECT_EQ(mMessages.Count(kMsgID_PlayerRecordChanged), 0u);

    // The name update treats a missing record differently: it logs the same kind of line but still
    // renames the local record. No record change is announced in either case.
    Assign(0, 316, [](KvGameMessage* m) {
        m->AddParam(KvChar::CreateWith(2));
        m->AddStr("Robert");
    });
    EXPECT_TRUE(
        mLog.Contains("OruStateMgr::HandlePlayerNameUpdate - Could not find player info for SystemID"));
    EXPECT_EQ(mState.GetOruPlayerInfo()->mUserName, KvString("Robert")) << "the local record still follows";
    EXPECT_EQ(mMessages.Count(kMsgID_PlayerRecordChanged), 0u);

    // Created halfway through on purpose, so the same ready message can be sent once without a
    // record for slot 2 and once with one.
    LobbyPlayers players;
    Assign(0, 293, [](KvGameMessage* m) {
        m->AddParam(KvChar::CreateWith(2));
        m->AddBool(true);
    });
    EXPECT_TRUE(players.mRecords[1].mReady);
    EXPECT_TRUE(mState.GetOruPlayerInfo()->mReady);
    // Nothing was cleared since set-up, so this single announcement belongs to the last message,
    // which updated two separate records.
    EXPECT_EQ(mMessages.Count(kMsgID_PlayerRecordChanged), 1u);
}

TEST_F(LobbySettingsTest, EndingTheKickVoteResetsVotesOnlyOnTheServer) {
    LobbyPlayers players;
    // Slot 4 has no record in this table, yet it is accepted as the target of the vote.
    Assign(0, 310, [](KvGameMessage* m) { m->AddParam(KvChar::CreateWith(4)); });
    Assign(0, 311, [](KvGameMessage*) {});
    EXPECT_FALSE(Info().mVoteKickActive);
    // Ending the vote puts the target back to -1, so slot 4 does not linger as a stale target.
    EXPECT_EQ(Info().mVoteKickTarget, -1);
    EXPECT_EQ(mMessages.Count(kMsgID_MayVote) + mMessages.Count(kMsgID_Vote), 0u)
        << "a client resets nothing";

    // The same machine as the server.
    mRules.SetLocalPlayer(0);
    // The vote has to be started again, because the client half of the test has already ended it.
    Assign(0, 310, [](KvGameMessage* m) { m->AddParam(KvChar::CreateWith(4)); });
    // Clearing here leaves only the messages caused by ending the vote.
    mMessages.Clear();
    Assign(0, 311, [](KvGameMessage*) {});
    EXPECT_FALSE(Info().mVoteKickActive);
    const auto mayVote = mMessages.WithId(kMsgID_MayVote);
    const auto votes = mMessages.WithId(kMsgID_Vote);
    // Slots 0 to 2 are covered, but slot 1 has no record, which leaves two messages of each kind.
    // ASSERT is used because the lines below index entry 1 of both lists.
    ASSERT_EQ(mayVote.size(), 2u) << "one for each slot with a record";
    ASSERT_EQ(votes.size(), 2u);
    // Entry 1 is for slot 2, since slot 1 was skipped. The first parameter is the slot and the
    // second is false.
    EXPECT_EQ(mayVote[1]->Param(0)->GetChar(), 2);
    EXPECT_FALSE(mayVote[1]->Param(1)->GetBool());
    EXPECT_EQ(votes[1]->Param(1)->GetInt(), 2);
}

TEST_F(LobbySettingsTest, SetupTimeAndAutoStartStopTheCountdown) {
    mRules.SetLocalPlayer(0);
    // The flags are written straight into the record so that a countdown is running without going
    // through the handlers that would start one.
    Info().mAutoStart = true;
    Info().mStartCountdownActive = true;
    Assign(0, 261, [](KvGameMessage* m) { m->AddBool(true); });
    EXPECT_EQ(mMessages.Count(kMsgID_StartCountdown), 0u) << "auto start still on";
    // Switching auto start off while a countdown is active posts one StartCountdown with false,
    // which is how the countdown is stopped. Sending true above left it running.
    Assign(0, 261, [](KvGameMessage* m) { m->AddBool(false); });
    ASSERT_EQ(mMessages.Count(kMsgID_StartCountdown), 1u);
    EXPECT_FALSE(mMessages.Find(kMsgID_StartCountdown)->Param(0)->GetBool());
    EXPECT_FALSE(Info().mAutoStart);

    mMessages.Clear();
    // Set again explicitly, so this half does not depend on what the stop message did to the flag.
    Info().mStartCountdownActive = true;
    // A new setup time restarts the remaining time as well, so both fields become 45, and the
    // running countdown is stopped once.
    Assign(0, 263, [](KvGameMessage* m) { m->AddFloat(45.0f); });
    EXPECT_EQ(Info().mSetupTime, 45.0f);
    EXPECT_EQ(Info().mSetupTimeRemaining, 45.0f);
    EXPECT_EQ(mMessages.Count(kMsgID_StartCountdown), 1u);
    mMessages.Clear();
    // With no countdown active there is nothing to stop, so the same assignment posts no
    // StartCountdown.
    Info().mStartCountdownActive = false;
    Assign(0, 263, [](KvGameMessage* m) { m->AddFloat(30.0f); });
    EXPECT_EQ(mMessages.Count(kMsgID_StartCountdown), 0u);
}

// A data manager whose tables hold mission 7 and game type 3 only.
class LobbyNames final : public OruDefaultDataMgr {
public:
    // Takes over the global data manager until it goes out of scope, when the previous one is put
    // back. It must exist before the messages whose names it should supply.
    LobbyNames() : mPrevious(gIOruDataMgr) { gIOruDataMgr = this; }
    ~LobbyNames() { gIOruDataMgr = mPrevious; }
    LobbyNames(const LobbyNames&) = delete;
    LobbyNames& operator=(const LobbyNames&) = delete;
    // An unknown id returns false and leaves both outputs untouched, so the caller must check the
    // result before using them. For mission 7, each output gets a text id and the text to show.
    bool GetMissionNames(int16_t id, OruRulesShownName* name, OruRulesShownName* mapName) const override {
        if (id != 7) {
            return false;
        }
        *name = {0x2600300, KvString("Night Raid")};
        *mapName = {0x2600301, KvString("Harbour")};
        return true;
    }
    bool GetGameTypeName(int16_t id, OruRulesShownName* name) const override {
        if (id != 3) {
            return false;
        }
        *name = {0x2600400, KvString("Firefight")};
        return true;
    }

    IOruDataMgr* mPrevious;
};

// A single id in the message fills in more than one field: mission 7 sets the mission name, the
// map name and the text ids of both, all taken from this machine's own tables.
TEST_F(LobbySettingsTest, MissionAndGameTypeTakeTheNamesOfRecordsThisMachineHas) {
    LobbyNames names;
    Assign(0, 242, [](KvGameMessage* m) { m->AddUShort(7); });
    EXPECT_EQ(Info().mMissionId, 7);
    EXPECT_EQ(Info().mMissionName, KvString("Night Raid"));
    EXPECT_EQ(Info().mMissionNameId, 0x2600300);
    EXPECT_EQ(Info().mMapName, KvString("Harbour"));
    EXPECT_EQ(Info().mMapNameId, 0x2600301);
    Assign(0, 240, [](KvGameMessage* m) { m->AddUShort(3); });
    EXPECT_EQ(Info().mGameTypeId, 3);
    EXPECT_EQ(Info().mMultiplayerGameType, KvString("Firefight"));
    EXPECT_EQ(Info().mGameTypeNameId, 0x2600400);

    // Records the tables do not hold yet keep the names, but the ids follow the server.
    Assign(0, 242, [](KvGameMessage* m) { m->AddUShort(8); });
    // Afterwards ids and names differ on purpose: the record says mission 8 and game type 4 but
    // still shows the names of 7 and 3.
    Assign(0, 240, [](KvGameMessage* m) { m->AddUShort(4); });
    EXPECT_EQ(Info().mMissionId, 8);
    EXPECT_EQ(Info().mMissionName, KvString("Night Raid"));
    EXPECT_EQ(Info().mGameTypeId, 4);
    EXPECT_EQ(Info().mMultiplayerGameType, KvString("Firefight"));
    EXPECT_TRUE(mLog.Contains("OruStateMgr::HandleMissionNameAssign - no mission 8 here yet, names kept"));
    EXPECT_TRUE(mLog.Contains("OruStateMgr::HandleGameTypeAssign - no game type 4 here yet, names kept"));
}

// The server (slot 0) and a client (slot 2) as two state managers around one rules manager:
// the singletons make one machine per process, so the client's packets reach the server through
// the fake network and the server's answer is carried back to the client the same way.
class LobbyRoundTripTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A string manager may already exist in the process. One is created only if needed, and
        // mOwnsStrings makes TearDown destroy it only in that case.
        if (!GetStrMgr()) {
            CreateStrMgr();
            mOwnsStrings = true;
        }
        gKvObjectFactory = &mFactory;
        mFactory.Initialize();
        mMessages.SetPassThrough(true);
        gKvRecipientGroups = &mRules;
        gKvGameRulesMgr = &mRules;
        ASSERT_EQ(mRules.Initialize("Tessaryne", 13, 0x01010000, 0x01010000), 0);
        mRules.AddToGroup(2, 1, 1);
        ASSERT_EQ(mServer.CreateGameRecords(), 0);
        ASSERT_EQ(mClient.CreateGameRecords(), 0);
        // Gives the client in slot 2 the right to change settings. With another slot here, the
        // server drops its requests.
        mServer.GetOruGameInfo()->mServerAccessHolder = 2;
        mPrevious = gIOruStateMgr;
        // Only the server is made current and registered. The client has its records but receives
        // no messages until a test switches over to it.
        gIOruStateMgr = &mServer;
        ASSERT_EQ(mServer.RegisterHandlers(), 0);
        mMessages.Clear();
    }
    void TearDown() override {
        // Handlers are removed first, so neither state manager can be called once the globals
        // below are reset.
        mMessages.ClearProcessors();
        gIOruStateMgr = mPrevious;
        gKvRecipientGroups = nullptr;
        gKvGameRulesMgr = nullptr;
        gKvObjectFactory = nullptr;
        if (mOwnsStrings) {
            DestroyStrMgr();
        }
    }
    // The bytes the client's network would carry for a request to the server.
    static std::vector<uint8_t> ClientRequest(uint16_t id,
                                              const std::function<void(KvGameMessage*)>& params) {
        // The message is only written out, not posted, so the server can learn of it solely
        // through the bytes the test delivers.
        KvGameMessage* m = KvGameMessage::Create(id);
        params(m);
        m->SetSender(2);
        m->SetRecipient(0);
        KvBinaryWriter out;
        m->WritePacket(out);
        // The packet is already in the writer, so the message can be released before the bytes are
        // taken.
        m->RemoveRef();
        return out.Take();
    }
    // The server's answers that left for the client, as packets.
    std::vector<std::vector<uint8_t>> ToClient(uint16_t id) const {
        std::vector<std::vector<uint8_t>> packets;
        for (const TsRecordedMessage& m : mNetwork.Sent()) {
            // `recipients` holds one bit per slot, and slot 2 is 1 << 2 = 4. A message sent to
            // slots 0 and 2 together has mask 5 and matches too. The 64-bit one keeps the shift
            // valid for high slots.
            if (m.id == id && (m.recipients & (uint64_t{1} << 2))) {
                packets.push_back(m.packet);
            }
        }
        return packets;
    }

    bool mOwnsStrings = false;
    KvObjectFactory mFactory;
    TsLogCapture mLog;
    std::unique_ptr<OruConstants> mConstants = OruConstants::Create("Tessaryne");
    TsRecordingMessageMgr mMessages;
    TsFakeNetworkMgr mNetwork;
    OruRulesMgr mRules;
    OruStateMgr mServer;
    OruStateMgr mClient;
    IOruStateMgr* mPrevious = nullptr;
};

TEST_F(LobbyRoundTripTest, ClientRequestEndsWithTheSameSettingsOnBoth) {
    const struct {
        uint16_t request;
        uint16_t assignment;
        std::function<void(KvGameMessage*)> params;
        std::function<bool(const OruGameInfo&)> check;
    } cases[] = {
        {233, 234, [](KvGameMessage* m) { m->AddUShort(12); },
         [](const OruGameInfo& i) { return i.mMaxPlayers == 12; }},
        {247, 248, [](KvGameMessage* m) { m->AddInt(600); },
         [](const OruGameInfo& i) { return i.mGameTimeLimit == 600.0f; }},
        {266, 267, [](KvGameMessage* m) { m->AddInt(3); },
         [](const OruGameInfo& i) { return i.mRespawnCount == 3; }},
    };
    std::vector<std::vector<uint8_t>> answers;
    for (const auto& c : cases) {
        // Forgets the previous row's traffic, so the count of one answer below applies to this
        // request alone.
        mNetwork.Clear();
        ASSERT_TRUE(mNetwork.DeliverFromPeer(ClientRequest(c.request, c.params), 2)) << c.request;
        EXPECT_TRUE(c.check(*mServer.GetOruGameInfo())) << "server: " << c.request;
        // The client's record must still hold the old value here. Otherwise the later client
        // checks would prove nothing about the packets.
        EXPECT_FALSE(c.check(*mClient.GetOruGameInfo())) << c.request;
        const auto sent = ToClient(c.assignment);
        ASSERT_EQ(sent.size(), 1u) << c.request;
        // Copied out now, because the next row clears the network's list of sent messages.
        answers.push_back(sent[0]);
    }
    // Now the client's machine: its own state manager takes what the server sent.
    mMessages.ClearProcessors();
    // The one shared rules manager now has to say that this machine is slot 2, and the client must
    // be current before it registers. The server's handlers were dropped first, so it does not
    // process its own answers.
    mRules.SetLocalPlayer(2);
    gIOruStateMgr = &mClient;
    ASSERT_EQ(mClient.RegisterHandlers(), 0);
    for (const auto& packet : answers) {
        // Delivered as coming from peer 0, since assignments from other slots are refused.
        ASSERT_TRUE(mNetwork.DeliverFromPeer(packet, 0));
    }
    // Checked after all the packets have arrived, so a later assignment that undid an earlier one
    // would show up here.
    for (const auto& c : cases) {
        EXPECT_TRUE(c.check(*mClient.GetOruGameInfo())) << "client: " << c.request;
        EXPECT_TRUE(c.check(*mServer.GetOruGameInfo())) << c.request;
    }
    EXPECT_FALSE(mLog.Contains("Only server should send this"));
}

TEST_F(LobbyRoundTripTest, RequestFromAnotherPlayerChangesNeitherMachine) {
    mServer.GetOruGameInfo()->mServerAccessHolder = 3;
    // Delivery itself succeeds, because the packet arrives intact. The refusal shows only in the
    // unchanged 16 and in the absence of an answer.
    ASSERT_TRUE(mNetwork.DeliverFromPeer(ClientRequest(233, [](KvGameMessage* m) { m->AddUShort(12); }), 2));
    EXPECT_EQ(mServer.GetOruGameInfo()->mMaxPlayers, 16u);
    EXPECT_TRUE(ToClient(234).empty());
}

namespace {

// Player records of slots 0 to 5 as the network manager keeps them; this machine (slot 2) has its
// own record in the state manager besides.
class LobbyVoters final : public OruDefaultNetworkMgr {
public:
    // Record n gets slot n, so position and slot are the same number here. The record for slot 2
    // is a different object from the state manager's own, and tests have to check both.
    LobbyVoters() : mPrevious(gIOruNetworkMgr) {
        for (int8_t slot = 0; slot < 6; ++slot) {
            mRecords[slot].mSystemId = slot;
        }
        gIOruNetworkMgr = this;
    }
    ~LobbyVoters() { gIOruNetworkMgr = mPrevious; }
    LobbyVoters(const LobbyVoters&) = delete;
    LobbyVoters& operator=(const LobbyVoters&) = delete;
    OruPlayerInfo* GetPlayerAt(int32_t position) const override {
        // Positions outside 0 to 5 give null, which is how slot 9 counts as having no player.
        return position >= 0 && position < 6 ? const_cast<OruPlayerInfo*>(&mRecords[position]) : nullptr;
    }
    // Passing a slot as a position is correct only because the constructor numbers the records in
    // array order.
    OruPlayerInfo* GetPlayerBySlot(int8_t slot) const override { return GetPlayerAt(slot); }
    int32_t GetHighestOccupiedSlot() const override { return 5; }

    IOruNetworkMgr* mPrevious;
    OruPlayerInfo mRecords[6];
};

} // namespace

// A vote is cleared only when the player leaves a real team for a different one. From 2 to 3
// clears; from 0 to 3 does not, as there was no team before, and neither does 3 to 3. The last
// row, with platoon 0, still clears the votes but leaves the player not fully assigned.
TEST_F(LobbySettingsTest, ChangingSidesClearsTheVotesByAndForThePlayer) {
    const struct {
        const char* what;
        int32_t oldTeam;
        int32_t team, platoon, fireTeam;
        bool votesCleared;
        bool complete;
    } cases[] = {
        {"from team 2 to 3", 2, 3, 1, 2, true, true},
        {"from team 0 to 3", 0, 3, 1, 2, false, true},
        {"the same team", 3, 3, 2, 1, false, true},
        {"without a platoon", 2, 3, 0, 2, true, false},
    };
    for (const auto& c : cases) {
        // New records for each row; the destructor restores the global pointer before the next row
        // starts.
        LobbyVoters players;
        OruPlayerInfo& moved = players.mRecords[3];
        moved.mPlatoon = c.oldTeam;
        // Slot 3 is the player who moves, and votes for slot 0. Slots 0 and 5 and this machine's
        // own record vote for slot 3. Slot 4 votes for slot 0 and acts as the control that must
        // never change.
        moved.mPlatoonLeaderVote = 0;
        players.mRecords[0].mPlatoonLeaderVote = 3;
        players.mRecords[5].mPlatoonLeaderVote = 3;
        players.mRecords[4].mPlatoonLeaderVote = 0;
        // This record belongs to the fixture and outlives the row, so its vote has to be set again
        // each time.
        mState.GetOruPlayerInfo()->mPlatoonLeaderVote = 3;
        mMessages.Clear();
        Assign(0, 254, [&c](KvGameMessage* m) {
            m->AddParam(KvChar::CreateWith(3));
            m->AddInt(c.team);
            m->AddInt(c.platoon);
            m->AddInt(c.fireTeam);
        });
        // The table's names are shifted against the record's fields: team goes to mPlatoon,
        // platoon to mFireTeam and fireTeam to mPosition. In the first row 3, 1, 2 are stored in
        // that order.
        EXPECT_EQ(moved.mPlatoon, c.team) << c.what;
        EXPECT_EQ(moved.mFireTeam, c.platoon) << c.what;
        EXPECT_EQ(moved.mPosition, c.fireTeam) << c.what;
        EXPECT_EQ(moved.mAssigned, c.complete) << c.what;
        // The expected vote of those who chose slot 3: -1 when cleared, otherwise still 3. The
        // moved player's own vote was for slot 0, so it is checked separately.
        const int8_t cleared = c.votesCleared ? -1 : 3;
        EXPECT_EQ(moved.mPlatoonLeaderVote, c.votesCleared ? -1 : 0) << c.what;
        EXPECT_EQ(players.mRecords[0].mPlatoonLeaderVote, cleared) << c.what;
        EXPECT_EQ(players.mRecords[5].mPlatoonLeaderVote, cleared) << c.what;
        EXPECT_EQ(mState.GetOruPlayerInfo()->mPlatoonLeaderVote, cleared) << c.what;
        EXPECT_EQ(players.mRecords[4].mPlatoonLeaderVote, 0) << c.what << ": a vote for someone else";
        EXPECT_EQ(mMessages.Count(kMsgID_PlayerRecordChanged), 0u) << c.what << ": not this machine's player";
    }
}

TEST_F(LobbySettingsTest, OtherPlayersAssignmentsLandInTheirRecords) {
    LobbyVoters players;
    Assign(0, 256, [](KvGameMessage* m) {
        m->AddParam(KvChar::CreateWith(4));
        m->AddStr("sniper.kit");
    });
    Assign(0, 258, [](KvGameMessage* m) {
        m->AddParam(KvChar::CreateWith(4));
        m->AddStr("mp_plt2_male.atr");
    });
    Assign(0, 285, [](KvGameMessage* m) {
        m->AddParam(KvChar::CreateWith(4));
        m->AddBool(true);
    });
    // The first slot is the voter and the second the player voted for, so slot 4 now votes for
    // slot 1.
    Assign(0, 283, [](KvGameMessage* m) {
        m->AddParam(KvChar::CreateWith(4));
        m->AddParam(KvChar::CreateWith(1));
    });
    const OruPlayerInfo& other = players.mRecords[4];
    EXPECT_EQ(other.mKitFile, KvFileName("sniper.kit"));
    EXPECT_EQ(other.mActorFile, KvFileName("mp_plt2_male.atr"));
    EXPECT_TRUE(other.mObserver);
    EXPECT_EQ(other.mPlatoonLeaderVote, 1);
    EXPECT_EQ(mMessages.Count(kMsgID_PlayerRecordChanged), 0u);

    // A vote for a slot without a player is no vote; a voter without one changes nothing.
    Assign(0, 283, [](KvGameMessage* m) {
        m->AddParam(KvChar::CreateWith(4));
        m->AddParam(KvChar::CreateWith(9));
    });
    // The earlier vote for slot 1 stands; an invalid choice does not reset it to -1.
    EXPECT_EQ(other.mPlatoonLeaderVote, 1);
    EXPECT_TRUE(
        mLog.Contains("OruStateMgr::HandlePlatoonLeaderVoteAssignment - no player in slot 9, ignored"));
    Assign(0, 283, [](KvGameMessage* m) {
        m->AddParam(KvChar::CreateWith(9));
        m->AddParam(KvChar::CreateWith(1));
    });

    // This machine's own slot updates its record and says so once per assignment.
    Assign(0, 285, [](KvGameMessage* m) {
        m->AddParam(KvChar::CreateWith(2));
        m->AddBool(true);
    });
    EXPECT_TRUE(mState.GetOruPlayerInfo()->mObserver);
    EXPECT_TRUE(players.mRecords[2].mObserver);
    // Counted since set-up, so this also confirms that none of the messages about slots 4 and 9
    // announced a change. Updating both records of slot 2 still gives a single announcement.
    EXPECT_EQ(mMessages.Count(kMsgID_PlayerRecordChanged), 1u);
}
