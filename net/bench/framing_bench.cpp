// Framing 1,000 messages of 3 to 40 bytes into a send buffer, moving the framed bytes into a
// receive buffer as the socket would, committing them and taking every message, beside the
// yardstick of copying the same messages' bytes one message at a time. The target is at most
// three times the yardstick.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "net/library/framing.h"
#include "net/library/receive_buffer.h"
#include "net/library/send_buffer.h"

namespace {

constexpr int kBenchMessages = 1000;

std::vector<std::vector<uint8_t>> BenchMessages() {
    std::vector<std::vector<uint8_t>> messages;
    uint32_t seed = 12345;
    for (int i = 0; i < kBenchMessages; ++i) {
        seed = seed * 1103515245u + 12345u;
        const size_t size = 3 + (seed >> 16) % 38;
        messages.emplace_back(size, static_cast<uint8_t>(i));
    }
    return messages;
}

void BM_CopyMessages(benchmark::State& state) {
    const std::vector<std::vector<uint8_t>> messages = BenchMessages();
    std::vector<uint8_t> out(kBenchMessages * 40);
    for (auto _ : state) {
        uint8_t* at = out.data();
        for (const std::vector<uint8_t>& message : messages) {
            std::memcpy(at, message.data(), message.size());
            at += message.size();
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kBenchMessages);
}
BENCHMARK(BM_CopyMessages);

void BM_FrameAndTakeMessages(benchmark::State& state) {
    const std::vector<std::vector<uint8_t>> messages = BenchMessages();
    KvSendBuffer send(4096);
    KvTcpReceiveBuffer receive(4096);
    uint32_t seen = 0;
    for (auto _ : state) {
        size_t next = 0;
        size_t taken = 0;
        while (taken < messages.size()) {
            while (next < messages.size() && send.Queue(kKvFrameDataFlags, messages[next].data(),
                                                        static_cast<uint16_t>(messages[next].size()))) {
                ++next;
            }
            const uint16_t moved = std::min(send.PendingCount(), receive.FreeSpace());
            std::memcpy(receive.WritePointer(), send.ReadPointer(), moved);
            send.Consume(moved);
            receive.Commit(moved);
            // The taker reads each message.
            while (receive.TakeMessage([&](uint8_t, const uint8_t* payload, uint16_t length) {
                seen += length + payload[length - 1];
            })) {
                ++taken;
            }
        }
        benchmark::DoNotOptimize(seen);
    }
    state.SetItemsProcessed(state.iterations() * kBenchMessages);
}
BENCHMARK(BM_FrameAndTakeMessages);

} // namespace
