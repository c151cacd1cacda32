/*
 * Checks the batch packet from both ends: the exact bytes an envelope becomes, and the message or
 * refusal that comes of decoding bytes. The helpers build expected bodies by hand, field by field,
 * so the packet's own writer is not used to judge itself. Only the records' bytes come from the
 * records' own Write. The last test looks at which game end points have the packet type
 * registered, without sending anything.
 */
#include "net/game/batch_packet.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "data/files/data_record_stream.h"
#include "data/files/gun_file.h"
#include "data/files/hand_held_item_file.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "net/game/game_client.h"
#include "net/game/game_server.h"
#include "net/game/handshake_packets.h"
#include "net/library/comm_buffer.h"
#include "net/library/packet_dispatcher.h"
#include "net/library/tcp_ip_protocol.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/net/game_packet_test_fixture.h"

namespace {

using BatchBytes = std::vector<uint8_t>;

// The caller gets the new item's first reference. Envelope passes it on to the message.
HandHeldItemFile* BatchItem(const char* name, float weight) {
    auto* item = new HandHeldItemFile();
    item->mFileName = KvFileName(name);
    item->mWeight = weight;
    return item;
}

BatchBytes BatchFormOf(const KvObject& record) {
    KvBinaryWriter out;
    record.Write(out);
    return out.Bytes();
}

// Puts the packet type and a 16-bit body length before the body, as the framing expects. An
// 11-byte body makes 15 bytes on the wire.
BatchBytes BatchWire(const TsBytes& body) {
    return TsBytes().U16(kPacketType_Batch).U16(static_cast<uint16_t>(body.Size())).Append(body).Bytes();
}

// The envelope head: inner id, record class, 33.25 s, the count.
TsBytes BatchHead(uint16_t id, uint16_t classId, int32_t count) {
    // The time takes three bytes, whole seconds and then 256ths: 33 + 64 / 256 = 33.25. The head
    // is 2 + 2 + 3 + 4 = 11 bytes.
    return TsBytes().U16(id).U16(classId).U16(33).U8(64).I32(count);
}

class BatchPacketTest : public GamePacketTest {
protected:
    void SetUp() override {
        GamePacketTest::SetUp();
        // ReadBody makes records through the factory, so without these creators every batch with a
        // record would be dropped.
        RegisterDataFileCreators(mFactory);
    }

