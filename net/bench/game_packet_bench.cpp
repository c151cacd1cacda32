// 64 game messages per update in 3002 packets from a client to a server over a loopback stream
// (encode, send, receive, decode), beside the yardstick of encoding and decoding the same
// packets alone. The target is at most four times the yardstick.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "framework/messages/game_message.h"
#include "framework/objects/object_factory.h"
#include "net/bench/bench_messages.h"
#include "net/game/game_packet.h"
#include "net/library/client.h"
#include "net/library/comm_buffer.h"
#include "net/library/control_packets.h"
#include "net/library/network_startup.h"
#include "net/library/server.h"
#include "net/library/tcp_ip_protocol.h"

namespace {

// Times the same batch of messages twice, once through one memory buffer and once from a client to
// a server in the same process. Both runs decode into a packet type whose handler adds to one
// running count. The loopback run has no other sign that a batch is through: it sends, then
// updates both ends in turn until that count reaches its target.
constexpr int kBenchPerUpdate = 64;
int64_t gBenchArrived = 0;

// Decoded as the game decodes it; only counted, as the handlers are the game's.
class BenchMessagePacket : public KvGameMessagePacket {
public:
    using KvGameMessagePacket::KvGameMessagePacket;
    // A packet that decoded without a message adds nothing. The dispatcher is never touched, which
    // is why the yardstick can pass null.
    void Handle(KvPacketDispatcher*) override { gBenchArrived += GetMessage() ? 1 : 0; }
};

// The index goes into the time, the long and the last float, so the messages of a batch differ:
// index 3 gives time 15.5.
KvGameMessage* BenchMessage(int i) {
    KvGameMessage* message = KvGameMessage::Create(77);
    message->SetTime(12.5f + static_cast<float>(i));
    message->AddLong(i);
    message->AddFloat3(1.0f, 2.0f, static_cast<float>(i));
    message->SetRecipient(0);
    return message;
}

void BM_EncodeDecodeAlone(benchmark::State& state) {
    NetBenchFactory();
    KvCommBuffer buffer;
    int64_t decoded = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBenchPerUpdate; ++i) {
            KvGameMessage* message = BenchMessage(i);
            KvGameMessagePacket packet;
            packet.SetMessage(message);
            // Drops the creator's reference; the packet must hold its own, since it is written
            // afterwards.
            message->RemoveRef();
            packet.Write(buffer);
            // One buffer serves both directions, so decoding has to start again from the front.
            buffer.Rewind();
            BenchMessagePacket back(uint8_t{1}, &buffer);
            back.Handle(nullptr);
            decoded += back.IsValid() ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(decoded);
    state.SetItemsProcessed(state.iterations() * kBenchPerUpdate);
}
BENCHMARK(BM_EncodeDecodeAlone);

class BenchClient : public KvClient {
public:
    explicit BenchClient(const KvNetProtocol& protocol) : KvClient(protocol, 0) {}
};

void BM_ThroughLoopbackConnections(benchmark::State& state) {
    NetBenchFactory();
    KvNetworkStartup();
    const KvTcpIpProtocol protocol("127.0.0.1", true);
    KvServer server(protocol, 0);
    // Port 0 lets the system pick a free port, so the client has to ask the server for the address
    // it got.
    if (!server.Start(KvAddress(KvAddress::kTcpIp, "127.0.0.1", 0))) {
        state.SkipWithError("no loopback server");
        return;
    }
    server.StartListening();
    server.Register(kPacketType_GameMessage, &KvStreamPacketFactory<BenchMessagePacket>);
    BenchClient client(protocol);
    client.Connect(server.GetListenAddress());
    // Neither end has a thread here to drive it, so both are updated by hand until the client
    // holds id 1, for at most 10000 rounds.
    for (int i = 0; i < 10000 && client.GetLocalId() != 1; ++i) {
        server.Update();
        client.Update();
    }
    if (client.GetLocalId() != 1) {
        state.SkipWithError("the client was not welcomed");
        return;
    }
    for (auto _ : state) {
        // The count is never reset, so the target is relative: with 128 already arrived, this
        // batch is through at 192.
        const int64_t expected = gBenchArrived + kBenchPerUpdate;
        for (int i = 0; i < kBenchPerUpdate; ++i) {
            KvGameMessage* message = BenchMessage(i);
            KvGameMessagePacket packet;
            packet.SetMessage(message);
            message->RemoveRef();
            client.Send(&packet, kKvClientServer);
        }
        for (int spin = 0; gBenchArrived < expected && spin < 1000000; ++spin) {
            client.Update();
            server.Update();
        }
    }
    state.SetItemsProcessed(state.iterations() * kBenchPerUpdate);
    client.Close();
    server.Close();
}
BENCHMARK(BM_ThroughLoopbackConnections);

} // namespace
