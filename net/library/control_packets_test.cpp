/*
 * Checks the wire layout of the library's packets against bytes written out by hand, in both
 * directions. CpWritten turns a packet into bytes, and CpDecode sends bytes through
 * KvIncomingMessage and a registry of the packet types, so the factories and reading constructors
 * are tested together. The cases cover exact layouts, field types, and the two ways a packet is
 * dropped. The last test covers the text, order and bytes of KvVersion, which several bodies
 * contain.
 */
#include "net/library/control_packets.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/library/comm_buffer.h"
#include "net/library/connection.h"
#include "net/library/incoming_message.h"
#include "net/library/packet_dispatcher.h"
#include "net/library/version.h"
#include "testsupport/foundation/text.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The bytes are copied out because the buffer ends with this function. A failed Write is reported
// but does not stop the test, so the comparison in the caller still runs.
Bytes CpWritten(const KvPacket& packet) {
    KvCommBuffer out;
    EXPECT_TRUE(packet.Write(out)) << "type " << packet.GetType();
    return Bytes(out.Data(), out.Data() + out.Length());
}

// Leaves out the terminating zero: strings on the wire have a length in front, so "Hill" must give
// four bytes only.
Bytes CpText(const char* text) {
    return Bytes(text, text + std::char_traits<char>::length(text));
}

// The left side is taken by value, so a chain of + grows a copy and the operands keep their
// contents.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every library type registered, as the end points register them between them.
class CpRegistry : public KvPacketDispatcher {
public:
    CpRegistry() : KvPacketDispatcher(0) {
        KvDatagramAnnouncePacket::Register(*this);
        KvWelcomePacket::Register(*this);
        KvLanQueryPacket::Register(*this);
        KvLanAnnouncePacket::Register(*this);
        KvLanWithdrawPacket::Register(*this);
        KvVersionPacket::Register(*this);
        // KvServerInfoPacket has no Register of its own, so the type is bound to the datagram
        // factory here.
        Register(kPacketType_ServerInfo, &KvDatagramPacketFactory<KvServerInfoPacket>);
        KvPingPacket::Register(*this);
    }
    // These do nothing, as the tests use only the table filled above.
    void Close() override {}
    void Update() override {}
    bool IsOpen() override { return true; }
};

const KvAddress kCpSender(KvAddress::kUdp, "10.0.0.9", 2347);

// Decodes `bytes` as a stream packet of a client's link (kind 255) or as a datagram.
std::unique_ptr<KvPacket> CpDecode(const Bytes& bytes, bool datagram, KvDecodeOutcome* outcome = nullptr) {
    // The length is narrowed to 16 bits, so a test body must stay below 65536 bytes.
    KvCommBuffer content;
    content.SetData(static_cast<uint16_t>(bytes.size()), bytes.data(), false);
    // The constructor used decides the channel: with kCpSender the packet has a source and passes
    // the datagram factory, while the other form gives a stream kind and no source.
    KvIncomingMessage message =
        datagram ? KvIncomingMessage(kCpSender, content) : KvIncomingMessage(kKvPacketServer, content);
    // Built at the first call and shared by the later ones; decoding only reads from it.
    static const CpRegistry registry;
    return message.DecodePacket(registry.GetRegistry(), nullptr, outcome);
}

