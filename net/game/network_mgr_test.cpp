/*
 * Drives the network manager directly, without sockets: each test builds a message, hands it to a
 * handler or to SendGameMessage, releases its own reference, and then reads what came out. Output
 * is seen in three places: the packets held by a recording end point, the messages held by a
 * recording message manager, and the captured log. The base fixture owns the rules that decide
 * groups, owners and the local slot, and installs them as globals before the manager starts. A
 * second fixture adds a clock that the tests set by hand, for the waits that close at a deadline.
 * Several tests run a table of cases on one manager, so what an earlier case leaves behind has to
 * be reset or replaced before the next one.
 */
#include "net/game/network_mgr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/memory/typed_values.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "net/game/game_packet.h"
#include "state/records/game_records.h"
#include "state/rules/game_rules_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/net/test_connection.h"

namespace {

// Ties the creator registered in SetUp to the class that the datagram case gives message 317. The
// two uses must agree, since CreatePacket gives null for a class without a creator.
constexpr uint16_t kUnreliableClass = 63;

// Differs from the ordinary game message packet only in its answer to IsUnreliable, so the
// datagram case still expects packet type 3002 and sees the difference in the end point's
// unreliable flag.
class NetBaseDatagramPacket final : public KvGameMessagePacket {
public:
    bool IsUnreliable() const override { return true; }
};

std::unique_ptr<KvGamePacket> CreateNetBaseDatagramPacket() {
    return std::make_unique<NetBaseDatagramPacket>();
}

// Keeps the message ids in the order they were written and nothing else, so no packet is held past
// the call.
class NetBaseJournal final : public IKvJournalWriter {
public:
    void WritePacket(uint16_t, const KvGamePacket& packet) override {
        mIds.push_back(packet.GetMessage()->GetId());
    }
    std::vector<uint16_t> mIds;
};

// Connections that note how many of them were alive when each was made.
int gNetBaseLive = 0;
// One entry per connection made, holding how many were alive just before it. An entry of 1 would
// mean that a new connection was built while the old one still existed.
std::vector<int> gNetBaseLiveAtCreation;
// One letter per creator call, in order. Two creators make server connections that are otherwise
// alike, so the letter is what tells which registered record was used.
std::vector<char> gNetBaseMade;

class NetBaseCountedConnection final : public TsTestConnection {
public:
    explicit NetBaseCountedConnection(Side side) : TsTestConnection(side) {
        // Noted before the increment, so a connection does not count itself.
        gNetBaseLiveAtCreation.push_back(gNetBaseLive);
        ++gNetBaseLive;
    }
    ~NetBaseCountedConnection() override { --gNetBaseLive; }
};

std::unique_ptr<KvUserConnection> NetBaseServerA(const char*, uint8_t) {
    gNetBaseMade.push_back('A');
    return std::make_unique<NetBaseCountedConnection>(KvUserConnection::Side::kServer);
}
std::unique_ptr<KvUserConnection> NetBaseServerB(const char*, uint8_t) {
    gNetBaseMade.push_back('B');
    return std::make_unique<NetBaseCountedConnection>(KvUserConnection::Side::kServer);
}
std::unique_ptr<KvUserConnection> NetBaseClient(const char*, uint8_t) {
    gNetBaseMade.push_back('C');
    return std::make_unique<NetBaseCountedConnection>(KvUserConnection::Side::kClient);
}

// A network manager over the framework's rules and a recording message manager; this machine is
// the server (slot 0, owner of every group) unless a test makes it a client.
class NetworkMgrBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One rules object serves both globals, so a change a test makes to mRules is seen by
        // group masks and by the rules alike.
        gKvRecipientGroups = &mRules;
        gKvGameRulesMgr = &mRules;
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a
        // half-started manager.
        ASSERT_EQ(mRules.Initialize("Tessaryne", 13, 0x01010000, 0x01010000), 0);
        gKvNetworkMgr = &mNetwork;
        ASSERT_EQ(mNetwork.Initialize(), 0);
        mNetwork.RegisterPacketCreator(kUnreliableClass, &CreateNetBaseDatagramPacket);
        // The two lists are globals and outlive a test, so they are emptied here. The live count
        // needs no reset: the manager owns the connections, and they go with it when the fixture
        // is destroyed. The log is cleared last, so start-up lines do not reach tests that compare
        // the whole log.
        gNetBaseMade.clear();
        gNetBaseLiveAtCreation.clear();
        mLog.Clear();
    }
    void TearDown() override {
        gKvNetworkMgr = nullptr;
        gKvRecipientGroups = nullptr;
        gKvGameRulesMgr = nullptr;
    }
    // Makes this machine play the given slot while slot 0 stays owner of groups 1 and 3. Calling
    // it with 0 therefore turns the machine back into the server, which the table tests use
    // between cases.
    void BeClient(int8_t slot) {
        mRules.SetLocalPlayer(slot);
        mRules.SetGroupOwner(0, 1);
        mRules.SetGroupOwner(0, 3);
    }
    TsTestConnection& Connect(KvUserConnection::Side side) {
        auto connection = std::make_unique<TsTestConnection>(side);
        // Taken before the move, which empties the local pointer. The reference holds as long as
        // the manager keeps this connection; adopting another one ends it.
        TsTestConnection& held = *connection;
        mNetwork.AdoptConnection(std::move(connection));
        return held;
    }
    // The caller owns the returned reference and must call RemoveRef. The single int gives the
    // body a known size, which the relay test counts on when it expects 20 body bytes.
    static KvGameMessage* Message(uint16_t id, uint64_t mask) {
        KvGameMessage* message = KvGameMessage::Create(id);
        message->AddInt(77);
        message->SetRecipients(mask);
        return message;
    }
    void ChangeMode(uint8_t mode) {
        KvGameMessage* change = KvGameMessage::Create(kMsgID_GameStateChanging);
        // The mode travels in bits 16 to 23 of the first value, so mode 3 is sent as 0x00030000.
        change->AddULong(uint32_t{mode} << 16);
        change->AddULong(0);
        mNetwork.OnGameStateChanging(change);
        change->RemoveRef();
    }
    // The packet type of what was sent, from its first two bytes.
    static uint16_t TypeOf(const TsRecordingEndPoint::Sent& sent) {
        // The low byte comes first: 0xBA, 0x0B reads as 0x0BBA, which is 3002. Fewer than two
        // bytes give 0, which matches no type that a sent packet is checked against.
        return sent.mBytes.size() < 2 ? uint16_t{0}
                                      : static_cast<uint16_t>(sent.mBytes[0] | sent.mBytes[1] << 8);
    }

    // Members are destroyed in reverse order, so the network manager goes first, while the rules,
    // the recording message manager and the log capture still exist. Keep mNetwork last.
    TsLogCapture mLog;
    TsRecordingMessageMgr mMessages;
    KvGameRulesMgr mRules;
    KvNetworkMgr mNetwork;
};

