/*
 * Drives PlatUdpSocket with real datagrams over the loopback, so no outside peer is needed. The
 * socket tests open on a port the system picks, then read it back with GetLocalAddress to use as a
 * destination, as the expected sender or as a port already taken. The last test checks the address
 * text helpers, which need no socket.
 */
#include "platform/sockets/udp_socket.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Port 0 has the system pick a free port at each bind, so the tests do not rely on a fixed port
// being unused.
constexpr PlatInetAddress kUdpTestAnyLoopbackPort{kPlatLoopbackHost, 0};

using UdpKind = PlatUdpReceive::Kind;

TEST(UdpSocketTest, DatagramsCrossTheLoopbackWholeWithTheirSender) {
    PlatUdpSocket a;
    PlatUdpSocket b;
    ASSERT_TRUE(a.Open(kUdpTestAnyLoopbackPort));
    ASSERT_TRUE(b.Open(kUdpTestAnyLoopbackPort));
    const PlatInetAddress bAddress = b.GetLocalAddress();
    EXPECT_EQ(bAddress.mHost, kPlatLoopbackHost);
    EXPECT_NE(bAddress.mPort, 0);

    uint8_t buffer[16];
    PlatInetAddress from;
    EXPECT_EQ(b.ReceiveFrom(buffer, sizeof buffer, from, 0).mKind, UdpKind::Nothing) << "nothing sent yet";

    const uint8_t hello[] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(a.SendTo(bAddress, hello, sizeof hello));
    const PlatUdpReceive got = b.ReceiveFrom(buffer, sizeof buffer, from, 2000);
    ASSERT_EQ(got.mKind, UdpKind::Datagram);
    ASSERT_EQ(got.mSize, 5u);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 5), std::vector<uint8_t>(hello, hello + 5));
    EXPECT_EQ(from, a.GetLocalAddress());
}

// An empty or cut datagram must not read as an empty queue: a reader that stops there leaves
// everything behind it waiting.
TEST(UdpSocketTest, EmptyAndCutDatagramsAreToldApartFromAnEmptyQueue) {
    PlatUdpSocket a;
    PlatUdpSocket b;
    ASSERT_TRUE(a.Open(kUdpTestAnyLoopbackPort));
    ASSERT_TRUE(b.Open(kUdpTestAnyLoopbackPort));
    // Sizes 0, 9, 8 and 1 against the 8-byte buffer below: empty, one byte too many, an exact fit,
    // and a short one. All are sent before the first receive, so they queue behind one another.
    const std::vector<uint8_t> sent[] = {{}, std::vector<uint8_t>(9, 7), std::vector<uint8_t>(8, 6), {9}};
    for (const std::vector<uint8_t>& bytes : sent) {
        ASSERT_TRUE(a.SendTo(b.GetLocalAddress(), bytes.data(), bytes.size()));
    }
    const struct {
        UdpKind mKind;
        size_t mSize;
    } expected[] = {{UdpKind::Datagram, 0},
                    {UdpKind::Cut, 9},
                    {UdpKind::Datagram, 8},
                    {UdpKind::Datagram, 1},
                    {UdpKind::Nothing, 0}};
    uint8_t buffer[8];
    for (const auto& e : expected) {
        PlatInetAddress from;
        // The last look expects nothing, so it does not wait; the others allow two seconds for
        // delivery.
        const PlatUdpReceive got =
            b.ReceiveFrom(buffer, sizeof buffer, from, e.mKind == UdpKind::Nothing ? 0 : 2000);
        EXPECT_EQ(got.mKind, e.mKind) << e.mSize;
        EXPECT_EQ(got.mSize, e.mSize);
        if (e.mKind != UdpKind::Nothing) {
            EXPECT_EQ(from, a.GetLocalAddress()) << "a cut datagram still names its sender";
        }
    }
    // The one-byte datagram was the last taken, and the receive that found nothing must leave its
    // byte in place.
    EXPECT_EQ(buffer[0], 9);
}

TEST(UdpSocketTest, AClosedSocketRefusesAndATakenPortIsNotBoundTwice) {
    PlatUdpSocket a;
    uint8_t byte = 0;
    PlatInetAddress from;
    EXPECT_FALSE(a.SendTo(PlatInetAddress{kPlatLoopbackHost, 9}, &byte, 1));
    // Error rather than Nothing, or a draining reader would take a closed socket for an empty
    // queue.
    EXPECT_EQ(a.ReceiveFrom(&byte, 1, from, 0).mKind, UdpKind::Error);
    ASSERT_TRUE(a.Open(kUdpTestAnyLoopbackPort));
    PlatUdpSocket b;
    // `a` still holds the port, so this bind must fail and leave `b` closed.
    EXPECT_FALSE(b.Open(a.GetLocalAddress()));
    EXPECT_FALSE(b.IsOpen());
}

TEST(UdpSocketTest, HostTextsResolveToIPv4) {
    uint32_t address = 0;
    ASSERT_TRUE(PlatResolveIPv4("127.0.0.1", address));
    EXPECT_EQ(address, kPlatLoopbackHost);
    EXPECT_EQ(PlatFormatIPv4(address), "127.0.0.1");
    ASSERT_TRUE(PlatResolveIPv4("10.1.2.3", address));
    // The first octet lands in the highest byte: 10, 1, 2, 3 gives 0A 01 02 03.
    EXPECT_EQ(address, 0x0A010203u);
    EXPECT_FALSE(PlatResolveIPv4("", address));
    EXPECT_FALSE(PlatResolveIPv4(nullptr, address));
}

} // namespace