// Types and numbers stand low byte first: 1002 is 0x03EA and so starts with EA 03.
TEST(ControlPacketsTest, BodiesAreLaidOutByteForByteAndReadBack) {
    const KvAddress udp(KvAddress::kUdp, "10.0.0.5", 2348);
    const KvAddress game(KvAddress::kTcpIp, "10.0.0.5", 2346);
    const KvAddress third(KvAddress::kTcpIp, "10.0.0.5", 2349);
    // Kind, the text of the host, port, no IP known, unresolved, no display text.
    const auto address = [](uint8_t kind, uint8_t portLow) {
        // All three ports share the high byte 0x09, so only the low one varies: 2348 is 0x092C,
        // 2346 is 0x092A and 2349 is 0x092D. The 8, 0 in front is the length of the host text.
        return Bytes{kind, 8, 0} + CpText("10.0.0.5") + Bytes{portLow, 0x09, 0, 0, 0};
    };
    const KvVersion own{1, 5, 'b'};
    const KvVersion lowest{1, 0, 'a'};
    const struct {
        const char* what;
        std::unique_ptr<KvPacket> packet;
        Bytes bytes;
        bool datagram;
    } cases[] = {
        {"13", std::make_unique<KvDatagramAnnouncePacket>(int8_t{5}), {0x0D, 0x00, 0x05}, true},
        {"14", std::make_unique<KvWelcomePacket>(int8_t{7}, true), {0x0E, 0x00, 0x07, 0x01}, false},
        {"1001", std::make_unique<KvLanQueryPacket>(uint8_t{9}), {0xE9, 0x03, 0x09}, true},
        {"1002", std::make_unique<KvLanAnnouncePacket>(uint8_t{9}, KvString("Hill"), udp, game, third),
         Bytes{0xEA, 0x03, 0x02, 0x00, 0x09, 0x04, 0x00} + CpText("Hill") + address(2, 0x2C) +
             address(1, 0x2A) + address(1, 0x2D),
         true},
        {"1002 without a name",
         std::make_unique<KvLanAnnouncePacket>(uint8_t{9}, KvString(""), udp, game, third),
         Bytes{0xEA, 0x03, 0x02, 0x00, 0x09, 0x00, 0x00} + address(2, 0x2C) + address(1, 0x2A) +
             address(1, 0x2D),
         true},
        {"1003", std::make_unique<KvLanWithdrawPacket>(), {0xEB, 0x03}, true},
        {"1008", std::make_unique<KvVersionPacket>(own, lowest), {0xF0, 0x03, 1, 5, 'b', 1, 0, 'a'}, false},
        {"1012",
         std::make_unique<KvServerInfoPacket>(uint8_t{9}, own, lowest, 0x11223344u),
         {0xF4, 0x03, 0x09, 1, 5, 'b', 1, 0, 'a', 0x00, 0x44, 0x33, 0x22, 0x11},
         true},
        {"1013", std::make_unique<KvPingPacket>(0x0A0B0C0Du), {0xF5, 0x03, 0x0D, 0x0C, 0x0B, 0x0A}, true},
    };
    // Taken by reference, as the cases own their packets and cannot be copied.
    for (const auto& c : cases) {
        EXPECT_EQ(CpWritten(*c.packet), c.bytes) << c.what;
        // A field that the copy lost would show up as different bytes.
        EXPECT_EQ(CpWritten(*c.packet->Clone()), c.bytes) << c.what;
        const std::unique_ptr<KvPacket> read = CpDecode(c.bytes, c.datagram);
        // The lines below use the packet, so a null one has to end the test here.
        ASSERT_NE(read, nullptr) << c.what;
        EXPECT_EQ(read->GetType(), c.packet->GetType()) << c.what;
        // Writing the decoded packet again compares all its fields at once, without a list of them
        // for each type.
        EXPECT_EQ(CpWritten(*read), c.bytes) << c.what << ": written again";
        EXPECT_EQ(read->GetSource() != nullptr, c.datagram) << c.what;
    }
}

TEST(ControlPacketsTest, FieldsReadAsTheirOwnTypes) {
    // Both bytes are chosen so that the raw value differs from the field: 0xFF would be 255 if
    // read unsigned, and 0x05 is a flag that is neither 0 nor 1.
    const std::unique_ptr<KvPacket> welcome = CpDecode({0x0E, 0x00, 0xFF, 0x05}, false);
    ASSERT_NE(welcome, nullptr);
    EXPECT_EQ(static_cast<const KvWelcomePacket&>(*welcome).mClientId, -1) << "a signed id";
    EXPECT_EQ(static_cast<const KvWelcomePacket&>(*welcome).mDatagramsAllowed, 1) << "a flag reads as 0 or 1";

    // The name is one letter with length 01 00. Each of the last three zeros is a whole empty
    // address, which takes a single byte.
    const Bytes body = Bytes{0xEA, 0x03, 0x02, 0x00, 0x04, 0x01, 0x00, 'N'} + Bytes{0, 0, 0};
    const std::unique_ptr<KvPacket> description = CpDecode(body, true);
    ASSERT_NE(description, nullptr);
    const auto& lan = static_cast<const KvLanAnnouncePacket&>(*description);
    EXPECT_EQ(lan.mGameId, 4);
    EXPECT_EQ(TsText(lan.mName), "N");
    EXPECT_EQ(*lan.GetSource(), kCpSender);

    KvCommBuffer out;
    const KvServerInfoPacket noGame(0, KvVersion{}, KvVersion{}, 1);
    EXPECT_FALSE(noGame.IsValid()) << "game id 0 names no game";
    EXPECT_FALSE(noGame.Write(out));
}