TEST_F(NetworkMgrBaseTest, SendsEachMessageInThePacketOfItsSideAndClass) {
    struct Case {
        const char* text;
        int8_t client; // the local slot of a client, -1 on the server
        uint64_t mask;
        uint16_t id;
        uint8_t flush;
        uint16_t type;
        // Empty when nothing may be sent; the type, the unreliable flag and the flush count are
        // then not checked.
        std::vector<int8_t> ids;
        bool unreliable;
        int32_t flushes;
    };
    // On a client the mask picks the packet type: bit 0 alone gives 3002, while bits 0 and 2
    // together, or bit 2 alone, give 3010. A client's packets go to id -1 whatever the mask says,
    // and the server's go to the slots in the mask. Two ids break the client's pattern: a ready
    // request reaches the server alone or nobody, and word of a player leaving a group is never
    // sent by a client.
    const std::vector<Case> cases = {
        {"a client's message to the server alone", 1, KvSlotBit(0), 330, 0, 3002, {-1}, false, 0},
        {"a client's message to the server and another",
         1,
         KvSlotBit(0) | KvSlotBit(2),
         330,
         0,
         3010,
         {-1},
         false,
         0},
        {"a client's message to another client", 1, KvSlotBit(2), 330, 0, 3010, {-1}, false, 0},
        {"a client's request to the server and another goes to the server alone",
         1,
         KvSlotBit(0) | KvSlotBit(2),
         kMsgID_PlayerReadyRequest,
         0,
         3002,
         {-1},
         false,
         0},
        {"a client's request to another client alone",
         1,
         KvSlotBit(2),
         kMsgID_PlayerReadyRequest,
         0,
         0,
         {},
         false,
         0},
        {"a client's word on who left a group stays its own",
         1,
         KvSlotBit(0) | KvSlotBit(2),
         kMsgID_PlayerLeftGroup,
         0,
         0,
         {},
         false,
         0},
        {"the server's own word on who left a group",
         -1,
         KvSlotBit(1) | KvSlotBit(2),
         kMsgID_PlayerLeftGroup,
         0,
         3002,
         {1, 2},
         false,
         0},
        {"the server's reliable message", -1, KvSlotBit(1) | KvSlotBit(3), 330, 0, 3002, {1, 3}, false, 0},
        {"the server's datagram", -1, KvSlotBit(2), 317, 0, 3002, {2}, true, 0},
        {"the server's flushed message", -1, KvSlotBit(2), 330, 1, 3002, {2}, false, 1},
    };
    // Set once ahead of the loop, because nothing in it changes the class table. The cases with
    // message 330 keep their own class and stay reliable.
    mNetwork.SetPacketClass(317, kUnreliableClass);
    for (const Case& c : cases) {
        if (c.client >= 0) {
            BeClient(c.client);
        } else {
            // The local slot outlasts a case, so a server case has to undo the client role of the
            // one before it.
            BeClient(0);
        }
        // A new connection per case starts with an empty list of sent packets and no flushes, so
        // the counts below belong to this case alone.
        TsTestConnection& connection =
            Connect(c.client >= 0 ? KvUserConnection::Side::kClient : KvUserConnection::Side::kServer);
        KvGameMessage* message = Message(c.id, c.mask);
        mNetwork.SendGameMessage(message, c.flush);
        message->RemoveRef();
        TsRecordingEndPoint* end = connection.GetRecordingEndPoint();
        ASSERT_NE(end, nullptr) << c.text;
        if (c.ids.empty()) {
            EXPECT_TRUE(end->mSent.empty()) << c.text;
            continue;
        }
        ASSERT_EQ(end->mSent.size(), 1u) << c.text;
        EXPECT_EQ(TypeOf(end->mSent[0]), c.type) << c.text;
        EXPECT_EQ(end->mSent[0].mIds, c.ids) << c.text;
        EXPECT_EQ(end->mSent[0].mUnreliable, c.unreliable) << c.text;
        EXPECT_EQ(end->mFlushes, c.flushes) << c.text;
    }
}

