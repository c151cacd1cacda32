/*
 * Drives the rules manager mostly by posting numbered messages and then reads back its getters,
 * the recorded messages and what the fake network manager sent. The helpers above the fixture
 * build messages, and FromPeer and Local post them as coming from another machine or from this
 * one, which decides whether the handlers accept them. Both release the message after posting, so
 * a built message serves for one post. The time limit and pointer tests do without the fixture and
 * set the global pointers themselves. The save tests call handlers directly and compare the
 * written bytes.
 */
#include "state/rules/rules_mgr.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "foundation/memory/class_ids.h"
#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/console/console.h"
#include "framework/interfaces/script_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/objects/clock.h"
#include "state/default_state_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/fake_network_mgr.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/platform/fake_time_source.h"

namespace {

// The slot must be 0 to 63, because shifting a 64-bit value by a negative count or by 64 and more
// is undefined. The cast comes before the shift so that slots above 31 work too; slot 3 gives 8.
uint64_t RulesBit(int slot) {
    return uint64_t{1} << slot;
}

// The caller owns the returned reference; here it is usually handed on as a data parameter of a
// 127 or 133 message.
KvGameMessage* RulesText(uint16_t id, const char* text) {
    KvGameMessage* m = KvGameMessage::Create(id);
    m->AddStr(text);
    return m;
}

// Message 127 from a machine, with optional player data messages (the message takes them).
KvGameMessage* RulesAddPlayerRequest(int8_t machineSlot, uint8_t index,
                                     std::vector<KvGameMessage*> data = {}) {
    // The slot travels as a signed character, so tests can also send values such as -1 and -128
    // that have no bit in a mask.
    KvGameMessage* m = KvGameMessage::Create(127);
    m->AddParam(KvChar::CreateWith(machineSlot));
    m->AddUChar(index);
    for (KvGameMessage* d : data) {
        m->AddParam(d);
    }
    return m;
}

KvGameMessage* RulesPlayerAdded(uint16_t id, int8_t machineSlot, uint8_t index) {
    KvGameMessage* m = KvGameMessage::Create(128);
    m->AddUShort(id);
    m->AddParam(KvChar::CreateWith(machineSlot));
    m->AddUChar(index);
    return m;
}

// The player id is parameter 0 and the data messages follow from parameter 1, which is why
// handlers of 133 stop at the second parameter when they walk backwards.
KvGameMessage* RulesIdMessage(uint16_t messageId, uint16_t id, std::vector<KvGameMessage*> data = {}) {
    KvGameMessage* m = KvGameMessage::Create(messageId);
    m->AddUShort(id);
    for (KvGameMessage* d : data) {
        m->AddParam(d);
    }
    return m;
}

// Messages 137, 139 and 140 are built with this same layout of slot, group and role; the tests
// pass 0 for group and role with 139 and 140.
KvGameMessage* RulesMembership(uint16_t id, int8_t slot, uint8_t group, uint8_t role) {
    KvGameMessage* m = KvGameMessage::Create(id);
    m->AddParam(KvChar::CreateWith(slot));
    m->AddUChar(group);
    m->AddUChar(role);
    return m;
}

// Stands in for the state manager in the time limit test. The defaults describe a mission being
// played in a multiplayer mode with a ten second limit, and each quiet case there changes one of
// them.
class RulesStateStub final : public OruDefaultStateMgr {
public:
    bool IsMissionPlaying() const override { return mPlaying; }
    bool IsMultiplayer() const override { return mGameMode == 2 || mGameMode == 3; }
    bool IsGameMode1() const override { return mGameMode == 1; }
    bool IsGameMode2() const override { return mGameMode == 2; }
    float GetGameTimeLimit() const override { return mLimit; }

    bool mPlaying = true;
    uint8_t mGameMode = 3;
    float mLimit = 10.0f;
};

class RulesScriptStub final : public OruDefaultScriptMgr {
public:
    void MissionAccomplished() override { ++mAccomplishedCalls; }
    int mAccomplishedCalls = 0;
};

} // namespace

