/*
 * Pins down KvAddress at its edges: comparison with zero ports and with hosts that do not resolve,
 * the text form, the exact bytes on the wire, and the refusal to look up a peer's name. The wire
 * tests pass an address through KvCommBuffer: AddressBytes writes it, the bytes are set into
 * another buffer, and Read fills a second address from them. KvTcpIpProtocol is covered as a maker
 * of addresses whose results can share storage.
 */
#include "net/library/address.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "net/library/comm_buffer.h"
#include "net/library/tcp_ip_protocol.h"
#include "testsupport/foundation/byte_builder.h"

namespace {

std::string AddressText(const KvAddress& address) {
    KvString text;
    address.ToString(text);
    return text.Chars() ? text.Chars() : "";
}

std::vector<uint8_t> AddressBytes(const KvAddress& address, bool* ok = nullptr) {
    KvCommBuffer buffer;
    const bool written = address.Write(buffer);
    if (ok) {
        *ok = written;
    }
    return std::vector<uint8_t>(buffer.Data(), buffer.Data() + buffer.Length());
}

TEST(AddressTest, EdgeCases) {
    const KvAddress none;
    const KvAddress tcp(KvAddress::kTcpIp, "10.0.0.1", 2349);
    const KvAddress tcpAnyPort(KvAddress::kTcpIp, "10.0.0.1", 0);
    const KvAddress tcpOtherPort(KvAddress::kTcpIp, "10.0.0.1", 2350);
    const KvAddress udp(KvAddress::kUdp, "10.0.0.1", 2349);
    const KvAddress broadcast(KvAddress::kUdp, "255.255.255.255", 2348);
    // An empty host resolves to nothing, and asks no name server.
    const KvAddress unknown(KvAddress::kTcpIp, "", 1);

    uint32_t ip = 0;
    EXPECT_TRUE(broadcast.GetIP(ip));
    EXPECT_EQ(ip, 0xFFFFFFFFu);
    EXPECT_FALSE(unknown.GetIP(ip));
    EXPECT_TRUE(tcp.GetIP(ip));

    // The rows hold references. Brace initialisation of an aggregate extends the life of the
    // temporary in the last row to that of the table; a constructor would leave it dangling.
    struct Order {
        const char* name;
        const KvAddress& a;
        const KvAddress& b;
        bool equal;
        bool less;
    };
    const Order orders[] = {
        {"port 0 matches any", tcpAnyPort, tcp, true, false},
        {"port 0 matches any, other side", tcpOtherPort, tcpAnyPort, true, false},
        {"different ports", tcp, tcpOtherPort, false, true},
        {"uninitialised first", none, tcp, false, true},
        {"TCP/IP before UDP", tcp, udp, false, true},
        {"UDP after TCP/IP", udp, tcp, false, false},
        {"two uninitialised", none, none, true, false},
        {"a resolving host first", tcp, KvAddress(KvAddress::kTcpIp, "", 2349), false, true},
    };
    // Each row is read four ways, so != must stay the negation of == and > the mirror of <. In the
    // first row port 0 skips the port check against 2349, and the equal IPs then decide.
    for (const Order& o : orders) {
        EXPECT_EQ(o.a == o.b, o.equal) << o.name;
        EXPECT_EQ(o.a != o.b, !o.equal) << o.name;
        EXPECT_EQ(o.a < o.b, o.less) << o.name;
        EXPECT_EQ(o.b > o.a, o.less) << o.name;
    }
    EXPECT_TRUE(KvAddress::SameHost(tcp, udp));
    EXPECT_FALSE(KvAddress::SameHost(tcp, none));

    EXPECT_EQ(AddressText(none), "Uninitialized KvAddress");
    EXPECT_EQ(AddressText(tcp), "TCP/IP address of 10.0.0.1 Port 2349");
    EXPECT_EQ(AddressText(udp), "UDP address of 10.0.0.1 Port 2349");
    std::ostringstream streamed;
    streamed << tcp;
    EXPECT_EQ(streamed.str(), "TCP/IP address of 10.0.0.1 Port 2349");

    KvAddress refused;
    EXPECT_FALSE(refused.Set(3, "10.0.0.1", 1));
    EXPECT_FALSE(refused.Set(KvAddress::kTcpIp, nullptr, 1));
    EXPECT_EQ(refused.IsValid(), 0);
}

TEST(AddressTest, ScratchAddressHoldsOnlyTheLastResult) {
    KvTcpIpProtocol protocol("10.0.0.1", false);
    KvAddress* first = protocol.MakeTcpAddressResolved(100);
    KvAddress* second = protocol.MakeBroadcastAddress(200);
    // Both makers return the same object, so the second call rewrites what first points to. A
    // result that must outlast the next call has to be copied.
    EXPECT_EQ(first, second);
    EXPECT_EQ(AddressText(*first), "UDP address of 255.255.255.255 Port 200");
    EXPECT_FALSE(first->IsResolved());

    EXPECT_EQ(AddressText(*protocol.GetDefaultServerAddress()), "TCP/IP address of 10.0.0.1 Port 2349");
    EXPECT_TRUE(protocol.GetAddress()->IsResolved());
    const KvAddress other(KvAddress::kTcpIp, "192.168.1.7", 4000);
    EXPECT_EQ(AddressText(*protocol.MakeUdpAddressAndPortOf(other)), "UDP address of 192.168.1.7 Port 4000");
    EXPECT_EQ(AddressText(*protocol.MakeTcpAddressOf(other)), "TCP/IP address of 192.168.1.7 Port 0");
    const KvAddress unresolved(KvAddress::kTcpIp, "", 4000);
    EXPECT_EQ(protocol.MakeTcpAddressAndPortOf(unresolved)->IsValid(), 0);

    const std::unique_ptr<KvNetProtocol> copy = protocol.Clone();
    EXPECT_TRUE(copy->SameProtocol(protocol));
    EXPECT_EQ(copy->GetProtocolId(), 1);
    EXPECT_FALSE(copy->HasGroupChannel());
}

TEST(AddressTest, WritesByteForByteAndReadsBack) {
    // Resolving a dotted number needs no look-up and sets both the IP and the resolved flag, so
    // this case covers the optional IP field.
    KvAddress resolved(KvAddress::kTcpIp, "10.0.0.1", 2349);
    ASSERT_TRUE(resolved.Resolve());
    struct Case {
        const char* name;
        KvAddress address;
        std::vector<uint8_t> bytes;
    };
    // The UDP row ends in three zero flags: IP unknown, not resolved, no display text. The TCP/IP
    // row has IP flag 1, then 10 0 0 1 in dotted order, resolved 1 and display 0.
    const Case cases[] = {
        {"uninitialised", KvAddress(), {0x00}},
        {"unresolved UDP", KvAddress(KvAddress::kUdp, "ab", 0x1234),
         TsBytes().U8(2).U16(2).Str("ab").U16(0x1234).U8(0).U8(0).U8(0).Bytes()},
        {"resolved TCP/IP", resolved,
         TsBytes().U8(1).U16(8).Str("10.0.0.1").U16(2349).U8(1).U8(10).U8(0).U8(0).U8(1).U8(1).U8(0).Bytes()},
    };
    for (const Case& c : cases) {
        bool ok = false;
        const std::vector<uint8_t> bytes = AddressBytes(c.address, &ok);
        EXPECT_TRUE(ok) << c.name;
        EXPECT_EQ(bytes, c.bytes) << c.name;
        KvCommBuffer in;
        in.SetData(static_cast<uint16_t>(bytes.size()), bytes.data(), false);
        // Starting from a valid address shows that Read replaces the old content, above all in the
        // uninitialised case, where a single byte is all it gets.
        KvAddress back(KvAddress::kTcpIp, "stale", 9);
        ASSERT_TRUE(back.Read(in)) << c.name;
        // Writing the result again compares the flags and the IP too, which the text does not
        // show.
        EXPECT_EQ(AddressBytes(back), c.bytes) << c.name;
        EXPECT_EQ(AddressText(back), AddressText(c.address)) << c.name;
    }
}

TEST(AddressTest, DamagedFormsFailAndClear) {
    const std::vector<uint8_t> whole = TsBytes()
                                           .U8(1)
                                           .U16(2)
                                           .Str("ab")
                                           .U16(7)
                                           .U8(1)
                                           .U8(1)
                                           .U8(2)
                                           .U8(3)
                                           .U8(4)
                                           .U8(1)
                                           .U8(1)
                                           .U16(1)
                                           .Str("x")
                                           .Bytes();
    // Kinds 3 and 255 lie above kUdp and fail at once.
    std::vector<std::vector<uint8_t>> damaged = {{0x03}, {0xFF, 0x00}};
    for (size_t cut = 1; cut < whole.size(); ++cut) {
        damaged.emplace_back(whole.begin(), whole.begin() + static_cast<long>(cut));
    }
    for (const std::vector<uint8_t>& bytes : damaged) {
        KvCommBuffer in;
        in.SetData(static_cast<uint16_t>(bytes.size()), bytes.data(), false);
        KvAddress address(KvAddress::kUdp, "old", 5);
        EXPECT_FALSE(address.Read(in)) << bytes.size() << " bytes";
        EXPECT_EQ(address.GetKind(), KvAddress::kUninitialised) << bytes.size() << " bytes";
    }
    // The uncut form reads back, so the failures of the prefixes come from the cuts and not from
    // the bytes themselves.
    KvCommBuffer in;
    in.SetData(static_cast<uint16_t>(whole.size()), whole.data(), false);
    KvAddress address;
    ASSERT_TRUE(address.Read(in));
    EXPECT_STREQ(address.GetHostText(), "x") << "the display text shows";
    EXPECT_EQ(AddressText(address), "TCP/IP address of x Port 7");
}

TEST(AddressTest, AHostFromAPeerResolvesOnlyAsADottedNumber) {
    const KvAddress typed(KvAddress::kUdp, "localhost", 2348);
    uint32_t ip = 0;
    ASSERT_TRUE(typed.GetIP(ip)) << "a host typed on this machine may be looked up";

    // GetIP is const and keeps nothing, so these bytes carry the name without an IP. After a
    // Resolve they would carry the IP, and the peer's address would answer from it.
    const std::vector<uint8_t> named = AddressBytes(typed);
    KvCommBuffer in;
    in.SetData(static_cast<uint16_t>(named.size()), named.data(), false);
    KvAddress fromPeer;
    ASSERT_TRUE(fromPeer.Read(in));
    EXPECT_FALSE(fromPeer.GetIP(ip));
    EXPECT_FALSE(fromPeer.Resolve());
    KvAddress copied(fromPeer);
    EXPECT_FALSE(copied.GetIP(ip)) << "a copy keeps where its host came from";

    // A dotted number needs no look-up, so it resolves even from a peer. Read clears the earlier
    // name first, which lets fromPeer be used again.
    const std::vector<uint8_t> dotted = AddressBytes(KvAddress(KvAddress::kUdp, "127.0.0.1", 2348));
    in.SetData(static_cast<uint16_t>(dotted.size()), dotted.data(), false);
    ASSERT_TRUE(fromPeer.Read(in));
    PlatInetAddress socket;
    ASSERT_TRUE(fromPeer.ToSockAddr(socket));
    EXPECT_EQ(socket, (PlatInetAddress{kPlatLoopbackHost, 2348}));
}

} // namespace