// A relayed message reaches each player in a packet of its own, whose mask holds that player's
// bit and the sender's.
TEST_F(NetworkMgrBaseTest, TheServerRelaysAClientsMessageToEachPlayerUnderItsSender) {
    TsTestConnection& connection = Connect(KvUserConnection::Side::kServer);
    // The sender, slot 3, is in the mask itself, so three bits must lead to just two packets, one
    // to slot 2 and one to slot 5.
    KvGameMessage* message = Message(330, KvSlotBit(2) | KvSlotBit(3) | KvSlotBit(5));
    message->SetSender(3);
    mNetwork.SendGameMessage(message, 0);
    // The masks in the packets differ per player, yet the message must keep the full mask it came
    // with, since the caller still holds it.
    EXPECT_EQ(message->GetRecipients(), KvSlotBit(2) | KvSlotBit(3) | KvSlotBit(5)) << "left as it came";
    message->RemoveRef();
    const std::vector<TsRecordingEndPoint::Sent>& sent = connection.GetRecordingEndPoint()->mSent;
    ASSERT_EQ(sent.size(), 2u) << "never back to the sender";
    const struct {
        int8_t to;
        // The player's bit joined with the sender's bit 0x08: for slot 2 it is 0x04 | 0x08 = 0x0C,
        // for slot 5 it is 0x20 | 0x08 = 0x28.
        uint8_t maskLow;
    } cases[] = {{2, 0x0C}, {5, 0x28}};
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].mIds, std::vector<int8_t>{cases[i].to});
        // Fourteen bytes cover the type (2), the body size (2), the mask (8) and the message id
        // (2). The int that follows is left out of the comparison.
        const std::vector<uint8_t> head(sent[i].mBytes.begin(), sent[i].mBytes.begin() + 14);
        // Type 3010, 20 body bytes, the mask's high word, then its low word, then message 330.
        EXPECT_EQ(head, (std::vector<uint8_t>{0xC2, 0x0B, 0x14, 0x00, 0, 0, 0, 0, cases[i].maskLow, 0, 0, 0,
                                              0x4A, 0x01}))
            << "to " << static_cast<int>(cases[i].to);
    }
}

TEST_F(NetworkMgrBaseTest, AnEmptyMaskIsJournalledButNotSent) {
    TsTestConnection& connection = Connect(KvUserConnection::Side::kServer);
    NetBaseJournal journal;
    mNetwork.SetJournalWriter(&journal);
    EXPECT_TRUE(mNetwork.IsRecording());
    EXPECT_EQ(mNetwork.GetRecordingSlot(), 61);

    // Both masks end up empty, the second once bit 61 is taken off. Each message is therefore
    // written to the journal and leaves no packet on the connection.
    for (uint64_t mask : {uint64_t{0}, KvSlotBit(61)}) {
        KvGameMessage* message = Message(300, mask);
        mNetwork.SendGameMessage(message, 0);
        EXPECT_EQ(message->GetRecipients(), 0u) << "the journal's slot is taken off";
        message->RemoveRef();
    }
    // Membership is rebuilt when a journal starts, so it is never recorded.
    KvGameMessage* joined = Message(kMsgID_PlayerJoinedGroup, KvSlotBit(2));
    mNetwork.SendGameMessage(joined, 0);
    joined->RemoveRef();

    EXPECT_EQ(journal.mIds, (std::vector<uint16_t>{300, 300}));
    ASSERT_EQ(connection.GetRecordingEndPoint()->mSent.size(), 1u);
    EXPECT_EQ(connection.GetRecordingEndPoint()->mSent[0].mIds, std::vector<int8_t>{2});
    // The manager holds a plain pointer to the journal, which is a local of this test and is
    // destroyed before the manager, so it has to be unplugged first.
    mNetwork.SetJournalWriter(nullptr);
}

// The player's own connection: in single player the journal that records the mission, which the
// end of the local game (51) closes; a client's connection while it runs.
TEST_F(NetworkMgrBaseTest, TheLocalConnectionIsTheMissionsJournalOrTheRunningConnection) {
    EXPECT_FALSE(mNetwork.HasLocalConnection());
    NetBaseJournal journal;
    mNetwork.SetJournalWriter(&journal);
    EXPECT_TRUE(mNetwork.HasLocalConnection());
    KvGameMessage* ended = KvGameMessage::Create(kMsgID_RemoveSlot61);
    mNetwork.HandleJournal(ended);
    ended->RemoveRef();
    EXPECT_FALSE(mNetwork.HasLocalConnection());
    // Recording has ended by now, so a true answer can come only from the running connection. That
    // checks the two halves of HasLocalConnection apart from each other.
    Connect(KvUserConnection::Side::kClient);
    EXPECT_TRUE(mNetwork.HasLocalConnection());
}

TEST_F(NetworkMgrBaseTest, NothingLeavesWithoutAConnectionOrASuspendedOne) {
    // The same message is sent twice, first with no connection at all and then over one that was
    // shut down. Both calls ask for a flush, so that path is taken as well.
    KvGameMessage* message = Message(300, KvSlotBit(2));
    mNetwork.SendGameMessage(message, 1);
    TsTestConnection& connection = Connect(KvUserConnection::Side::kServer);
    // Shutdown stops the connection but leaves it adopted, so its end point can still be read
    // below.
    connection.Shutdown();
    mNetwork.SendGameMessage(message, 1);
    message->RemoveRef();
    EXPECT_TRUE(connection.GetRecordingEndPoint()->mSent.empty());
    EXPECT_EQ(mNetwork.GetState(2), 0);
}