// A recording message manager that passes every message on, a fake network manager and an
// initialised rules manager as the machine's recipient groups.
class RulesMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without passing on, posted messages would only be recorded and no handler of the rules
        // manager would run.
        mMessages.SetPassThrough(true);
        gKvRecipientGroups = &mRules;
        ASSERT_EQ(mRules.Initialize("Tessaryne", 13, 0x01010000, 0x01010000), 0);
        // Drops whatever was recorded during Initialize, so counts and Find in a test see only
        // what the test caused.
        mMessages.Clear();
    }
    void TearDown() override { gKvRecipientGroups = nullptr; }

    // As if it had arrived from the machine in `sender`.
    void FromPeer(KvGameMessage* message, int8_t sender) {
        // The sender and the network flag are what set this apart from Local: the handlers compare
        // the sender with the slot in a request or with the server's slot.
        message->SetSender(sender);
        message->SetFromNetwork(true);
        message->SetRecipient(mRules.GetLocalPlayer());
        mMessages.Post(message, 0);
        // Gives up the reference held since Create, so the caller must not use the message after
        // this call.
        message->RemoveRef();
    }
    // Posted on this machine.
    void Local(KvGameMessage* message) {
        // No sender and no network flag are set, so the handlers treat the message as this
        // machine's own; even a client may switch its cheat flags this way.
        message->SetRecipient(mRules.GetLocalPlayer());
        mMessages.Post(message, 0);
        message->RemoveRef();
    }
    // This machine as a client in slot `local` of a game whose server is slot 0.
    void BecomeClient(int8_t local) {
        // The local slot has to be set first, because FromPeer addresses each message to
        // GetLocalPlayer. Then slot 0 joins group 1 with role 2, which makes it the owner, and the
        // local slot joins with role 3.
        mRules.SetLocalPlayer(local);
        FromPeer(RulesMembership(137, 0, 1, 2), 0);
        FromPeer(RulesMembership(137, local, 1, 3), 0);
        mMessages.Clear();
    }

    // Members are destroyed in reverse order, so the rules manager goes first, while the message
    // and network managers still exist.
    TsRecordingMessageMgr mMessages;
    TsFakeNetworkMgr mNetwork;
    OruRulesMgr mRules;
};

TEST_F(RulesMgrTest, ServerAdmitsAJoiningPlayerWithItsData) {
    // Slot 3 connects: the network manager reports it to group 0 and puts it in group 1.
    Local(RulesMembership(139, 3, 0, 0));
    Local(RulesMembership(137, 3, 1, 3));
    EXPECT_EQ(mRules.GetGroupMembersMask(1), RulesBit(0) | RulesBit(3));
    // The others mask leaves out this machine's own slot 0: the members are 1 + 8 = 9 and the
    // others are 8.
    EXPECT_EQ(mRules.GetGroupOthersMask(1), RulesBit(3));
    EXPECT_EQ(mRules.GetGroupMembersMask(0), RulesBit(0) | RulesBit(3));
    mMessages.Clear();

    // One request sets off three messages: 128 announces the new player to the group, 132 carries
    // the data to the server itself, and 133 relays that data to the group.
    FromPeer(RulesAddPlayerRequest(3, 0, {RulesText(134, "Hawk"), RulesText(135, "pilot")}), 3);

    const TsRecordedMessage* added = mMessages.Find(128);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->recipients, RulesBit(0) | RulesBit(3));
    ASSERT_EQ(added->ParamCount(), 3);
    EXPECT_EQ(added->Param(0)->GetUShort(), 0);
    EXPECT_EQ(added->Param(1)->GetChar(), 3);
    EXPECT_EQ(added->Param(2)->GetUChar(), 0);

    const TsRecordedMessage* request = mMessages.Find(132);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->recipients, RulesBit(0));
    const TsRecordedMessage* data = mMessages.Find(133);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->recipients, RulesBit(0) | RulesBit(3));
    // The three parameters are the player id and the two nested data messages, the name text and
    // the second text.
    ASSERT_EQ(data->ParamCount(), 3);
    EXPECT_EQ(data->ParamClassId(1), kClassId_KvGameMessage);

    // 128 and 133 also went to slot 3; 132 stayed on the server.
    std::vector<uint16_t> sent;
    for (const TsRecordedMessage& m : mNetwork.Sent()) {
        sent.push_back(m.id);
        EXPECT_EQ(m.recipients, RulesBit(3)) << m.id;
    }
    // The order matters to the receiver: data for an id without a record changes nothing, so 128
    // must arrive before 133.
    EXPECT_EQ(sent, (std::vector<uint16_t>{128, 133}));

    OruPlayerRecord* record = mRules.GetPlayerRecord(0);
    ASSERT_NE(record, nullptr);
    // GetSlot gives the player id, not the machine's slot. Here the id is 0 while the machine slot
    // is 3, so mixing them up would show.
    EXPECT_EQ(record->GetSlot(), 0);
    EXPECT_EQ(record->GetMachineSlot(), 3);
    EXPECT_EQ(record->GetLocalIndex(), 0);
    EXPECT_STREQ(record->GetFirstText().Chars(), "Hawk");
    EXPECT_STREQ(record->GetSecondText().Chars(), "pilot");
    EXPECT_EQ(mRules.GetPlayerId(3, 0), 0);
    EXPECT_EQ(mRules.GetPlayerRecordFor(3, 0), record);

    // Another machine cannot add players for slot 3.
    {
        TsLogCapture log;
        // The sender 5 differs from the slot 3 named in the request, and that mismatch alone gets
        // it refused.
        FromPeer(RulesAddPlayerRequest(3, 1), 5);
        EXPECT_EQ(mRules.GetPlayerRecord(1), nullptr);
        EXPECT_TRUE(
            log.Contains("OruRulesMgr::HandleAddPlayerRequest - request for slot 3 from slot 5 - ignoring"));
    }
    // A second player on the same machine gets the next id.
    FromPeer(RulesAddPlayerRequest(3, 1), 3);
    EXPECT_EQ(mRules.GetPlayerId(3, 1), 1);
    EXPECT_EQ(mRules.GetPlayerRecord(1)->GetLocalIndex(), 1);

    // Slot 3 leaves: its groups forget it; its records stay until the server removes them.
    mMessages.Clear();
    Local(RulesMembership(140, 3, 0, 0));
    // Slot 3 was in groups 0 and 1, and two 138 messages go out, matching the two memberships it
    // loses.
    EXPECT_EQ(mMessages.Count(138), 2u);
    EXPECT_EQ(mRules.GetGroupMembersMask(1), RulesBit(0));
    EXPECT_EQ(mRules.GetGroupMembersMask(0), RulesBit(0));
    Local(RulesIdMessage(131, 0));
    EXPECT_EQ(mRules.GetPlayerRecord(0), nullptr);
    // Removing the record leaves the link from machine slot and index to the id in place. A valid
    // id therefore does not prove that a record exists; GetPlayerRecord has to be checked for
    // null.
    EXPECT_EQ(mRules.GetPlayerId(3, 0), 0);
}

