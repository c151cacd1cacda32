/*
 * Checks KvConnection mostly against a fake data port, whose arrivals, sent bytes and blocking
 * each test controls, and finally between two real TCP connections on loopback. A test keeps a raw
 * pointer to the fake port after handing ownership to the connection, so that pointer is good only
 * while the connection holds the port. CnBlob supplies packets of a chosen size, CnBlobPayload
 * builds the bytes expected for one, and CnPayloads cuts what the port sent back into payloads to
 * compare. CnEndPoint stores the blobs dispatched to it in arrival order.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/library/comm_buffer.h"
#include "net/library/connection.h"
#include "net/library/packet.h"
#include "net/library/packet_dispatcher.h"
#include "net/library/tcp_listen_port.h"
#include "net/library/tcp_port.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/net/fake_data_port.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Type 20: a blob of any size, so a test chooses how many bytes a packet takes.
class CnBlob : public KvPacket {
public:
    static constexpr uint16_t kType = 20;
    explicit CnBlob(Bytes bytes) : KvPacket(kType, kKvPacketLocal), mBytes(std::move(bytes)) {}
    // Decoding constructor: the vector is first made as large as a buffer can be, then cut to the
    // count read. If the base class already failed, ReadBlob is skipped and count is still 0, so
    // the blob ends up empty and invalid.
    CnBlob(uint8_t kind, KvCommBuffer* content) : KvPacket(kind, content) {
        uint16_t count = 0;
        mBytes.resize(KvCommBuffer::kMaxLength);
        if (!mValid || !content->ReadBlob(mBytes.data(), static_cast<uint16_t>(mBytes.size()), &count)) {
            mValid = false;
        }
        mBytes.resize(count);
    }

    static std::unique_ptr<KvPacket> Create(uint8_t kind, std::unique_ptr<KvAddress>, KvCommBuffer* content) {
        return std::make_unique<CnBlob>(kind, content);
    }
    bool Write(KvCommBuffer& out) const override {
        // The base class writes the type first, then the blob adds a two-byte count and its data,
        // so a packet takes its data size plus 4 bytes.
        return mValid && KvPacket::Write(out) &&
               out.WriteBlob(mBytes.data(), static_cast<uint32_t>(mBytes.size()));
    }
    std::unique_ptr<KvPacket> Clone() const override { return std::make_unique<CnBlob>(*this); }
    void Handle(KvPacketDispatcher* receiver) override;

    Bytes mBytes;
};

// A packet whose Write always fails.
class CnUnwritable : public KvPacket {
public:
    CnUnwritable() : KvPacket(21, kKvPacketLocal) {}
    bool Write(KvCommBuffer&) const override { return false; }
    std::unique_ptr<KvPacket> Clone() const override { return std::make_unique<CnUnwritable>(); }
    void Handle(KvPacketDispatcher*) override {}
};

// Close and Update do nothing, so a test drives connections itself, through DispatchIncoming. Type
// 20 is the one packet type registered here.
class CnEndPoint : public KvPacketDispatcher {
public:
    CnEndPoint() : KvPacketDispatcher(0) { Register(CnBlob::kType, &CnBlob::Create); }
    void Close() override {}
    void Update() override {}
    bool IsOpen() override { return true; }
    std::vector<Bytes> mReceived;
};

// Defined after CnEndPoint because it needs the complete type. The cast is unchecked, so a CnBlob
// must be dispatched to a CnEndPoint and to no other receiver.
void CnBlob::Handle(KvPacketDispatcher* receiver) {
    static_cast<CnEndPoint*>(receiver)->mReceived.push_back(mBytes);
}

const KvAddress kCnPeer(KvAddress::kTcpIp, "10.1.2.3", 2349);

// The payloads of the data messages in framed bytes.
std::vector<Bytes> CnPayloads(const Bytes& framed, size_t signature = 0) {
    std::vector<Bytes> payloads;
    // Each message is one leading byte, a length in two bytes with the low one first, and the
    // payload; signature is how many extra bytes stand before each message. For 42 05 00 14 00 01
    // 00 05 the length is 5 and the payload is the last five bytes. The input must end on a whole
    // message.
    for (size_t at = signature; at + 3 <= framed.size();) {
        const size_t length = framed[at + 1] | framed[at + 2] << 8;
        payloads.emplace_back(framed.begin() + static_cast<std::ptrdiff_t>(at + 3),
                              framed.begin() + static_cast<std::ptrdiff_t>(at + 3 + length));
        at += 3 + length + signature;
    }
    return payloads;
}

// Spells out the layout without calling CnBlob::Write, so a mistake there shows as a difference. A
// blob holding the single byte 5 gives 14 00 01 00 05.
Bytes CnBlobPayload(const Bytes& bytes) {
    Bytes payload = TsBytes().U16(CnBlob::kType).U16(static_cast<uint16_t>(bytes.size())).Bytes();
    payload.insert(payload.end(), bytes.begin(), bytes.end());
    return payload;
}

// Each row makes a fresh connection, does one thing to it and names the status it must leave. The
// rows are separate because a failed open or a changed setting would carry over into the next one.
TEST(ConnectionTest, StatusesAsATable) {
    const CnBlob packet(Bytes{1});
    const CnUnwritable unwritable;
    const KvAddress udpTo(KvAddress::kUdp, "127.0.0.1", 2348);
    struct Case {
        const char* name;
        std::function<std::unique_ptr<KvConnection>()> make;
        std::function<bool(KvConnection&)> act;
        int32_t status;
    };
    const auto stream = [] {
        return std::make_unique<KvConnection>(std::make_unique<TsFakeDataPort>(false, kCnPeer), 3);
    };
    const auto datagram = [] {
        return std::make_unique<KvConnection>(std::make_unique<TsFakeDataPort>(true, KvAddress()),
                                              kKvPacketDatagram);
    };
    const Case cases[] = {
        {"sent", stream, [&](KvConnection& c) { return c.Send(&packet); }, kKvConnectionOk},
        {"sent to", datagram, [&](KvConnection& c) { return c.SendTo(udpTo, &packet); }, kKvConnectionOk},
        {"no port", [] { return std::make_unique<KvConnection>(uint8_t{3}); },
         [&](KvConnection& c) { return c.Send(&packet); }, kKvConnectionNoPort},
        {"invalid port",
         [] {
             // A port built from a default address exists but is not valid, which takes a
             // different path through Queue from having no port, yet must give the same status.
             return std::make_unique<KvConnection>(std::make_unique<KvTcpPort>(KvAddress(), 4096, 4096), 3);
         },
         [&](KvConnection& c) { return c.Send(&packet); }, kKvConnectionNoPort},
        {"output off", stream,
         [&](KvConnection& c) {
             c.SetOutputAllowed(false);
             return c.Send(&packet);
         },
         kKvConnectionNotOffered},
        {"Send on a datagram port", datagram, [&](KvConnection& c) { return c.Send(&packet); },
         kKvConnectionNotOffered},
        {"SendTo on a stream port", stream, [&](KvConnection& c) { return c.SendTo(udpTo, &packet); },
         kKvConnectionNotOffered},
        {"no packet", stream, [&](KvConnection& c) { return c.Send(nullptr); }, kKvConnectionNoPacket},
        {"unwritable packet", stream, [&](KvConnection& c) { return c.Send(&unwritable); },
         kKvConnectionNoPacket},
        {"OpenUdp with a TCP/IP address", stream, [&](KvConnection& c) { return c.OpenUdp(kCnPeer); },
         kKvConnectionWrongAddress},
        {"OpenTcp with a UDP address", stream, [&](KvConnection& c) { return c.OpenTcp(udpTo); },
         kKvConnectionWrongAddress},
        {"OpenTcp that cannot connect", stream,
         [&](KvConnection& c) { return c.OpenTcp(KvAddress(KvAddress::kTcpIp, "127.0.0.1", 0)); },
         kKvConnectionOpenFailed},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Made before the connection and so destroyed after it, which means lines logged while
        // constructing the connection are captured too.
        TsLogCapture log;
        const std::unique_ptr<KvConnection> connection = test.make();
        // The returned bool and the status must agree: true goes with kKvConnectionOk and false
        // with every other value in the table.
        EXPECT_EQ(test.act(*connection), test.status == kKvConnectionOk);
        EXPECT_EQ(connection->GetStatus(), test.status);
        // OpenKind compares the address kind before it closes anything, so a mismatch must not
        // cost the connection its working port.
        if (test.status == kKvConnectionWrongAddress) {
            EXPECT_TRUE(connection->HasPort()) << "the port stays";
        }
        // Of these outcomes the failed Write is the one that logs; the other refusals are reported
        // through the status alone.
        EXPECT_EQ(log.Messages().size(), std::string(test.name) == "unwritable packet" ? 1u : 0u)
            << log.Text();
        if (std::string(test.name) == "unwritable packet" && !log.Messages().empty()) {
            EXPECT_EQ(log.Messages()[0], "KvConnection::Send: Unable to convert message to KvCommBuffer\n");
        }
    }
}

TEST(ConnectionTest, PacketsWaitForRoomAndLeaveInOrder) {
    auto owned = std::make_unique<TsFakeDataPort>(false, kCnPeer);
    TsFakeDataPort* port = owned.get();
    KvConnection connection(std::move(owned), 3);
    // A blocked port accepts messages into its send buffer but does not empty it, so the buffer
    // fills and the rest must wait in the connection.
    port->SetBlocked(true);
    std::vector<Bytes> sent;
    for (uint8_t i = 0; i < 6; ++i) {
        sent.push_back(CnBlobPayload(Bytes(1500, i)));
        // The temporary packet is gone once this statement ends. That is allowed because Send
        // writes it into bytes before returning and keeps no pointer to it.
        ASSERT_TRUE(connection.Send(std::make_unique<CnBlob>(Bytes(1500, i)).get()));
    }
    connection.Update();
    // A blob of 1500 takes 1504 bytes as a payload and 1507 with the 3-byte frame. Two make 3014,
    // and a third would bring it to 4521, past the 4096-byte buffer.
    EXPECT_EQ(connection.GetOutgoingCount(), 4u) << "two fill the send buffer, the rest wait";
    // More updates without room must neither lose packets nor push them through.
    for (int i = 0; i < 4; ++i) {
        connection.Update();
    }
    EXPECT_EQ(connection.GetOutgoingCount(), 4u);
    port->SetBlocked(false);
    // The four left need more than one pass, since the buffer takes two of them at a time.
    for (int i = 0; i < 4; ++i) {
        connection.Update();
    }
    EXPECT_EQ(connection.GetOutgoingCount(), 0u);
    EXPECT_EQ(CnPayloads(port->TakeSent()), sent);
}

// The queue reuses its records: a short packet after a long one must leave with its own bytes
// only, and packets queued while the ring wraps and grows must leave in the order sent.
TEST(ConnectionTest, ReusedRecordsSendOnlyTheirOwnBytesInOrderThroughWrapAndGrowth) {
    auto owned = std::make_unique<TsFakeDataPort>(false, kCnPeer);
    TsFakeDataPort* port = owned.get();
    KvConnection connection(std::move(owned), 3);
    std::vector<Bytes> sent;
    auto drain = [&] {
        // The bound ends the test with a failed expectation, instead of an endless loop, if a
        // packet never leaves.
        for (int i = 0; i < 64 && connection.GetOutgoingCount() > 0; ++i) {
            connection.Update();
        }
        EXPECT_EQ(connection.GetOutgoingCount(), 0u);
    };
    // Ten long packets leave the ring's first index at 10 of its 16 records once drained, and
    // leave long contents behind in those records.
    for (uint8_t i = 0; i < 10; ++i) {
        sent.push_back(CnBlobPayload(Bytes(900, i)));
        ASSERT_TRUE(connection.Send(std::make_unique<CnBlob>(Bytes(900, i)).get()));
    }
    drain();
    // Starting at index 10, the seventh packet wraps to index 0, the seventeenth makes the ring
    // grow from 16 to 32 records and the thirty-third from 32 to 64. Size and fill byte both
    // differ for every packet, so a swap or leftover bytes would show.
    for (uint8_t i = 1; i <= 40; ++i) {
        sent.push_back(CnBlobPayload(Bytes(i, static_cast<uint8_t>(0x80 + i))));
        ASSERT_TRUE(
            connection.Send(std::make_unique<CnBlob>(Bytes(i, static_cast<uint8_t>(0x80 + i))).get()));
    }
    EXPECT_EQ(connection.GetOutgoingCount(), 40u);
    drain();
    EXPECT_EQ(CnPayloads(port->TakeSent()), sent);
}

// A record handed back after its decode holds the next message as if made afresh: its own bytes,
// its own sender, not yet decoded.
TEST(ConnectionTest, ARecycledRecordHoldsTheNextMessageAfresh) {
    auto owned = std::make_unique<TsFakeDataPort>(true, KvAddress());
    TsFakeDataPort* port = owned.get();
    KvConnection datagram(std::move(owned), kKvPacketDatagram);
    const KvAddress a(KvAddress::kUdp, "10.0.0.1", 1001);
    const KvAddress b(KvAddress::kUdp, "10.0.0.2", 1002);
    KvPacketRegistry registry;
    std::unique_ptr<KvIncomingMessage> message;
    // The first message is ten bytes and the next is two, so any bytes left from the first would
    // show in the second.
    ASSERT_TRUE(port->Arrive(TsFromHex("0D 00 01 02 03 04 05 06 07 08"), a));
    datagram.Update();
    ASSERT_TRUE(datagram.Receive(&message));
    message->DecodePacket(registry);
    EXPECT_FALSE(message->IsUndecoded());
    // The address is noted before the message is moved away, and is used later just to compare.
    const KvIncomingMessage* record = message.get();
    // The ring has moved on to its next slot, which is still empty, so the next message takes this
    // spare instead of a new record.
    datagram.Recycle(std::move(message));
    ASSERT_TRUE(port->Arrive(TsFromHex("0E 00"), b));
    datagram.Update();
    ASSERT_TRUE(datagram.Receive(&message));
    EXPECT_EQ(message.get(), record) << "the record was reused";
    const KvCommBuffer& content = message->GetContent();
    EXPECT_EQ(TsHex(Bytes(content.Data(), content.Data() + content.Length())), "0E 00");
    EXPECT_TRUE(message->IsUndecoded());
    EXPECT_EQ(message->GetKind(), kKvPacketDatagram);
    ASSERT_NE(message->GetSource(), nullptr);
    EXPECT_EQ(*message->GetSource(), b);
}

TEST(ConnectionTest, APeerThatStopsReadingIsDroppedPastTheQueueCap) {
    auto owned = std::make_unique<TsFakeDataPort>(false, kCnPeer);
    // Blocked before ownership passes to the connection, as no pointer to the port is kept in this
    // test.
    owned->SetBlocked(true);
    KvConnection connection(std::move(owned), 4);
    TsLogCapture log;
    // Each packet counts 4004 bytes towards the cap. The first moves into the send buffer and the
    // others wait: 65 make 260,260 bytes, and one more would make 264,264, above 262,144, so that
    // Send closes the connection.
    const CnBlob packet(Bytes(4000, 7));
    int queued = 0;
    while (connection.Send(&packet)) {
        connection.Update();
        ++queued;
        // Keeps the loop finite if the cap were ever lost.
        ASSERT_LT(queued, 1000);
    }
    // Closing empties the queue, so the byte count is back at 0 although nothing was delivered.
    EXPECT_EQ(connection.GetOutgoingBytes(), 0u);
    EXPECT_FALSE(connection.HasPort());
    EXPECT_EQ(connection.GetStatus(), kKvConnectionNoPort);
    EXPECT_GE(queued * 4006, static_cast<int>(KvConnection::kMaxOutgoingBytes));
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0].rfind("KvConnection (4): closed, the peer has not taken the ", 0), 0u)
        << log.Text();
}

TEST(ConnectionTest, APacketLargerThanTheSendBufferIsRefused) {
    TsLogCapture log;
    KvConnection stream(std::make_unique<TsFakeDataPort>(false, kCnPeer), 3);
    // The largest packet a stream takes: 4089 of data and 4 for type and count make 4093, and the
    // 3-byte frame brings it to exactly 4096. One byte more could never be sent.
    EXPECT_TRUE(stream.Send(std::make_unique<CnBlob>(Bytes(4089, 1)).get()))
        << "4093 bytes with type and count";
    EXPECT_FALSE(stream.Send(std::make_unique<CnBlob>(Bytes(4090, 1)).get()));
    EXPECT_EQ(stream.GetStatus(), kKvConnectionNoPacket);
    // The refused packet was written into the next record but not counted in, so the accepted one
    // is still alone in the queue.
    EXPECT_EQ(stream.GetOutgoingCount(), 1u);
    KvConnection datagram(std::make_unique<TsFakeDataPort>(true, KvAddress()), kKvPacketDatagram);
    const KvAddress to(KvAddress::kUdp, "127.0.0.1", 2348);
    // A datagram leaves 4 bytes less room than a stream: 4085 of data makes a payload of 4089, and
    // 4090 is already refused.
    EXPECT_TRUE(datagram.SendTo(to, std::make_unique<CnBlob>(Bytes(4085, 1)).get()));
    EXPECT_FALSE(datagram.SendTo(to, std::make_unique<CnBlob>(Bytes(4086, 1)).get()));
    EXPECT_EQ(datagram.GetStatus(), kKvConnectionNoPacket);
    // One line for each refusal, none for the two packets that were accepted.
    ASSERT_EQ(log.Messages().size(), 2u);
    EXPECT_EQ(
        log.Messages()[0],
        "KvConnection::Send: packet of type 20 is 4094 bytes, more than the port's send buffer holds\n");
}

TEST(ConnectionTest, TheFilterKeepsOneHostsMessages) {
    auto owned = std::make_unique<TsFakeDataPort>(true, KvAddress());
    TsFakeDataPort* port = owned.get();
    KvConnection connection(std::move(owned), kKvPacketDatagram);
    const KvAddress kept(KvAddress::kUdp, "10.0.0.1", 2348);
    const KvAddress keptOtherPort(KvAddress::kUdp, "10.0.0.1", 9999);
    const KvAddress other(KvAddress::kUdp, "10.0.0.2", 2348);
    // The filter is a TCP/IP address with port 2349 while the senders are UDP with other ports,
    // which shows that just the host is compared.
    connection.SetFilter(KvAddress(KvAddress::kTcpIp, "10.0.0.1", 2349));
    ASSERT_TRUE(port->Arrive(TsFromHex("0D 00 01"), other));
    ASSERT_TRUE(port->Arrive(TsFromHex("0D 00 02"), kept));
    ASSERT_TRUE(port->Arrive(TsFromHex("0D 00 03"), other));
    // Same host, different port: this one must be kept.
    ASSERT_TRUE(port->Arrive(TsFromHex("0D 00 04"), keptOtherPort));
    connection.Update();
    ASSERT_EQ(connection.GetIncomingCount(), 2u);
    std::unique_ptr<KvIncomingMessage> message;
    // The last byte of each payload numbers the arrivals, so this checks both which messages
    // survived and their order.
    for (const char* expected : {"0D 00 02", "0D 00 04"}) {
        ASSERT_TRUE(connection.Receive(&message));
        const KvCommBuffer& content = message->GetContent();
        EXPECT_EQ(TsHex(Bytes(content.Data(), content.Data() + content.Length())), expected);
        ASSERT_NE(message->GetSource(), nullptr);
        EXPECT_TRUE(KvAddress::SameHost(*message->GetSource(), kept));
    }
    EXPECT_FALSE(connection.Receive(&message));
    EXPECT_FALSE(connection.Receive(nullptr));
}

TEST(ConnectionTest, OnlyDatagramMessagesCarryTheirSender) {
    auto datagramPort = std::make_unique<TsFakeDataPort>(true, KvAddress());
    TsFakeDataPort* port = datagramPort.get();
    KvConnection datagram(std::move(datagramPort), kKvPacketDatagram);
    const KvAddress a(KvAddress::kUdp, "10.0.0.1", 1001);
    const KvAddress b(KvAddress::kUdp, "10.0.0.2", 1002);
    ASSERT_TRUE(port->Arrive(TsFromHex("0D 00"), a));
    ASSERT_TRUE(port->Arrive(TsFromHex("0D 00"), b));
    datagram.Update();
    std::unique_ptr<KvIncomingMessage> message;
    // Two senders in a row show that each message keeps its own address and not that of the latest
    // arrival.
    for (const KvAddress* sender : {&a, &b}) {
        ASSERT_TRUE(datagram.Receive(&message));
        EXPECT_EQ(message->GetKind(), kKvPacketDatagram);
        ASSERT_NE(message->GetSource(), nullptr);
        EXPECT_EQ(*message->GetSource(), *sender);
    }

    auto streamPort = std::make_unique<TsFakeDataPort>(false, kCnPeer);
    TsFakeDataPort* other = streamPort.get();
    KvConnection stream(std::move(streamPort), 12);
    ASSERT_TRUE(other->Arrive(TsFromHex("0D 00")));
    stream.Update();
    // Receive replaces the datagram message still held in the pointer, so the null source below
    // belongs to the stream's message.
    ASSERT_TRUE(stream.Receive(&message));
    EXPECT_EQ(message->GetKind(), 12);
    EXPECT_EQ(message->GetSource(), nullptr);
}

TEST(ConnectionTest, AConnectionWithoutInputSendsAndKeepsNothing) {
    auto owned = std::make_unique<TsFakeDataPort>(false, kCnPeer);
    TsFakeDataPort* port = owned.get();
    KvConnection connection(std::move(owned), kKvPacketNoInput);
    ASSERT_TRUE(connection.Send(std::make_unique<CnBlob>(Bytes{5}).get()));
    ASSERT_TRUE(port->Arrive(TsFromHex("0D 00")));
    connection.Update();
    // One leading byte, the length 5, then type 20, the count 1 and the data byte 5: turning input
    // off must not affect sending.
    EXPECT_EQ(TsHex(port->TakeSent()), "42 05 00 14 00 01 00 05");
    EXPECT_EQ(connection.GetIncomingCount(), 0u);
    // The message has to leave the port's buffer as well, or unread input would pile up there.
    EXPECT_EQ(port->GetReceiveBuffer().Count(), 0) << "discarded, not left waiting";
}

std::string CnText(const KvConnection& connection) {
    std::ostringstream text;
    text << connection;
    return text.str();
}

TEST(ConnectionTest, TextsAsATable) {
    KvConnection invalid(std::make_unique<KvTcpPort>(KvAddress(), 4096, 4096), 3);
    EXPECT_EQ(CnText(invalid), "Uninitialized KvConnection Object");
    // Kind 255 is printed as a signed byte, hence -1; 253 below gives -3 in the same way.
    EXPECT_EQ(CnText(KvConnection(kKvPacketServer)), "KvConnection (-1)");
    EXPECT_EQ(CnText(KvConnection(kKvPacketDatagram)), "KvConnection (-3)");

    auto owned = std::make_unique<TsFakeDataPort>(false, kCnPeer);
    TsFakeDataPort* port = owned.get();
    KvConnection connected(std::move(owned), 7);
    // The peer part ends with a line break, so in the fuller texts below the remaining parts start
    // on a new line.
    EXPECT_EQ(CnText(connected), "KvConnection (7), Connected to TCP/IP address of 10.1.2.3 Port 2349\n");
    connected.SetOutputAllowed(false);
    connected.SetInputAllowed(false);
    connected.SetFilter(KvAddress(KvAddress::kUdp, "10.1.2.3", 0));
    EXPECT_EQ(CnText(connected),
              "KvConnection (7), Connected to TCP/IP address of 10.1.2.3 Port 2349\n"
              ", [No Output Allowed], [No Input Allowed], Filtering to only allow messages from "
              "UDP address of 10.1.2.3 Port 0");
    // Input has to be on again before the message arrives, or Update would discard it and nothing
    // would be pending.
    connected.SetInputAllowed(true);
    connected.SetOutputAllowed(true);
    ASSERT_TRUE(port->Arrive(TsFromHex("0D 00")));
    connected.Update();
    EXPECT_EQ(CnText(connected), "KvConnection (7), Connected to TCP/IP address of 10.1.2.3 Port 2349\n"
                                 ", Filtering to only allow messages from UDP address of 10.1.2.3 Port 0"
                                 ", (At least one message pending)");
    // A datagram port that is ready has no single peer, so the text stops after the kind.
    KvConnection ready(std::make_unique<TsFakeDataPort>(true, KvAddress()), kKvPacketDatagram);
    EXPECT_EQ(CnText(ready), "KvConnection (-3)");
}

// Loopback moves bytes within the call that sends them; the bound keeps a broken connection from
// hanging the test.
template <typename Done>
bool CnPump(KvPacketDispatcher& a, std::unique_ptr<KvConnection>& ca, KvPacketDispatcher& b,
            std::unique_ptr<KvConnection>& cb, Done done) {
    // Both ends must take turns in the same loop: each one has packets to send and to receive, and
    // neither moves unless it is polled. The last call to done gives the result, so finishing on
    // the final round still counts.
    for (int round = 0; round < 20000 && !done(); ++round) {
        a.DispatchIncoming(&ca, true);
        b.DispatchIncoming(&cb, true);
        std::this_thread::yield();
    }
    return done();
}

TEST(ConnectionTest, TwoConnectionsOnLoopbackExchangePacketsInOrder) {
    // Port 0 lets the system choose a free one, which is read back through GetLocalAddress for the
    // client to connect to.
    KvTcpListenPort listen(KvAddress(KvAddress::kTcpIp, "127.0.0.1", 0));
    ASSERT_TRUE(listen.IsValid());
    CnEndPoint client;
    CnEndPoint server;
    auto toServer = std::make_unique<KvConnection>(kKvPacketServer);
    ASSERT_TRUE(
        toServer->OpenTcp(KvAddress(KvAddress::kTcpIp, "127.0.0.1", listen.GetLocalAddress().GetPort())));
    std::unique_ptr<KvTcpPort> accepted;
    // The incoming connection may take a few polls to appear; the bound lets Accept fail the test
    // instead of waiting for ever.
    for (int i = 0; i < 20000 && !listen.IsPending(); ++i) {
        listen.Update();
        std::this_thread::yield();
    }
    ASSERT_TRUE(listen.Accept(&accepted, KvConnection::kDefaultBufferSize, KvConnection::kDefaultBufferSize));
    auto toClient = std::make_unique<KvConnection>(std::move(accepted), 5);

    std::vector<Bytes> upstream;
    std::vector<Bytes> downstream;
    for (uint8_t i = 0; i < 40; ++i) {
        // Sizes run from 0 to 1443 bytes, so an empty blob is covered too. Together the 40
        // payloads take 29,020 bytes, well over one 4096-byte send buffer but under the queue cap,
        // so they must leave over several updates.
        upstream.push_back(Bytes(static_cast<size_t>(i) * 37, i));
        downstream.push_back(Bytes(static_cast<size_t>(i) + 1, static_cast<uint8_t>(0xF0 ^ i)));
        ASSERT_TRUE(toServer->Send(std::make_unique<CnBlob>(upstream.back()).get()));
        ASSERT_TRUE(toClient->Send(std::make_unique<CnBlob>(downstream.back()).get()));
    }
    ASSERT_TRUE(CnPump(client, toServer, server, toClient, [&] {
        return server.mReceived.size() == upstream.size() && client.mReceived.size() == downstream.size();
    }));
    // The counts matched already; comparing whole vectors also proves contents and order in each
    // direction.
    EXPECT_EQ(server.mReceived, upstream);
    EXPECT_EQ(client.mReceived, downstream);
}

} // namespace
