/*
 * Checks the rules manager's recipient masks, passwords and range checks, partly through direct
 * calls and partly by dispatching the membership messages that change the groups. The fixture
 * tests run a real message manager and an initialised rules manager, while the last group works on
 * bare managers whose groups come from the constructor alone. Messages find their managers through
 * the globals gKvGameMessageMgr and gKvRecipientGroups, so a test sets these before it creates or
 * posts messages and clears or restores them before the objects behind them are destroyed.
 * Refusals are proved by comparing a snapshot of all owners and masks before and after.
 */
#include "state/rules/game_rules_mgr.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/memory/typed_values.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/fake_network_mgr.h"
#include "testsupport/framework/recording_message_mgr.h"

namespace {

// The one is widened to 64 bits before the shift, so slot 63 gives the top bit instead of
// overflowing an int. Slots outside 0 to 63 must not be passed, as such a shift is undefined.
uint64_t BaseBit(int slot) {
    return uint64_t{1} << slot;
}

// Adds the parameters in the order ReadMembership expects: slot, group, role. The slot goes in as
// a signed char, so a test can send -3. The caller holds the reference and must release it,
// usually through Deliver.
KvGameMessage* BaseMembership(uint16_t id, int8_t slot, uint8_t group, uint8_t role) {
    KvGameMessage* m = KvGameMessage::Create(id);
    m->AddParam(KvChar::CreateWith(slot));
    m->AddUChar(group);
    m->AddUChar(role);
    return m;
}

// Builds the player messages 139 and 140: the slot is parameter 0 and a zero short follows it. The
// caller releases the message.
KvGameMessage* BasePlayerEvent(uint16_t id, int8_t slot) {
    KvGameMessage* m = KvGameMessage::Create(id);
    m->AddParam(KvChar::CreateWith(slot));
    m->AddParam(KvShort::CreateWith(0));
    return m;
}

// Every owner and mask, to show that a refused operation wrote nothing.
std::vector<uint64_t> BaseSnapshot(const KvGameRulesMgr& rules) {
    // Holds 31 values: for each of the six groups its owner and then its four masks, and the local
    // player last. Two snapshots can be compared directly because this order is fixed.
    std::vector<uint64_t> all;
    for (uint8_t g = 0; g < kRecipientGroupCount; ++g) {
        all.push_back(static_cast<uint64_t>(rules.GetGroupOwner(g)));
        for (uint8_t m = 0; m < kRecipientModeCount; ++m) {
            all.push_back(rules.GetGroupMask(g, m));
        }
    }
    all.push_back(static_cast<uint64_t>(rules.GetLocalPlayer()));
    return all;
}

} // namespace

// A message manager and an initialised rules manager that the messages' recipient operations
// read, removed again at the end.
class GameRulesMgrTest : public ::testing::Test {
protected:
    // The message manager has to be in place first, since the rules manager's Initialize fails
    // without one. A failed assertion here skips the test body, but TearDown still runs.
    void SetUp() override {
        gKvGameMessageMgr = &mMessages;
        ASSERT_EQ(mMessages.Initialize(), 0);
        gKvRecipientGroups = &mRules;
        ASSERT_EQ(mRules.Initialize("Tessaryne", 13, 0x01010000, 0x01010000), 0);
    }
    // Both globals point at members of the fixture, so they are cleared before those members are
    // destroyed.
    void TearDown() override {
        gKvRecipientGroups = nullptr;
        gKvGameMessageMgr = nullptr;
    }

    // Uses up the caller's reference: the message must not be touched afterwards. The tests read
    // the masks straight after this call, so they rely on the handlers having run inside Dispatch.
    void Deliver(KvGameMessage* message) {
        mMessages.Dispatch(message);
        message->RemoveRef();
    }

    KvGameMessageMgr mMessages;
    KvGameRulesMgr mRules;
};