TEST_F(RulesMgrTest, ClientTakesPlayerRecordsOnlyFromTheServer) {
    BecomeClient(4);
    EXPECT_TRUE(mRules.IsClient());
    EXPECT_EQ(mRules.GetGroupSelfMask(1), RulesBit(4));
    EXPECT_EQ(mRules.GetGroupOwnerMask(1), RulesBit(0));

    // The client never admits anyone.
    FromPeer(RulesAddPlayerRequest(5, 0), 5);
    EXPECT_EQ(mMessages.Count(128), 0u);

    FromPeer(RulesPlayerAdded(2, 4, 0), 0);
    FromPeer(RulesIdMessage(133, 2, {RulesText(134, "Self")}), 0);
    ASSERT_NE(mRules.GetLocalPlayerRecord(), nullptr);
    EXPECT_EQ(mRules.GetLocalPlayerRecord()->GetSlot(), 2);
    EXPECT_STREQ(mRules.GetLocalPlayerRecord()->GetFirstText().Chars(), "Self");
    uint16_t ids[4] = {};
    // Starting from -1 shows that the call writes the count itself and does not add to the
    // caller's value.
    int32_t count = -1;
    mRules.GetLocalPlayerIds(ids, &count, 4);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ids[0], 2);

    struct Case {
        const char* name;
        KvGameMessage* message;
        const char* logLine;
    };
    // The messages are created together with the table and each is released by FromPeer, so an
    // entry can be posted only once.
    const Case forged[] = {
        {"128 replacing the record", RulesPlayerAdded(2, 7, 0),
         "OruRulesMgr::HandlePlayerAdded - Only server should send this\n"},
        {"131 freeing the record", RulesIdMessage(131, 2),
         "OruRulesMgr::HandleRemovePlayer - Only server should send this\n"},
        {"133 rewriting the record", RulesIdMessage(133, 2, {RulesText(134, "Forged")}),
         "OruRulesMgr::HandlePlayerData - Only server should send this\n"},
    };
    for (const Case& c : forged) {
        // A new capture for each case lets the comparison below demand exactly one log line, not
        // merely that the line occurs.
        TsLogCapture log;
        // Slot 5 is neither the server, slot 0, nor this machine, slot 4, so the record made
        // earlier must keep slot 4 and the text Self.
        FromPeer(c.message, 5);
        ASSERT_NE(mRules.GetPlayerRecord(2), nullptr) << c.name;
        EXPECT_EQ(mRules.GetPlayerRecord(2)->GetMachineSlot(), 4) << c.name;
        EXPECT_STREQ(mRules.GetPlayerRecord(2)->GetFirstText().Chars(), "Self") << c.name;
        EXPECT_EQ(log.Messages(), std::vector<std::string>{c.logLine}) << c.name;
    }

    FromPeer(RulesIdMessage(131, 2), 0);
    EXPECT_EQ(mRules.GetPlayerRecord(2), nullptr);
    EXPECT_EQ(mRules.GetPlayerId(4, 0), 2);
}

TEST_F(RulesMgrTest, NewIdsAreTheLowestFree) {
    struct Case {
        const char* name;
        std::vector<uint16_t> taken;
        int expected; // -1: nothing posted
    };
    std::vector<uint16_t> allButZero;
    std::vector<uint16_t> all;
    // Player ids run from 0 to 63. Filling all of them leaves no id to give, and filling all but 0
    // shows that the search begins at 0 and not after the last id used.
    for (uint16_t id = 0; id < 64; ++id) {
        all.push_back(id);
        if (id != 0) {
            allButZero.push_back(id);
        }
    }
    const Case cases[] = {{"0 and 1 taken", {0, 1}, 2}, {"0 free", allButZero, 0}, {"all taken", all, -1}};
    for (const Case& c : cases) {
        // Removes every possible id so that records from the case before, including the one the
        // request created, do not count as taken.
        for (uint16_t id = 0; id < 64; ++id) {
            Local(RulesIdMessage(131, id));
        }
        for (uint16_t id : c.taken) {
            // All the filler records sit on machine slot 9; using the id as the index as well
            // gives each its own pair of slot and index.
            Local(RulesPlayerAdded(id, 9, static_cast<uint8_t>(id)));
        }
        mMessages.Clear();
        TsLogCapture log;
        FromPeer(RulesAddPlayerRequest(5, 0), 5);
        // With no free id the request is dropped without a 128 and without a log line.
        if (c.expected < 0) {
            EXPECT_EQ(mMessages.Count(128), 0u) << c.name;
            EXPECT_TRUE(log.Messages().empty()) << c.name;
        } else {
            ASSERT_EQ(mMessages.Count(128), 1u) << c.name;
            EXPECT_EQ(mMessages.Find(128)->Param(0)->GetUShort(), c.expected) << c.name;
        }
        // Without player data there is nothing to relay.
        EXPECT_EQ(mMessages.Count(132), 0u) << c.name;
    }
}