    // An envelope of 364 with the records given, as the exchange builds it.
    static KvGameMessage* Envelope(const std::vector<KvObject*>& records) {
        KvGameMessage* envelope = KvGameMessage::Create(kMsgID_SynchEnvelope);
        envelope->SetTime(33.25f);
        // The order is fixed: WriteBody takes parameter 0 as the inner id and parameter 1 as the
        // record class, and counts records from parameter 2.
        envelope->AddUShort(kMsgID_SynchHandHeldItems);
        envelope->AddUShort(kClassId_HandHeldItemFile);
        for (KvObject* record : records) {
            envelope->AddParam(record);
        }
        return envelope;
    }
};

TEST_F(BatchPacketTest, AnEnvelopeArrivesAsItsInnerMessageWithTheRecordsAlone) {
    // These plain pointers are used until the end of the test. They stay valid because the packet
    // keeps the envelope, and the envelope its records, after the test drops its own reference.
    const std::vector<KvObject*> records = {BatchItem("a.itm", 1.5f), BatchItem("b.itm", 2.0f),
                                            BatchItem("c.itm", 0.25f)};
    TsBytes body = BatchHead(364, 142, 3);
    for (const KvObject* record : records) {
        for (uint8_t byte : BatchFormOf(*record)) {
            body.U8(byte);
        }
    }
    KvGameMessage* envelope = Envelope(records);
    OruBatchPacket packet;
    packet.SetMessage(envelope);
    envelope->RemoveRef();
    const BatchBytes wire = WireOf(packet);
    EXPECT_EQ(wire, BatchWire(body)) << TsHex(wire);

    // Handle delivers only if MayDeliver agrees, so the client role and the connected state are
    // set first.
    BeClient(2);
    mConnection.mStates[-1] = kUserConnectState_Connected;
    std::unique_ptr<OruBatchPacket> back = Decode<OruBatchPacket>(wire, kKvPacketServer);
    ASSERT_TRUE(back->IsValid()) << mLog.Text();
    back->Handle(nullptr);
    // The envelope's own id must not arrive; the receiver sees only the inner message.
    EXPECT_EQ(mMessages.Count(kMsgID_SynchEnvelope), 0u);
    ASSERT_EQ(mMessages.Count(kMsgID_SynchHandHeldItems), 1u);
    const TsRecordedMessage& arrived = *mMessages.Find(kMsgID_SynchHandHeldItems);
    EXPECT_EQ(arrived.sender, 0);
    EXPECT_TRUE(arrived.fromNetwork);
    EXPECT_EQ(arrived.message->GetTime(), 33.25f);
    ASSERT_EQ(arrived.ParamCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(arrived.ParamClassId(i), kClassId_HandHeldItemFile) << i;
        // The arrived records are new objects, so they are compared by their written bytes and not
        // by pointer.
        EXPECT_EQ(BatchFormOf(*arrived.Param(i)), BatchFormOf(*records[static_cast<size_t>(i)])) << i;
    }
}

TEST_F(BatchPacketTest, AnEmptyEnvelopeIsElevenBytesAndArrivesWithoutParameters) {
    KvGameMessage* envelope = Envelope({});
    OruBatchPacket packet;
    packet.SetMessage(envelope);
    envelope->RemoveRef();
    const BatchBytes wire = WireOf(packet);
    // In little-endian order: 0x016C is 364, 0x008E is 142, 0x0021 is 33 seconds, 0x40 is 64 of
    // 256ths, and the last four bytes are a count of 0.
    EXPECT_EQ(wire, BatchWire(TsBytes{0x6C, 0x01, 0x8E, 0x00, 0x21, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00}));

    std::unique_ptr<OruBatchPacket> back = Decode<OruBatchPacket>(wire, kKvPacketServer);
    ASSERT_TRUE(back->IsValid());
    EXPECT_EQ(back->GetMessage()->GetId(), kMsgID_SynchHandHeldItems);
    EXPECT_EQ(back->GetMessage()->GetParamCount(), 0);

    std::unique_ptr<OruBatchPacket> negative =
        Decode<OruBatchPacket>(BatchWire(BatchHead(364, 142, -5)), 255);
    ASSERT_TRUE(negative->IsValid()) << "a count below 0 is no record";
    EXPECT_EQ(negative->GetMessage()->GetParamCount(), 0);
}

TEST_F(BatchPacketTest, ABatchThatTheExchangeWouldNotSendBuildsNoMessage) {
    const BatchBytes item = BatchFormOf(*std::unique_ptr<KvObject>(BatchItem("a.itm", 1.0f)));
    TsBytes oneItem;
    for (uint8_t byte : item) {
        oneItem.U8(byte);
    }
    // Each body passes the checks that come before the one it is meant to fail, so the expected
    // log line shows which check refused it. 256 records in 300 bytes pass the minimum of one byte
    // each and fail only on the limit of 255. One record more than the item has bytes fails on
    // size alone. The record cut short has a body of 11 + 3 = 14 bytes.
    const struct {
        const char* text;
        TsBytes body;
        std::string line;
    } cases[] = {
        {"a head cut short", TsBytes().U16(364).U16(142).U16(33),
         "OruBatchPacket: the body of 6 bytes ends before its head, dropped"},
        {"more records than bytes",
         BatchHead(364, 142, static_cast<int32_t>(item.size() + 1)).Append(oneItem),
         "OruBatchPacket: " + std::to_string(item.size() + 1) + " records of class 142 in " +
             std::to_string(item.size()) + " bytes, at most 255, dropped"},
        {"more records than a message holds", BatchHead(364, 142, 256).Zeros(300),
         "OruBatchPacket: 256 records of class 142 in 300 bytes, at most 255, dropped"},
        {"a count past any body", BatchHead(364, 142, 0x7FFFFFFF),
         "OruBatchPacket: 2147483647 records of class 142 in 0 bytes, at most 255, dropped"},
        {"records of another class", BatchHead(364, 141, 1).Append(oneItem),
         "OruBatchPacket: records of class 141 for message 364, which takes class 142, dropped"},
        {"a message that takes no records", BatchHead(kMsgID_TeamAssignment, 142, 0),
         "OruBatchPacket: records of class 142 for message " + std::to_string(kMsgID_TeamAssignment) +
             ", which takes class 0, dropped"},
        {"an id past the highest", BatchHead(516, 142, 0),
         "OruBatchPacket: message id 516 is above the highest, 515, dropped"},
        {"a record cut short", BatchHead(364, 142, 1).Append(TsBytes().Raw({item[0], item[1], item[2]})),
         "OruBatchPacket: record 0 of 1 of class 142 ends past the body of 14 bytes, dropped"},
        {"bytes over", BatchHead(364, 142, 1).Append(oneItem).U8(0),
         "OruBatchPacket: 1 bytes after the records of a body of " + std::to_string(11 + item.size() + 1) +
             " bytes, dropped"},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so a line logged by an earlier one cannot satisfy the check.
        mLog.Clear();
        std::unique_ptr<OruBatchPacket> packet = Decode<OruBatchPacket>(BatchWire(c.body), kKvPacketServer);
        EXPECT_FALSE(packet->IsValid()) << c.text;
        // ReadBody makes its message before most checks, so this shows that a refused body leaves
        // none behind in the packet.
        EXPECT_EQ(packet->GetMessage(), nullptr) << c.text;
        EXPECT_TRUE(mLog.Contains(c.line)) << c.text << "\n" << mLog.Text();
    }
}

TEST_F(BatchPacketTest, EachPhasesClientTakesItsOwnPacketsAndTheServerNoBatch) {
    const KvTcpIpProtocol host("127.0.0.1", true);
    // One server and one client for each phase, lobby and play. Nothing is registered by the test
    // itself, so Find shows what each end point takes as constructed.
    const OruBasicServer lobbyServer(host);
    const OruCompactServer playServer(host);
    const OruBasicClient lobbyClient(host);
    const OruCompactClient playClient(host);
    // Every game end point takes the handshake's own packets of its side.
    for (uint16_t type : {kPacketType_GameMessage, kPacketType_RoutedMessage}) {
        for (const KvPacketDispatcher* end : std::initializer_list<const KvPacketDispatcher*>{
                 &lobbyServer, &playServer, &lobbyClient, &playClient}) {
            EXPECT_NE(end->Find(type), nullptr) << type;
        }
    }
    // The eleven compact types end just below the batch type, 3023, which is checked on its own.
    // Both servers take them, but of the clients only the one in play does.
    for (uint16_t type = 3012; type <= 3022; ++type) {
        EXPECT_NE(lobbyServer.Find(type), nullptr) << type;
        EXPECT_NE(playServer.Find(type), nullptr) << type;
        EXPECT_EQ(lobbyClient.Find(type), nullptr) << type << ": compact packets come in play only";
        EXPECT_NE(playClient.Find(type), nullptr) << type;
    }
    EXPECT_EQ(lobbyServer.Find(kPacketType_Batch), nullptr) << "batches go from the server only";
    EXPECT_EQ(playServer.Find(kPacketType_Batch), nullptr) << "batches go from the server only";
    // The lobby client is the only one of the four that takes a batch.
    EXPECT_NE(lobbyClient.Find(kPacketType_Batch), nullptr);
    EXPECT_EQ(playClient.Find(kPacketType_Batch), nullptr) << "batches come before play only";
}

} // namespace