TEST_F(GameRulesMgrTest, InitialisedGameOwnsEveryGroupFromSlotZero) {
    EXPECT_TRUE(mRules.IsServer());
    EXPECT_FALSE(mRules.IsClient());
    EXPECT_EQ(mRules.GetLocalPlayer(), 0);
    for (uint8_t g = 0; g < kRecipientGroupCount; ++g) {
        EXPECT_EQ(mRules.GetGroupOwner(g), 0);
        // A mask of 1 is the bit of slot 0. The same slot is self, member and owner, but an owner
        // is not counted among the others, so that mask stays 0.
        EXPECT_EQ(mRules.GetGroupSelfMask(g), 1u);
        EXPECT_EQ(mRules.GetGroupMembersMask(g), 1u);
        EXPECT_EQ(mRules.GetGroupOwnerMask(g), 1u);
        EXPECT_EQ(mRules.GetGroupOthersMask(g), 0u);
    }
    EXPECT_STREQ(mRules.GetName()->Chars(), "Tessaryne");
    EXPECT_EQ(mRules.GetGameId(), 13);
    EXPECT_EQ(mRules.GetVersion(), 0x01010000u);
    EXPECT_STREQ(mRules.GetClassName(), "Rules");
    EXPECT_EQ(mRules.GetClassId(), 25);
}

TEST(GameRulesMgrStartTest, InitializeWritesTheStartLineOrFailsWithoutAMessageManager) {
    {
        // The inner scope ends this capture before the second one starts, so the successful run
        // below is counted on its own.
        TsLogCapture log;
        KvGameRulesMgr rules;
        gKvGameMessageMgr = nullptr;
        EXPECT_EQ(rules.Initialize("Tessaryne", 13, 0x01010000, 0x01010000), KvManager::kErrNoMessageMgr);
        EXPECT_FALSE(rules.IsInitialized());
        // The failed call must leave the defaults from the member initialisers, name and game id
        // alike, and write no start-up line.
        EXPECT_STREQ(rules.GetName()->Chars(), "<unnamed>");
        EXPECT_EQ(rules.GetGameId(), 0xFF);
        EXPECT_TRUE(log.Messages().empty());
    }
    TsLogCapture log;
    KvGameMessageMgr messages;
    gKvGameMessageMgr = &messages;
    ASSERT_EQ(messages.Initialize(), 0);
    KvGameRulesMgr rules;
    // The bytes 4, 3 and 2 each appear once in the expected line, so printing one of them in the
    // wrong place fails the test.
    EXPECT_EQ(rules.Initialize("Tessaryne", 13, 0x04030201, 0x01010000), 0);
    EXPECT_TRUE(rules.IsInitialized());
    // The capture was opened before the message manager was initialised, so this also shows that
    // its set-up logs nothing.
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Tessaryne (RELEASE)  version = 1.4.3.1(2)\n");
    gKvGameMessageMgr = nullptr;
}