TEST_F(RulesMgrTest, PlayerDataIsAppliedFromTheLastToTheSecondParameter) {
    Local(RulesPlayerAdded(6, 2, 0));
    // Parameters 1 to 3 hold A, B and C. They are applied as C, B, A, each overwriting the same
    // text, so A is what remains.
    Local(RulesIdMessage(133, 6, {RulesText(134, "A"), RulesText(134, "B"), RulesText(134, "C")}));
    EXPECT_STREQ(mRules.GetPlayerRecord(6)->GetFirstText().Chars(), "A");

    // A data parameter that is no message is skipped; an id without a record changes nothing.
    KvGameMessage* mixed = RulesIdMessage(133, 6, {RulesText(135, "second")});
    // The integer becomes parameter 2 and is met first on the way back; it must be passed over
    // without ending the walk, or the text in parameter 1 would be lost.
    mixed->AddInt(4);
    Local(mixed);
    EXPECT_STREQ(mRules.GetPlayerRecord(6)->GetSecondText().Chars(), "second");
    Local(RulesIdMessage(133, 7, {RulesText(134, "nobody")}));
    // Id 64 is one past the last valid id, while 7 is valid but has no record. Both must be
    // ignored.
    Local(RulesIdMessage(133, 64, {RulesText(134, "nobody")}));
    EXPECT_EQ(mRules.GetPlayerRecord(7), nullptr);
}

TEST_F(RulesMgrTest, MachineSlotsOutsideTheMasksNeverBecomeKeys) {
    TsLogCapture log;
    struct Case {
        const char* name;
        KvGameMessage* message;
    };
    const Case cases[] = {
        {"request from slot 64", RulesAddPlayerRequest(64, 0)},
        {"request from slot -1", RulesAddPlayerRequest(-1, 255)},
        {"record for slot 100", RulesPlayerAdded(3, 100, 0)},
        {"record for slot -128", RulesPlayerAdded(3, -128, 0)},
        {"id 64", RulesPlayerAdded(64, 1, 0)},
    };
    for (const Case& c : cases) {
        FromPeer(c.message, 0);
        // A count of one also means that the refused message caused no 128, 132 or 133 in answer.
        EXPECT_EQ(mMessages.Messages().size(), 1u) << c.name; // only the test's own post
        mMessages.Clear();
        EXPECT_EQ(mRules.GetPlayerRecord(3), nullptr) << c.name;
    }
    EXPECT_EQ(mRules.GetPlayerId(64, 0), kNoPlayerId);
    EXPECT_EQ(mRules.GetPlayerId(-1, 255), kNoPlayerId);
    EXPECT_FALSE(log.Contains("null key"));
    EXPECT_TRUE(log.Contains("machine slot 100 out of range"));
}

TEST_F(RulesMgrTest, MissionResultAndReset) {
    // The code from 213 wins over the one in a later 212: the details carry code 2, value 7 and a
    // text, but the code stays 5 while value and text are taken.
    KvGameMessage* code = KvGameMessage::Create(213);
    code->AddInt(5);
    Local(code);
    KvGameMessage* details = KvGameMessage::Create(212);
    details->AddInt(2);
    details->AddInt(7);
    details->AddStr("Extracted");
    Local(details);
    EXPECT_EQ(mRules.GetMissionResultCode(), 5);
    EXPECT_EQ(mRules.GetMissionResultValue(), 7);
    EXPECT_STREQ(mRules.GetMissionResultText().Chars(), "Extracted");
    EXPECT_TRUE(mRules.IsMissionResultChanged());

    // Message 122 copies the current result to the previous one, then sets the code to 0 and the
    // value to -1. The text is not cleared, so it can be read from both afterwards.
    Local(KvGameMessage::Create(122));
    EXPECT_EQ(mRules.GetPreviousMissionResult().mCode, 5);
    EXPECT_EQ(mRules.GetPreviousMissionResult().mValue, 7);
    EXPECT_STREQ(mRules.GetPreviousMissionResult().mText.Chars(), "Extracted");
    EXPECT_EQ(mRules.GetMissionResultCode(), 0);
    EXPECT_EQ(mRules.GetMissionResultValue(), -1);
    EXPECT_STREQ(mRules.GetMissionResultText().Chars(), "Extracted");

    // After the reset a details message sets the code again.
    KvGameMessage* again = KvGameMessage::Create(212);
    again->AddInt(3);
    again->AddInt(1);
    again->AddStr("Failed");
    Local(again);
    EXPECT_EQ(mRules.GetMissionResultCode(), 3);
}

