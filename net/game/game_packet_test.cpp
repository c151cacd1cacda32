/*
 * Checks the message packets by their bytes, their recipients, their references and what Handle
 * does with them. A typical test puts a message in a packet, turns it into bytes with WireOf,
 * decodes those under a chosen kind and calls Handle. It then looks at what the fixture recorded
 * as delivered, handed to the network, counted as an offence or logged. The kind given to Decode
 * plays the sender: a small number is a client's id, kKvPacketServer the server. The machine under
 * test acts as the server until BeClient makes it a client.
 */
#include "net/game/game_packet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "testsupport/net/game_packet_test_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The caller owns the reference it gets and has to release it; a packet given the message adds its
// own.
KvGameMessage* MessageAt(uint16_t id, float time) {
    KvGameMessage* message = KvGameMessage::Create(id);
    message->SetTime(time);
    return message;
}

} // namespace

TEST_F(GamePacketTest, AWholeMessageTravelsAsTypeLengthIdSecondsFractionAndParameters) {
    KvGameMessage* message = MessageAt(77, 70000.5f);
    KvGameMessagePacket packet;
    packet.SetMessage(message);
    // Low byte first throughout: BA 0B is type 3002, 06 00 the body's length, 4D 00 id 77, 70 11
    // the seconds, 80 the fraction and the last 00 the parameter count. Seconds have 16 bits, so
    // 70000 wraps to 70000 - 65536 = 4464, and half a second is 128 of 256.
    EXPECT_EQ(WireOf(packet), (Bytes{0xBA, 0x0B, 0x06, 0x00, 0x4D, 0x00, 0x70, 0x11, 0x80, 0x00}))
        << "70000.5 s travels as 4464 whole seconds and 128 256ths";

    // Added after SetMessage, yet it shows in the next write, because the packet holds the message
    // itself and no copy.
    message->AddLong(-2);
    const Bytes withLong = WireOf(packet);
    // The length grows from 6 to 12: two bytes of class id and four of value, with -2 as FE FF FF
    // FF. The parameter count goes from 0 to 1.
    EXPECT_EQ(withLong, (Bytes{0xBA, 0x0B, 0x0C, 0x00, 0x4D, 0x00, 0x70, 0x11, 0x80, 0x01, kClassId_KvLong,
                               0x00, 0xFE, 0xFF, 0xFF, 0xFF}));
    message->RemoveRef();

    std::unique_ptr<KvGameMessagePacket> back = Decode<KvGameMessagePacket>(withLong, 3);
    ASSERT_TRUE(back->IsValid());
    ASSERT_NE(back->GetMessage(), nullptr);
    EXPECT_EQ(back->GetMessage()->GetId(), 77);
    // The wrapped seconds are not restored by decoding: 70000.5 comes back as 4464.5.
    EXPECT_FLOAT_EQ(back->GetMessage()->GetTime(), 4464.5f);
    EXPECT_EQ(back->GetMessage()->GetParamLong(0), -2);
    // The slot comes from the kind given to Decode; the bytes say nothing of the sender.
    EXPECT_EQ(back->GetSourceSlot(), 3);
}

TEST_F(GamePacketTest, TheServerAddressesSlotsUpTo35AndAClientNone) {
    KvGameMessage* message = MessageAt(77, 1.0f);
    // Bit 40 fits the 64-bit mask but lies past the last slot, 35, so it must not turn up among
    // the recipients.
    message->SetRecipients(KvSlotBit(0) | KvSlotBit(3) | KvSlotBit(40));
    KvGameMessagePacket onServer;
    onServer.SetMessage(message);
    std::vector<int8_t> slots;
    for (int8_t slot : onServer.GetRecipients()) {
        slots.push_back(slot);
    }
    EXPECT_EQ(slots, (std::vector<int8_t>{0, 3}));

    // The same message with the same mask is set again; the change of role alone leaves the
    // recipients empty.
    BeClient(2);
    KvGameMessagePacket onClient;
    onClient.SetMessage(message);
    EXPECT_TRUE(onClient.GetRecipients().IsEmpty());
    message->RemoveRef();
}

