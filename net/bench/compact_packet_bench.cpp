// The compact packets beside the whole-message packet for the frequent messages 327, 407, 410
// and 386: the bytes one message takes on the wire (packet type, length and body) and the time
// to encode and decode it. The targets: 327 in at most 40% of its whole-message bytes, 407 in at
// most half, and compact encoding and decoding no slower than the whole message's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/object_factory.h"
#include "net/bench/bench_messages.h"
#include "net/game/compact_packets.h"
#include "net/game/game_packet.h"
#include "net/library/comm_buffer.h"

namespace {

// Messages as the simulation sends them: a soldier of a few hundred objects in, in a room
// a few hundred units across.
KvGameMessage* CmpBenchMessage(uint16_t id) {
    if (id == kMsgID_HumanState) {
        return NetBenchHumanState(4.0f);
    }
    KvGameMessage* m = KvGameMessage::Create(id);
    m->SetTime(812.25f);
    switch (id) {
    case kMsgID_SurfaceHit:
        m->AddLong(522);
        m->AddChar(3);
        m->AddFloat3(118.0f, -30.5f, 5.5f);
        m->AddFloat3(0.6f, 0.0f, -0.8f);
        m->AddFloat3(160.0f, -12.0f, 2.0f);
        m->AddFloat3(0.0f, 0.6f, 0.8f);
        m->AddUShort(14);
        break;
    case kMsgID_ImpactEffect:
        m->AddFloat3(160.0f, -12.0f, 2.0f);
        m->AddFloat3(0.0f, 0.6f, 0.8f);
        m->AddUShort(14);
        break;
    default: // shot report
        m->AddLong(200);
        m->AddChar(2);
        m->AddFloat3(0.6f, 0.0f, -0.8f);
        break;
    }
    return m;
}

std::unique_ptr<KvGamePacket> CmpBenchCompact(uint16_t id) {
    switch (id) {
    case kMsgID_HumanState:
        return std::make_unique<OruMessage327Packet>();
    case kMsgID_SurfaceHit:
        return std::make_unique<OruMessage407Packet>();
    case kMsgID_ImpactEffect:
        return std::make_unique<OruMessage410Packet>();
    default:
        return std::make_unique<OruMessage386Packet>();
    }
}

bool CmpBenchDecode(uint16_t id, bool compact, KvCommBuffer& buffer) {
    if (!compact) {
        return KvGameMessagePacket(uint8_t{1}, &buffer).IsValid();
    }
    switch (id) {
    case kMsgID_HumanState:
        return OruMessage327Packet(uint8_t{1}, &buffer).IsValid();
    case kMsgID_SurfaceHit:
        return OruMessage407Packet(uint8_t{1}, &buffer).IsValid();
    case kMsgID_ImpactEffect:
        return OruMessage410Packet(uint8_t{1}, &buffer).IsValid();
    default:
        return OruMessage386Packet(uint8_t{1}, &buffer).IsValid();
    }
}

size_t CmpBenchWireBytes(uint16_t id, bool compact) {
    KvGameMessage* message = CmpBenchMessage(id);
    std::unique_ptr<KvGamePacket> packet =
        compact ? CmpBenchCompact(id) : std::make_unique<KvGameMessagePacket>();
    packet->SetMessage(message);
    message->RemoveRef();
    KvCommBuffer buffer;
    packet->Write(buffer);
    return buffer.Length();
}

// One message built, encoded into a packet's buffer and decoded back, as each side does it.
void BM_EncodeDecode(benchmark::State& state) {
    NetBenchFactory();
    const auto id = static_cast<uint16_t>(state.range(0));
    const bool compact = state.range(1) != 0;
    KvCommBuffer buffer;
    int64_t decoded = 0;
    for (auto _ : state) {
        KvGameMessage* message = CmpBenchMessage(id);
        std::unique_ptr<KvGamePacket> packet =
            compact ? CmpBenchCompact(id) : std::make_unique<KvGameMessagePacket>();
        packet->SetMessage(message);
        message->RemoveRef();
        packet->Write(buffer);
        buffer.Rewind();
        decoded += CmpBenchDecode(id, compact, buffer) ? 1 : 0;
    }
    benchmark::DoNotOptimize(decoded);
    const size_t bytes = CmpBenchWireBytes(id, compact);
    state.counters["wire_bytes"] = static_cast<double>(bytes);
    state.counters["of_whole"] =
        static_cast<double>(bytes) / static_cast<double>(CmpBenchWireBytes(id, false));
    state.SetLabel(compact ? "compact" : "whole message");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeDecode)
    ->ArgNames({"id", "compact"})
    ->ArgsProduct({{kMsgID_HumanState, kMsgID_SurfaceHit, kMsgID_ImpactEffect, kMsgID_ShotReport}, {0, 1}});

} // namespace