TEST_F(RulesMgrTest, LocalFlags) {
    // Each of these messages toggles one flag. 34 comes twice, so superman ends off while the
    // other three end on.
    for (uint16_t id : std::initializer_list<uint16_t>{32, 33, 34, 35, 34}) {
        Local(KvGameMessage::Create(id));
    }
    EXPECT_TRUE(mRules.IsShadow());
    EXPECT_TRUE(mRules.IsTeamShadow());
    EXPECT_FALSE(mRules.IsSuperman());
    EXPECT_TRUE(mRules.IsTeamSuperman());
    // 454 and 445 carry the wanted value instead of toggling, so repeating them with true would
    // leave the flag on.
    KvGameMessage* invulnerable = KvGameMessage::Create(454);
    invulnerable->AddBool(true);
    Local(invulnerable);
    KvGameMessage* ammo = KvGameMessage::Create(445);
    ammo->AddBool(true);
    Local(ammo);
    EXPECT_TRUE(mRules.IsInvulnerable());
    EXPECT_TRUE(mRules.IsUnlimitedAmmo());

    Local(KvGameMessage::Create(122));
    EXPECT_FALSE(mRules.IsShadow() || mRules.IsTeamShadow() || mRules.IsTeamSuperman() ||
                 mRules.IsInvulnerable() || mRules.IsUnlimitedAmmo());
}

TEST_F(RulesMgrTest, CheatFlagsComeOnlyFromThisMachineOrTheServer) {
    BecomeClient(4);
    struct Case {
        uint16_t id;
        bool withBool;
        bool (OruRulesMgr::*flag)() const;
        const char* logLine;
    };
    const Case cases[] = {
        {34, false, &OruRulesMgr::IsSuperman,
         "OruRulesMgr::HandleToggleSuperman - Only server should send this\n"},
        {35, false, &OruRulesMgr::IsTeamSuperman,
         "OruRulesMgr::HandleToggleTeamSuperman - Only server should send this\n"},
        {454, true, &OruRulesMgr::IsInvulnerable,
         "OruRulesMgr::HandleSetInvulnerable - Only server should send this\n"},
        {445, true, &OruRulesMgr::IsUnlimitedAmmo,
         "OruRulesMgr::HandleSetUnlimitedAmmo - Only server should send this\n"},
    };
    for (const Case& c : cases) {
        // Builds a new message for every post, since FromPeer and Local each release the one they
        // are given.
        auto make = [&c] {
            KvGameMessage* m = KvGameMessage::Create(c.id);
            if (c.withBool) {
                m->AddBool(true);
            }
            return m;
        };
        {
            TsLogCapture log;
            FromPeer(make(), 6);
            EXPECT_FALSE((mRules.*c.flag)()) << c.id;
            EXPECT_EQ(log.Messages(), std::vector<std::string>{c.logLine}) << c.id;
        }
        FromPeer(make(), 0);
        EXPECT_TRUE((mRules.*c.flag)()) << c.id;
        // Only the toggles are sent a second time. A local post turns them off again, which also
        // shows that a client may change its own flags without the server.
        if (!c.withBool) {
            Local(make());
            EXPECT_FALSE((mRules.*c.flag)()) << c.id;
        }
    }
}

TEST_F(RulesMgrTest, ConsoleCommandsToggleThroughTheirMessages) {
    // Makes the fixture's manager the one in use for the commands; it is set back to null at the
    // end because the manager goes away with the fixture.
    gOruRulesMgr = &mRules;
    KvConsole::Create();
    KvConsole* console = KvConsole::Get();
    ASSERT_NE(console, nullptr);
    console->BuildMaps();
    console->SetKeepHistory(true);
    console->Execute(false, "superman");
    EXPECT_TRUE(mRules.IsSuperman());
    EXPECT_STREQ(console->GetHistoryLine(0), "superman On");
    console->Execute(false, "superman");
    EXPECT_FALSE(mRules.IsSuperman());
    EXPECT_STREQ(console->GetHistoryLine(0), "superman Off");
    console->Execute(false, "teamshadow");
    EXPECT_TRUE(mRules.IsTeamShadow());
    // Two superman commands gave two 34 messages, so the command works by posting and does not set
    // the flag directly.
    EXPECT_EQ(mMessages.Count(34), 2u);
    EXPECT_EQ(mMessages.Find(33)->recipients, RulesBit(0));

    // The answer repeats the name in the case it was typed, each switch after its own message.
    const struct {
        const char* typed;
        bool (OruRulesMgr::*flag)() const;
    } switches[] = {{"Shadow", &OruRulesMgr::IsShadow},
                    {"TEAMSHADOW", &OruRulesMgr::IsTeamShadow},
                    {"SuperMan", &OruRulesMgr::IsSuperman},
                    {"teamSuperman", &OruRulesMgr::IsTeamSuperman}};
    for (const auto& c : switches) {
        // The state is read first because the starting points differ: teamshadow is already on
        // from the earlier command and must answer Off, while the other three answer On.
        const bool before = (mRules.*c.flag)();
        console->Execute(false, "%s", c.typed);
        EXPECT_NE((mRules.*c.flag)(), before) << c.typed;
        EXPECT_EQ(std::string(console->GetHistoryLine(0)), std::string(c.typed) + (before ? " Off" : " On"));
    }
    gOruRulesMgr = nullptr;
}