TEST_F(GamePacketTest, ABlobPastTheScratchBufferOrCutShortBuildsNoMessage) {
    // The length bytes 20 4E say 20000, and that many bytes do follow, so it is the cap of 16384
    // that refuses this blob and not missing data.
    Bytes tooLong{0xBA, 0x0B, 0x20, 0x4E};
    tooLong.resize(4 + 20000, 0);
    // Says 6 bytes but brings 3, so the frame itself is short.
    const Bytes cutShort{0xBA, 0x0B, 0x06, 0x00, 0x4D, 0x00, 0x70};
    // Says 5 bytes and brings 5, so the frame is whole and the damage shows only inside the
    // message, whose last byte, the parameter count, is missing.
    const Bytes bodyShort{0xBA, 0x0B, 0x05, 0x00, 0x4D, 0x00, 0x70, 0x11, 0x80};
    for (const Bytes* bytes : std::vector<const Bytes*>{&tooLong, &cutShort, &bodyShort}) {
        std::unique_ptr<KvGameMessagePacket> packet = Decode<KvGameMessagePacket>(*bytes, 1);
        EXPECT_FALSE(packet->IsValid()) << bytes->size();
        // For the short body a message had already been made when reading failed, so null here
        // also shows that the packet let go of it.
        EXPECT_EQ(packet->GetMessage(), nullptr) << bytes->size();
    }
}

TEST_F(GamePacketTest, ABodyPastTheCapIsNotSentAndTheBufferTakesTheNextPacketWhole) {
    KvGameMessage* big = MessageAt(77, 1.0f);
    // The text alone, at 16400 characters, is past the cap of 16384 before the id, the time and
    // the count are added.
    big->AddStr(std::string(16400, 'x').c_str());
    KvBinaryWriter body;
    // The message is written once on its own to learn its exact size, which the log line has to
    // name.
    big->Write(body);
    KvGameMessagePacket tooBig;
    tooBig.SetMessage(big);
    big->RemoveRef();
    KvCommBuffer out;
    EXPECT_FALSE(tooBig.Write(out));
    EXPECT_TRUE(mLog.Contains("KvGamePacket: a body of " + std::to_string(body.Size()) +
                              " bytes passes 16384, not sent"))
        << mLog.Text();
    // The body is taken out of the buffer again, but the type written before it stays.
    EXPECT_EQ(Bytes(out.Data(), out.Data() + out.Length()), (Bytes{0xBA, 0x0B})) << "the type alone";

    KvGameMessage* small = MessageAt(77, 70000.5f);
    KvGameMessagePacket next;
    next.SetMessage(small);
    small->RemoveRef();
    // The same buffer is used again without being cleared by the test. The expected bytes start at
    // the new packet's type, so the two left by the refused one must be gone.
    ASSERT_TRUE(next.Write(out));
    EXPECT_EQ(Bytes(out.Data(), out.Data() + out.Length()),
              (Bytes{0xBA, 0x0B, 0x06, 0x00, 0x4D, 0x00, 0x70, 0x11, 0x80, 0x00}));
}

TEST_F(GamePacketTest, AHandledMessageComesFromTheSenderSlotAndIsNotSentOnAgain) {
    mMessages.SetPassThrough(true);
    BeClient(2);
    // The key -1 is the server as a client's PeerId names it, the state MayDeliver asks for when
    // the packet's kind is the server's.
    mConnection.mStates[-1] = kUserConnectState_Connected;
    KvGameMessage* message = MessageAt(77, 1.0f);
    // All bits are set, to show that the mask stays behind: a whole message does not carry it, and
    // the decoded one has the local player's bit alone.
    message->SetRecipients(~uint64_t{0});
    KvGameMessagePacket sent;
    sent.SetMessage(message);
    message->RemoveRef();

    std::unique_ptr<KvGameMessagePacket> packet = Decode<KvGameMessagePacket>(WireOf(sent), kKvPacketServer);
    ASSERT_TRUE(packet->IsValid());
    packet->Handle(nullptr);
    ASSERT_EQ(mMessages.Count(77), 1u);
    const TsRecordedMessage& handled = *mMessages.Find(77);
    EXPECT_EQ(handled.operation, "Send");
    EXPECT_EQ(handled.sender, 0) << "the server's 255 is slot 0";
    EXPECT_TRUE(handled.fromNetwork);
    EXPECT_EQ(handled.recipients, KvSlotBit(2)) << "the local player's, the default of a new message";
    // With the network flag set the message must stop here; a client that passed it on would send
    // the server its own message back.
    EXPECT_TRUE(mHandOff.Sent().empty());
}

