#include "platform/sockets/udp_socket.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr PlatInetAddress kUdpTestAnyLoopbackPort{kPlatLoopbackHost, 0};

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
    EXPECT_EQ(b.ReceiveFrom(buffer, sizeof buffer, from, 0), 0) << "nothing sent yet";

    const uint8_t hello[] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(a.SendTo(bAddress, hello, sizeof hello));
    ASSERT_EQ(b.ReceiveFrom(buffer, sizeof buffer, from, 2000), 5);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 5), std::vector<uint8_t>(hello, hello + 5));
    EXPECT_EQ(from, a.GetLocalAddress());
}

TEST(UdpSocketTest, ADatagramLargerThanTheBufferIsDroppedNotCut) {
    PlatUdpSocket a;
    PlatUdpSocket b;
    ASSERT_TRUE(a.Open(kUdpTestAnyLoopbackPort));
    ASSERT_TRUE(b.Open(kUdpTestAnyLoopbackPort));
    const std::vector<uint8_t> big(64, 7);
    const uint8_t small[] = {9};
    ASSERT_TRUE(a.SendTo(b.GetLocalAddress(), big.data(), big.size()));
    ASSERT_TRUE(a.SendTo(b.GetLocalAddress(), small, sizeof small));
    uint8_t buffer[8];
    PlatInetAddress from;
    EXPECT_EQ(b.ReceiveFrom(buffer, sizeof buffer, from, 2000), 0);
    ASSERT_EQ(b.ReceiveFrom(buffer, sizeof buffer, from, 2000), 1);
    EXPECT_EQ(buffer[0], 9);
}

TEST(UdpSocketTest, AClosedSocketRefusesAndATakenPortIsNotBoundTwice) {
    PlatUdpSocket a;
    uint8_t byte = 0;
    PlatInetAddress from;
    EXPECT_FALSE(a.SendTo(PlatInetAddress{kPlatLoopbackHost, 9}, &byte, 1));
    EXPECT_EQ(a.ReceiveFrom(&byte, 1, from, 0), -1);
    ASSERT_TRUE(a.Open(kUdpTestAnyLoopbackPort));
    PlatUdpSocket b;
    EXPECT_FALSE(b.Open(a.GetLocalAddress()));
    EXPECT_FALSE(b.IsOpen());
}

TEST(UdpSocketTest, HostTextsResolveToIPv4) {
    uint32_t address = 0;
    ASSERT_TRUE(PlatResolveIPv4("127.0.0.1", address));
    EXPECT_EQ(address, kPlatLoopbackHost);
    EXPECT_EQ(PlatFormatIPv4(address), "127.0.0.1");
    ASSERT_TRUE(PlatResolveIPv4("10.1.2.3", address));
    EXPECT_EQ(address, 0x0A010203u);
    EXPECT_FALSE(PlatResolveIPv4("", address));
    EXPECT_FALSE(PlatResolveIPv4(nullptr, address));
}

} // namespace