TEST_F(RulesMgrTest, PasswordQueryAnswersTheLocalPlayerOnly) {
    mRules.SetLocalPlayer(2);
    mRules.SetPassword(1, KvString("Admin#1"));
    TsLogCapture log;
    KvGameMessage* query = KvGameMessage::Create(99);
    query->AddParam(KvChar::CreateWith(1));
    Local(query);
    const TsRecordedMessage* answer = mMessages.Find(100);
    ASSERT_NE(answer, nullptr);
    // The password goes to slot 2, this machine, alone; the checks below make sure it reaches
    // neither the network nor the log.
    EXPECT_EQ(answer->recipients, RulesBit(2));
    EXPECT_EQ(answer->Param(0)->GetChar(), 1);
    EXPECT_STREQ(answer->Param(1)->GetStr(), "Admin#1");
    EXPECT_TRUE(mNetwork.Sent().empty());
    EXPECT_FALSE(log.Contains("Admin#1"));

    mMessages.Clear();
    KvGameMessage* bad = KvGameMessage::Create(99);
    // No password was set here for index 2, and the query gets no answer at all, not even an empty
    // one.
    bad->AddParam(KvChar::CreateWith(2));
    Local(bad);
    EXPECT_EQ(mMessages.Count(100), 0u);
}

TEST_F(RulesMgrTest, OrganisationMessagesBuildCompaniesAndMasks) {
    KvGameMessage* company = KvGameMessage::Create(141);
    company->AddStr("Alpha");
    company->AddULong(0);
    company->AddBool(true);
    Local(company);
    KvGameMessage* platoon = KvGameMessage::Create(142);
    platoon->AddStr("1st");
    platoon->AddULong(0);
    platoon->AddULong(1);
    Local(platoon);
    KvGameMessage* team = KvGameMessage::Create(143);
    team->AddStr("Red");
    team->AddULong(0);
    team->AddULong(0);
    team->AddULong(1);
    Local(team);
    auto place = [&](int32_t object, uint32_t companyIndex, int8_t slot, bool replace, bool leader) {
        KvGameMessage* m = KvGameMessage::Create(144);
        m->AddLong(object);
        m->AddULong(companyIndex);
        m->AddULong(0);
        m->AddULong(0);
        m->AddULong(0);
        m->AddBool(replace);
        m->AddParam(KvChar::CreateWith(slot));
        m->AddBool(true);
        m->AddBool(leader);
        Local(m);
    };
    // The second placement replaces the first in the team's slot, so one slot with object 701
    // remains. The masks keep both machine slots, 5 and 6, and the leader stays 5 because the
    // second one does not claim the lead.
    place(700, 0, 5, false, true);
    place(701, 0, 6, true, false);
    place(702, 3, 7, false, true); // no such company
    KvGameMessage* entry = KvGameMessage::Create(145);
    entry->AddLong(900);
    entry->AddULong(0);
    entry->AddULong(0);
    Local(entry);

    ASSERT_EQ(mRules.GetCompanyCount(), 1);
    const MPCompanyRecord* alpha = mRules.GetCompany(0);
    EXPECT_STREQ(alpha->mName.Chars(), "Alpha");
    EXPECT_EQ(alpha->mFlag, 1);
    EXPECT_EQ(mRules.GetPlatoonCount(0), 1);
    EXPECT_EQ(alpha->GetPlatoon(0)->mLeader, 5);
    const MPTeamRecord* red = alpha->GetPlatoon(0)->GetTeam(0);
    ASSERT_EQ(red->mSlots.GetCount(), 1);
    EXPECT_EQ(red->mSlots[0].mObjectId, 701);
    EXPECT_EQ(mRules.GetCompanyMask(0, 1), RulesBit(5) | RulesBit(6));
    EXPECT_EQ(mRules.GetPlatoonMask(0, 0, 3), RulesBit(5) | RulesBit(6));
    // A platoon or company index that does not exist gives an empty mask, so callers can ask
    // without checking the counts first.
    EXPECT_EQ(mRules.GetPlatoonMask(0, 1, 3), 0u);
    EXPECT_EQ(mRules.GetCompanyMask(1, 1), 0u);
    EXPECT_EQ(mRules.GetEntryCount(), 1);
    EXPECT_EQ(alpha->mPendingEntries, 1u);

    mRules.AddToAllCompanies(9, 2);
    EXPECT_EQ(mRules.GetCompanyMask(0, 2), RulesBit(9));
    // Adding to all companies also reached the platoon: taking slot 9 out of platoon 0 is enough
    // to empty the company's mask.
    mRules.RemoveFromPlatoon(0, 0, 9, 2);
    EXPECT_EQ(mRules.GetCompanyMask(0, 2), 0u);

    // Company values come only from the server.
    auto values = [&](int8_t sender, int32_t a, int32_t b) {
        KvGameMessage* m = KvGameMessage::Create(296);
        m->AddULong(0);
        m->AddULong(0);
        m->AddInt(a);
        m->AddInt(b);
        FromPeer(m, sender);
    };
    values(0, 2, 4);
    EXPECT_EQ(alpha->mValueC, 2u);
    EXPECT_EQ(alpha->GetPlatoon(0)->mValueB, 4);
    TsLogCapture log;
    values(8, 3, 1);
    EXPECT_EQ(alpha->mValueC, 2u);
    EXPECT_TRUE(log.Contains("OruRulesMgr::HandleOrganisationValues - Only server should send this"));

    // The reset drops the companies but keeps the entries from message 145. The pointer alpha must
    // not be used from here on, since its company is gone from the manager.
    Local(KvGameMessage::Create(122));
    EXPECT_EQ(mRules.GetCompanyCount(), 0);
    EXPECT_EQ(mRules.GetEntryCount(), 1);
}

