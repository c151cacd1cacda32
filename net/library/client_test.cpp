/*
 * Drives a client over real loopback sockets against a server the test plays by hand, with time
 * under a fake clock. ClRawServer frames packets and picks announcements apart byte by byte,
 * ClPump runs updates until a condition holds, and ClConnected joins the two in the order a
 * session needs: connect, accept, then welcome. The tests read the outcome from the lists the
 * scripted client keeps of its hooks and packets, and from the raw server's datagram socket.
 */
#include "net/library/client.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "net/library/comm_buffer.h"
#include "net/library/control_packets.h"
#include "net/library/tcp_ip_protocol.h"
#include "platform/sockets/tcp_socket.h"
#include "platform/sockets/udp_socket.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/net/scripted_client.h"
#include "testsupport/platform/fake_time_source.h"

namespace {

using Bytes = std::vector<uint8_t>;

// KvClient takes its protocol by reference, so this stands at namespace scope, where it outlives
// the clients built on it.
const KvTcpIpProtocol kClDatagrams("127.0.0.1", true);

// A server the test plays by hand: a listening socket, and a datagram socket on the same port
// where the client's announcements arrive.
class ClRawServer {
public:
    // Port 0 lets the system pick a free port. The datagram socket then binds the same number,
    // which works because TCP and UDP have separate port spaces.
    ClRawServer() {
        EXPECT_TRUE(mListener.Open(PlatInetAddress{kPlatLoopbackHost, 0}));
        EXPECT_TRUE(mDatagrams.Open(PlatInetAddress{kPlatLoopbackHost, mListener.GetLocalAddress().mPort}));
    }
    KvAddress Address() const {
        return KvAddress(KvAddress::kTcpIp, "127.0.0.1", mListener.GetLocalAddress().mPort);
    }
    bool Accept() { return mListener.Accept(mPeer, 1000) == PlatTcpResult::Done; }
    // Builds the stream's frame by hand: the byte 0x42, the body's length as a little-endian u16,
    // then the body. A body of 300 bytes (0x012C) is preceded by 42 2C 01.
    void SendPacket(const KvPacket& packet) {
        KvCommBuffer out;
        ASSERT_TRUE(packet.Write(out));
        Bytes frame{0x42, static_cast<uint8_t>(out.Length()), static_cast<uint8_t>(out.Length() >> 8)};
        frame.insert(frame.end(), out.Data(), out.Data() + out.Length());
        ASSERT_EQ(mPeer.Send(frame.data(), frame.size()).mBytes, frame.size());
    }
    // The datagram announcements that arrived, by the id they carry.
    std::vector<int8_t> TakeAnnouncements() {
        std::vector<int8_t> ids;
        Bytes buffer(2048);
        PlatInetAddress from;
        // Empties the socket, so a later call reports only what arrived after this one.
        for (;;) {
            const PlatUdpReceive got = mDatagrams.ReceiveFrom(buffer.data(), buffer.size(), from, 0);
            if (got.mKind != PlatUdpReceive::Kind::Datagram) {
                return ids;
            }
            // Signature, frame head, type 13, the id.
            EXPECT_EQ(TsHex(Bytes(buffer.begin(), buffer.begin() + 9)), "C0 DE F1 11 42 03 00 0D 00");
            // Four bytes of signature, three of frame head and two of type come first, so the id
            // is the tenth byte.
            ids.push_back(static_cast<int8_t>(buffer[9]));
        }
    }
    PlatTcpSocket& Peer() { return mPeer; }

private:
    PlatTcpListener mListener;
    PlatUdpSocket mDatagrams;
    PlatTcpSocket mPeer;
};

// Updates until the condition holds, at most `updates` times.
bool ClPump(KvEndPoint& endPoint, const std::function<bool()>& done, int updates = 200) {
    // The condition is tested before each update and once more at the end, so it must have no side
    // effects. One that holds already costs no update.
    for (int i = 0; i < updates && !done(); ++i) {
        endPoint.Update();
    }
    return done();
}

// Connected to the raw server, and optionally welcomed.
struct ClConnected {
    explicit ClConnected(const KvNetProtocol& protocol = kClDatagrams) : mClient(protocol) {}
    // A failed ASSERT leaves only this helper; the calling test goes on with the failure recorded.
    void Connect() {
        ASSERT_TRUE(mClient.Connect(mServer.Address()));
        ASSERT_TRUE(ClPump(mClient, [&] {
            return mClient.GetReliable() && mClient.GetReliable()->HasPort() &&
                   mClient.GetReliable()->GetPort()->GetState() == kKvPortConnected;
        }));
        // The system completes the handshake for a listening socket by itself, so the client can
        // be connected before the server accepts.
        ASSERT_TRUE(mServer.Accept());
    }
    void Welcome(int8_t id, bool datagrams) {
        mServer.SendPacket(KvWelcomePacket(id, datagrams));
        ASSERT_TRUE(ClPump(mClient, [&] { return mClient.GetLocalId() == id; }));
    }
    // Members are built in this order and destroyed in reverse: the clock exists before the server
    // and the client and outlives both.
    TsFakeTimeSource mClock{1000000000ull};
    ClRawServer mServer;
    TsScriptedClient mClient;
};

TEST(ClientTest, ConnectTwiceOrToNoAddressFails) {
    TsScriptedClient client(kClDatagrams);
    EXPECT_FALSE(client.Connect(KvAddress()));
    EXPECT_FALSE(client.IsOpen());
    EXPECT_FALSE(client.Connect(KvAddress(KvAddress::kUdp, "127.0.0.1", 2349))) << "a stream goes to TCP/IP";
    ClConnected connected;
    // No update has run yet, so the second call meets a stream that is still being set up.
    ASSERT_TRUE(connected.mClient.Connect(connected.mServer.Address()));
    EXPECT_FALSE(connected.mClient.Connect(connected.mServer.Address())) << "while connecting";
    connected.mClient.Close();
    connected.Connect();
    KvConnection* reliable = connected.mClient.GetReliable();
    EXPECT_FALSE(connected.mClient.Connect(connected.mServer.Address())) << "while connected";
    EXPECT_EQ(connected.mClient.GetReliable(), reliable) << "nothing changed";
}

TEST(ClientTest, WithoutAWelcomeEverySendIsRefusedButPacketsAreHandled) {
    ClConnected c;
    c.Connect();
    const TsValuePacket value(5);
    // The stream is up, but a send also needs the id that only the welcome gives.
    EXPECT_FALSE(c.mClient.Send(&value, kKvClientServer));
    c.mServer.SendPacket(TsValuePacket(77));
    ASSERT_TRUE(ClPump(c.mClient, [&] { return !c.mClient.mHeard.empty(); }));
    EXPECT_EQ(c.mClient.mHeard[0].mValue, 77u);
    EXPECT_EQ(c.mClient.mHeard[0].mKind, kKvPacketServer);
    EXPECT_FALSE(c.mClient.Send(&value, kKvClientServer));
    EXPECT_TRUE(c.mClient.mConnected.empty());

    // A close before the welcome is a failed connect.
    c.mServer.Peer().Close();
    ASSERT_TRUE(ClPump(c.mClient, [&] { return !c.mClient.IsOpen(); }));
    EXPECT_EQ(c.mClient.mFailed, (std::vector<int32_t>{-1}));
    EXPECT_TRUE(c.mClient.mDisconnected.empty());
}

TEST(ClientTest, TheWelcomeGivesTheIdAndSendsGoOnlyToTheServer) {
    ClConnected c;
    c.Connect();
    c.Welcome(7, false);
    EXPECT_EQ(c.mClient.mConnected, (std::vector<int8_t>{kKvClientServer}));
    const TsValuePacket value(5);
    const struct {
        int8_t id;
        bool sent;
    } cases[] = {{kKvClientServer, true}, {0, false}, {1, false}, {7, false}, {kKvClientNone, false}};
    // Only the server can be addressed: ids 0 and 1, the client's own id 7 and the none value are
    // all refused.
    for (const auto& k : cases) {
        EXPECT_EQ(c.mClient.Send(&value, k.id), k.sent) << int(k.id);
    }
    EXPECT_FALSE(c.mClient.Send(nullptr, kKvClientServer));
    EXPECT_FALSE(c.mClient.SendUnreliable(&value, kKvClientServer)) << "a client sends no datagrams";

    // Without the datagram flag there is no datagram connection and no announcement.
    EXPECT_EQ(c.mClient.GetUnreliable(), nullptr);
    EXPECT_FALSE(c.mClient.UsesUnreliable());
    // 600 updates and 600 fake seconds go well past the 240 updates and 60 seconds that space
    // announcements, so one sent by mistake would show up.
    for (int i = 0; i < 600; ++i) {
        c.mClient.Update();
        c.mClock.AdvanceMs(1000);
    }
    EXPECT_TRUE(c.mServer.TakeAnnouncements().empty());

    // A second welcome changes nothing.
    c.mServer.SendPacket(KvWelcomePacket(9, true));
    // The condition never holds, so exactly five updates run to give the packet its chance; the
    // false result is expected and dropped.
    ClPump(
        c.mClient, [] { return false; }, 5);
    EXPECT_EQ(c.mClient.GetLocalId(), 7);
    EXPECT_EQ(c.mClient.GetUnreliable(), nullptr);

    // The server closing the stream of a welcomed client is a disconnection.
    c.mServer.Peer().Close();
    ASSERT_TRUE(ClPump(c.mClient, [&] { return !c.mClient.IsOpen(); }));
    EXPECT_EQ(c.mClient.mDisconnected, (std::vector<int8_t>{kKvClientServer}));
    EXPECT_TRUE(c.mClient.mFailed.empty());
    EXPECT_EQ(c.mClient.GetLocalId(), kKvClientNone);
}

TEST(ClientTest, TheFirstAnnouncementLeavesAtOnceAndLaterOnesAMinuteApart) {
    ClConnected c;
    // The gaps below are measured in wall seconds, so the wall clock gets a fixed start before the
    // client connects.
    c.mClock.SetWallSeconds(1700000000);
    c.Connect();
    c.Welcome(3, true);
    ASSERT_NE(c.mClient.GetUnreliable(), nullptr);
    EXPECT_TRUE(c.mClient.GetUnreliable()->IsFiltering()) << "datagrams only from the server's host";
    // The welcome's own update already sent it.
    c.mClient.Update();
    // Exactly one, although a further update has run. Taking it also empties the socket, so the
    // loop below records only later ones.
    EXPECT_EQ(c.mServer.TakeAnnouncements(), (std::vector<int8_t>{3}));

    // A steady stream of updates, a tenth of a second apart: one announcement a minute. (The
    // scripted server sends nothing, so the stream is dropped as silent after five minutes.)
    std::vector<int64_t> sentAt;
    // 2900 steps of 100 ms make 290 seconds, just short of the five minutes. A look at the clock
    // every 241 updates is one every 24.1 seconds, so looks fall 24.1, 48.2 and 72.3 seconds after
    // an announcement, and the third is the first past 60. Gaps of about 72 seconds leave room for
    // three.
    for (int i = 0; i < 2900; ++i) {
        c.mClock.AdvanceMs(100);
        c.mClient.Update();
        if (!c.mServer.TakeAnnouncements().empty()) {
            sentAt.push_back(c.mClock.WallSeconds());
        }
    }
    ASSERT_GE(sentAt.size(), 3u);
    for (size_t i = 1; i < sentAt.size(); ++i) {
        EXPECT_GE(sentAt[i] - sentAt[i - 1], 60) << i;
        // An announcement that falls due just after a look waits up to 24.1 seconds for the next
        // one, hence the 25.
        EXPECT_LE(sentAt[i] - sentAt[i - 1], 60 + 25) << "tested every 241st update";
    }
}

TEST(ClientTest, MoveToHandsTheLiveConnectionOver) {
    ClConnected c;
    EXPECT_EQ(c.mClient.MoveTo(&c.mClient), &c.mClient) << "onto itself";
    EXPECT_EQ(c.mClient.MoveTo(nullptr), &c.mClient);
    c.Connect();
    c.Welcome(4, false);
    KvConnection* reliable = c.mClient.GetReliable();
    EXPECT_EQ(c.mClient.MoveTo(&c.mClient), &c.mClient);
    EXPECT_EQ(c.mClient.GetReliable(), reliable) << "onto itself changes nothing";
    EXPECT_EQ(c.mClient.GetLocalId(), 4);

    // Declared after c, so it is destroyed before c and its clock.
    TsScriptedClient next(kClDatagrams);
    EXPECT_EQ(c.mClient.MoveTo(&next), &next);
    // The same connection object has changed owner; the stream was not opened anew.
    EXPECT_EQ(next.GetReliable(), reliable);
    EXPECT_EQ(next.GetLocalId(), 4);
    // The welcome reached the old client, so the new one is told through its own hook that it is
    // connected.
    EXPECT_EQ(next.mConnected, (std::vector<int8_t>{kKvClientServer}));
    EXPECT_FALSE(c.mClient.IsOpen());
    EXPECT_EQ(c.mClient.GetLocalId(), kKvClientNone);
    const TsValuePacket value(1);
    EXPECT_TRUE(next.Send(&value, kKvClientServer));
}

} // namespace