// A packet of the wrong channel never reaches its class; a body that does not read or a
// description of another format is dropped.
TEST(ControlPacketsTest, WrongChannelsShortBodiesAndOtherFormatsAreDropped) {
    // kRefused means the factory gave no packet; those bodies are complete, so the channel alone
    // is at fault. kFieldsUnread means a packet was built but its reading chain failed. The format
    // 3 body would read in full with a 2 in its place, and the next one has two of its three empty
    // addresses.
    const struct {
        const char* what;
        Bytes bytes;
        bool datagram;
        KvDecodeOutcome outcome;
    } cases[] = {
        {"14 as a datagram", {0x0E, 0x00, 0x07, 0x01}, true, KvDecodeOutcome::kRefused},
        {"1008 as a datagram", {0xF0, 0x03, 1, 5, 'b', 1, 0, 'a'}, true, KvDecodeOutcome::kRefused},
        {"13 on a stream", {0x0D, 0x00, 0x05}, false, KvDecodeOutcome::kRefused},
        {"1001 on a stream", {0xE9, 0x03, 0x09}, false, KvDecodeOutcome::kRefused},
        {"1013 on a stream", {0xF5, 0x03, 0x0D, 0x0C, 0x0B, 0x0A}, false, KvDecodeOutcome::kRefused},
        {"1012 on a stream",
         {0xF4, 0x03, 0x09, 1, 5, 'b', 1, 0, 'a', 0, 1, 0, 0, 0},
         false,
         KvDecodeOutcome::kRefused},
        {"1002 of format 3", Bytes{0xEA, 0x03, 0x03, 0x00, 0x04, 0x00, 0x00, 0, 0, 0}, true,
         KvDecodeOutcome::kFieldsUnread},
        {"1002 without its addresses", Bytes{0xEA, 0x03, 0x02, 0x00, 0x04, 0x00, 0x00, 0, 0}, true,
         KvDecodeOutcome::kFieldsUnread},
        {"13 without its id", {0x0D, 0x00}, true, KvDecodeOutcome::kFieldsUnread},
        {"14 without its flag", {0x0E, 0x00, 0x07}, false, KvDecodeOutcome::kFieldsUnread},
        {"1008 cut in the second version",
         {0xF0, 0x03, 1, 5, 'b', 1, 0},
         false,
         KvDecodeOutcome::kFieldsUnread},
        {"1013 with half a time", {0xF5, 0x03, 0x0D, 0x0C}, true, KvDecodeOutcome::kFieldsUnread},
    };
    for (const auto& c : cases) {
        // Starts at a value that no case expects, so an outcome that is never set fails the
        // comparison.
        KvDecodeOutcome outcome = KvDecodeOutcome::kPacket;
        EXPECT_EQ(CpDecode(c.bytes, c.datagram, &outcome), nullptr) << c.what;
        EXPECT_EQ(outcome, c.outcome) << c.what;
    }
}

TEST(VersionTest, TextAndOrder) {
    // The extra parentheses are needed because the macro would otherwise split its argument at the
    // commas inside the braces.
    EXPECT_EQ(TsText((KvVersion{1, 5, 'b'}.ToString())), "001.05b");
    EXPECT_EQ(TsText((KvVersion{0, 0, 0}.ToString())), "000.00") << "a zero letter ends the text";
    EXPECT_EQ(TsText((KvVersion{255, 99, 'z'}.ToString())), "255.99z");

    // The number decides first, then the second number, then the letter: 1, 4, 'z' is below 1, 5,
    // 'a' although its letter is higher. The byte 0xE9 counts as -23.
    const struct {
        KvVersion a;
        KvVersion b;
        int order;
    } cases[] = {
        {{1, 5, 'b'}, {1, 5, 'b'}, 0},
        {{1, 5, 'a'}, {1, 5, 'b'}, -1},
        {{1, 4, 'z'}, {1, 5, 'a'}, -1},
        {{0, 99, 'z'}, {1, 0, 0}, -1},
        {{2, 0, 0}, {1, 99, 'z'}, 1},
        {{1, 5, 0}, {1, 5, 'a'}, -1},
        // Letters compare as signed bytes: one above 127 is below every plain letter.
        {{1, 5, static_cast<int8_t>(0xE9)}, {1, 5, 'a'}, -1},
    };
    for (const auto& c : cases) {
        // Asks operator< both ways, so 0 means that neither is below the other; operator== must
        // then agree.
        const int order = c.a < c.b ? -1 : (c.b < c.a ? 1 : 0);
        EXPECT_EQ(order, c.order) << TsText(c.a.ToString()) << " against " << TsText(c.b.ToString());
        EXPECT_EQ(c.a == c.b, c.order == 0);
    }

    KvCommBuffer out;
    ASSERT_TRUE((KvVersion{3, 7, 'c'}.Write(out)));
    EXPECT_EQ(Bytes(out.Data(), out.Data() + out.Length()), (Bytes{3, 7, 'c'}));
    KvVersion read;
    // Reading has to start again at the first byte written.
    out.Rewind();
    ASSERT_TRUE(read.Read(out));
    EXPECT_EQ(read, (KvVersion{3, 7, 'c'}));
    // Two bytes cannot fill a version of three, so Read must report failure.
    KvVersion cut;
    KvCommBuffer shortBuffer;
    const uint8_t two[] = {3, 7};
    shortBuffer.SetData(2, two, false);
    EXPECT_FALSE(cut.Read(shortBuffer));
}

} // namespace