TEST_F(RulesMgrTest, LocalPlayerIdsStopAtTheCapacity) {
    mRules.SetLocalPlayer(0);
    for (uint16_t id : std::initializer_list<uint16_t>{1, 3, 4, 9}) {
        Local(RulesPlayerAdded(id, 0, static_cast<uint8_t>(id)));
    }
    // This record belongs to machine slot 7, so id 2 must be missing from the local list although
    // it lies between 1 and 3.
    Local(RulesPlayerAdded(2, 7, 0));
    uint16_t ids[8] = {};
    int32_t count = 0;
    mRules.GetLocalPlayerIds(ids, &count, 8);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(std::vector<uint16_t>(ids, ids + 4), (std::vector<uint16_t>{1, 3, 4, 9}));
    // With room for two, the count is the number written and not the four that exist, and the
    // lowest ids, 1 and 3, are the ones kept.
    mRules.GetLocalPlayerIds(ids, &count, 2);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(ids[1], 3);
}

TEST(RulesMgrTimeLimitTest, FiresOnceUntilTheMissionIsReset) {
    TsFakeTimeSource time;
    TsRecordingMessageMgr messages;
    messages.SetPassThrough(true);
    OruRulesMgr rules;
    gKvRecipientGroups = &rules;
    ASSERT_EQ(rules.Initialize("Tessaryne", 13, 0x01010000, 0x01010000), 0);
    KvClock clock;
    clock.Reset();
    gKvClock = &clock;
    RulesStateStub state;
    RulesScriptStub script;
    gIOruStateMgr = &state;
    gIOruScriptMgr = &script;

    // The order within a frame matters: the time source moves by 100 ms, the clock takes up the
    // new time, and only then does the rules manager compare it with the limit.
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            time.AdvanceMs(100);
            clock.Update();
            rules.Update();
        }
    };
    // Starting 9.5 s before the clock's zero saves running through the whole limit: four frames
    // give 9.5 + 0.4 = 9.9 s, and two more pass 10.
    rules.SetTimeLimitStart(-9.5f);
    EXPECT_TRUE(rules.IsTimeLimitActive());
    EXPECT_EQ(rules.GetTimeLimitSeconds(), 10);
    frames(4); // 9.9 s gone
    EXPECT_EQ(script.mAccomplishedCalls, 0);
    frames(2); // 10.1 s
    EXPECT_EQ(script.mAccomplishedCalls, 1);
    EXPECT_TRUE(rules.IsTimeLimitExpired());
    frames(5);
    EXPECT_EQ(script.mAccomplishedCalls, 1);

    KvGameMessage* reset = KvGameMessage::Create(122);
    reset->SetRecipient(0);
    messages.Post(reset, 0);
    reset->RemoveRef();
    // One frame after the reset the call comes again, so message 122 lets the limit fire anew but
    // does not begin a fresh ten seconds.
    frames(1);
    EXPECT_EQ(script.mAccomplishedCalls, 2);

    // Outside a played mission, without a limit or with a damaged one nothing runs.
    struct Case {
        const char* name;
        bool playing, multiplayer;
        float limit;
    };
    const Case quiet[] = {{"not playing", false, true, 10.0f},
                          {"single player", true, false, 10.0f},
                          {"no limit", true, true, 0.0f},
                          {"NaN limit", true, true, std::numeric_limits<float>::quiet_NaN()},
                          {"huge limit", true, true, 1e30f}};
    for (const Case& c : quiet) {
        // Without this reset an expiry left from before would keep the frames quiet, and the case
        // would prove nothing about its own condition.
        rules.ResetForMission();
        state.mPlaying = c.playing;
        state.mGameMode = c.multiplayer ? 3 : 1;
        state.mLimit = c.limit;
        const int before = script.mAccomplishedCalls;
        frames(2);
        EXPECT_EQ(script.mAccomplishedCalls, before) << c.name;
    }

    // The stubs and the clock are local to this test, so the global pointers must stop naming them
    // before they are destroyed.
    gIOruStateMgr = &OruDefaultStateMgr::Instance();
    gIOruScriptMgr = &OruDefaultScriptMgr::Instance();
    gKvClock = nullptr;
    gKvRecipientGroups = nullptr;
}