TEST_F(NetworkMgrBaseTest, AConnectionClassFollowsTheNetworkMode) {
    EXPECT_TRUE(mNetwork.RegisterConnectionClass(2, &NetBaseServerA, 1, 2));
    EXPECT_TRUE(mNetwork.RegisterConnectionClass(3, &NetBaseClient, 0, 0));
    // A second record for mode 2 takes the place of the first, so the count stays at 2 and mode 2
    // is still found at index 0.
    EXPECT_TRUE(mNetwork.RegisterConnectionClass(2, &NetBaseServerB, 3, 4));
    EXPECT_EQ(mNetwork.GetConnectionClassCount(), 2);
    EXPECT_EQ(mNetwork.FindConnectionClass(2), 0);
    EXPECT_EQ(mNetwork.FindConnectionClass(5), -1);

    ChangeMode(2);
    KvUserConnection* server = mNetwork.GetConnection();
    ASSERT_NE(server, nullptr);
    EXPECT_TRUE(server->IsRunning());
    EXPECT_EQ(gNetBaseMade, std::vector<char>{'B'}) << "the second record replaced the first";

    ChangeMode(2);
    EXPECT_EQ(mNetwork.GetConnection(), server) << "the same mode changes nothing";

    // Going from one connection to another deletes the old one within the change itself. The
    // change to mode 1 further down works differently: the old connection then waits for the next
    // update.
    ChangeMode(3);
    // Told by the classes made: the allocator may hand the new one the old one's address.
    ASSERT_NE(mNetwork.GetConnection(), nullptr);
    EXPECT_EQ(gNetBaseMade, (std::vector<char>{'B', 'C'}));
    EXPECT_EQ(gNetBaseLiveAtCreation, (std::vector<int>{0, 0})) << "the old connection went first";

    // Slots filled meanwhile go with the change to single player.
    KvGameMessage* joined = KvGameMessage::Create(kMsgID_PlayerJoinedGroup);
    joined->AddChar(4);
    // Kind 2 is the one that fills a slot; a join of kind 1 would leave slot 4 empty and the check
    // below would fail.
    joined->AddUChar(2);
    joined->AddUChar(0);
    joined->AddParam(new OruPlayerInfo());
    joined->AddInt(0);
    mNetwork.OnPlayerJoined(joined);
    joined->RemoveRef();
    ASSERT_TRUE(mNetwork.IsSlotFilled(4));

    // No class is registered for mode 1, so nothing takes the client's place. The slots are
    // emptied at once, but the connection is only marked as closing, which is why one is still
    // alive until Update deletes it.
    ChangeMode(1);
    EXPECT_FALSE(mNetwork.IsSlotFilled(4));
    EXPECT_EQ(mNetwork.CountFilledSlots(), 0);
    EXPECT_EQ(gNetBaseLive, 1) << "closing, deleted at the next update";
    mNetwork.Update();
    EXPECT_EQ(mNetwork.GetConnection(), nullptr);
    EXPECT_EQ(gNetBaseLive, 0);
}

// Each case resets the manager, may fill slot 3, passes one message to its handler and then checks
// slot 3, the log and any 140 posted. A message that came over the network is accepted for slot
// changes only under sender 0. Message 81 is the exception, since a peer may also drop its own
// slot.
TEST_F(NetworkMgrBaseTest, SlotMessagesKeepTheSlotsAndTrustOnlyTheServer) {
    // kFilled means that slot 3 holds a player record, the value 11 and the kind 2 before the
    // case's message arrives.
    enum Prep { kNone, kFilled };
    struct Case {
        const char* text;
        Prep prep;
        uint16_t id;
        uint8_t kind;   // 137, 138: the slot kind; 139: the kind set
        uint16_t klass; // 137: the record's class
        // The slot named in the message. The checks read slot 3 whatever this is, so the case with
        // 64 shows that a slot past the end leaves slot 3 alone.
        int8_t slot;
        bool network;
        int8_t sender;
        bool filled;       // slot 3 afterwards
        uint16_t slotKind; // slot 3 afterwards
        int32_t value;     // slot 3 afterwards
        // The one line the case must log; null means that the log must stay empty.
        const char* line;
    };
    constexpr uint16_t kOru = kClassId_OruPlayerInfo;
    constexpr uint16_t kBase = kClassId_KvPlayerInfo;
    constexpr uint16_t kFree = KvNetworkMgr::kSlotUnused;
    // The record and the slot kind change separately. A 137 fills the record but leaves the kind
    // unused, and a 138 of kind 2 takes the record and turns the value to -1 but keeps kind 2.
    // Only 140 clears both. An 81 changes nothing in the slot itself; it posts a 140 and leaves
    // the freeing to that message's handler.
    const std::vector<Case> cases = {
        {"137 of kind 2 fills the slot", kNone, 137, 2, kOru, 3, false, 0, true, kFree, 11, nullptr},
        {"137 of kind 1 leaves it", kNone, 137, 1, kOru, 3, false, 0, false, kFree, -1, nullptr},
        {"137 without the game's record", kNone, 137, 2, kBase, 3, false, 0, false, kFree, -1,
         "KvNetworkMgr::OnPlayerJoined - slot 3 came without a player record, dropped\n"},
        {"137 from the server", kNone, 137, 2, kOru, 3, true, 0, true, kFree, 11, nullptr},
        {"137 from a client", kNone, 137, 2, kOru, 3, true, 2, false, kFree, -1,
         "KvNetworkMgr::OnPlayerJoined - Only server should send this\n"},
        {"137 past the slots", kNone, 137, 2, kOru, 64, false, 0, false, kFree, -1,
         "KvNetworkMgr::OnPlayerJoined - slot 64 out of range, dropped\n"},
        {"138 of kind 2 empties it", kFilled, 138, 2, 0, 3, false, 0, false, 2, -1, nullptr},
        {"138 of kind 1 keeps it", kFilled, 138, 1, 0, 3, false, 0, true, 2, 11, nullptr},
        {"138 from a client", kFilled, 138, 2, 0, 3, true, 5, true, 2, 11,
         "KvNetworkMgr::OnPlayerLeft - Only server should send this\n"},
        {"139 sets the kind", kNone, 139, 4, 0, 3, false, 0, false, 4, -1, nullptr},
        {"139 from a client", kFilled, 139, 4, 0, 3, true, 3, true, 2, 11,
         "KvNetworkMgr::OnSlotKind - Only server should send this\n"},
        {"140 frees the slot", kFilled, 140, 0, 0, 3, false, 0, false, kFree, -1, nullptr},
        {"140 of an unused slot", kNone, 140, 0, 0, 3, false, 0, false, kFree, -1, nullptr},
        {"140 from a client", kFilled, 140, 0, 0, 3, true, 3, true, 2, 11,
         "KvNetworkMgr::OnSlotDisconnected - Only server should send this\n"},
        {"98 keeps the value", kFilled, 98, 0, 0, 3, false, 0, true, 2, 42, nullptr},
        {"98 from a client", kFilled, 98, 0, 0, 3, true, 1, true, 2, 11,
         "KvNetworkMgr::OnSlotValue - Only server should send this\n"},
        {"81 drops a slot in use", kFilled, 81, 0, 0, 3, false, 0, true, 2, 11, nullptr},
        {"81 of an unused slot posts nothing", kNone, 81, 0, 0, 3, false, 0, false, kFree, -1, nullptr},
        {"81 from the slot's own peer", kFilled, 81, 0, 0, 3, true, 3, true, 2, 11, nullptr},
        {"81 from another peer", kFilled, 81, 0, 0, 3, true, 2, true, 2, 11,
         "KvNetworkMgr::HandleSlotDropped - peer 2 may not drop slot 3\n"},
    };
    for (const Case& c : cases) {
        mNetwork.Reset();
        if (c.prep == kFilled) {
            KvGameMessage* joined = KvGameMessage::Create(kMsgID_PlayerJoinedGroup);
            joined->AddChar(3);
            joined->AddUChar(2);
            joined->AddUChar(0);
            joined->AddParam(new OruPlayerInfo());
            joined->AddInt(11);
            mNetwork.OnPlayerJoined(joined);
            joined->RemoveRef();
            // Joining does not set the slot's kind, so a 139 follows to make it 2. Without it the
            // 81 cases would meet a slot that counts as unused and post nothing.
            KvGameMessage* kind = KvGameMessage::Create(kMsgID_PlayerJoined);
            kind->AddChar(3);
            kind->AddParam(KvShort::CreateWith(2));
            mNetwork.OnSlotKind(kind);
            kind->RemoveRef();
        }
        // Cleared after the preparation, so that only what the case's own message causes is
        // counted.
        mMessages.Clear();
        mLog.Clear();
        KvGameMessage* message = KvGameMessage::Create(c.id);
        message->AddChar(c.slot);
        switch (c.id) {
        case 137:
            message->AddUChar(c.kind);
            message->AddUChar(0);
            // The base class record is the wrong one on purpose: the handler has to refuse it and
            // log the slot, not store it.
            if (c.klass == kOru) {
                message->AddParam(new OruPlayerInfo());
            } else {
                message->AddParam(new KvPlayerInfo());
            }
            message->AddInt(11);
            break;
        case 138:
            message->AddUChar(c.kind);
            message->AddUChar(0);
            break;
        case 139:
        case 140:
            message->AddParam(KvShort::CreateWith(c.kind));
            break;
        case 98:
            message->AddInt(42);
            break;
        default:
            break;
        }
        // The preparing messages above never set this flag, so they count as local and pass the
        // server check.
        message->SetFromNetwork(c.network);
        message->SetSender(c.sender);
        switch (c.id) {
        case 137:
            mNetwork.OnPlayerJoined(message);
            break;
        case 138:
            mNetwork.OnPlayerLeft(message);
            break;
        case 139:
            mNetwork.OnSlotKind(message);
            break;
        case 140:
            mNetwork.OnSlotDisconnected(message);
            break;
        case 98:
            mNetwork.OnSlotValue(message);
            break;
        default:
            mNetwork.HandleSlotDropped(message);
            break;
        }
        message->RemoveRef();
        EXPECT_EQ(mNetwork.IsSlotFilled(3), c.filled) << c.text;
        EXPECT_EQ(mNetwork.GetSlotKind(3), c.slotKind) << c.text;
        EXPECT_EQ(mNetwork.GetSlotValue(3), c.value) << c.text;
        // True for the two cases where a filled slot is dropped, locally or by its own peer. A
        // refused drop has a log line, and an unused slot has nothing to drop; both must post no
        // 140.
        const bool dropping = c.id == 81 && c.line == nullptr && c.prep == kFilled;
        ASSERT_EQ(mMessages.Count(kMsgID_PlayerLeft), dropping ? 1u : 0u) << c.text;
        if (dropping) {
            // Find cannot give null here, because the count of 1 was asserted just above.
            const TsRecordedMessage& left = *mMessages.Find(kMsgID_PlayerLeft);
            EXPECT_EQ(left.ParamClassId(0), kClassId_KvChar) << c.text;
            EXPECT_EQ(left.Param(0)->GetChar(), 3) << c.text;
            EXPECT_EQ(left.ParamClassId(1), kClassId_KvShort) << c.text;
            // The posted kind is the slot's own, the 2 set during the preparation; the 81 message
            // carried only the slot.
            EXPECT_EQ(left.Param(1)->GetShort(), 2) << c.text;
            EXPECT_EQ(left.recipients, KvGroupMask(0, 1)) << c.text;
        }
        if (c.line) {
            EXPECT_EQ(mLog.Messages(), std::vector<std::string>{c.line}) << c.text;
        } else {
            EXPECT_TRUE(mLog.Messages().empty()) << c.text << mLog.Text();
        }
    }
}