TEST_F(GamePacketTest, ACloneAndItsOriginalEachReleaseTheMessageOnce) {
    KvGameMessage* message = MessageAt(77, 1.0f);
    auto packet = std::make_unique<KvRoutedMessagePacket>();
    packet->SetMessage(message);
    std::unique_ptr<KvPacket> clone = packet->Clone();
    // One reference each for the test, the packet and the clone. The clone shares the message, and
    // destroying either packet takes away exactly one.
    EXPECT_EQ(message->GetRefCount(), 3);
    clone.reset();
    EXPECT_EQ(message->GetRefCount(), 2);
    packet.reset();
    EXPECT_EQ(message->GetRefCount(), 1);
    message->RemoveRef();
}

TEST_F(GamePacketTest, ARelayedMessageCarriesTheMaskHighWordFirst) {
    KvGameMessage* message = MessageAt(77, 0.0f);
    message->SetRecipients(KvSlotBit(0) | KvSlotBit(2));
    KvRoutedMessagePacket packet;
    packet.SetMessage(message);
    message->RemoveRef();
    const Bytes bytes = WireOf(packet);
    // C2 0B is type 3010 and 0E 00 the length 14: 8 bytes of mask and 6 of message. The four zeros
    // are the mask's high word; in the low word 05 is bit 0 plus bit 2. Within each word the low
    // byte still comes first.
    EXPECT_EQ(bytes, (Bytes{0xC2, 0x0B, 0x0E, 0x00, 0, 0, 0, 0, 0x05, 0, 0, 0, 0x4D, 0x00, 0, 0, 0, 0}));
    std::unique_ptr<KvRoutedMessagePacket> back = Decode<KvRoutedMessagePacket>(bytes, 4);
    ASSERT_TRUE(back->IsValid());
    EXPECT_EQ(back->GetMessage()->GetRecipients(), KvSlotBit(0) | KvSlotBit(2));
}

