// A packet of message 77 in its whole-message form and a compact soldier update (327), each
// encoded into a reused packet buffer and decoded back as a peer decodes it, beside a plain codec
// of the same fields written here: fixed structs copied in and out of a byte array with the same
// sizes on the wire. The target is at most four times the plain codec, with no heap allocation
// per packet once the pools have grown.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "foundation/memory/class_ids.h"
#include "framework/bench/heap_counter.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/object_factory.h"
#include "net/bench/bench_messages.h"
#include "net/game/compact_packets.h"
#include "net/game/game_packet.h"
#include "net/library/comm_buffer.h"

namespace {

KvGameMessage* CodecBench77(int32_t i) {
    KvGameMessage* message = KvGameMessage::Create(77);
    message->SetTime(12.5f + static_cast<float>(i & 63));
    message->AddLong(i);
    message->AddFloat3(1.0f, 2.0f, static_cast<float>(i & 63));
    return message;
}

KvGameMessage* CodecBench327(int32_t i) {
    return NetBenchHumanState(static_cast<float>(i & 63));
}

template <typename Packet, KvGameMessage* (*Make)(int32_t)>
void CodecBenchEncodeDecode(benchmark::State& state) {
    NetBenchFactory();
    KvCommBuffer buffer;
    int64_t decoded = 0;
    int32_t i = 0;
    auto one = [&] {
        KvGameMessage* message = Make(i++);
        {
            Packet packet;
            packet.SetMessage(message);
            message->RemoveRef();
            buffer.Reset();
            packet.Write(buffer);
        }
        Packet back(uint8_t{1}, &buffer);
        decoded += back.GetMessage() ? 1 : 0;
    };
    for (int32_t warm = 0; warm < 64; ++warm) {
        one();
    }
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = BenchHeapAllocations();
        one();
        allocations += BenchHeapAllocations() - before;
    }
    benchmark::DoNotOptimize(decoded);
    state.counters["heap_allocs_per_packet"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations());
}

void BM_Packet77EncodeDecode(benchmark::State& state) {
    CodecBenchEncodeDecode<KvGameMessagePacket, CodecBench77>(state);
}
BENCHMARK(BM_Packet77EncodeDecode);

void BM_Packet327EncodeDecode(benchmark::State& state) {
    CodecBenchEncodeDecode<OruMessage327Packet, CodecBench327>(state);
}
BENCHMARK(BM_Packet327EncodeDecode);

// The yardstick's wire: little-endian fields appended to and read from a byte array that knows
// its length, each read checked against the bytes left.
struct CodecPlainWire {
    uint8_t mBytes[256];
    size_t mLength = 0;
    size_t mCursor = 0;
    bool mFailed = false;

    // The packet's type and a body length filled in by End.
    void Begin(uint16_t type) {
        mLength = 0;
        mCursor = 0;
        mFailed = false;
        Put(type);
        Put(uint16_t{0});
    }
    void End() {
        const auto body = static_cast<uint16_t>(mLength - 4);
        std::memcpy(mBytes + 2, &body, sizeof body);
        benchmark::DoNotOptimize(mBytes);
    }
    template <typename T> void Put(T value) {
        std::memcpy(mBytes + mLength, &value, sizeof value);
        mLength += sizeof value;
    }
    template <typename T> T Get() {
        T value{};
        if (mFailed || mLength - mCursor < sizeof value) {
            mFailed = true;
            return value;
        }
        std::memcpy(&value, mBytes + mCursor, sizeof value);
        mCursor += sizeof value;
        return value;
    }
};

struct CodecPlain77 {
    uint16_t mId;
    float mTime;
    int32_t mObject;
    float mVector[3];
};

void CodecPlainTime(CodecPlainWire& wire, float time) {
    const double whole = std::fmod(std::trunc(static_cast<double>(time)), 65536.0);
    wire.Put(static_cast<uint16_t>(whole));
    wire.Put(static_cast<uint8_t>((static_cast<double>(time) - whole) * 256.0));
}

float CodecPlainReadTime(CodecPlainWire& wire) {
    const auto whole = wire.Get<uint16_t>();
    return static_cast<float>(whole) + static_cast<float>(wire.Get<uint8_t>()) * 0.00390625f;
}