TEST_F(NetworkMgrBaseTest, TheLocalPlayersOwnSlotLeavingEndsItsConnection) {
    BeClient(2);
    TsTestConnection& connection = Connect(KvUserConnection::Side::kClient);
    // Slot 4 goes first and must leave the connection alone. Slot 2 is the local player's, so the
    // single parting recorded at the end, with reason 1, belongs to it.
    for (int8_t slot : {int8_t{4}, int8_t{2}}) {
        KvGameMessage* left = KvGameMessage::Create(kMsgID_PlayerLeft);
        left->AddChar(slot);
        left->AddParam(KvShort::CreateWith(2));
        left->SetFromNetwork(true);
        left->SetSender(0);
        mNetwork.OnSlotDisconnected(left);
        left->RemoveRef();
    }
    ASSERT_EQ(connection.mPartings.size(), 1u);
    EXPECT_EQ(connection.mPartings[0].mSlot, 2);
    EXPECT_EQ(connection.mPartings[0].mReason, 1);
}

TEST_F(NetworkMgrBaseTest, TheRelayPassesAChatLineToItsAudienceOnly) {
    // The audience is slots 0, 2 and 4 of group 3; the masks expected below are worked out from
    // these three.
    for (int8_t member : {int8_t{0}, int8_t{2}, int8_t{4}}) {
        mRules.AddToGroup(member, 3, kRecipientMode_Members);
    }
    struct Case {
        const char* text;
        int8_t local;
        int8_t paramSender;
        bool network;
        int8_t sender;
        uint64_t onward; // 0: no 91 goes on
        bool shown;      // 90 to the local player
        const char* line;
    };
    // The onward mask is the audience without the sender and without the relay itself: a line from
    // 2 leaves slot 4, and the relay's own line leaves 2 and 4. The relay shows itself other
    // players' lines but not its own. A sender outside the audience is dropped without a log line,
    // while a false or impossible sender is logged. A client only shows the line and passes
    // nothing on.
    const std::vector<Case> cases = {
        {"a client's line on the relay", 0, 2, true, 2, KvSlotBit(4), true, nullptr},
        {"the relay's own line", 0, 0, false, 0, KvSlotBit(2) | KvSlotBit(4), false, nullptr},
        {"a sender outside the audience", 0, 5, true, 5, 0, false, nullptr},
        {"a line under another's slot", 0, 2, true, 4, 0, false,
         "KvNetworkMgr::HandleChatRelay - peer 4 sent a line as 2, dropped\n"},
        {"a line past the slots", 0, 70, false, 0, 0, false,
         "KvNetworkMgr::HandleChatRelay - sender 70 out of range, dropped\n"},
        {"a line reaching a client", 2, 4, true, 0, 0, true, nullptr},
    };
    for (const Case& c : cases) {
        BeClient(c.local);
        mMessages.Clear();
        mLog.Clear();
        KvGameMessage* line = KvGameMessage::Create(kMsgID_RelayedChatLine);
        line->AddChar(c.paramSender);
        line->AddChar(0);
        line->AddStr("hello");
        // Not zero, so a copy that filled in a default in place of this value would fail the check
        // on Param(3).
        line->AddChar(1);
        line->SetFromNetwork(c.network);
        line->SetSender(c.sender);
        mNetwork.HandleChatRelay(line);
        line->RemoveRef();
        const TsRecordedMessage* onward = mMessages.Find(kMsgID_RelayedChatLine);
        // A missing 91 reads as mask 0, which is how the cases that send nothing on are written.
        EXPECT_EQ(onward ? onward->recipients : 0u, c.onward) << c.text;
        const TsRecordedMessage* shown = mMessages.Find(kMsgID_ChatLine);
        ASSERT_EQ(shown != nullptr, c.shown) << c.text;
        // Both copies must keep the original sender and all four values. Either pointer may be
        // null when the case expects no such message.
        for (const TsRecordedMessage* copy : {onward, shown}) {
            if (copy) {
                ASSERT_EQ(copy->ParamCount(), 4) << c.text;
                EXPECT_EQ(copy->Param(0)->GetChar(), c.paramSender) << c.text;
                EXPECT_EQ(copy->Param(3)->GetChar(), 1) << c.text;
            }
        }
        if (shown) {
            EXPECT_EQ(shown->recipients, KvSlotBit(c.local)) << c.text;
        }
        if (c.line) {
            EXPECT_EQ(mLog.Messages(), std::vector<std::string>{c.line}) << c.text;
        } else {
            EXPECT_TRUE(mLog.Messages().empty()) << c.text << mLog.Text();
        }
    }
}