// What the server does with a client's message by the client's connect state, the message id
// and whether the mask holds the server's own slot.
TEST_F(GamePacketTest, TheServerDeliversAndRelaysOnlyWhatAConnectedClientMaySend) {
    // The sender is client 3 in all cases and the server's own slot is 0. The routed flag picks
    // the packet class, since the whole form has no mask to relay by. In the case that is never
    // sent back, bits 3 and 5 lose the sender's 3 and go on as 5 alone.
    const struct {
        const char* text;
        uint8_t state;
        uint16_t id;
        uint64_t mask;
        bool routed;
        bool delivered;
        uint64_t relayed; // the mask sent on, 0 for none
    } cases[] = {
        {"connected, whole", kUserConnectState_Connected, 77, KvSlotBit(0), false, true, 0},
        {"connected, own and others", kUserConnectState_Connected, 77, KvSlotBit(0) | KvSlotBit(4), true,
         true, KvSlotBit(4)},
        {"connected, others only", kUserConnectState_Connected, 77, KvSlotBit(4) | KvSlotBit(5), true, false,
         KvSlotBit(4) | KvSlotBit(5)},
        {"connected, never back to the sender", kUserConnectState_Connected, 77, KvSlotBit(3) | KvSlotBit(5),
         true, false, KvSlotBit(5)},
        {"a request for the server and another", kUserConnectState_Connected, kMsgID_PlayerReadyRequest,
         KvSlotBit(0) | KvSlotBit(5), true, true, 0},
        {"a platoon's company, which the server assigns, relayed", kUserConnectState_Connected, 252,
         KvSlotBit(5), true, false, 0},
        {"a group change, which the server announces", kUserConnectState_Connected, kMsgID_PlayerLeftGroup,
         KvSlotBit(0) | KvSlotBit(5), true, false, 0},
        {"connected, own only", kUserConnectState_Connected, 77, KvSlotBit(0), true, true, 0},
        {"entering", kUserConnectState_PendingEntry, 77, KvSlotBit(0), false, false, 0},
        {"unchecked, relayed", kUserConnectState_PendingVersion, 77, KvSlotBit(3), true, false, 0},
        {"an assignment", kUserConnectState_Connected, kMsgID_TeamAssignment, KvSlotBit(0), false, false, 0},
        {"an admission relayed", kUserConnectState_Connected, kMsgID_PlayerAdmitted, KvSlotBit(3), true,
         false, 0},
        {"a state change", kUserConnectState_Connected, kMsgID_GameStateChanged, KvSlotBit(0), false, false,
         0},
        {"a chat line for the server and another", kUserConnectState_Connected, kMsgID_RelayedChatLine,
         KvSlotBit(0) | KvSlotBit(5), true, true, 0},
        {"a chat line for another only", kUserConnectState_Connected, kMsgID_RelayedChatLine, KvSlotBit(5),
         true, false, 0},
    };
    for (const auto& c : cases) {
        // The records of the case before are dropped, so the counts below belong to this case
        // alone.
        mMessages.Clear();
        mHandOff.Clear();
        mConnection.mOffences.clear();
        mConnection.mStates[3] = c.state;
        KvGameMessage* message = MessageAt(c.id, 0.0f);
        message->SetRecipients(c.mask);
        Bytes bytes;
        if (c.routed) {
            KvRoutedMessagePacket packet;
            packet.SetMessage(message);
            bytes = WireOf(packet);
        } else {
            KvGameMessagePacket packet;
            packet.SetMessage(message);
            bytes = WireOf(packet);
        }
        message->RemoveRef();
        // The two decoders return pointers to different classes, so both are turned into the base
        // pointer to give the conditional one type.
        std::unique_ptr<KvPacket> packet =
            c.routed ? std::unique_ptr<KvPacket>(Decode<KvRoutedMessagePacket>(bytes, 3))
                     : std::unique_ptr<KvPacket>(Decode<KvGameMessagePacket>(bytes, 3));
        ASSERT_TRUE(packet->IsValid()) << c.text;
        packet->Handle(nullptr);
        EXPECT_EQ(mMessages.Count(c.id), c.delivered ? 1u : 0u) << c.text;
        if (c.delivered) {
            EXPECT_EQ(mMessages.Find(c.id)->sender, 3) << c.text;
            // The server's copy is addressed to its own slot only, even in cases where the same
            // message is also sent on to others.
            EXPECT_EQ(mMessages.Find(c.id)->recipients, KvSlotBit(0)) << c.text;
        }
        ASSERT_EQ(mHandOff.Sent().size(), c.relayed ? 1u : 0u) << c.text;
        if (c.relayed) {
            EXPECT_EQ(mHandOff.Sent()[0].recipients, c.relayed) << c.text;
            // The slot has to survive the relay, since the players it reaches would otherwise take
            // the message as the server's.
            EXPECT_EQ(mHandOff.Sent()[0].sender, 3) << c.text << ": relayed under its sender's slot";
        }
        // A message that is neither delivered nor sent on costs client 3 exactly one offence,
        // whether MayDeliver refused it or it was a request addressed to other players alone. A
        // request that reached the server costs none, though its other recipients were left out.
        const bool refused = !c.delivered && !c.relayed;
        EXPECT_EQ(mConnection.mOffences, refused ? std::vector<int8_t>{3} : std::vector<int8_t>{}) << c.text;
    }
}

