/*
 * Follows packets from raw payload bytes to their handlers, in two layers. The PacketTest cases
 * decode, copy and write packets directly, with a message and a registry; the DispatchTest cases
 * put payloads into a fake port and let the dispatcher pump, decode and handle them. Three small
 * packet types supply a packet without fields, one with a field and a refusal. Handlers report to
 * a recording dispatcher, whose list the tests compare for order, kind and value.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/library/comm_buffer.h"
#include "net/library/connection.h"
#include "net/library/incoming_message.h"
#include "net/library/packet.h"
#include "net/library/packet_dispatcher.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/net/fake_data_port.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What a handler saw.
struct PkSeen {
    uint16_t type;
    uint8_t kind;
    uint16_t value;

    bool operator==(const PkSeen& other) const {
        return type == other.type && kind == other.kind && value == other.value;
    }
};

std::ostream& operator<<(std::ostream& out, const PkSeen& seen) {
    // The kind is a uint8_t, which a stream would print as a character, hence the int.
    return out << "{type " << seen.type << " kind " << int(seen.kind) << " value " << seen.value << "}";
}

// Stands in for an end point: it records what handlers report and lets a test choose what IsOpen
// answers. The test packets cast their receiver to this class without a check, so they may only be
// handled by one.
class PkDispatcher : public KvPacketDispatcher {
public:
    PkDispatcher() : KvPacketDispatcher(7) {}
    void Close() override {}
    void Update() override {}
    bool IsOpen() override { return mOpen; }

    void Saw(const KvPacket& packet, uint16_t value) {
        // Recorded before the hook runs, so a packet still counts when its hook destroys the
        // connection.
        mSeen.push_back({packet.GetType(), packet.GetKind(), value});
        if (mOnHandle) {
            mOnHandle();
        }
    }

    bool mOpen = true;
    std::vector<PkSeen> mSeen;
    std::function<void()> mOnHandle;
};

// Type 13: no fields of its own.
class PkBare : public KvPacket {
public:
    static constexpr uint16_t kType = 13;
    PkBare() : KvPacket(kType, kKvPacketLocal) {}
    PkBare(uint8_t kind, KvCommBuffer* content) : KvPacket(kind, content) {}
    PkBare(std::unique_ptr<KvAddress> source, KvCommBuffer* content) : KvPacket(std::move(source), content) {}

    static std::unique_ptr<KvPacket> Create(uint8_t kind, std::unique_ptr<KvAddress> source,
                                            KvCommBuffer* content) {
        // A source selects the datagram constructor; without one the kind is passed on, and the
        // base refuses it if it is the datagram kind.
        if (source) {
            return std::make_unique<PkBare>(std::move(source), content);
        }
        return std::make_unique<PkBare>(kind, content);
    }
    std::unique_ptr<KvPacket> Clone() const override { return std::make_unique<PkBare>(*this); }
    void Handle(KvPacketDispatcher* receiver) override {
        static_cast<PkDispatcher*>(receiver)->Saw(*this, 0);
    }
};

// Type 14: one u16.
class PkValue : public KvPacket {
public:
    static constexpr uint16_t kType = 14;
    explicit PkValue(uint16_t value) : KvPacket(kType, kKvPacketLocal), mValue(value) {}
    PkValue(uint8_t kind, KvCommBuffer* content) : KvPacket(kind, content) {
        // The base clears mValid when the content is null, so testing the flag first keeps the
        // pointer from being used. Otherwise the base has already read the type and this takes the
        // next two bytes: 34 12 gives 0x1234.
        if (mValid && !content->ReadU16(&mValue)) {
            mValid = false;
        }
    }

    static std::unique_ptr<KvPacket> Create(uint8_t kind, std::unique_ptr<KvAddress>, KvCommBuffer* content) {
        return std::make_unique<PkValue>(kind, content);
    }
    bool Write(KvCommBuffer& out) const override {
        // The flag is tested before the base empties `out`, so an invalid packet leaves the buffer
        // as it was.
        return mValid && KvPacket::Write(out) && out.WriteU16(mValue);
    }
    std::unique_ptr<KvPacket> Clone() const override { return std::make_unique<PkValue>(*this); }
    void Handle(KvPacketDispatcher* receiver) override {
        static_cast<PkDispatcher*>(receiver)->Saw(*this, mValue);
    }

    uint16_t mValue = 0;
};

// Type 15: refuses every payload, after noting whether it was handed a source.
bool gPkRefusedSource = false;
std::unique_ptr<KvPacket> PkRefuse(uint8_t, std::unique_ptr<KvAddress> source, KvCommBuffer*) {
    // The source arrives by value and is destroyed on return, so a refusal still uses it up.
    gPkRefusedSource = source != nullptr;
    return nullptr;
}

// Type 13 again, telling itself apart by its value.
std::unique_ptr<KvPacket> PkBareAsValue(uint8_t kind, std::unique_ptr<KvAddress>, KvCommBuffer* content) {
    auto packet = std::make_unique<PkValue>(kind, content);
    // Overwrites whatever the payload held, so a value of 99 proves that this factory ran.
    packet->mValue = 99;
    return packet;
}

// The bytes go in exactly as spelled, so a tagged payload must contain its tagging itself: type 13
// is 0D 00 plain and 04 0D 00 tagged.
KvCommBuffer PkContent(const char* hex, bool tagged = false) {
    const Bytes bytes = TsFromHex(hex);
    KvCommBuffer content;
    content.SetData(static_cast<uint16_t>(bytes.size()), bytes.data(), tagged);
    return content;
}

void PkRegisterAll(KvPacketDispatcher& dispatcher) {
    dispatcher.Register(PkBare::kType, &PkBare::Create);
    dispatcher.Register(PkValue::kType, &PkValue::Create);
    dispatcher.Register(15, &PkRefuse);
}

// Each row gives a payload, how it arrived, and the outcome, type and log text expected. Type 0
// marks a row that must yield no packet.
TEST(PacketTest, DecodingAsATable) {
    struct Case {
        const char* name;
        uint8_t kind;
        bool fromDatagram;
        const char* payload;
        bool tagged;
        KvDecodeOutcome outcome;
        uint16_t type;
        const char* log;
    };
    // Numbers are stored low byte first, so 63 00 is type 99, which nobody registers. A lone 0D is
    // too short for a type, while 0E 00 34 has its type but only one byte of a two-byte field. Of
    // the failures, only a missing type logs a line.
    const Case cases[] = {
        {"type 13", 1, false, "0D 00", false, KvDecodeOutcome::kPacket, 13, ""},
        {"from the server", kKvPacketServer, false, "0D 00", false, KvDecodeOutcome::kPacket, 13, ""},
        {"tagged type", 48, false, "04 0D 00", true, KvDecodeOutcome::kPacket, 13, ""},
        {"a datagram keeps its sender", 0, true, "0D 00", false, KvDecodeOutcome::kPacket, 13, ""},
        {"fields", 2, false, "0E 00 34 12", false, KvDecodeOutcome::kPacket, 14, ""},
        {"one byte", 2, false, "0D", false, KvDecodeOutcome::kNoType, 0,
         "Pontil: Unable to determine packet type\n"},
        {"empty", 2, false, "", false, KvDecodeOutcome::kNoType, 0,
         "Pontil: Unable to determine packet type\n"},
        {"unregistered", 2, false, "63 00 01", false, KvDecodeOutcome::kUnregistered, 0, ""},
        {"fields that do not read", 2, false, "0E 00 34", false, KvDecodeOutcome::kFieldsUnread, 0, ""},
        {"refused", 0, true, "0F 00", false, KvDecodeOutcome::kRefused, 0, ""},
    };
    PkDispatcher dispatcher;
    PkRegisterAll(dispatcher);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Made anew for each row, so its text holds that row's lines only.
        TsLogCapture log;
        gPkRefusedSource = false;
        const KvCommBuffer content = PkContent(test.payload, test.tagged);
        const KvAddress sender(KvAddress::kUdp, "127.0.0.1", 5000);
        KvIncomingMessage message =
            test.fromDatagram ? KvIncomingMessage(sender, content) : KvIncomingMessage(test.kind, content);
        // Starts as success, so a row expecting a failure passes only if decoding really stores
        // one.
        KvDecodeOutcome outcome = KvDecodeOutcome::kPacket;
        const std::unique_ptr<KvPacket> packet =
            message.DecodePacket(dispatcher.GetRegistry(), nullptr, &outcome);
        EXPECT_EQ(outcome, test.outcome);
        EXPECT_EQ(log.Text(), test.log);
        // A message counts as decoded even when no packet came of it.
        EXPECT_FALSE(message.IsUndecoded());
        if (test.type == 0) {
            EXPECT_EQ(packet, nullptr);
            continue;
        }
        ASSERT_NE(packet, nullptr);
        EXPECT_EQ(packet->GetType(), test.type);
        // Datagram rows leave their kind column at 0, since a message built from a sender takes
        // the datagram kind by itself.
        EXPECT_EQ(packet->GetKind(), test.fromDatagram ? kKvPacketDatagram : test.kind);
        ASSERT_EQ(packet->GetSource() != nullptr, test.fromDatagram);
        if (test.fromDatagram) {
            EXPECT_EQ(*packet->GetSource(), sender);
            EXPECT_EQ(message.GetSource(), nullptr) << "the source went to the packet";
        }
    }
}

// Type 15 leads to the refusing factory. It must be handed the sender although it makes no packet,
// and the message must have none left afterwards.
TEST(PacketTest, ARefusingFactoryTakesTheSourceAndTheMessageIsDropped) {
    PkDispatcher dispatcher;
    PkRegisterAll(dispatcher);
    KvIncomingMessage message(KvAddress(KvAddress::kUdp, "10.0.0.1", 2348), PkContent("0F 00"));
    EXPECT_EQ(message.DecodePacket(dispatcher.GetRegistry()), nullptr);
    EXPECT_TRUE(gPkRefusedSource);
    EXPECT_EQ(message.GetSource(), nullptr);
}

TEST(PacketTest, ASecondDecodeLogsAndYieldsNothing) {
    PkDispatcher dispatcher;
    PkRegisterAll(dispatcher);
    KvIncomingMessage message(1, PkContent("0D 00"));
    ASSERT_NE(message.DecodePacket(dispatcher.GetRegistry()), nullptr);
    // Capture begins after the first decode, so the text can only come from the second.
    TsLogCapture log;
    EXPECT_EQ(message.DecodePacket(dispatcher.GetRegistry()), nullptr);
    EXPECT_EQ(log.Text(), "Pontil: Attempt to decode a packet twice\n");
}

TEST(PacketTest, RegisteringAgainKeepsOneEntryAndTheLatestFactory) {
    PkDispatcher dispatcher;
    dispatcher.Register(13, &PkBare::Create);
    dispatcher.Register(13, &PkBare::Create);
    EXPECT_EQ(dispatcher.GetRegistry().GetCount(), 1);
    EXPECT_EQ(dispatcher.Find(13), &PkBare::Create);
    dispatcher.Register(13, &PkBareAsValue);
    EXPECT_EQ(dispatcher.GetRegistry().GetCount(), 1);
    // The second factory reads a value after the type, so the payload carries two more bytes. They
    // are zero and cannot be mistaken for the 99 it sets.
    KvIncomingMessage message(1, PkContent("0D 00 00 00"));
    const std::unique_ptr<KvPacket> packet = message.DecodePacket(dispatcher.GetRegistry());
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(static_cast<PkValue&>(*packet).mValue, 99) << "the second factory made it";
    dispatcher.Unregister(13);
    // Removing a type that is already gone must do no harm.
    dispatcher.Unregister(13);
    EXPECT_EQ(dispatcher.Find(13), nullptr);
}

TEST(PacketTest, ConstructorsAndCopiesRefuseWhatTheyCannotRead) {
    KvCommBuffer content = PkContent("0D 00");
    PkBare datagramKind(kKvPacketDatagram, &content);
    EXPECT_FALSE(datagramKind.IsValid());
    EXPECT_EQ(datagramKind.GetKind(), kKvPacketInvalid);
    PkBare noContent(uint8_t{3}, nullptr);
    EXPECT_EQ(noContent.GetKind(), kKvPacketInvalid);
    // The typed empty pointer selects the datagram constructor, so the refusal comes from the
    // missing source and not from the content, which is good.
    PkBare noSource(std::unique_ptr<KvAddress>(), &content);
    EXPECT_EQ(noSource.GetKind(), kKvPacketInvalid);
    const std::unique_ptr<KvPacket> invalidCopy = datagramKind.Clone();
    EXPECT_FALSE(invalidCopy->IsValid());
    EXPECT_EQ(invalidCopy->GetKind(), kKvPacketInvalid);

    // The same content serves again because the base rewinds it before reading the type.
    PkBare fromDatagram(std::make_unique<KvAddress>(KvAddress::kUdp, "10.0.0.2", 7), &content);
    const std::unique_ptr<KvPacket> copy = fromDatagram.Clone();
    ASSERT_NE(copy->GetSource(), nullptr);
    EXPECT_NE(copy->GetSource(), fromDatagram.GetSource()) << "a copy has its own source";
    EXPECT_EQ(*copy->GetSource(), *fromDatagram.GetSource());
    EXPECT_EQ(copy->GetKind(), kKvPacketDatagram);
}

TEST(PacketTest, WriteEmptiesTheBufferAndPutsTheTypeFirst) {
    // Starts with more bytes than the packet writes, and tagged, so anything left of the old
    // content or its flag would show.
    KvCommBuffer out = PkContent("AA BB CC DD EE", true);
    ASSERT_TRUE(PkValue(0x1234).Write(out));
    // Type 14 comes out as 0E 00 and the value 0x1234 as 34 12.
    EXPECT_EQ(TsHex(Bytes(out.Data(), out.Data() + out.Length())), "0E 00 34 12");
    EXPECT_FALSE(out.IsTagged());
}

// A connection over a fake port, and a dispatcher serving the test packets.
class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override { Connect(3); }

    // Replaces the connection and the port together, so a test can call it again for another kind.
    // Registering the packets once more only replaces their factories.
    void Connect(uint8_t kind) {
        auto port = std::make_unique<TsFakeDataPort>(false, KvAddress(KvAddress::kTcpIp, "10.1.2.3", 2349));
        // Taken before the port moves into the connection, which then owns it; the pointer is good
        // only as long as that connection lives.
        mPort = port.get();
        mConnection = std::make_unique<KvConnection>(std::move(port), kind);
        PkRegisterAll(mDispatcher);
    }

    void Arrive(const char* hex, int times = 1) {
        for (int i = 0; i < times; ++i) {
            // A failed ASSERT leaves only this helper; the calling test is marked as failed but
            // goes on.
            ASSERT_TRUE(mPort->Arrive(TsFromHex(hex)));
        }
    }

    PkDispatcher mDispatcher;
    TsFakeDataPort* mPort = nullptr;
    std::unique_ptr<KvConnection> mConnection;
};

TEST_F(DispatchTest, PacketsAreHandledInOrderWithTheConnectionsKind) {
    Arrive("0D 00");
    Arrive("0E 00 01 00");
    // Type 99 has no factory; it must be passed over without stopping the packet behind it.
    Arrive("63 00");
    Arrive("0E 00 02 00");
    mDispatcher.DispatchIncoming(&mConnection, true);
    const std::vector<PkSeen> expected = {{13, 3, 0}, {14, 3, 1}, {14, 3, 2}};
    EXPECT_EQ(mDispatcher.mSeen, expected);
    EXPECT_EQ(mConnection->GetIncomingCount(), 0u);
}

TEST_F(DispatchTest, AHandlerThatDestroysTheConnectionEndsTheLoop) {
    Arrive("0D 00", 3);
    // Three packets wait, but the first handler resets the pointer the loop reads again on its
    // next pass, so just one is seen.
    mDispatcher.mOnHandle = [&] { mConnection.reset(); };
    mDispatcher.DispatchIncoming(&mConnection, true);
    EXPECT_EQ(mDispatcher.mSeen.size(), 1u);
    EXPECT_EQ(mConnection, nullptr);
    // An emptied pointer and a null one must both return at once.
    mDispatcher.DispatchIncoming(&mConnection, true);
    mDispatcher.DispatchIncoming(nullptr, true);
}

TEST_F(DispatchTest, PacketsOfAConnectionWithoutInputAreNeverHandled) {
    // Takes the place of the kind 3 connection that SetUp made.
    Connect(kKvPacketNoInput);
    EXPECT_FALSE(mConnection->IsInputAllowed());
    Arrive("0D 00");
    mDispatcher.DispatchIncoming(&mConnection, true);
    EXPECT_EQ(mConnection->GetIncomingCount(), 0u) << "nothing that arrives is kept";
    // Even let in, what it decodes carries the kind and is dropped.
    mConnection->SetInputAllowed(true);
    Arrive("0D 00");
    mDispatcher.DispatchIncoming(&mConnection, true);
    EXPECT_TRUE(mDispatcher.mSeen.empty());
    EXPECT_EQ(mConnection->GetIncomingCount(), 0u);
}

TEST_F(DispatchTest, WithoutDecodingADispatchOnlyPumps) {
    const PkValue packet(0x0102);
    ASSERT_TRUE(mConnection->Send(&packet));
    Arrive("0D 00");
    mDispatcher.DispatchIncoming(&mConnection, false);
    // The last four bytes are the packet itself: 0E 00 for type 14, then 02 01 for 0x0102. The
    // update inside the dispatch sent it, although decoding was off.
    EXPECT_EQ(TsHex(mPort->TakeSent()), "42 04 00 0E 00 02 01");
    EXPECT_EQ(mConnection->GetIncomingCount(), 1u);
    EXPECT_TRUE(mDispatcher.mSeen.empty());
    // A dispatcher that is not open pumps too, and handles nothing.
    mDispatcher.mOpen = false;
    mDispatcher.DispatchIncoming(&mConnection, true);
    EXPECT_TRUE(mDispatcher.mSeen.empty());
    mDispatcher.mOpen = true;
    // Nothing new has arrived since the first dispatch, so the packet handled here is the one that
    // waited through both earlier calls.
    mDispatcher.DispatchIncoming(&mConnection, true);
    EXPECT_EQ(mDispatcher.mSeen.size(), 1u);
}

// A peer that floods the connection gets bounded work per frame; the rest waits in the port.
TEST_F(DispatchTest, ADispatchHandlesABoundedNumberOfPackets) {
    Arrive("0D 00", 100);
    mDispatcher.DispatchIncoming(&mConnection, true);
    EXPECT_EQ(mDispatcher.mSeen.size(), static_cast<size_t>(KvPacketDispatcher::kMaxHandled));
    // One update moves at most kMaxIncoming messages into the connection, so the others are still
    // in the port.
    EXPECT_EQ(mPort->GetReceiveBuffer().Count(), 100 - KvConnection::kMaxIncoming);
    mDispatcher.DispatchIncoming(&mConnection, true);
    // The first dispatch handled 64, which leaves 36 for this one, within its limit.
    EXPECT_EQ(mDispatcher.mSeen.size(), 100u);
}

TEST_F(DispatchTest, APeerWhosePacketsDoNotReadIsHeardAFewTimesThenDropped) {
    TsLogCapture log;
    // Twenty is well past the limit of eight, so the connection would be gone if these counted.
    Arrive("63 00", 20);
    mDispatcher.DispatchIncoming(&mConnection, true);
    EXPECT_TRUE(mConnection->HasPort()) << "an unregistered type is no offence";
    EXPECT_TRUE(log.Messages().empty());

    Arrive("0D", static_cast<int>(KvPacketDispatcher::kMaxOffences));
    // The eight payloads above only reach the limit. This one has its type but half a value, and
    // as the ninth offence it closes the connection, so the good packet behind it is never
    // handled.
    Arrive("0E 00 01", 1);
    Arrive("0D 00");
    mDispatcher.DispatchIncoming(&mConnection, true);
    EXPECT_FALSE(mConnection->HasPort());
    EXPECT_TRUE(mDispatcher.mSeen.empty());
    // The eight missing types log no more than kLines lines, the peer's budget, and the half-read
    // value logs none. The one extra line reports the closing.
    ASSERT_EQ(log.Messages().size(), KvPeerLineBudget::kLines + 1) << log.Text();
    for (uint32_t i = 0; i < KvPeerLineBudget::kLines; ++i) {
        EXPECT_EQ(log.Messages()[i], "Pontil: Unable to determine packet type\n");
    }
    // The text speaks of a pending message because the good packet was still waiting when the
    // connection closed.
    EXPECT_EQ(log.Messages().back(),
              "KvPacketDispatcher: closing KvConnection (3), Connected to TCP/IP address of 10.1.2.3 Port "
              "2349, (At least one message pending) after 9 packets that did not read\n");
}

// A datagram connection serves every sender: one sender's junk cannot close it for the others.
TEST_F(DispatchTest, ADatagramConnectionStaysOpenWhateverOneSenderSends) {
    auto port = std::make_unique<TsFakeDataPort>(true, KvAddress());
    mPort = port.get();
    mConnection = std::make_unique<KvConnection>(std::move(port), kKvPacketDatagram);
    PkRegisterAll(mDispatcher);
    const KvAddress junk(KvAddress::kUdp, "10.1.2.3", 2348);
    for (int round = 0; round < 3; ++round) {
        // Three rounds of 16 make 48 unreadable messages from one sender, six times the limit that
        // would close a stream. Dispatching after each arrival has them decoded one by one.
        for (uint32_t i = 0; i < 2 * KvPacketDispatcher::kMaxOffences; ++i) {
            ASSERT_TRUE(mPort->Arrive(TsFromHex("0D"), junk));
            mDispatcher.DispatchIncoming(&mConnection, true);
        }
    }
    EXPECT_TRUE(mConnection->HasOpenPort());
    // Comes from a different address than the junk, to show that the connection still serves
    // others.
    ASSERT_TRUE(mPort->Arrive(TsFromHex("0D 00"), KvAddress(KvAddress::kUdp, "10.1.2.4", 2348)));
    mDispatcher.DispatchIncoming(&mConnection, true);
    EXPECT_EQ(mConnection->GetIncomingCount(), 0u) << "another sender's packet is still taken";
}

} // namespace