// A client does not address the audience itself: its line goes to slot 0 alone as a 91, and the
// relay there decides who gets it.
TEST_F(NetworkMgrBaseTest, ATypedLineGoesToTheRelay) {
    BeClient(2);
    KvGameMessage* typed = KvGameMessage::Create(kMsgID_LocalChatLine);
    typed->AddChar(2);
    typed->AddChar(0);
    typed->AddStr("hi");
    typed->AddChar(0);
    mNetwork.HandleChatRequest(typed);
    typed->RemoveRef();
    const TsRecordedMessage* relay = mMessages.Find(kMsgID_RelayedChatLine);
    ASSERT_NE(relay, nullptr);
    EXPECT_EQ(relay->recipients, KvSlotBit(0));
    EXPECT_EQ(relay->ParamCount(), 4);
}

TEST_F(NetworkMgrBaseTest, SlotsAnswerTheEngineQueriesAndResetEmptiesThem) {
    // Slots 1 and 5 leave a gap, so the highest filled slot (5) and the number of filled slots (2)
    // cannot be mistaken for each other.
    for (int8_t slot : {int8_t{1}, int8_t{5}}) {
        OruPlayerInfo* record = new OruPlayerInfo();
        record->mUserName = slot == 1 ? "Ann" : "Bo";
        KvGameMessage* joined = KvGameMessage::Create(kMsgID_PlayerJoinedGroup);
        joined->AddChar(slot);
        joined->AddUChar(2);
        joined->AddUChar(0);
        joined->AddParam(record);
        joined->AddInt(slot);
        mNetwork.OnPlayerJoined(joined);
        joined->RemoveRef();
    }
    EXPECT_EQ(mNetwork.GetHighestFilledSlot(), 5);
    EXPECT_EQ(mNetwork.CountFilledSlots(), 2);
    EXPECT_TRUE(mNetwork.HasPlayer(1));
    EXPECT_FALSE(mNetwork.HasPlayer(2));
    EXPECT_EQ(mNetwork.FindPlayerInfo(5), mNetwork.GetSlotPlayerInfo(5));
    // Read after the join messages were released, so the slots must keep the records alive by
    // themselves.
    EXPECT_EQ(std::string(mNetwork.GetSlotUserName(1).Chars()), "Ann");
    EXPECT_EQ(std::string(mNetwork.GetPlayerName(5).Chars()), "Bo");
    EXPECT_EQ(std::string(mNetwork.GetPlayerName(2).Chars()), "");
    EXPECT_EQ(mNetwork.GetSlotValue(5), 5);
    EXPECT_EQ(mNetwork.GetSlotKind(0), 1) << "the server's own slot";

    // Moved off its starting value, so that the 0xFF after Reset proves it was put back.
    mNetwork.SetLocalByte(7);
    mNetwork.Reset();
    // With no slot filled the highest one is -1, because 0 would name a real slot.
    EXPECT_EQ(mNetwork.GetHighestFilledSlot(), -1);
    EXPECT_EQ(mNetwork.GetSlotKind(0), KvNetworkMgr::kSlotUnused);
    EXPECT_EQ(mNetwork.GetLocalByte(), 0xFF);
    EXPECT_EQ(mNetwork.GetHostAddresses().mGameAddress.GetPort(), 0);
    EXPECT_EQ(mNetwork.GetHostAddresses().mGameAddress.GetKind(), KvAddress::kTcpIp);
}