TEST_F(GameRulesMgrTest, JoinAndLeaveMessagesKeepTheMasks) {
    struct Case {
        const char* name;
        int8_t local;
        int8_t slot;
        uint8_t group;
        uint8_t role;
        int8_t owner;
        uint64_t self, members, ownerMask, others;
    };
    // In the "new owner" row slot 7 joins group 2 with role 2: the owner mask becomes bit 7 alone,
    // the members are bits 0 and 7, and the others stay empty. Role 9 in the last row is treated
    // like role 3, and slot 63 covers the highest bit.
    const Case cases[] = {
        {"member of group 1", 0, 5, 1, 3, 0, BaseBit(0), BaseBit(0) | BaseBit(5), BaseBit(0), BaseBit(5)},
        {"local member", 5, 5, 1, 3, 0, BaseBit(5), BaseBit(0) | BaseBit(5), BaseBit(0), BaseBit(5)},
        {"new owner", 0, 7, 2, 2, 7, BaseBit(0), BaseBit(0) | BaseBit(7), BaseBit(7), 0},
        {"any other role joins as member", 0, 63, 4, 9, 0, BaseBit(0), BaseBit(0) | BaseBit(63), BaseBit(0),
         BaseBit(63)},
    };
    for (const Case& c : cases) {
        // Each row starts from slot 0 alone, so no membership carries over from the row before.
        mRules.ResetGroups();
        if (c.local != 0) {
            mRules.SetLocalPlayer(c.local);
        }
        Deliver(BaseMembership(137, c.slot, c.group, c.role));
        EXPECT_EQ(mRules.GetGroupOwner(c.group), c.owner) << c.name;
        EXPECT_EQ(mRules.GetGroupSelfMask(c.group), c.self) << c.name;
        EXPECT_EQ(mRules.GetGroupMembersMask(c.group), c.members) << c.name;
        EXPECT_EQ(mRules.GetGroupOwnerMask(c.group), c.ownerMask) << c.name;
        EXPECT_EQ(mRules.GetGroupOthersMask(c.group), c.others) << c.name;

        // The leave carries role 3 even for the slot that joined as owner, and its bit must still
        // vanish from all four masks, the owner mask included.
        Deliver(BaseMembership(138, c.slot, c.group, 3));
        for (uint8_t m = 0; m < kRecipientModeCount; ++m) {
            EXPECT_EQ(mRules.GetGroupMask(c.group, m) & BaseBit(c.slot), 0u) << c.name << " mode " << int(m);
        }
    }
}

// Slot 4 first joins as an ordinary member and is then promoted by a second join with role 2. The
// others end up empty, so the former owner, slot 0, is not moved into them. The local player is
// still slot 0, which is why this machine turns from server into client.
TEST_F(GameRulesMgrTest, OwnerChangeTakesTheOwnerOutOfTheOthers) {
    Deliver(BaseMembership(137, 4, 1, 3));
    ASSERT_EQ(mRules.GetGroupOthersMask(1), BaseBit(4));
    Deliver(BaseMembership(137, 4, 1, 2));
    EXPECT_EQ(mRules.GetGroupOwner(1), 4);
    EXPECT_EQ(mRules.GetGroupOwnerMask(1), BaseBit(4));
    EXPECT_EQ(mRules.GetGroupOthersMask(1), 0u);
    EXPECT_FALSE(mRules.IsServer());
    EXPECT_TRUE(mRules.IsClient());
}

TEST_F(GameRulesMgrTest, PlayerJoinedAddsToGroupZeroAndMessage125Resets) {
    Deliver(BasePlayerEvent(139, 9));
    EXPECT_EQ(mRules.GetGroupMembersMask(0), BaseBit(0) | BaseBit(9));
    // The local player and the owner of group 1 are moved away from slot 0 first, otherwise the
    // reset would have nothing to undo there.
    mRules.SetLocalPlayer(9);
    Deliver(BaseMembership(137, 3, 1, 2));
    KvGameMessage* reset = KvGameMessage::Create(125);
    Deliver(reset);
    EXPECT_EQ(mRules.GetLocalPlayer(), 0);
    EXPECT_EQ(mRules.GetGroupOwner(1), 0);
    EXPECT_EQ(mRules.GetGroupMembersMask(0), 1u);
}

// Slot 6 is put in group 0, made owner of group 1 and added to group 3, so one message 140 has to
// clean up three groups in different roles. Ownership goes to slot 0 both in the owner field and
// in the owner mask, which must agree.
TEST_F(GameRulesMgrTest, PlayerLeftWhileOwningGroupOneHandsItBackToSlotZero) {
    Deliver(BasePlayerEvent(139, 6));
    Deliver(BaseMembership(137, 6, 1, 2));
    Deliver(BaseMembership(137, 6, 3, 3));
    ASSERT_EQ(mRules.GetGroupOwner(1), 6);

    Deliver(BasePlayerEvent(140, 6));
    EXPECT_EQ(mRules.GetGroupOwner(1), 0);
    EXPECT_EQ(mRules.GetGroupOwnerMask(1), 1u);
    for (uint8_t g = 0; g < kRecipientGroupCount; ++g) {
        for (uint8_t m = 0; m < kRecipientModeCount; ++m) {
            EXPECT_EQ(mRules.GetGroupMask(g, m) & BaseBit(6), 0u) << int(g) << "/" << int(m);
        }
    }
}

