/*
 * Checks the TCP socket, the listener and the host queries against the real system, with TCP
 * traffic kept on loopback. Most TCP tests start from a connected pair in a single thread: the
 * kernel completes the handshake for the listening socket, so connect, accept and check can simply
 * follow one another. Listeners bind port 0 and their address is read back, so no test depends on
 * a fixed port being free.
 */
#include "platform/sockets/tcp_socket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/sockets/host_query.h"

namespace {

// An upper bound, not a pause: a wait ends as soon as something is ready.
constexpr int32_t kTcpTestWaitMs = 2000;

// A listener on loopback and a client connected to it, the server's side accepted.
struct TcpTestPair {
    PlatTcpListener listener;
    PlatTcpSocket client;
    PlatTcpSocket server;

    // The order matters: the port is known only after Open, and Accept needs a started connection
    // to take.
    void Connect() {
        ASSERT_TRUE(listener.Open(PlatInetAddress{kPlatLoopbackHost, 0}));
        const PlatTcpResult started = client.Connect(listener.GetLocalAddress());
        ASSERT_TRUE(started == PlatTcpResult::InProgress || started == PlatTcpResult::Connected);
        ASSERT_EQ(listener.Accept(server, kTcpTestWaitMs), PlatTcpResult::Done);
        ASSERT_EQ(client.CheckConnect(kTcpTestWaitMs), PlatTcpResult::Connected);
    }
};

TEST(TcpSocketTest, BytesCrossALoopbackConnection) {
    TcpTestPair pair;
    pair.Connect();
    // The system chose the client's port, so the match shows that the accepted socket is the other
    // end of this very client.
    EXPECT_EQ(pair.server.GetPeerAddress(), pair.client.GetLocalAddress());
    const uint8_t hello[] = {'h', 'e', 'l', 'l', 'o'};
    const PlatTcpTransfer sent = pair.client.Send(hello, sizeof hello);
    EXPECT_EQ(sent.mResult, PlatTcpResult::Done);
    EXPECT_EQ(sent.mBytes, sizeof hello);
    uint8_t got[16] = {};
    const PlatTcpTransfer received = pair.server.Receive(got, sizeof got, kTcpTestWaitMs);
    ASSERT_EQ(received.mResult, PlatTcpResult::Done);
    EXPECT_EQ(std::vector<uint8_t>(got, got + received.mBytes), std::vector<uint8_t>(hello, hello + 5));
}

TEST(TcpSocketTest, NothingWaits) {
    TcpTestPair pair;
    pair.Connect();
    PlatTcpSocket none;
    EXPECT_EQ(pair.listener.Accept(none, 0), PlatTcpResult::WouldBlock);
    uint8_t got[16] = {};
    EXPECT_EQ(pair.server.Receive(got, sizeof got, 0).mResult, PlatTcpResult::WouldBlock);
    // Nobody reads the server's side: the client's sends fill the buffers and then report it.
    const std::vector<uint8_t> chunk(64 * 1024, 0x5A);
    PlatTcpResult last = PlatTcpResult::Done;
    // At most 4096 sends of 64 KiB, 256 MiB in all, far more than socket buffers normally hold;
    // the bound keeps a socket that never fills from looping forever.
    for (int i = 0; i < 4096 && last == PlatTcpResult::Done; ++i) {
        last = pair.client.Send(chunk.data(), chunk.size()).mResult;
    }
    EXPECT_EQ(last, PlatTcpResult::WouldBlock);
}

TEST(TcpSocketTest, OneLookTellsWhichSocketsHaveSomethingToRead) {
    TcpTestPair quiet, talking, ended;
    quiet.Connect();
    talking.Connect();
    ended.Connect();
    const uint8_t byte = 7;
    ASSERT_EQ(talking.client.Send(&byte, 1).mResult, PlatTcpResult::Done);
    ended.client.Close();
    PlatTcpSocket never;
    // One case each: open and quiet, a byte waiting, ended by the peer, never opened, and null.
    // Only the first has nothing for a read to find out.
    const PlatTcpSocket* sockets[] = {&quiet.server, &talking.server, &ended.server, &never, nullptr};
    bool readable[5] = {};
    PlatTcpSocket::LookReadable(sockets, 5, readable);
    EXPECT_EQ(std::vector<bool>(readable, readable + 5), (std::vector<bool>{false, true, true, true, true}));
}

TEST(TcpSocketTest, ConnectToAClosedPortIsRefused) {
    PlatTcpListener gone;
    // Opening and closing a listener yields a port that was free a moment ago, so nobody is likely
    // to listen there.
    ASSERT_TRUE(gone.Open(PlatInetAddress{kPlatLoopbackHost, 0}));
    const PlatInetAddress where = gone.GetLocalAddress();
    gone.Close();
    PlatTcpSocket client;
    PlatTcpResult result = client.Connect(where);
    for (int i = 0; i < 10 && result == PlatTcpResult::InProgress; ++i) {
        result = client.CheckConnect(kTcpTestWaitMs);
    }
    EXPECT_EQ(result, PlatTcpResult::Refused);
}

TEST(TcpSocketTest, SendToAClosedPeerReportsClosed) {
    TcpTestPair pair;
    pair.Connect();
    pair.server.Close();
    uint8_t got[4] = {};
    // Waits for the end to arrive, so the sends below meet a peer known to have closed.
    EXPECT_EQ(pair.client.Receive(got, sizeof got, kTcpTestWaitMs).mResult, PlatTcpResult::Closed);
    // The first send may still leave; the peer's reset makes a later one fail, without SIGPIPE.
    const uint8_t byte = 1;
    PlatTcpResult result = PlatTcpResult::Done;
    for (int i = 0; i < 20 && result == PlatTcpResult::Done; ++i) {
        result = pair.client.Send(&byte, 1).mResult;
        if (result == PlatTcpResult::Done) {
            pair.client.Receive(got, sizeof got, 100);
        }
    }
    EXPECT_EQ(result, PlatTcpResult::Closed);

    PlatTcpSocket closed;
    // A socket that was never opened is Error, not Closed: there was no peer to lose.
    EXPECT_EQ(closed.Send(&byte, 1).mResult, PlatTcpResult::Error);
}

TEST(HostQueryTest, DottedTextsParseWithoutALookUp) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t address;
    };
    const Case cases[] = {
        {"10.0.0.1", true, 0x0A000001u}, {"127.1", true, 0x7F000001u}, {"255.255.255.255", true, 0xFFFFFFFFu},
        {"localhost", false, 0},         {"10.0.0.256", false, 0},     {"", false, 0},
    };
    for (const Case& c : cases) {
        uint32_t address = 0;
        EXPECT_EQ(PlatParseDottedIPv4(c.text, address), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(address, c.address) << c.text;
        }
    }
    uint32_t unused = 0;
    EXPECT_FALSE(PlatParseDottedIPv4(nullptr, unused));
}

TEST(HostQueryTest, InterfacesIncludeLoopback) {
    std::vector<uint32_t> addresses;
    ASSERT_TRUE(PlatListInterfaceIPv4(addresses));
    // The constant can be compared directly because the list is in host byte order.
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), kPlatLoopbackHost), addresses.end());
    std::string name;
    EXPECT_TRUE(PlatGetHostName(name));
    EXPECT_FALSE(name.empty());
}

} // namespace
