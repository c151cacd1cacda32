/*
 * Pins the framing down to exact bytes: what a send buffer holds after queueing is compared as
 * hex, and bytes written out by hand are put into receive buffers and taken back as messages.
 * FrArrive plays the port and FrTakeAll the reader, so a test decides where a stream is cut and
 * when messages are taken. The stream cases take after each chunk, the datagram cases after the
 * last datagram. Limits such as 4093 and 4089 follow from the 4096-byte buffers used here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "net/library/datagram_buffers.h"
#include "net/library/framing.h"
#include "net/library/receive_buffer.h"
#include "net/library/send_buffer.h"
#include "testsupport/foundation/byte_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One message as a reader takes it from a receive buffer.
struct FrTaken {
    uint8_t kind;
    bool tagged;
    Bytes payload;

    // Lets EXPECT_EQ compare whole vectors, so a wrong count, order, kind, tag or payload byte
    // fails the same check.
    bool operator==(const FrTaken& other) const {
        return kind == other.kind && tagged == other.tagged && payload == other.payload;
    }
};

// GoogleTest finds this by argument type and uses it when a comparison fails, so the payload shows
// as hex rather than raw bytes.
std::ostream& operator<<(std::ostream& out, const FrTaken& taken) {
    return out << "{kind " << int(taken.kind) << (taken.tagged ? " tagged " : " ") << TsHex(taken.payload)
               << "}";
}

// An expected data message. The hex is the payload alone, without flag byte, length or trailer.
FrTaken FrData(const char* hex, bool tagged = false) {
    return {kKvMessageData, tagged, TsFromHex(hex)};
}

const FrTaken kFrKeepAlive{kKvMessageKeepAlive, false, {}};

// Empties the buffer through the peek and pop calls, oldest message first. The payload is copied
// before PopMessage, so the result does not depend on the buffer's memory afterwards.
std::vector<FrTaken> FrTakeAll(KvReceiveBuffer& buffer) {
    std::vector<FrTaken> taken;
    while (buffer.Count() > 0) {
        uint8_t flags = 0;
        const uint8_t* payload = nullptr;
        uint16_t length = 0;
        const uint8_t kind = buffer.MessageKind();
        EXPECT_TRUE(buffer.PeekMessage(flags, payload, length));
        taken.push_back({kind, (flags & kKvFrameTagged) != 0, Bytes(payload, payload + length)});
        buffer.PopMessage();
    }
    return taken;
}

// Copies the bytes where the port would receive them and commits them.
uint16_t FrArrive(KvReceiveBuffer& buffer, const Bytes& bytes) {
    EXPECT_LE(bytes.size(), buffer.FreeSpace());
    std::memcpy(buffer.WritePointer(), bytes.data(), bytes.size());
    return buffer.Commit(static_cast<uint16_t>(bytes.size()));
}

// A copy of what the socket would be given next. It keeps its bytes even when the buffer is
// consumed later.
Bytes FrQueued(const KvSendBuffer& buffer) {
    return Bytes(buffer.ReadPointer(), buffer.ReadPointer() + buffer.PendingCount());
}

TEST(FramingTest, SendBufferFramesMessagesByteForByte) {
    KvSendBuffer buffer(4096);
    const Bytes packet = TsFromHex("0D 00 05");
    ASSERT_TRUE(buffer.Queue(kKvFrameDataFlags, packet.data(), 3));
    ASSERT_TRUE(buffer.Queue(kKvFrameKeepAlive, nullptr, 0));
    // 42 is the data flag 40 with the length flag 02, and 03 00 is the length 3, low byte first.
    // The keep-alive has no length flag, so it is the single byte 20, which makes 7 bytes in all.
    EXPECT_EQ(TsHex(FrQueued(buffer)), "42 03 00 0D 00 05 20");

    // A count with no bytes behind it queues nothing.
    EXPECT_FALSE(buffer.Queue(kKvFrameDataFlags, nullptr, 2));
    EXPECT_EQ(buffer.PendingCount(), 7);

    // The socket took part: the rest moves to the start.
    buffer.Consume(4);
    EXPECT_EQ(TsHex(FrQueued(buffer)), "00 05 20");
    buffer.Consume(3);
    EXPECT_TRUE(buffer.IsEmpty());
}

// Short payloads are copied in pieces of fixed width, so every length up to past the widest is
// framed, streamed across in cuts that split headers, and taken whole.
TEST(FramingTest, EveryShortPayloadLengthSurvivesFramingAndTaking) {
    // The 71 messages need 71 * 3 header bytes and 2485 payload bytes, 2698 in all, so they fit in
    // one buffer without any being consumed.
    KvSendBuffer send(4096);
    Bytes expected;
    for (uint16_t length = 0; length <= 70; ++length) {
        Bytes payload(length);
        for (uint16_t i = 0; i < length; ++i) {
            // The start value differs from one length to the next (length 10 starts at 70, length
            // 11 at 77), so bytes copied from a neighbouring message or a wrong offset show up.
            payload[i] = static_cast<uint8_t>(length * 7 + i);
        }
        ASSERT_TRUE(send.Queue(kKvFrameDataFlags, payload.data(), length));
        expected.push_back(kKvFrameDataFlags);
        expected.push_back(static_cast<uint8_t>(length));
        // The high byte of the length, 0 because no length here passes 70.
        expected.push_back(0);
        expected.insert(expected.end(), payload.begin(), payload.end());
    }
    const Bytes stream = FrQueued(send);
    ASSERT_EQ(TsHex(stream), TsHex(expected));

    KvTcpReceiveBuffer receive(4096);
    uint16_t next = 0;
    // 27 cuts of 97 bytes and a last one of 79. Whole messages are taken after each cut, so only
    // the unfinished one stays in the buffer with the next bytes.
    for (size_t at = 0; at < stream.size(); at += 97) {
        const size_t cut = std::min<size_t>(97, stream.size() - at);
        FrArrive(receive, Bytes(stream.begin() + at, stream.begin() + at + cut));
        // The work is done in the callback, and the loop ends when TakeMessage finds no whole
        // message. `next` is both the length expected and the number taken. A failed ASSERT leaves
        // only the callback and skips the increment, so the final count fails as well.
        while (receive.TakeMessage([&](uint8_t flags, const uint8_t* payload, uint16_t length) {
            EXPECT_EQ(flags, kKvFrameDataFlags);
            ASSERT_EQ(length, next);
            for (uint16_t i = 0; i < length; ++i) {
                ASSERT_EQ(payload[i], static_cast<uint8_t>(length * 7 + i)) << "length " << length;
            }
            ++next;
        })) {
        }
    }
    EXPECT_EQ(next, 71);
    EXPECT_EQ(receive.Fill(), 0);
}

// With the 3-byte header, 4093 payload bytes make exactly 4096, and 4094 would make 4097. Once
// full, the buffer has no room even for a keep-alive of one byte.
TEST(FramingTest, TheLargestMessageFillsAnEmptyBufferExactly) {
    const Bytes payload(4094, 0xAB);
    KvSendBuffer buffer(4096);
    EXPECT_FALSE(buffer.CanQueue(kKvFrameDataFlags, 4094));
    EXPECT_FALSE(buffer.Queue(kKvFrameDataFlags, payload.data(), 4094));
    EXPECT_TRUE(buffer.Queue(kKvFrameDataFlags, payload.data(), 4093));
    EXPECT_EQ(buffer.PendingCount(), 4096);
    EXPECT_FALSE(buffer.CanQueue(kKvFrameKeepAlive, 0));
    // A count near the 16-bit limit must not wrap round to a size that seems to fit.
    KvSendBuffer small(16);
    // In 16 bits, 0xFFFF + 3 would wrap to 2 and 0xFFFE + 3 to 1, and both would seem to fit in 16
    // bytes.
    EXPECT_FALSE(small.CanQueue(kKvFrameDataFlags, 0xFFFF));
    EXPECT_FALSE(small.CanQueue(kKvFrameDataFlags, 0xFFFE));
}

// Each case's chunks arrive one after the other in a 4096-byte TCP receive buffer; after each,
// every complete message is taken.
struct FrStreamCase {
    const char* name;
    std::vector<const char*> chunks;
    std::vector<FrTaken> taken;
    bool error;
};

TEST(FramingTest, TcpStreamsAsTables) {
    const std::string big = "42 FD 0F";       // 4093 bytes follow: the most the buffer can hold
    const std::string tooBig = "42 FE 0F";    // 4094: the message could never be whole
    // 3 header bytes, 4090 of payload and 4 of trailer make 4097.
    const std::string taggedBig = "43 FA 0F"; // 4090 and the trailer: one byte too many
    // Bits 04 and 10 are reserved, hence 44 and 50; 02 and 03 have neither the data nor the
    // keep-alive bit. An error also discards whole messages not yet taken: "reserved bit" yields
    // nothing because AA came in the same chunk, while "no known kind after data" yields AA
    // because it was taken before the bad byte arrived. A length that can never fit is an error as
    // soon as the header is there, without waiting for payload.
    const std::vector<FrStreamCase> cases = {
        {"data and keep-alive", {"42 03 00 0D 00 05 20"}, {FrData("0D 00 05"), kFrKeepAlive}, false},
        {"length waits for its payload",
         {"42 05 00", "01 02 03 04", "05"},
         {FrData("01 02 03 04 05")},
         false},
        {"header in pieces", {"42", "02", "00 AA", "BB 20"}, {FrData("AA BB"), kFrKeepAlive}, false},
        {"partial moves to the start",
         {"42 01 00 AA 42 02 00 BB", "CC"},
         {FrData("AA"), FrData("BB CC")},
         false},
        {"tagged data has a trailer",
         {"43 02 00 04 07 01 02 03 04 42 01 00 CC"},
         {FrData("04 07", true), FrData("CC")},
         false},
        {"flag byte without length", {"40 20"}, {FrData(""), kFrKeepAlive}, false},
        {"empty payload is whole with its header", {"42 00 00"}, {FrData("")}, false},
        {"reserved bit", {"42 01 00 AA 44 01 00 BB"}, {}, true},
        {"reserved bit alone", {"50"}, {}, true},
        {"no known kind", {"02 01 00 AA"}, {}, true},
        {"no known kind after data", {"42 01 00 AA", "03"}, {FrData("AA")}, true},
        {"largest message waits", {big.c_str()}, {}, false},
        {"length that never fits", {tooBig.c_str()}, {}, true},
        {"tagged length that never fits", {taggedBig.c_str()}, {}, true},
    };
    for (const FrStreamCase& test : cases) {
        SCOPED_TRACE(test.name);
        KvTcpReceiveBuffer buffer(4096);
        std::vector<FrTaken> taken;
        for (const char* chunk : test.chunks) {
            // The number of messages Commit reports is not checked here; the messages taken and
            // the error flag decide.
            FrArrive(buffer, TsFromHex(chunk));
            for (FrTaken& one : FrTakeAll(buffer)) {
                taken.push_back(one);
            }
        }
        EXPECT_EQ(taken, test.taken);
        EXPECT_EQ(buffer.HasError(), test.error);
        if (test.error) {
            EXPECT_EQ(buffer.Fill(), 0) << "a framing error empties the buffer";
            EXPECT_EQ(buffer.FreeSpace(), 4096);
        }
    }
}

// The message takes up all 4096 bytes, so it can be completed only if the buffer needs no spare
// byte. Commit reports 0 messages after the first 2000 bytes and 1 after the other 2096.
TEST(FramingTest, BufferFullOfTheLargestMessageCompletesIt) {
    KvTcpReceiveBuffer buffer(4096);
    Bytes stream = TsFromHex("42 FD 0F");
    stream.resize(4096, 0x5C);
    EXPECT_EQ(FrArrive(buffer, Bytes(stream.begin(), stream.begin() + 2000)), 0);
    EXPECT_EQ(FrArrive(buffer, Bytes(stream.begin() + 2000, stream.end())), 1);
    EXPECT_EQ(buffer.FreeSpace(), 0);
    const std::vector<FrTaken> taken = FrTakeAll(buffer);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].payload, Bytes(4093, 0x5C));
    EXPECT_EQ(buffer.FreeSpace(), 4096);
    EXPECT_FALSE(buffer.HasError());
}

TEST(FramingTest, DatagramSendBufferHoldsOneSignedMessage) {
    KvDatagramSendBuffer buffer(4096);
    const Bytes packet = TsFromHex("0D 00");
    ASSERT_TRUE(buffer.CanQueue(kKvFrameDataFlags, 2));
    ASSERT_TRUE(buffer.Queue(kKvFrameDataFlags, packet.data(), 2));
    // Four signature bytes come before the usual frame of flag byte, length and payload.
    EXPECT_EQ(TsHex(FrQueued(buffer)), "C0 DE F1 11 42 02 00 0D 00");
    EXPECT_FALSE(buffer.CanQueue(kKvFrameDataFlags, 2)) << "a second message waits for the first to leave";

    KvDatagramSendBuffer empty(4096);
    // 4 signature bytes, 3 of header and 4089 of payload make exactly 4096.
    EXPECT_TRUE(empty.CanQueue(kKvFrameDataFlags, 4089));
    EXPECT_FALSE(empty.CanQueue(kKvFrameDataFlags, 4090));
}

// Each datagram of a case is committed as it arrives; the messages are taken at the end, so a
// dropped datagram shows whether it disturbed the ones before it.
struct FrDatagramCase {
    const char* name;
    std::vector<const char*> datagrams;
    std::vector<FrTaken> taken;
};

// Unlike a stream, a datagram stands alone: a bad one is dropped, its neighbours survive and
// HasError stays false. In the cut case the length promises 5 bytes and 2 follow, so the message
// is dropped instead of being filled from the next datagram. Of two messages in one datagram only
// the first counts, and a keep-alive yields none.
TEST(FramingTest, DatagramsAsTables) {
    const char* good = "C0 DE F1 11 42 02 00 0D 00";
    const std::vector<FrDatagramCase> cases = {
        {"one message", {good}, {FrData("0D 00")}},
        {"tagged, no trailer", {"C0 DE F1 11 43 02 00 04 07"}, {FrData("04 07", true)}},
        {"bare signature", {good, "C0 DE F1 11"}, {FrData("0D 00")}},
        {"too short", {"C0 DE F1"}, {}},
        {"first byte C1", {good, "C1 DE F1 11 42 02 00 0D 00"}, {FrData("0D 00")}},
        {"cut message does not join the next",
         {"C0 DE F1 11 42 05 00 0D 00", "C0 DE F1 11 42 02 00 0E 00"},
         {FrData("0E 00")}},
        {"reserved bit drops that datagram alone",
         {good, "C0 DE F1 11 46 02 00 0D 00", good},
         {FrData("0D 00"), FrData("0D 00")}},
        {"keep-alive", {"C0 DE F1 11 20", good}, {FrData("0D 00")}},
        {"no known kind", {"C0 DE F1 11 02 02 00 0D 00", good}, {FrData("0D 00")}},
        {"bytes behind the message",
         {"C0 DE F1 11 42 01 00 AA 42 01 00 BB", good},
         {FrData("AA"), FrData("0D 00")}},
    };
    for (const FrDatagramCase& test : cases) {
        SCOPED_TRACE(test.name);
        KvDatagramReceiveBuffer buffer(4096);
        uint16_t counted = 0;
        for (const char* datagram : test.datagrams) {
            const uint16_t got = FrArrive(buffer, TsFromHex(datagram));
            EXPECT_LE(got, 1);
            counted = static_cast<uint16_t>(counted + got);
            // Checked after each datagram, dropped ones included, because leftover bytes would
            // stand in front of the next one.
            EXPECT_EQ(buffer.Fill(), buffer.CompleteEnd()) << "nothing partial stays behind";
        }
        // The counts Commit returned must agree with what a reader can really take.
        EXPECT_EQ(counted, test.taken.size());
        EXPECT_EQ(FrTakeAll(buffer), test.taken);
        EXPECT_FALSE(buffer.HasError());
    }
}

} // namespace