TEST_F(GameRulesMgrTest, APlayerLeavingIsToldToEveryMachineByTheServerAloneAndKeptHereByAClient) {
    // Slot 0 owns group 1: the server.
    const struct {
        const char* machine;
        int8_t local;
        uint64_t recipients;
    } cases[] = {
        {"server", 0, BaseBit(0) | BaseBit(3) | BaseBit(6)},
        {"client", 3, BaseBit(3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.machine);
        // Each row gets its own pair of managers and points the globals at them, so the server run
        // leaves nothing behind for the client run.
        KvGameMessageMgr messages;
        gKvGameMessageMgr = &messages;
        ASSERT_EQ(messages.Initialize(), 0);
        KvGameRulesMgr rules;
        gKvRecipientGroups = &rules;
        ASSERT_EQ(rules.Initialize("Tessaryne", 13, 0x01010000, 0x01010000), 0);
        rules.SetLocalPlayer(c.local);
        // Slots 3 and 6 enter group 0 through message 139 and group 1 through 137. The departing
        // slot is therefore in exactly two groups, which gives the two leave messages expected
        // below.
        for (const int8_t slot : {int8_t{3}, int8_t{6}}) {
            for (KvGameMessage* joined : {BasePlayerEvent(139, slot), BaseMembership(137, slot, 1, 3)}) {
                messages.Dispatch(joined);
                joined->RemoveRef();
            }
        }
        {
            TsRecordingMessageMgr recorder;
            KvGameMessage* left = BasePlayerEvent(140, 6);
            // The handler is called directly while the recorder exists, so the messages 138 it
            // posts can be read back. On the server they go to bits 0, 3 and 6 (0x49), the leaver
            // included; on the client they go to its own bit 3 (0x08).
            rules.HandlePlayerLeft(left);
            left->RemoveRef();
            const std::vector<const TsRecordedMessage*> leaves = recorder.WithId(138);
            ASSERT_EQ(leaves.size(), 2u) << "groups 0 and 1";
            for (const TsRecordedMessage* leave : leaves) {
                EXPECT_EQ(leave->recipients, c.recipients);
            }
        }
        EXPECT_EQ(rules.GetGroupMembersMask(1) & BaseBit(6), 0u);
        // The local managers die at the end of this pass, so the globals go back to the fixture's
        // objects.
        gKvRecipientGroups = &mRules;
        gKvGameMessageMgr = &mMessages;
    }
}

TEST_F(GameRulesMgrTest, RemoteMembersNeverHoldTheLocalPlayer) {
    Deliver(BaseMembership(137, 2, 1, 3));
    Deliver(BaseMembership(137, 8, 1, 3));
    mRules.SetLocalPlayer(8);
    // Makes certain that slot 8 is a member, so its absence from the result comes from the
    // exclusion. The members 0x105 without 0x100 leave 0x005, slots 0 and 2.
    mRules.AddToGroup(8, 1, kRecipientMode_Members);
    EXPECT_EQ(mRules.GetRemoteMembersMask(1), BaseBit(0) | BaseBit(2));
    EXPECT_EQ(mRules.GetLocalPlayerMask(), BaseBit(8));
    // The new local slot replaces slot 0 in the self mask instead of being added beside it.
    EXPECT_EQ(mRules.GetGroupSelfMask(0), BaseBit(8));
}

TEST_F(GameRulesMgrTest, ChannelRecipients) {
    Deliver(BaseMembership(137, 3, 3, 3));
    const uint64_t members = BaseBit(0) | BaseBit(3);
    struct Case {
        int8_t channel;
        uint64_t expected;
    };
    // The values 4 and -2 lie just outside the range -1 to 3 and fall back to the members, as
    // channel 0 does.
    const Case cases[] = {{0, members}, {-1, 0},      {1, 0},        {2, 0},
                          {3, 0},       {4, members}, {-2, members}, {127, members}};
    for (const Case& c : cases) {
        EXPECT_EQ(mRules.GetChannelRecipients(0, c.channel, 3), c.expected) << int(c.channel);
        // The 1 is the flag, not a group. Group 1 holds only slot 0 here, so getting slot 3 as
        // well shows that group 3 was used.
        EXPECT_EQ(mRules.GetTextRecipients(0, c.channel, 1), c.expected) << int(c.channel);
    }
    EXPECT_EQ(mRules.GetChannelRecipients(0, 0, 2), 1u);
}

TEST_F(GameRulesMgrTest, PasswordsAreCheckedExactlyAndNeverLogged) {
    TsLogCapture log;
    // An entry counts as set from construction, before any text is stored, so this flag does not
    // tell whether the password is empty.
    EXPECT_EQ(mRules.IsPasswordSet(0), 1);
    EXPECT_EQ(mRules.IsPasswordRequired(1), 0);
    EXPECT_EQ(mRules.SetPassword(0, KvString("Sesame")), 0);
    mRules.SetPasswordRequired(0, 1);
    EXPECT_EQ(mRules.IsPasswordRequired(0), 1);
    EXPECT_TRUE(mRules.CheckPassword(0, KvString("Sesame")));
    EXPECT_FALSE(mRules.CheckPassword(0, KvString("sesame")));
    EXPECT_FALSE(mRules.CheckPassword(0, KvString("Sesame ")));

    // An empty server-access password is set, but it lets nobody in.
    EXPECT_EQ(mRules.SetPassword(1, KvString("")), 0);
    EXPECT_EQ(mRules.IsPasswordSet(1), 1);
    EXPECT_FALSE(mRules.CheckPassword(1, KvString("")));
    EXPECT_FALSE(mRules.CheckPassword(1, KvString()));
    EXPECT_EQ(mRules.SetPassword(1, KvString("Admin#1")), 0);
    EXPECT_TRUE(mRules.CheckPassword(1, KvString("Admin#1")));
    EXPECT_STREQ(mRules.GetPassword(1)->Chars(), "Admin#1");

    // Entry 2 is one past the last. The refusal returns a negative code and is logged, and the
    // loop below shows that the log line names the entry but not the text.
    EXPECT_LT(mRules.SetPassword(2, KvString("Leak")), 0);
    EXPECT_FALSE(mRules.CheckPassword(-1, KvString("Sesame")));
    EXPECT_EQ(mRules.GetPassword(2), nullptr);
    for (const char* secret : {"Sesame", "Admin#1", "Leak"}) {
        EXPECT_FALSE(log.Contains(secret)) << secret;
    }
    EXPECT_TRUE(log.Contains("no password entry 2"));
}

TEST_F(GameRulesMgrTest, GroupsAboveFiveAndSlotsAbove63WriteNothingAndLog) {
    // The state is moved away from the defaults before the snapshot, so an accidental reset would
    // show up as well as a stray write.
    mRules.SetLocalPlayer(4);
    Deliver(BaseMembership(137, 9, 1, 3));
    const std::vector<uint64_t> before = BaseSnapshot(mRules);

    struct Case {
        const char* name;
        void (*apply)(KvGameRulesMgr&);
    };
    const Case cases[] = {
        {"add slot 64", [](KvGameRulesMgr& r) { r.AddToGroup(64, 1, 1); }},
        {"add slot -1", [](KvGameRulesMgr& r) { r.AddToGroup(-1, 1, 1); }},
        {"add group 6", [](KvGameRulesMgr& r) { r.AddToGroup(3, 6, 1); }},
        {"add mode 4", [](KvGameRulesMgr& r) { r.AddToGroup(3, 1, 4); }},
        {"remove group 200", [](KvGameRulesMgr& r) { r.RemoveFromGroup(9, 200, 1); }},
        {"owner slot 100", [](KvGameRulesMgr& r) { r.SetGroupOwner(100, 1); }},
        {"owner group 6", [](KvGameRulesMgr& r) { r.SetGroupOwner(3, 6); }},
        {"local slot 64", [](KvGameRulesMgr& r) { r.SetLocalPlayer(64); }},
        {"remove all slot 127", [](KvGameRulesMgr& r) { r.RemoveFromAllGroups(127); }},
    };
    for (const Case& c : cases) {
        // A new capture for each case means that every refusal has to write its own log line.
        TsLogCapture log;
        c.apply(mRules);
        EXPECT_EQ(BaseSnapshot(mRules), before) << c.name;
        EXPECT_FALSE(log.Messages().empty()) << c.name;
    }

    TsLogCapture log;
    EXPECT_EQ(mRules.GetGroupMask(6, 1), 0u);
    EXPECT_EQ(mRules.GetGroupMask(1, 4), 0u);
    // IsNotGroupOwner is the plain negation, so it answers true for a group that does not exist.
    EXPECT_FALSE(mRules.IsGroupOwner(6));
    // The answer 0 for a missing group looks the same as ownership by slot 0, so a caller cannot
    // tell the two apart by the value.
    EXPECT_EQ(mRules.GetGroupOwner(6), 0);
    EXPECT_TRUE(log.Contains("no group 6"));
}

TEST_F(GameRulesMgrTest, MembershipMessagesOutsideTheRangesAreDropped) {
    const std::vector<uint64_t> before = BaseSnapshot(mRules);
    struct Case {
        const char* name;
        KvGameMessage* message;
    };
    // All the messages are created up front, and each is released by its one Deliver call in the
    // loop. The checks there do not abort the test, so a failing row does not keep later messages
    // from being released.
    const Case cases[] = {
        {"join slot 64", BaseMembership(137, 64, 1, 3)},
        {"join slot -3", BaseMembership(137, -3, 1, 2)},
        {"join group 6", BaseMembership(137, 5, 6, 3)},
        {"join group 255", BaseMembership(137, 5, 255, 2)},
        {"leave slot 100", BaseMembership(138, 100, 1, 3)},
        {"leave group 9", BaseMembership(138, 0, 9, 3)},
        {"joined slot 64", BasePlayerEvent(139, 64)},
        {"left slot -1", BasePlayerEvent(140, -1)},
        {"join without parameters", KvGameMessage::Create(137)},
    };
    for (const Case& c : cases) {
        TsLogCapture log;
        Deliver(c.message);
        EXPECT_EQ(BaseSnapshot(mRules), before) << c.name;
        EXPECT_FALSE(log.Messages().empty()) << c.name;
    }
}

namespace {

TEST(GameRulesMgrGroupsTest, GroupOperationsSetTheMasks) {
    using Op = std::function<void(KvGameRulesMgr&)>;
    struct GroupCase {
        std::string name;
        Op op;
        uint8_t group;
        uint64_t masks[4];
        int8_t owner;
    };
    // The masks are listed by mode: self, members, owner, others. In "owner leaves mode 3" slots 2
    // and 7 make the others 0x84, and giving slot 7 the group leaves 0x04. The members stay 1, so
    // neither AddToGroup with mode 3 nor SetGroupOwner adds a member. After "removed from every
    // mask" the owner mask is empty while GetGroupOwner still answers 0. The cast of 255 yields
    // slot -1, which is refused.
    const std::vector<GroupCase> cases = {
        {"reset", [](KvGameRulesMgr&) {}, 1, {1, 1, 1, 0}, 0},
        {"local slot 4 joins group 0",
         [](KvGameRulesMgr& r) { r.SetLocalPlayerSlot(4); },
         0,
         {0x10, 0x11, 1, 0},
         0},
        {"owner leaves mode 3",
         [](KvGameRulesMgr& r) {
             r.AddToGroupMask(2, 1, 3);
             r.AddToGroupMask(7, 1, 3);
             r.SetGroupOwner(7, 1);
         },
         1,
         {1, 1, 0x80, 0x04},
         7},
        {"removed from every mask",
         [](KvGameRulesMgr& r) {
             r.AddToGroupMask(9, 5, 1);
             r.AddToGroupMask(9, 5, 3);
             r.RemoveFromAllGroupMasks(0);
         },
         5,
         {0, 0x200, 0, 0x200},
         0},
        {"slot 255 has no bit",
         [](KvGameRulesMgr& r) { r.AddToGroupMask(static_cast<int8_t>(255), 2, 1); },
         2,
         {1, 1, 1, 0},
         0},
        {"no group 6", [](KvGameRulesMgr& r) { r.AddToGroupMask(3, 6, 1); }, 6, {0, 0, 0, 0}, 0},
    };
    for (const GroupCase& c : cases) {
        // Initialize is not called: the constructor already resets the groups, so these operations
        // need no message manager.
        KvGameRulesMgr rules;
        c.op(rules);
        for (uint8_t mode = 0; mode < 4; ++mode) {
            EXPECT_EQ(rules.GetGroupMask(c.group, mode), c.masks[mode]) << c.name << " mode " << int{mode};
        }
        EXPECT_EQ(rules.GetGroupOwner(c.group), c.owner) << c.name;
    }
}

// A client in slot 2 of a game served from slot 0, with a third player in slot 6.
TEST(GameRulesMgrGroupsTest, MessagesAreAddressedAndSplitThroughTheRulesManagersGroups) {
    KvGameRulesMgr rules;
    rules.SetLocalPlayerSlot(2);
    for (int8_t slot : std::initializer_list<int8_t>{0, 2, 6}) {
        rules.AddToGroupMask(slot, 1, 1);
        rules.AddToGroupMask(slot, 1, 3);
    }
    rules.SetGroupOwner(0, 1);
    // Must come before the messages are created, because their sender and recipients are taken
    // from these groups.
    gKvRecipientGroups = &rules;
    TsRecordingMessageMgr messages;
    // Lets posted messages travel on to the network as well as being recorded; the checks on Sent
    // depend on it.
    messages.SetPassThrough(true);
    TsFakeNetworkMgr network;

    KvGameMessage* toAll = KvGameMessage::Create(90);
    toAll->SetRecipientsMode1(1);
    EXPECT_EQ(toAll->GetSender(), 2);
    messages.PostAndRelease(toAll);
    ASSERT_EQ(network.Sent().size(), 1u);
    // Group 1 has the members 0, 2 and 6 (0x45). The local slot 2 is left out of what is sent, so
    // one send carries 0x41 for both remote players.
    EXPECT_EQ(network.Sent()[0].recipients, KvSlotBit(0) | KvSlotBit(6));

    KvGameMessage* toServer = KvGameMessage::Create(91);
    toServer->SetRecipient(0);
    toServer->AddServerRecipient();
    // Slot 2 does not own group 1, so nothing is posted and the message stays with the caller, who
    // can still post it on purpose below.
    messages.PostIfGroupOwner(1, toServer, 0);
    EXPECT_EQ(messages.Count(91), 0u) << "a client does not own group 1";
    messages.PostAndRelease(toServer);
    EXPECT_EQ(network.Sent().back().recipients, KvSlotBit(0));

    // Cleared while the rules manager is still alive, so no later test reads a destroyed object
    // through it.
    gKvRecipientGroups = nullptr;
}

} // namespace
