/*
 * Runs the TCP, listening and UDP ports against real loopback sockets, with the wall clock faked.
 * The fixture gives each test a listening port on a number the system picks; tests connect a port
 * to it, or a plain socket whose raw bytes play the peer. Ports move nothing by themselves, so a
 * test queues or writes bytes, runs updates until the expected condition shows, and then checks
 * messages, states and statuses. Timeouts and keep-alives are driven through Tick, whose number of
 * updates must match how often a stream port reads the clock.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/library/comm_buffer.h"
#include "net/library/datagram_buffers.h"
#include "net/library/tcp_listen_port.h"
#include "net/library/tcp_port.h"
#include "net/library/udp_port.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/fake_time_source.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Only differences from this value matter; it is large enough that putting the clock back an hour
// still leaves a positive time.
constexpr int64_t kPortStart = 1700000000;
// A frame header is 3 bytes, so the largest payload that fits is 4093: 3 + 4093 = 4096. Several
// tests use that exact size and would lose their meaning if this changed alone.
constexpr uint16_t kPortBuffer = 4096;
// The updates up to the interval pass without a look at the clock and the one after them takes it.
// Deriving the number from the port's constant keeps the timing tests right when the interval
// changes.
constexpr int kPortUpdatesPerReading = KvStreamPortBase::kClockReadInterval + 1;

// Port 0 asks the system for a free number when binding; the number it chose is then read from the
// port's local address.
KvAddress PortLoopback(int32_t kind, uint16_t port) {
    return KvAddress(kind, "127.0.0.1", port);
}

Bytes PortPayload(const KvCommBuffer& buffer) {
    return Bytes(buffer.Data(), buffer.Data() + buffer.Length());
}

// Loopback moves bytes within the call that sends them, but a connection can take a few rounds;
// the bound only keeps a broken port from hanging the test.
template <typename Done> bool PortPump(std::initializer_list<KvPort*> ports, Done done) {
    for (int round = 0; round < 20000; ++round) {
        // Asked before the updates and not again once it holds, so a condition may itself take a
        // message and takes exactly one.
        if (done()) {
            return true;
        }
        for (KvPort* port : ports) {
            port->Update();
        }
        std::this_thread::yield();
    }
    // The last round's updates may have brought the condition about, so it is asked once more
    // before giving up.
    return done();
}

class PortTest : public ::testing::Test {
protected:
    void SetUp() override {
        mClock.SetWallSeconds(kPortStart);
        mListen = std::make_unique<KvTcpListenPort>(PortLoopback(KvAddress::kTcpIp, 0));
        ASSERT_TRUE(mListen->IsValid());
        ASSERT_EQ(mListen->GetState(), kKvPortReady);
    }

    // Built from the bound port's number, since the address given to the constructor had port 0.
    // It needs mListen to be alive.
    KvAddress ListenAddress() const {
        return PortLoopback(KvAddress::kTcpIp, mListen->GetLocalAddress().GetPort());
    }

    // The caller must have started a connection already. The checks are EXPECT because a fatal
    // assertion needs a function that returns void; after a failure the result may be null.
    std::unique_ptr<KvTcpPort> AcceptOne() {
        std::unique_ptr<KvTcpPort> port;
        EXPECT_TRUE(PortPump({mListen.get()}, [&] { return mListen->IsPending(); }));
        EXPECT_TRUE(mListen->Accept(&port, kPortBuffer, kPortBuffer));
        EXPECT_EQ(mListen->GetStatus(), kKvPortOk);
        return port;
    }

    // A plain socket as the peer, so the test says exactly what the port receives; the port is
    // the accepted side.
    std::unique_ptr<KvTcpPort> AcceptRawPeer() {
        const PlatInetAddress where{kPlatLoopbackHost, mListen->GetLocalAddress().GetPort()};
        // The connect may still be in progress when it returns. The listening side is accepted
        // first, and only then is the raw socket's own result settled.
        const PlatTcpResult started = mRaw.Connect(where);
        EXPECT_TRUE(started == PlatTcpResult::InProgress || started == PlatTcpResult::Connected);
        std::unique_ptr<KvTcpPort> port = AcceptOne();
        EXPECT_EQ(mRaw.CheckConnect(2000), PlatTcpResult::Connected);
        return port;
    }

    // A failed ASSERT here leaves only this function, not the calling test. The byte count is
    // checked too, because a frame written in part would make later expectations meaningless.
    void RawSend(const Bytes& bytes) {
        const PlatTcpTransfer sent = mRaw.Send(bytes.data(), bytes.size());
        ASSERT_EQ(sent.mResult, PlatTcpResult::Done);
        ASSERT_EQ(sent.mBytes, bytes.size());
    }

    // Takes what has arrived so far and does not wait for more. An empty result means nothing was
    // there or the connection ended; the two are not told apart.
    Bytes RawDrain() {
        Bytes got;
        uint8_t chunk[65536];
        for (;;) {
            const PlatTcpTransfer in = mRaw.Receive(chunk, sizeof chunk, 0);
            if (in.mResult != PlatTcpResult::Done || in.mBytes == 0) {
                return got;
            }
            got.insert(got.end(), chunk, chunk + in.mBytes);
        }
    }

    // Moves the wall clock on and runs as many updates as hold exactly one reading of it (the
    // last of them, so what the reading queues leaves with the next tick).
    void Tick(KvDataPort& port, int64_t seconds) {
        // The clock moves before the updates, so the one reading among them sees the whole step at
        // once. That lets a test choose between many small steps and a single jump.
        mClock.SetWallSeconds(mClock.WallSeconds() + seconds);
        for (int i = 0; i < kPortUpdatesPerReading; ++i) {
            port.Update();
        }
    }

    // Declared first, so the clock is set up before the listening port and outlives it.
    TsFakeTimeSource mClock;
    std::unique_ptr<KvTcpListenPort> mListen;
    PlatTcpSocket mRaw;
};

TEST_F(PortTest, TwoTcpPortsExchangeMessagesInOrder) {
    KvTcpPort client(ListenAddress(), kPortBuffer, kPortBuffer);
    ASSERT_TRUE(client.IsValid());
    std::unique_ptr<KvTcpPort> server = AcceptOne();
    ASSERT_TRUE(server);
    // AcceptOne updates only the listening port. The client learns that it is connected through
    // its own updates, so it is pumped separately.
    ASSERT_TRUE(PortPump({&client}, [&] { return client.GetState() != kKvPortConnecting; }));
    ASSERT_EQ(client.GetState(), kKvPortConnected);
    ASSERT_EQ(server->GetState(), kKvPortConnected);

    KvAddress peer;
    ASSERT_TRUE(server->GetPeerAddress(&peer));
    EXPECT_EQ(peer.GetIPText(), KvString("127.0.0.1"));
    EXPECT_EQ(peer.GetPort(), client.GetLocalAddress().GetPort());
    EXPECT_EQ(server->GetMessageSource(), peer);
    EXPECT_FALSE(server->GetPeerAddress(nullptr));

    // The last message fills both 4096-byte buffers to the final byte with its header, which
    // checks the upper limit as well as order.
    const std::vector<Bytes> messages = {TsFromHex("0D 00"), TsFromHex("0E 00 01 02"), Bytes(4093, 0x77)};
    std::vector<Bytes> got;
    for (const Bytes& message : messages) {
        // Send only queues the message. The bytes leave and arrive during the pump below, which is
        // why both ports are in its list.
        ASSERT_TRUE(client.Send(kKvFrameDataFlags, static_cast<uint16_t>(message.size()), message.data()));
        EXPECT_EQ(client.GetStatus(), kKvPortOk);
        ASSERT_TRUE(PortPump({&client, server.get()}, [&] {
            KvCommBuffer in;
            if (!server->ReadMessage(&in)) {
                return false;
            }
            got.push_back(PortPayload(in));
            return true;
        }));
    }
    EXPECT_EQ(got, messages);
    KvCommBuffer none;
    EXPECT_FALSE(server->ReadMessage(&none));
    EXPECT_EQ(server->GetStatus(), kKvPortNoMessage);

    const Bytes reply = TsFromHex("10 00 AA");
    ASSERT_TRUE(server->Send(kKvFrameDataFlags, 3, reply.data()));
    KvCommBuffer in;
    ASSERT_TRUE(PortPump({&client, server.get()}, [&] { return client.ReadMessage(&in); }));
    EXPECT_EQ(PortPayload(in), reply);
}

TEST_F(PortTest, AcceptWithoutAPendingConnectionOrAnOutPointer) {
    std::unique_ptr<KvTcpPort> port;
    // Nothing has connected yet, so the refusal must come from the empty queue although the out
    // pointer is good.
    EXPECT_FALSE(mListen->Accept(&port, kPortBuffer, kPortBuffer));
    EXPECT_EQ(mListen->GetStatus(), kKvPortNothingToAccept);
    KvTcpPort client(ListenAddress(), kPortBuffer, kPortBuffer);
    ASSERT_TRUE(PortPump({mListen.get()}, [&] { return mListen->IsPending(); }));
    // Now a connection waits and only the pointer is missing. The refusal must not use up the
    // connection, which the last Accept proves by taking it.
    EXPECT_FALSE(mListen->Accept(nullptr, kPortBuffer, kPortBuffer));
    EXPECT_EQ(mListen->GetStatus(), kKvPortMissingArgument);
    EXPECT_TRUE(mListen->Accept(&port, kPortBuffer, kPortBuffer)) << "the connection still waits";
}

TEST_F(PortTest, ConnectToAClosedPortFails) {
    // The address is copied before the listening port goes, because ListenAddress reads it.
    // Destroying that port leaves a number with nobody listening on it.
    const KvAddress where = ListenAddress();
    mListen.reset();
    KvTcpPort client(where, kPortBuffer, kPortBuffer);
    // A refused connection does not make the port invalid: construction succeeds and the refusal
    // shows in the state after some updates.
    ASSERT_TRUE(client.IsValid());
    ASSERT_TRUE(PortPump({&client}, [&] { return client.GetState() != kKvPortConnecting; }));
    EXPECT_EQ(client.GetState(), kKvPortFailed);
    EXPECT_FALSE(client.IsOpen());
}

TEST_F(PortTest, OnlyTcpAddressesWithAPortAreConnected) {
    // Each address has a single fault: the first has a usable number but the wrong kind, the
    // second the right kind but port 0. Port 0 is fine for listening, so the third fails for its
    // kind.
    EXPECT_FALSE(KvTcpPort(PortLoopback(KvAddress::kUdp, 2349), kPortBuffer, kPortBuffer).IsValid());
    EXPECT_FALSE(KvTcpPort(PortLoopback(KvAddress::kTcpIp, 0), kPortBuffer, kPortBuffer).IsValid());
    EXPECT_FALSE(KvTcpListenPort(PortLoopback(KvAddress::kUdp, 0)).IsValid());
}

TEST_F(PortTest, APeerThatClosesClosesThePort) {
    std::unique_ptr<KvTcpPort> port = AcceptRawPeer();
    mRaw.Close();
    ASSERT_TRUE(PortPump({port.get()}, [&] { return port->GetState() != kKvPortConnected; }));
    EXPECT_EQ(port->GetState(), kKvPortClosed);
    EXPECT_FALSE(port->IsOpen());
}

// What a peer writes decides whether the connection goes on: a stream that cannot be framed
// closes it at the next update, rather than leaving it stuck or silent until it times out.
TEST_F(PortTest, BytesThePortCannotFrameCloseIt) {
    struct Case {
        const char* name;
        const char* bytes;
        int32_t state;
    };
    // In the good case 42 marks data with a length, 02 00 is length 2, low byte first, and 0D 00
    // is the payload. In the last case FE 0F is 4094, and with the header 4097 bytes, one more
    // than the buffer holds; the header alone is enough to refuse it.
    const Case cases[] = {
        {"data", "42 02 00 0D 00", kKvPortConnected},
        {"reserved bit", "44 01 00 AA", kKvPortClosed},
        {"no known kind", "02 01 00 AA", kKvPortClosed},
        {"length beyond the buffer", "42 FE 0F", kKvPortClosed},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::unique_ptr<KvTcpPort> port = AcceptRawPeer();
        RawSend(TsFromHex(test.bytes));
        KvCommBuffer in;
        ASSERT_TRUE(PortPump({port.get()}, [&] {
            return port->GetState() != kKvPortConnected || port->GetReceiveBuffer().Count() > 0;
        }));
        // One more update after the pump: a good message waiting to be read must not close the
        // port.
        port->Update();
        EXPECT_EQ(port->GetState(), test.state);
        if (test.state == kKvPortConnected) {
            ASSERT_TRUE(port->ReadMessage(&in));
            EXPECT_EQ(TsHex(PortPayload(in)), "0D 00");
        }
        // The raw socket is shared by all cases and must be closed before the next one connects it
        // again.
        mRaw.Close();
    }
}

TEST_F(PortTest, ASilentPeerIsClosedAfterFiveMinutes) {
    std::unique_ptr<KvTcpPort> port = AcceptRawPeer();
    // Sixty steps of 5 seconds reach exactly 300, where the port must still be connected; the step
    // to 305 closes it. The steps are small so that they count as silence and not as a stalled
    // loop.
    for (int64_t elapsed = 5; elapsed <= 300; elapsed += 5) {
        Tick(*port, 5);
        ASSERT_EQ(port->GetState(), kKvPortConnected) << elapsed << " s";
        // Empties what the port sent. Reading at the peer sends no message, so it does not end the
        // silence.
        RawDrain();
    }
    Tick(*port, 5);
    EXPECT_EQ(port->GetState(), kKvPortClosed);
}

TEST_F(PortTest, APeerSendingOnlyKeepAlivesStays) {
    std::unique_ptr<KvTcpPort> port = AcceptRawPeer();
    // Runs to 900 seconds, three times the silence limit, with one keep-alive every 10 seconds.
    // Each is written before the tick, so that tick's updates can receive it.
    for (int64_t elapsed = 5; elapsed <= 900; elapsed += 5) {
        if (elapsed % 10 == 0) {
            RawSend({kKvFrameKeepAlive});
        }
        Tick(*port, 5);
        ASSERT_EQ(port->GetState(), kKvPortConnected) << elapsed << " s";
        EXPECT_EQ(port->GetReceiveBuffer().Count(), 0) << "keep-alives are skipped";
        RawDrain();
    }
}

TEST_F(PortTest, AStalledLoopClosesNothing) {
    std::unique_ptr<KvTcpPort> port = AcceptRawPeer();
    // A single step of 290 seconds is a jump. It queues a keep-alive, which the next tick sends
    // and the drain removes, so the loop below starts with an empty stream.
    Tick(*port, 290);
    EXPECT_EQ(port->GetState(), kKvPortConnected);
    Tick(*port, 1);
    RawDrain();
    // Six rounds of 61 seconds after the first 291 make 657 seconds without a byte from the peer.
    // That is past the 300-second limit, yet the port stays because jumps are not counted as
    // silence.
    for (int stall = 0; stall < 6; ++stall) {
        Tick(*port, 60);
        ASSERT_EQ(port->GetState(), kKvPortConnected);
        // The keep-alive is queued by the last update of the jump, so it takes another tick to
        // reach the peer.
        Tick(*port, 1);
        EXPECT_EQ(TsHex(RawDrain()), "20") << "a jump sends a keep-alive";
    }
    // The clock put back is a jump too.
    Tick(*port, -3600);
    EXPECT_EQ(port->GetState(), kKvPortConnected);
}

TEST_F(PortTest, KeepAlivesLeaveAboutEveryTenSeconds) {
    std::unique_ptr<KvTcpPort> port = AcceptRawPeer();
    std::vector<int64_t> arrivals;
    for (int64_t elapsed = 1; elapsed <= 60; ++elapsed) {
        Tick(*port, 1);
        for (const uint8_t byte : RawDrain()) {
            EXPECT_EQ(byte, kKvFrameKeepAlive);
            arrivals.push_back(elapsed);
        }
    }
    // With 11 seconds between arrivals, four of them span 33 seconds and fit easily into the 60.
    // The check also keeps the loop below from passing on an empty list.
    ASSERT_GE(arrivals.size(), 4u);
    for (size_t i = 1; i < arrivals.size(); ++i) {
        // A keep-alive is queued at the reading 10 seconds after the last send and leaves with the
        // next tick, one second later: 10 + 1 = 11.
        EXPECT_EQ(arrivals[i] - arrivals[i - 1], 11);
    }
}

TEST_F(PortTest, NoKeepAliveJoinsBytesWaitingToBeSent) {
    std::unique_ptr<KvTcpPort> port = AcceptRawPeer();
    // The peer reads nothing until the socket takes no more.
    const Bytes message(4093, 0x42);
    // Each frame is 4096 bytes, the whole send buffer, so a Send succeeds only while nothing is
    // pending. The loop stops at the first frame the socket did not take in full; the bound ends
    // it if that never happens.
    for (int i = 0; i < 200000 && port->GetPendingSendCount() == 0; ++i) {
        ASSERT_TRUE(port->Send(kKvFrameDataFlags, 4093, message.data()));
        port->Update();
    }
    ASSERT_GT(port->GetPendingSendCount(), 0);
    // Thirty seconds pass in all, enough for a keep-alive to be due. Its byte must not be queued
    // behind a frame that is still partly unsent.
    Tick(*port, 20);
    Tick(*port, 5);
    Tick(*port, 5);
    ASSERT_EQ(port->GetState(), kKvPortConnected);
    // Every byte the peer now reads belongs to the data messages.
    Bytes stream;
    // Draining the peer makes room in the socket, and the port's updates then push out the rest.
    // Both must be empty, since the last bytes can still be on their way after the port has handed
    // them over.
    ASSERT_TRUE(PortPump({port.get()}, [&] {
        const Bytes more = RawDrain();
        stream.insert(stream.end(), more.begin(), more.end());
        return port->GetPendingSendCount() == 0 && more.empty();
    }));
    // A single stray keep-alive byte would break the multiple of 4096 or shift the headers checked
    // below. FD 0F is 4093, low byte first.
    ASSERT_EQ(stream.size() % 4096, 0u);
    for (size_t at = 0; at < stream.size(); at += 4096) {
        ASSERT_EQ(TsHex(Bytes(stream.begin() + static_cast<std::ptrdiff_t>(at),
                              stream.begin() + static_cast<std::ptrdiff_t>(at) + 3)),
                  "42 FD 0F");
    }
    // Once it is empty, the keep-alive follows 10 seconds after the last send.
    Tick(*port, 5);
    EXPECT_TRUE(RawDrain().empty());
    Tick(*port, 5);
    // The tick before reached 10 seconds and queued the keep-alive; this one carries it out.
    Tick(*port, 1);
    EXPECT_EQ(TsHex(RawDrain()), "20");
}

TEST_F(PortTest, UdpPortsCarryMessagesWithTheirSenders) {
    KvUdpPort a(PortLoopback(KvAddress::kUdp, 0), kPortBuffer, kPortBuffer);
    KvUdpPort b(PortLoopback(KvAddress::kUdp, 0), kPortBuffer, kPortBuffer);
    ASSERT_TRUE(a.IsValid());
    ASSERT_TRUE(b.IsValid());
    EXPECT_EQ(b.GetState(), kKvPortReady);
    PlatUdpSocket raw;
    ASSERT_TRUE(raw.Open(PlatInetAddress{kPlatLoopbackHost, 0}));
    const PlatInetAddress bSocket{kPlatLoopbackHost, b.GetLocalAddress().GetPort()};

    // The same frame layout as on a stream, but without the four leading bytes that the next
    // datagram has. The port drops it, so of three datagrams sent only two are counted.
    const Bytes unsigned_ = TsFromHex("42 02 00 0D 00");
    const Bytes signedByRaw = TsFromHex("C0 DE F1 11 42 01 00 EE");
    ASSERT_TRUE(raw.SendTo(bSocket, unsigned_.data(), unsigned_.size()));
    const Bytes packet = TsFromHex("0D 00");
    ASSERT_TRUE(a.SendTo(PortLoopback(KvAddress::kUdp, bSocket.mPort), kKvFrameDataFlags, 2, packet.data()));
    EXPECT_EQ(a.GetStatus(), kKvPortOk);
    EXPECT_EQ(a.GetPendingSendCount(), 0) << "a datagram leaves at once";
    ASSERT_TRUE(raw.SendTo(bSocket, signedByRaw.data(), signedByRaw.size()));
    ASSERT_TRUE(PortPump({&b}, [&] { return b.GetReceiveBuffer().Count() == 2; }));

    KvCommBuffer in;
    // The source belongs to the oldest waiting message, so it is asked for before the read. After
    // the read it names the sender of the next one.
    EXPECT_EQ(b.GetMessageSource().GetPort(), a.GetLocalAddress().GetPort());
    EXPECT_EQ(b.GetMessageSource().GetKind(), KvAddress::kUdp);
    ASSERT_TRUE(b.ReadMessage(&in));
    EXPECT_EQ(TsHex(PortPayload(in)), "0D 00");
    EXPECT_EQ(b.GetMessageSource().GetPort(), raw.GetLocalAddress().mPort);
    ASSERT_TRUE(b.ReadMessage(&in));
    EXPECT_EQ(TsHex(PortPayload(in)), "EE");
    EXPECT_FALSE(b.ReadMessage(&in));
    EXPECT_EQ(b.GetStatus(), kKvPortNoMessage);
    KvAddress peer;
    EXPECT_FALSE(b.GetPeerAddress(&peer)) << "a datagram port has no one peer";
}

TEST_F(PortTest, AUdpPortTakesABoundedNumberOfDatagramsPerUpdate) {
    KvUdpPort port(PortLoopback(KvAddress::kUdp, 0), kPortBuffer, kPortBuffer);
    PlatUdpSocket raw;
    ASSERT_TRUE(raw.Open(PlatInetAddress{kPlatLoopbackHost, 0}));
    const PlatInetAddress to{kPlatLoopbackHost, port.GetLocalAddress().GetPort()};
    const Bytes datagram = TsFromHex("C0 DE F1 11 42 02 00 0D 00");
    // All hundred are waiting before the first update. At 9 bytes each they come to 900, far below
    // the buffer size, so what stops the first update is its own limit.
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(raw.SendTo(to, datagram.data(), datagram.size()));
    }
    port.Update();
    EXPECT_EQ(port.GetReceiveBuffer().Count(), KvUdpPort::kMaxDatagramsPerUpdate);
    port.Update();
    // Two updates are enough only while the limit is at least 50; lowering it below that needs
    // another update here.
    EXPECT_EQ(port.GetReceiveBuffer().Count(), 100);
}

TEST_F(PortTest, SendStatusesAsATable) {
    KvUdpPort udp(PortLoopback(KvAddress::kUdp, 0), kPortBuffer, kPortBuffer);
    KvUdpPort closed(PortLoopback(KvAddress::kUdp, 0), kPortBuffer, kPortBuffer);
    closed.Close();
    EXPECT_EQ(closed.GetState(), kKvPortClosed);
    // Never accepted or updated: the refusal of SendTo does not depend on the connection's state.
    KvTcpPort tcp(ListenAddress(), kPortBuffer, kPortBuffer);
    const KvAddress udpTo = PortLoopback(KvAddress::kUdp, udp.GetLocalAddress().GetPort());
    const Bytes big(4090, 1);
    const uint8_t byte = 1;
    struct Case {
        const char* name;
        KvDataPort& port;
        bool to;
        KvAddress destination;
        uint16_t count;
        int32_t status;
    };
    // The rows run in order on shared ports. The successful send comes last, which shows that
    // earlier refusals leave the UDP port usable and that their status is replaced.
    const Case cases[] = {
        {"TCP has no SendTo", tcp, true, ListenAddress(), 1, kKvPortNotOffered},
        {"UDP has no Send", udp, false, {}, 1, kKvPortNotOffered},
        {"UDP to a TCP/IP address", udp, true, PortLoopback(KvAddress::kTcpIp, 2349), 1,
         kKvPortNotUdpDestination},
        {"UDP to port 0", udp, true, PortLoopback(KvAddress::kUdp, 0), 1, kKvPortNotUdpDestination},
        {"UDP to nowhere", udp, true, KvAddress(), 1, kKvPortNotUdpDestination},
        {"UDP message larger than a datagram", udp, true, udpTo, 4090, kKvPortCannotSend},
        {"UDP port closed", closed, true, udpTo, 1, kKvPortCannotSend},
        {"UDP sent", udp, true, udpTo, 1, kKvPortOk},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Only the oversized row needs more than one byte, so the count alone picks the source.
        const uint8_t* bytes = test.count > 1 ? big.data() : &byte;
        const bool sent = test.to ? test.port.SendTo(test.destination, kKvFrameDataFlags, test.count, bytes)
                                  : test.port.Send(kKvFrameDataFlags, test.count, bytes);
        EXPECT_EQ(sent, test.status == kKvPortOk);
        EXPECT_EQ(test.port.GetStatus(), test.status);
    }
}

TEST_F(PortTest, SocketFailuresAreLoggedWithTheirErrorNumber) {
    // Capturing begins after SetUp, and exactly two messages are expected: one for each bind that
    // fails below.
    TsLogCapture log;
    KvUdpPort first(PortLoopback(KvAddress::kUdp, 0), kPortBuffer, kPortBuffer);
    // The first port stays alive and holds this number, so the second bind to it must fail. The
    // fixture's listening port does the same for TCP.
    const uint16_t taken = first.GetLocalAddress().GetPort();
    KvUdpPort second(PortLoopback(KvAddress::kUdp, taken), kPortBuffer, kPortBuffer);
    EXPECT_FALSE(second.IsValid());
    KvTcpListenPort again(PortLoopback(KvAddress::kTcpIp, mListen->GetLocalAddress().GetPort()));
    EXPECT_FALSE(again.IsValid());
    // The number differs between platforms, so the expected text is built from the constant.
    const std::string inUse = std::to_string(EADDRINUSE);
    ASSERT_EQ(log.Messages().size(), 2u) << log.Text();
    EXPECT_EQ(log.Messages()[0], "Pontil: UDP bind() error " + inUse +
                                     " binding to UDP address of 127.0.0.1 Port " + std::to_string(taken) +
                                     "\n");
    EXPECT_EQ(log.Messages()[1], "Pontil: TCP/IP listening port bind() error " + inUse + "\n");
}

} // namespace