TEST_F(NetworkMgrBaseTest, ConnectionQueriesAnswerSafelyWithoutAConnection) {
    EXPECT_FALSE(mNetwork.IsConnected(1));
    EXPECT_FALSE(mNetwork.IsConnecting(1));
    EXPECT_FALSE(mNetwork.IsDisconnecting(1));
    EXPECT_EQ(mNetwork.GetStateTime(1), 0.0f);
    EXPECT_EQ(mNetwork.GetState(1), 0);
    // These three calls return nothing, so the check is simply that they come back with no
    // connection and a null reason.
    mNetwork.SetConnectionState(1, 2, nullptr);
    mNetwork.Disconnect(1, 0);
    mNetwork.FlushConnection();
    EXPECT_FALSE(mNetwork.IsConnectionStarted());
    EXPECT_EQ(mNetwork.GetDefaultJoinPort(), 2346);
    EXPECT_EQ(mNetwork.GetDefaultAnnouncePort(), 2347);
    EXPECT_EQ(mNetwork.GetDefaultInfoPort(), 2348);
    EXPECT_EQ(mNetwork.GetDefaultHostPort(), 2349);
}

// The clock of the synch tests. It has to be a global, because the manager takes a plain function
// pointer and the lambda given to it can capture nothing.
float gNetSynchNow = 0.0f;

class NetworkMgrSynchTest : public NetworkMgrBaseTest {
protected:
    static constexpr uint8_t kGroup = 2;
    static constexpr uint32_t kId = 0x04021A00u;

    void SetUp() override {
        NetworkMgrBaseTest::SetUp();
        mNetwork.SetTimeSource([] { return gNetSynchNow; });
    }
    void TearDown() override {
        // Null puts the manager back on the game clock.
        mNetwork.SetTimeSource(nullptr);
        NetworkMgrBaseTest::TearDown();
    }
    // Sends both messages a slot needs to count as in use: 137 brings the record and the value,
    // 139 sets the kind.
    void FillSlot(int8_t slot) {
        KvGameMessage* joined = KvGameMessage::Create(kMsgID_PlayerJoinedGroup);
        joined->AddChar(slot);
        joined->AddUChar(2);
        joined->AddUChar(0);
        joined->AddParam(new OruPlayerInfo());
        joined->AddInt(11);
        mNetwork.OnPlayerJoined(joined);
        joined->RemoveRef();
        KvGameMessage* kind = KvGameMessage::Create(kMsgID_PlayerJoined);
        kind->AddChar(slot);
        kind->AddParam(KvShort::CreateWith(2));
        mNetwork.OnSlotKind(kind);
        kind->RemoveRef();
    }
    void Open(bool ask) {
        KvGameMessage* open = KvGameMessage::Create(kMsgID_OpenSyncWait);
        open->AddInt(kGroup);
        open->AddInt(3);
        open->AddULong(kId);
        // The wait in seconds, counted from the clock at opening: a point opened at 10.0 has its
        // deadline at 15.0.
        open->AddFloat(5.0f);
        open->AddBool(ask);
        mNetwork.HandleSynch(open);
        open->RemoveRef();
    }
    // The message names the group and the id but not the slot that answers, so the sender set here
    // is the only sign of who replied.
    void Reply(int8_t slot, uint32_t id) {
        KvGameMessage* reply = KvGameMessage::Create(kMsgID_SyncReply);
        reply->AddInt(kGroup);
        reply->AddULong(id);
        reply->SetSender(slot);
        reply->SetFromNetwork(true);
        mNetwork.HandleSynch(reply);
        reply->RemoveRef();
    }
    void Leave(int8_t slot) {
        KvGameMessage* left = KvGameMessage::Create(kMsgID_PlayerLeft);
        left->AddChar(slot);
        left->AddParam(KvShort::CreateWith(2));
        mNetwork.OnSlotDisconnected(left);
        left->RemoveRef();
    }
};