TEST(RulesMgrCreateTest, TheManagerInUseEmptiesEveryPointerThatNamesItAsItGoes) {
    TsRecordingMessageMgr messages;
    auto rules = std::make_unique<OruRulesMgr>();
    gOruRulesMgr = rules.get();
    gKvGameRulesMgr = rules.get();
    gKvRecipientGroups = rules.get();
    EXPECT_EQ(rules->Initialize("Tessaryne", 13, 0x01010000, 0x01010000), 0);
    // The destructor has to clear all three pointers, because each of them names this manager
    // under a different interface and would otherwise dangle.
    rules.reset();
    EXPECT_EQ(gOruRulesMgr, nullptr);
    EXPECT_EQ(gKvGameRulesMgr, nullptr);
    EXPECT_EQ(gKvRecipientGroups, nullptr);
}

namespace {

// The text, when given, comes before the integers, so it is always parameter 0.
KvGameMessage* RulesSaveMessage(uint16_t id, std::vector<int32_t> values, const char* text = nullptr) {
    KvGameMessage* m = KvGameMessage::Create(id);
    if (text) {
        m->AddStr(text);
    }
    for (int32_t v : values) {
        m->AddInt(v);
    }
    return m;
}

// A rules manager with something in every part of its save section.
void RulesFillForSave(OruRulesMgr& rules, int32_t seed) {
    rules.SetDifficultyLevel(seed);
    KvGameMessage* company = KvGameMessage::Create(141);
    company->AddStr("Alpha");
    company->AddInt(0);
    company->AddBool(true);
    rules.HandleAddCompany(company);
    company->RemoveRef();
    for (KvGameMessage* m : {RulesSaveMessage(435, {seed + 10}), RulesSaveMessage(435, {seed + 11})}) {
        rules.HandleAddObjective(m);
        m->RemoveRef();
    }
    // The id 0 plays no part here, because the handler is called by name and nothing is dispatched
    // on it.
    KvGameMessage* triple = KvGameMessage::Create(0);
    triple->AddLong(seed);
    triple->AddInt(2);
    triple->AddInt(3);
    rules.HandleAddTriple(triple);
    triple->RemoveRef();
    KvGameMessage* script = RulesSaveMessage(0, {}, "mission.scr");
    rules.HandleSetScriptFileName(script);
    script->RemoveRef();
}

// Comparing the written bytes covers every saved part at once, including those the tests have no
// getter for.
std::vector<uint8_t> RulesSaveBytes(const OruRulesMgr& rules) {
    KvBinaryWriter out;
    rules.Write(out);
    return out.Bytes();
}

} // namespace

TEST_F(RulesMgrTest, SaveSectionRoundTripsByteForByte) {
    RulesFillForSave(mRules, 4);
    const std::vector<uint8_t> saved = RulesSaveBytes(mRules);

    OruRulesMgr loaded;
    KvBinaryReader in(saved.data(), saved.size(), "round.sav");
    loaded.Read(in);
    // Reading must also end exactly at the end of the section, since bytes left over would mean
    // that Write and Read disagree about the layout.
    EXPECT_TRUE(in.Ok() && in.AtEnd());
    EXPECT_EQ(RulesSaveBytes(loaded), saved);
    EXPECT_EQ(loaded.GetDifficultyLevel(), 4);
}

TEST_F(RulesMgrTest, ATruncatedSaveSectionTakesNothingWhereverItIsCut) {
    RulesFillForSave(mRules, 4);
    const std::vector<uint8_t> saved = RulesSaveBytes(mRules);

    OruRulesMgr target;
    // Another seed makes the target's contents differ from the saved ones, so even a partly
    // applied section would show in the bytes.
    RulesFillForSave(target, 9);
    const std::vector<uint8_t> before = RulesSaveBytes(target);
    // Tries every length from 0 to one byte short of the whole. The target is never refilled, so
    // Read must leave its contents alone until the entire section has been read.
    for (size_t cut = 0; cut < saved.size(); ++cut) {
        SCOPED_TRACE(cut);
        TsLogCapture log;
        KvBinaryReader in(saved.data(), cut, "cut.sav");
        target.Read(in);
        EXPECT_TRUE(in.Failed());
        // The name given to the reader appears in the log, which tells which file was cut short.
        EXPECT_TRUE(log.Contains("[cut.sav]"));
        EXPECT_EQ(RulesSaveBytes(target), before);
    }
}