TEST_F(GamePacketTest, AClientTakesServerOnlyMessagesFromTheServer) {
    BeClient(2);
    mConnection.mStates[-1] = kUserConnectState_Connected;
    // The server refuses this id from a client in the cases above. Here the kind is the server's,
    // which makes the sender slot 0, and the same id passes.
    KvGameMessage* message = MessageAt(kMsgID_TeamAssignment, 0.0f);
    KvGameMessagePacket sent;
    sent.SetMessage(message);
    message->RemoveRef();
    // The decoded packet is a temporary that lives until the end of this statement, so the checks
    // below rely on what the fixture recorded.
    Decode<KvGameMessagePacket>(WireOf(sent), kKvPacketServer)->Handle(nullptr);
    EXPECT_EQ(mMessages.Count(kMsgID_TeamAssignment), 1u);
    EXPECT_TRUE(mConnection.mOffences.empty());
}

TEST_F(GamePacketTest, AClientDeliversItsPartOfARelayedMessageAndSendsNothingOn) {
    BeClient(2);
    mConnection.mStates[-1] = kUserConnectState_Connected;
    KvGameMessage* message = MessageAt(77, 0.0f);
    // Bit 2 is this client's own and bit 5 someone else's. The client delivers under its own bit
    // and must leave the other alone, as relaying is the server's work.
    message->SetRecipients(KvSlotBit(2) | KvSlotBit(5));
    KvRoutedMessagePacket sent;
    sent.SetMessage(message);
    message->RemoveRef();
    Decode<KvRoutedMessagePacket>(WireOf(sent), kKvPacketServer)->Handle(nullptr);
    ASSERT_EQ(mMessages.Count(77), 1u);
    EXPECT_EQ(mMessages.Find(77)->recipients, KvSlotBit(2));
    EXPECT_TRUE(mHandOff.Sent().empty());
}

// The server relays a client's message with the player's bit and the sender's: the one other
// bit names the sender, who may send only what a player may.
TEST_F(GamePacketTest, AClientTakesARelayedMessageUnderItsSendersSlot) {
    BeClient(2);
    mConnection.mStates[-1] = kUserConnectState_Connected;
    // The sender is worked out from the mask without this client's bit 2. Bit 5 alone names slot
    // 5; bits 5 and 6 together or bit 40 name nobody, and the sender is then 0, the server.
    // Message 252 passes as the server's own but not once bit 5 makes it client 5's.
    const struct {
        const char* text;
        uint16_t id;
        uint64_t mask;
        bool delivered;
        int8_t sender;
    } cases[] = {
        {"the server's own", 77, KvSlotBit(2), true, 0},
        {"relayed for slot 5", 77, KvSlotBit(2) | KvSlotBit(5), true, 5},
        {"two others name nobody", 77, KvSlotBit(2) | KvSlotBit(5) | KvSlotBit(6), true, 0},
        {"a slot past the clients names nobody", 77, KvSlotBit(2) | KvSlotBit(40), true, 0},
        {"an assignment relayed for slot 5", 252, KvSlotBit(2) | KvSlotBit(5), false, 0},
        {"an assignment of the server's own", 252, KvSlotBit(2), true, 0},
    };
    for (const auto& c : cases) {
        mMessages.Clear();
        KvGameMessage* message = MessageAt(c.id, 0.0f);
        message->SetRecipients(c.mask);
        KvRoutedMessagePacket sent;
        sent.SetMessage(message);
        message->RemoveRef();
        Decode<KvRoutedMessagePacket>(WireOf(sent), kKvPacketServer)->Handle(nullptr);
        ASSERT_EQ(mMessages.Count(c.id), c.delivered ? 1u : 0u) << c.text;
        if (c.delivered) {
            EXPECT_EQ(mMessages.Find(c.id)->sender, c.sender) << c.text;
        }
    }
    // The refused case leaves this line, which names slot 5 from the mask and not the server that
    // passed the message on.
    EXPECT_TRUE(
        mLog.Contains("KvRoutedMessagePacket: client 5 sent message 252, which only the server sends, "
                      "dropped"))
        << mLog.Text();
    // The hand-off is not cleared between the cases, so this one check covers them all: a client
    // sends nothing on.
    EXPECT_TRUE(mHandOff.Sent().empty());
}