// The same bytes the whole-message packet takes: type, body length, id, time, parameter count,
// and each parameter's class id before its value.
void BM_Packet77PlainCodec(benchmark::State& state) {
    CodecPlainWire wire;
    int64_t decoded = 0;
    int32_t i = 0;
    for (auto _ : state) {
        const CodecPlain77 out{
            77, 12.5f + static_cast<float>(i & 63), i, {1.0f, 2.0f, static_cast<float>(i & 63)}};
        ++i;
        wire.Begin(kPacketType_GameMessage);
        wire.Put(out.mId);
        CodecPlainTime(wire, out.mTime);
        wire.Put(uint8_t{2});
        wire.Put(uint16_t{kClassId_KvLong});
        wire.Put(out.mObject);
        wire.Put(uint16_t{kClassId_KvFloat3});
        for (float v : out.mVector) {
            wire.Put(v);
        }
        wire.End();

        CodecPlain77 back{};
        const bool typed = wire.Get<uint16_t>() == kPacketType_GameMessage;
        const bool sized = wire.Get<uint16_t>() == wire.mLength - wire.mCursor;
        back.mId = wire.Get<uint16_t>();
        back.mTime = CodecPlainReadTime(wire);
        const bool counted = wire.Get<uint8_t>() == 2;
        const bool isLong = wire.Get<uint16_t>() == kClassId_KvLong;
        back.mObject = wire.Get<int32_t>();
        const bool isVector = wire.Get<uint16_t>() == kClassId_KvFloat3;
        for (float& v : back.mVector) {
            v = wire.Get<float>();
        }
        decoded +=
            typed && sized && counted && isLong && isVector && !wire.mFailed && std::isfinite(back.mVector[2])
                ? 1
                : 0;
    }
    benchmark::DoNotOptimize(decoded);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Packet77PlainCodec);

struct CodecPlain327 {
    float mTime;
    uint8_t mFlags;
    float mPosition[3];
    float mOffset[3];
    float mYaw;
    float mPitch;
    uint16_t mStance;
    uint8_t mWeapon;
    int8_t mLean;
    float mAim;
    uint16_t mMotion;
    uint8_t mPhase;
};

uint16_t CodecPlainStep(float value, float scale) {
    return static_cast<uint16_t>(static_cast<int16_t>(std::trunc(value * scale)));
}

uint8_t CodecPlainAngle(float angle) {
    return static_cast<uint8_t>(static_cast<int32_t>(std::trunc(angle * (256.0f / 6.2831853f))) & 0xFF);
}

// The compact soldier update's bytes: type, body length, time, flags, a position in 64ths and an
// offset in 512ths, three angles of a byte and the plain fields, each value quantized and back.
void BM_Packet327PlainCodec(benchmark::State& state) {
    CodecPlainWire wire;
    int64_t decoded = 0;
    int32_t i = 0;
    for (auto _ : state) {
        const CodecPlain327 out{812.25f,
                                3,
                                {120.5f, -33.25f, static_cast<float>(i & 63)},
                                {2.5f, 0.75f, 0.0f},
                                1.25f,
                                -0.2f,
                                0x0011,
                                2,
                                1,
                                1.4f,
                                3,
                                0};
        ++i;
        wire.Begin(kPacketType_Message327);
        CodecPlainTime(wire, out.mTime);
        wire.Put(out.mFlags);
        for (float v : out.mPosition) {
            wire.Put(CodecPlainStep(v, 64.0f));
        }
        for (float v : out.mOffset) {
            wire.Put(CodecPlainStep(v, 512.0f));
        }
        wire.Put(CodecPlainAngle(out.mYaw));
        wire.Put(CodecPlainAngle(out.mPitch + 3.1415927f));
        wire.Put(out.mStance);
        wire.Put(out.mWeapon);
        wire.Put(out.mLean);
        wire.Put(CodecPlainAngle(out.mAim * 0.5f));
        wire.Put(out.mMotion);
        wire.Put(out.mPhase);
        wire.End();

        CodecPlain327 back{};
        const bool typed = wire.Get<uint16_t>() == kPacketType_Message327;
        const bool sized = wire.Get<uint16_t>() == wire.mLength - wire.mCursor;
        back.mTime = CodecPlainReadTime(wire);
        back.mFlags = wire.Get<uint8_t>();
        for (float& v : back.mPosition) {
            v = static_cast<float>(static_cast<int16_t>(wire.Get<uint16_t>())) / 64.0f;
        }
        for (float& v : back.mOffset) {
            v = static_cast<float>(static_cast<int16_t>(wire.Get<uint16_t>())) / 512.0f;
        }
        back.mYaw = static_cast<float>(wire.Get<uint8_t>()) * (6.2831853f / 256.0f);
        back.mPitch = static_cast<float>(wire.Get<uint8_t>()) * (6.2831853f / 256.0f) - 3.1415927f;
        back.mStance = wire.Get<uint16_t>();
        back.mWeapon = wire.Get<uint8_t>();
        back.mLean = wire.Get<int8_t>();
        back.mAim = static_cast<float>(wire.Get<uint8_t>()) * (6.2831853f / 128.0f);
        back.mMotion = wire.Get<uint16_t>();
        back.mPhase = wire.Get<uint8_t>();
        decoded += typed && sized && !wire.mFailed && wire.mCursor == wire.mLength &&
                           std::isfinite(back.mPosition[2])
                       ? 1
                       : 0;
    }
    benchmark::DoNotOptimize(decoded);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Packet327PlainCodec);

} // namespace
