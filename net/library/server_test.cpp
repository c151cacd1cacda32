/*
 * Exercises KvServer from both ends: fake ports without sockets for slots, rotation, sends by id
 * and the waiting line, real loopback sockets for welcomes, datagrams, accepting, bad input and
 * moves. TsRecordingServer keeps what its hooks report in mConnected and mDisconnected and the
 * packets it handled in mHeard, and the tests read those lists back. End points do not run by
 * themselves: a test has to call Update, directly or through SvPump, on both ends before it checks
 * what arrived.
 */
#include "net/library/server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/library/comm_buffer.h"
#include "net/library/control_packets.h"
#include "net/library/tcp_ip_protocol.h"
#include "platform/sockets/tcp_socket.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/net/fake_data_port.h"
#include "testsupport/net/scripted_client.h"
#include "testsupport/platform/fake_time_source.h"

namespace {

using Bytes = std::vector<uint8_t>;

const KvTcpIpProtocol kSvDatagrams("127.0.0.1", true);
const KvTcpIpProtocol kSvStreamsOnly("127.0.0.1", false);

// Clients taken in on ports without sockets.
class ServerSlotTest : public ::testing::Test {
protected:
    // The server is not started here, so IsOpen rests on the client count alone and Update does
    // nothing before the first Take.
    ServerSlotTest() : mServer(kSvStreamsOnly) {}
    TsFakeDataPort* Take() {
        auto port = std::make_unique<TsFakeDataPort>(false, KvAddress(KvAddress::kTcpIp, "10.0.0.1", 4000));
        // Taken before the port moves into the server, which owns it from then on. The pointer is
        // good only while the client's slot is filled, since clearing the slot destroys the port
        // too.
        TsFakeDataPort* raw = port.get();
        mServer.AcceptPort(std::move(port));
        mPorts.push_back(raw);
        return raw;
    }
    TsRecordingServer mServer;
    std::vector<TsFakeDataPort*> mPorts;
};

TEST_F(ServerSlotTest, FortyEightClientsTakeTheSlotsAndAFortyNinthIsClosedAtOnce) {
    for (int i = 0; i < KvServer::kMaxSlots; ++i) {
        Take();
    }
    EXPECT_EQ(mServer.GetClientCount(), 48);
    ASSERT_EQ(mServer.mConnected.size(), 48u);
    EXPECT_EQ(mServer.mConnected.front(), 1);
    EXPECT_EQ(mServer.mConnected.back(), 48);
    // A packet sent stays queued in the connection until an update hands it to the port. Index 4
    // is the fifth client taken, so id 5.
    mServer.Update();
    EXPECT_EQ(TsHex(mPorts[4]->TakeSent()), "42 04 00 0E 00 05 00") << "the welcome: id 5, no datagrams";

    EXPECT_EQ(mServer.AcceptPort(std::make_unique<TsFakeDataPort>(false, KvAddress())), 0)
        << "accepted, closed and destroyed";
    EXPECT_EQ(mServer.GetClientCount(), 48);
    EXPECT_EQ(mServer.mConnected.size(), 48u);
}

TEST_F(ServerSlotTest, ClientsAreHandledInARotatingOrder) {
    for (int i = 0; i < 7; ++i) {
        Take();
    }
    // Ids 3 and 7 remain, at indices 2 and 6. GetNextSlot speaks of indices, one below the ids.
    for (const int8_t id : {int8_t{1}, int8_t{2}, int8_t{4}, int8_t{5}, int8_t{6}}) {
        mServer.DisconnectClient(id);
    }
    ASSERT_EQ(mServer.GetClientCount(), 2);
    ASSERT_EQ(mServer.GetNextSlot(), 0);
    for (int round = 0; round < 2; ++round) {
        mPorts[2]->Arrive(TsFromHex("58 02 03 00 00 00"));
        mPorts[6]->Arrive(TsFromHex("58 02 07 00 00 00"));
        // The first pass starts at 0, meets 2 and makes it the next start; the second starts at 2
        // and meets 6.
        mServer.Update();
    }
    ASSERT_EQ(mServer.mHeard.size(), 4u);
    EXPECT_EQ(mServer.mHeard[0].mKind, 3) << "slot 3 before slot 7";
    EXPECT_EQ(mServer.mHeard[1].mKind, 7);
    EXPECT_EQ(mServer.mHeard[2].mKind, 3) << "the second pass starts at slot 3";
    EXPECT_EQ(mServer.mHeard[3].mKind, 7);
    EXPECT_EQ(mServer.GetNextSlot(), 6);
    // From 6 the walk wraps past 47 to 0 and meets 2 first.
    mServer.Update();
    EXPECT_EQ(mServer.GetNextSlot(), 2) << "and turns back";
}

TEST_F(ServerSlotTest, SendsNameClientsById) {
    for (int i = 0; i < 9; ++i) {
        Take();
    }
    mServer.DisconnectClient(5);
    mServer.Update();
    for (size_t i = 0; i < mPorts.size(); ++i) {
        // Client 5's port was destroyed with its slot, so its pointer in the list must not be
        // used. The others are drained of their welcomes, so that bytes seen later are those of
        // the value.
        if (i != 4) {
            mPorts[i]->TakeSent();
        }
    }
    const TsValuePacket value(1);
    KvClientIdSet ids;
    // 5 lies between two connected ids, so a loop that stopped at the first failure would leave 9
    // without the packet.
    for (const int8_t id : {int8_t{9}, int8_t{2}, int8_t{5}}) {
        ids.Insert(id);
    }
    EXPECT_FALSE(mServer.SendToSet(&value, ids));
    mServer.Update();
    EXPECT_FALSE(mPorts[1]->TakeSent().empty()) << "2 first";
    EXPECT_FALSE(mPorts[8]->TakeSent().empty()) << "9 is sent to though 5 failed";
    EXPECT_TRUE(mServer.SendToSet(&value, KvClientIdSet())) << "an empty set";

    // 0 is the host's own player, 5 has left, 10 has not joined, and -1 and 49 lie outside the
    // slots.
    const struct {
        int8_t id;
        bool sent;
    } cases[] = {{0, true}, {1, true}, {5, false}, {10, false}, {-1, false}, {49, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(mServer.Send(&value, c.id), c.sent) << int(c.id);
    }
    EXPECT_FALSE(mServer.Send(nullptr, 0)) << "no packet";
    EXPECT_EQ(mServer.GetClientText(1).rfind("KvConnection (1)", 0), 0u) << mServer.GetClientText(1);
    EXPECT_EQ(mServer.GetClientText(5), "Non-Client ID");
}

TEST_F(ServerSlotTest, DisconnectingKeepsTheCountToTheSlotsInUse) {
    for (int i = 0; i < 3; ++i) {
        Take();
    }
    for (const int8_t id : {int8_t{0}, int8_t{-1}, int8_t{49}}) {
        mServer.DisconnectClient(id);
    }
    EXPECT_EQ(mServer.GetClientCount(), 3);
    EXPECT_TRUE(mServer.mDisconnected.empty());

    mServer.DisconnectClient(2);
    EXPECT_EQ(mServer.GetClientCount(), 2);
    EXPECT_EQ(mServer.mDisconnected, (std::vector<int8_t>{2}));

    // A port that closed between two updates: the slot goes, and the count with it.
    mPorts[0]->Close();
    // The slot is still in use but ConnectedSlot finds no connected port, so DisconnectClient
    // skips the hook and goes straight to ClearSlot.
    mServer.DisconnectClient(1);
    EXPECT_EQ(mServer.GetClientCount(), 1);
    EXPECT_EQ(mServer.mDisconnected, (std::vector<int8_t>{2})) << "no hook for a port no longer connected";
    EXPECT_TRUE(mServer.IsOpen());

    // A peer that closes is removed by the next update.
    mPorts[2]->Close();
    // Here Update meets the closed port itself, so the hook does run before the slot is cleared.
    // With the count at 0 and no listen port the server is no longer open.
    mServer.Update();
    EXPECT_EQ(mServer.GetClientCount(), 0);
    EXPECT_EQ(mServer.mDisconnected, (std::vector<int8_t>{2, 3}));
    EXPECT_FALSE(mServer.IsOpen());
}

// Updates every end point until the condition holds, at most `updates` rounds.
bool SvPump(const std::vector<KvEndPoint*>& endPoints, const std::function<bool()>& done, int updates = 300) {
    // The condition is tested before each round, so one that already holds costs no update; one
    // that stays false just runs the given number of rounds.
    for (int i = 0; i < updates && !done(); ++i) {
        for (KvEndPoint* endPoint : endPoints) {
            endPoint->Update();
        }
    }
    return done();
}

// A listening server on the loopback.
class ServerLoopTest : public ::testing::Test {
protected:
    explicit ServerLoopTest(const KvNetProtocol& protocol = kSvDatagrams) : mServer(protocol) {
        mClock.SetWallSeconds(1700000000);
        // Port 0 asks for any free port, so tests have to read the real one back through Address
        // or Socket.
        EXPECT_TRUE(mServer.Start(KvAddress(KvAddress::kTcpIp, "127.0.0.1", 0)));
        mServer.StartListening();
        EXPECT_TRUE(mServer.IsListening());
    }
    KvAddress Address() const { return mServer.GetListenAddress(); }
    PlatInetAddress Socket() const {
        PlatInetAddress out;
        EXPECT_TRUE(mServer.GetListenAddress().ToSockAddr(out));
        return out;
    }
    // A client connected and welcomed.
    std::unique_ptr<TsScriptedClient> Join() {
        // The client's protocol allows datagrams whatever the server's does, so whether it opens a
        // datagram connection depends on the welcome.
        auto client = std::make_unique<TsScriptedClient>(kSvDatagrams);
        EXPECT_TRUE(client->Connect(Address()));
        EXPECT_TRUE(SvPump({&mServer, client.get()}, [&] { return client->GetLocalId() != kKvClientNone; }));
        return client;
    }

    // Members are built in this order and destroyed in reverse, so fake time and log capture are
    // in place for the server's whole life.
    TsFakeTimeSource mClock{1000000000ull};
    TsLogCapture mLog;
    TsRecordingServer mServer;
};

TEST_F(ServerLoopTest, AClientIsWelcomedAndItsDatagramAddressComesOnlyFromItsOwnHost) {
    const std::unique_ptr<TsScriptedClient> client = Join();
    const int8_t id = client->GetLocalId();
    ASSERT_EQ(id, 1);
    EXPECT_EQ(client->mConnected, (std::vector<int8_t>{kKvClientServer}));
    EXPECT_EQ(mServer.mConnected, (std::vector<int8_t>{1}));
    ASSERT_NE(client->GetUnreliable(), nullptr) << "the server allows datagrams";
    ASSERT_TRUE(SvPump({client.get(), &mServer}, [&] { return mServer.GetSlot(0).mHasDatagramAddress; }))
        << mLog.Text();
    const KvAddress announced = mServer.GetSlot(0).mDatagramAddress;
    EXPECT_EQ(announced, client->GetUnreliable()->GetPort()->GetLocalAddress());

    // A claim of the same id from another host of the loopback is ignored.
    KvConnection stranger(kKvPacketDatagram);
    ASSERT_TRUE(stranger.OpenUdp(KvAddress(KvAddress::kUdp, "127.0.0.2", 0)));
    const KvDatagramAnnouncePacket claim(id);
    ASSERT_TRUE(
        stranger.SendTo(*KvTcpIpProtocol("127.0.0.1", true).MakeUdpAddressAndPortOf(Address()), &claim));
    stranger.Update();
    // A condition that stays false gives the claim three full rounds to arrive before the address
    // is looked at again.
    SvPump(
        {&mServer}, [] { return false; }, 3);
    EXPECT_EQ(mServer.GetSlot(0).mDatagramAddress, announced);

    // With its address known, a datagram goes as one; the value arrives either way.
    const TsValuePacket value(42);
    ASSERT_TRUE(mServer.SendUnreliable(&value, id));
    // The queues are read before any update empties them, which shows the connection that took the
    // packet.
    EXPECT_EQ(mServer.GetUnreliable()->GetOutgoingCount(), 1u);
    EXPECT_EQ(mServer.GetSlot(0).mConnection->GetOutgoingCount(), 0u);
    ASSERT_TRUE(SvPump({&mServer, client.get()}, [&] { return !client->mHeard.empty(); }));
    EXPECT_EQ(client->mHeard[0].mValue, 42u);

    // A client that never told its address gets it on its stream.
    PlatTcpSocket bare;
    ASSERT_NE(bare.Connect(Socket()), PlatTcpResult::Refused);
    ASSERT_TRUE(SvPump({&mServer}, [&] { return mServer.GetClientCount() == 2; }));
    ASSERT_TRUE(mServer.SendUnreliable(&value, 2));
    EXPECT_EQ(mServer.GetUnreliable()->GetOutgoingCount(), 0u);
    // Only the value is counted: the update that accepted the stream went on to its slot and sent
    // the welcome.
    EXPECT_EQ(mServer.GetSlot(1).mConnection->GetOutgoingCount(), 1u);
}

// A server whose owner keeps some hosts out for now.
class SvGatedServer final : public TsRecordingServer {
public:
    using TsRecordingServer::TsRecordingServer;
    std::vector<std::string> mShut;

protected:
    bool MayTakeFrom(const std::string& host) const override {
        return std::find(mShut.begin(), mShut.end(), host) == mShut.end();
    }
};

TEST(ServerWaitingLineTest, StreamsOfAHostKeptOutWaitBrieflyInALineOfBoundedRoom) {
    TsFakeTimeSource clock{1000000000ull};
    TsLogCapture log;
    SvGatedServer server(kSvStreamsOnly);
    ASSERT_TRUE(server.Start(KvAddress(KvAddress::kTcpIp, "127.0.0.1", 0)));
    // The ports below are fakes, yet the server has to listen: Update looks at the waiting line
    // only while there is a listen port.
    server.StartListening();
    auto take = [&](const std::string& host) {
        server.TakeStream(
            std::make_unique<TsFakeDataPort>(false, KvAddress(KvAddress::kTcpIp, host.c_str(), 4000)));
    };
    std::vector<std::string> others;
    for (int i = 0; i < 20; ++i) {
        others.push_back("10.0.1." + std::to_string(i));
    }
    server.mShut = others;
    server.mShut.push_back("10.0.0.1");

    // A host kept out has a few streams in the line; its next is closed.
    for (size_t i = 0; i <= KvServer::kMaxWaitingPerHost; ++i) {
        take("10.0.0.1");
    }
    EXPECT_EQ(server.GetWaitingCount(), KvServer::kMaxWaitingPerHost);
    EXPECT_TRUE(
        log.Contains("KvServer: 10.0.0.1 already has 4 streams waiting among 4; its new stream is closed\n"))
        << log.Text();
    // Another host walks in at once.
    take("10.0.0.3");
    EXPECT_EQ(server.mConnected, std::vector<int8_t>{1});
    // The line as a whole has bounded room, however many hosts there are.
    for (const std::string& host : others) {
        take(host);
    }
    EXPECT_EQ(server.GetWaitingCount(), KvServer::kMaxWaiting);
    EXPECT_TRUE(log.Contains(
        "KvServer: 10.0.1.12 already has 0 streams waiting among 16; its new stream is closed\n"));
    EXPECT_EQ(server.GetClientCount(), 1);

    // The first in line whose host may enter goes first, one an update.
    server.mShut.erase(std::find(server.mShut.begin(), server.mShut.end(), "10.0.1.5"));
    server.mShut.erase(std::find(server.mShut.begin(), server.mShut.end(), "10.0.0.1"));
    for (size_t waiting : {15u, 14u, 13u, 12u, 11u, 11u}) {
        server.Update();
        EXPECT_EQ(server.GetWaitingCount(), waiting);
    }
    EXPECT_EQ(server.mConnected, (std::vector<int8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(server.GetSlot(1).mConnection->GetPeerHost(), "10.0.0.1");
    EXPECT_EQ(server.GetSlot(5).mConnection->GetPeerHost(), "10.0.1.5");

    // Nobody waits long: the rest are closed after the wait.
    clock.AdvanceMs(KvServer::kMaxWaitMs);
    server.Update();
    EXPECT_EQ(server.GetWaitingCount(), 11u);
    // At exactly 20000 ms a stream still waits. All joined at the same fake time, so one more
    // millisecond puts the whole line past the limit.
    clock.AdvanceMs(1);
    log.Clear();
    for (int i = 0; i < 3; ++i) {
        server.Update();
    }
    EXPECT_EQ(server.GetWaitingCount(), 0u);
    EXPECT_TRUE(log.Contains("KvServer: a stream from 10.0.1.0 waited 20 s for its turn and is closed\n"));
    EXPECT_EQ(server.GetClientCount(), 6);
}

TEST_F(ServerLoopTest, OneConnectionIsAcceptedPerUpdateAndStopListeningKeepsTheClients) {
    std::vector<PlatTcpSocket> peers(3);
    for (PlatTcpSocket& peer : peers) {
        ASSERT_NE(peer.Connect(Socket()), PlatTcpResult::Refused);
    }
    ASSERT_TRUE(SvPump({&mServer}, [&] { return mServer.GetClientCount() > 0; }));
    // All three may be in the backlog by now, yet an update takes one, so the count that ends the
    // pump is exactly 1.
    EXPECT_EQ(mServer.GetClientCount(), 1);
    mServer.Update();
    EXPECT_EQ(mServer.GetClientCount(), 2);
    mServer.Update();
    EXPECT_EQ(mServer.GetClientCount(), 3);

    mServer.StopListening();
    EXPECT_TRUE(mServer.IsOpen()) << "clients remain";
    for (PlatTcpSocket& peer : peers) {
        peer.Close();
    }
    ASSERT_TRUE(SvPump({&mServer}, [&] { return mServer.GetClientCount() == 0; }));
    EXPECT_FALSE(mServer.IsOpen());
    std::vector<int8_t> gone = mServer.mDisconnected;
    // Sorted, because the order of leaving depends on where the rotation stood and when each close
    // was seen.
    std::sort(gone.begin(), gone.end());
    EXPECT_EQ(gone, (std::vector<int8_t>{1, 2, 3}));
}

// Hostile peers are dropped within bounded updates, with a few lines, while two clients go on
// exchanging packets with the server.
TEST_F(ServerLoopTest, BrokenFramingJunkAndAFloodAreDroppedWhileOthersPlayOn) {
    const std::unique_ptr<TsScriptedClient> first = Join();
    const std::unique_ptr<TsScriptedClient> second = Join();
    Bytes junk;
    for (int i = 0; i < 20; ++i) {
        const Bytes one = TsFromHex("42 01 00 0D");
        junk.insert(junk.end(), one.begin(), one.end());
    }
    Bytes flood;
    // Growing four bytes at a time, this ends at exactly 1000000 bytes, 250000 copies.
    while (flood.size() < 1000000) {
        const Bytes one = TsFromHex("42 01 00 0D");
        flood.insert(flood.end(), one.begin(), one.end());
    }
    const Bytes broken = TsFromHex("4F FF FF 01 02 03 04 05");
    const Bytes* sends[] = {&broken, &junk, &flood};
    std::vector<PlatTcpSocket> hostile(3);
    for (PlatTcpSocket& peer : hostile) {
        ASSERT_NE(peer.Connect(Socket()), PlatTcpResult::Refused);
    }
    ASSERT_TRUE(SvPump({&mServer}, [&] { return mServer.GetClientCount() == 5; }));
    std::vector<size_t> sent(3, 0);
    int updates = 0;
    uint32_t exchanged = 0;
    const auto hostileGone = [&] { return mServer.GetClientCount() == 2; };
    for (; updates < 400 && !hostileGone(); ++updates) {
        for (size_t i = 0; i < hostile.size(); ++i) {
            if (sent[i] < sends[i]->size()) {
                const PlatTcpTransfer t =
                    hostile[i].Send(sends[i]->data() + sent[i], sends[i]->size() - sent[i]);
                // A send may take only part of the bytes, so each round goes on where the last one
                // stopped.
                sent[i] += t.mBytes;
            }
        }
        // One number a round goes both ways, so exchanged also counts the rounds, and the exact
        // sizes checked at the end show that nothing was lost.
        const TsValuePacket value(exchanged++);
        ASSERT_TRUE(first->Send(&value, kKvClientServer));
        ASSERT_TRUE(second->Send(&value, kKvClientServer));
        ASSERT_TRUE(mServer.Send(&value, first->GetLocalId()));
        ASSERT_TRUE(mServer.Send(&value, second->GetLocalId()));
        mServer.Update();
        first->Update();
        second->Update();
    }
    EXPECT_TRUE(hostileGone()) << "after " << updates << " updates" << mLog.Text();
    EXPECT_LT(updates, 100);
    EXPECT_LT(mLog.Messages().size(), 20u) << mLog.Text();
    EXPECT_TRUE(mLog.Contains("Connected to TCP/IP address of 127.0.0.1 Port "))
        << "names the client" << mLog.Text();
    EXPECT_TRUE(mLog.Contains("packets that did not read")) << mLog.Text();
    // Five more rounds bring in what was still on its way before the counts are compared.
    SvPump(
        {&mServer, first.get(), second.get()}, [] { return false; }, 5);
    EXPECT_EQ(first->mHeard.size(), exchanged);
    EXPECT_EQ(second->mHeard.size(), exchanged);
    EXPECT_EQ(mServer.mHeard.size(), 2 * exchanged);
    EXPECT_TRUE(first->IsOpen());
    EXPECT_TRUE(second->IsOpen());
}

class ServerWithoutDatagramsTest : public ServerLoopTest {
protected:
    ServerWithoutDatagramsTest() : ServerLoopTest(kSvStreamsOnly) {}
};

TEST_F(ServerWithoutDatagramsTest, ItsClientsOpenNoDatagramConnection) {
    const std::unique_ptr<TsScriptedClient> client = Join();
    EXPECT_EQ(client->GetUnreliable(), nullptr);
    EXPECT_EQ(mServer.GetUnreliable(), nullptr);
    const TsValuePacket value(8);
    // With no datagram connection SendTo falls back on the stream, so the call succeeds and the
    // value arrives.
    ASSERT_TRUE(mServer.SendUnreliable(&value, client->GetLocalId()));
    ASSERT_TRUE(SvPump({&mServer, client.get()}, [&] { return !client->mHeard.empty(); }));
}

TEST_F(ServerLoopTest, MoveToHandsTheClientsOverAndCloseEndsEverything) {
    const std::unique_ptr<TsScriptedClient> client = Join();
    EXPECT_EQ(mServer.MoveTo(&mServer), &mServer);
    TsRecordingServer next(kSvDatagrams);
    EXPECT_EQ(mServer.MoveTo(&next), &next);
    EXPECT_EQ(next.GetClientCount(), 1);
    EXPECT_EQ(next.mConnected, (std::vector<int8_t>{1}));
    EXPECT_EQ(mServer.GetClientCount(), 0);
    EXPECT_FALSE(mServer.IsOpen());
    // The bound port itself is handed over, not opened again, so the listening address stays as it
    // was.
    EXPECT_TRUE(next.IsListening());
    const TsValuePacket value(3);
    ASSERT_TRUE(next.Send(&value, 1));
    // Only the new server is pumped: the client's stream moved with its slot, and the client has
    // no part in it.
    ASSERT_TRUE(SvPump({&next, client.get()}, [&] { return !client->mHeard.empty(); }));

    next.Close();
    EXPECT_FALSE(next.IsOpen());
    EXPECT_EQ(next.GetClientCount(), 0);
    EXPECT_TRUE(next.mDisconnected.empty()) << "Close calls no hook";
    // Close dropped the connection, and the client learns of it through its own updates.
    ASSERT_TRUE(SvPump({client.get()}, [&] { return !client->IsOpen(); }));
    EXPECT_EQ(client->mDisconnected, (std::vector<int8_t>{kKvClientServer}));
}

} // namespace