// Every case opens its point at 10.0, so the deadline is 15.0. At 14.99 a silent member still
// holds the point open, and at exactly 15.0 it closes. The closing 97 carries the mask of those
// who never answered, and a drop is queued for each of them.
TEST_F(NetworkMgrSynchTest, PointsCloseWhenAllAnswerOrAtTheDeadline) {
    struct Answer {
        int8_t slot;
        uint32_t id;
    };
    struct Case {
        const char* text;
        std::vector<int8_t> members;
        bool ask;
        std::vector<Answer> replies;
        int8_t leaves; // -1 for none
        std::vector<float> updates;
        bool stillOpen;
        uint64_t outcome; // the mask 97 reports
        std::vector<int8_t> dropped;
    };
    const uint64_t one = KvSlotBit(1);
    const uint64_t two = KvSlotBit(2);
    // Members are taken off the pending mask when they answer with the right id or leave, and slot
    // 61 is never waited for. With members 1 and 2 and an answer from 1, bit 2 remains and is
    // reported. An answer with kId - 1 does not count, so slot 1 is still dropped. When nobody is
    // asked, both bits remain until the deadline.
    const std::vector<Case> cases = {
        {"nobody to wait for", {}, true, {}, -1, {10.0f}, false, 0, {}},
        {"only the recorder's slot", {61}, true, {}, -1, {10.0f}, false, 0, {}},
        {"everybody answered", {1, 2}, true, {{2, kId}, {1, kId}}, -1, {11.0f}, false, 0, {}},
        {"a silent member before the deadline", {1, 2}, true, {{1, kId}}, -1, {14.99f}, true, 0, {}},
        {"a silent member at the deadline", {1, 2}, true, {{1, kId}}, -1, {14.99f, 15.0f}, false, two, {2}},
        {"a stale id answers nothing", {1}, true, {{1, kId - 1}}, -1, {11.0f, 15.0f}, false, one, {1}},
        {"without asking nobody answers", {1, 2}, false, {}, -1, {15.0f}, false, one | two, {1, 2}},
        {"a departed member is not waited for", {1, 2}, true, {{1, kId}}, 2, {11.0f}, false, 0, {}},
    };
    for (const Case& c : cases) {
        mNetwork.Reset();
        // The groups live in the rules object and not in the manager, so they are emptied
        // separately.
        mRules.ResetGroups();
        // Both slots are filled in every case, even where neither is a member. The case with
        // nobody to wait for thus shows that membership decides, not a filled slot.
        FillSlot(1);
        FillSlot(2);
        for (int8_t slot : c.members) {
            mRules.AddToGroup(slot, kGroup, 3);
        }
        mMessages.Clear();
        mLog.Clear();
        gNetSynchNow = 10.0f;
        Open(c.ask);
        uint64_t members = 0;
        for (int8_t slot : c.members) {
            members |= KvSlotBit(slot);
        }
        const auto requests = mMessages.WithId(kMsgID_SyncRequest);
        ASSERT_EQ(requests.size(), c.ask ? 1u : 0u) << c.text;
        if (c.ask) {
            // With no members, or only slot 61, one request is still posted, and its mask is 0.
            EXPECT_EQ(requests[0]->recipients, members & ~KvSlotBit(61)) << c.text;
            EXPECT_EQ(requests[0]->Param(1)->GetULong(), kId) << c.text;
        }
        for (const Answer& r : c.replies) {
            Reply(r.slot, r.id);
        }
        if (c.leaves >= 0) {
            Leave(c.leaves);
        }
        // The times are played in order with one update each; the pair 14.99 and 15.0 shows the
        // point outliving the first update and closing at the second.
        for (float t : c.updates) {
            gNetSynchNow = t;
            mNetwork.Update();
        }
        EXPECT_EQ(mNetwork.GetSynchPoint(kGroup).mActive != 0, c.stillOpen) << c.text;
        EXPECT_EQ(mNetwork.IsSynchPending(), c.stillOpen) << c.text;
        const auto outcomes = mMessages.WithId(kMsgID_SyncWaitFinished);
        ASSERT_EQ(outcomes.size(), c.stillOpen ? 0u : 1u) << c.text;
        if (!c.stillOpen) {
            EXPECT_EQ(outcomes[0]->Param(0)->GetInt(), kGroup) << c.text;
            EXPECT_EQ(outcomes[0]->Param(1)->GetULong(), kId) << c.text;
            // The mask travels as a signed 64-bit value and is cast back for the comparison.
            EXPECT_EQ(static_cast<uint64_t>(outcomes[0]->Param(2)->GetInt64()), c.outcome) << c.text;
            EXPECT_EQ(outcomes[0]->recipients, KvGroupMask(kGroup, 2)) << c.text;
        }
        std::vector<int8_t> dropped;
        for (const TsRecordedMessage* d : mMessages.WithId(kMsgID_MapMismatch)) {
            EXPECT_EQ(d->operation, "Queue") << c.text;
            dropped.push_back(d->Param(0)->GetChar());
        }
        EXPECT_EQ(dropped, c.dropped) << c.text;
        // A member that times out is reported through messages alone; the log stays empty.
        EXPECT_EQ(mLog.Text(), "") << c.text;
    }
}

TEST_F(NetworkMgrSynchTest, ALateReplyIsLoggedOncePerAskedSlot) {
    FillSlot(1);
    mRules.AddToGroup(1, kGroup, 3);
    gNetSynchNow = 10.0f;
    Open(true);
    gNetSynchNow = 15.0f;
    mNetwork.Update();
    mLog.Clear();
    // Slot 1 was asked and stayed silent past the deadline, so its first late reply is logged and
    // the next two are not. Slot 5 was never asked, so its replies log nothing.
    for (int i = 0; i < 3; ++i) {
        Reply(1, kId);
        Reply(5, kId);
    }
    EXPECT_EQ(mLog.Text(), "HandleMasterSynch() WARNING Got late synch reply from slave: 1\n");
}

TEST_F(NetworkMgrSynchTest, ASlaveAnswersTheGroupOwner) {
    BeClient(3);
    mMessages.Clear();
    KvGameMessage* request = KvGameMessage::Create(kMsgID_SyncRequest);
    request->AddInt(kGroup);
    request->AddULong(kId);
    mNetwork.HandleSynch(request);
    request->RemoveRef();
    const auto replies = mMessages.WithId(kMsgID_SyncReply);
    ASSERT_EQ(replies.size(), 1u);
    // BeClient sets no owner for group 2, so the expected mask comes from the same group and mode
    // that the 97 report is checked with, not from a fixed slot bit.
    EXPECT_EQ(replies[0]->recipients, KvGroupMask(kGroup, 2));
    EXPECT_EQ(replies[0]->Param(0)->GetInt(), kGroup);
    EXPECT_EQ(replies[0]->Param(1)->GetULong(), kId);
}

TEST_F(NetworkMgrSynchTest, ASynchMessageWithoutAGroupIsDropped) {
    // Group 9 lies past the six synch points, and using it as an index would read outside the
    // array. All three messages start with the group, so the bad number is enough to drop each of
    // them, and no point is left pending.
    for (uint16_t id : {kMsgID_OpenSyncWait, kMsgID_SyncRequest, kMsgID_SyncReply}) {
        KvGameMessage* bad = KvGameMessage::Create(id);
        bad->AddInt(9);
        bad->AddInt(1);
        bad->AddULong(kId);
        mNetwork.HandleSynch(bad);
        bad->RemoveRef();
    }
    EXPECT_FALSE(mNetwork.IsSynchPending());
    EXPECT_TRUE(mLog.Contains("KvNetworkMgr::HandleSynch - group 9 out of range, dropped"));
}

} // namespace
