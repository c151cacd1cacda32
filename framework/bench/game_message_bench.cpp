#include <memory>

#include <benchmark/benchmark.h>

#include "foundation/streams/binary_writer.h"
#include "framework/bench/heap_counter.h"
#include "framework/messages/game_message.h"

namespace {

// One shot of a weapon, as the simulation posts it: made, filled, written for the network and
// released.
void BM_GameMessageCreateFillWriteRelease(benchmark::State& state) {
    KvBinaryWriter out(256);
    // Warm the pools and the writer so the loop measures the steady state.
    for (int i = 0; i < 64; ++i) {
        KvGameMessage* message = KvGameMessage::Create(405);
        message->AddLong(i);
        message->AddFloat3(1.0f, 2.0f, 3.0f);
        message->AddFloat3(0.0f, 0.0f, 1.0f);
        message->Write(out);
        out.Clear();
        message->RemoveRef();
    }
    const uint64_t before = BenchHeapAllocations();
    int32_t objectId = 0;
    for (auto _ : state) {
        KvGameMessage* message = KvGameMessage::Create(405);
        message->AddLong(++objectId);
        message->AddFloat3(1.0f, 2.0f, 3.0f);
        message->AddFloat3(0.0f, 0.0f, 1.0f);
        message->AddULong(7);
        out.Clear();
        message->WriteRecipients(out);
        message->Write(out);
        benchmark::DoNotOptimize(out.Data());
        message->RemoveRef();
    }
    state.counters["heap_allocs_per_msg"] = benchmark::Counter(
        static_cast<double>(BenchHeapAllocations() - before), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GameMessageCreateFillWriteRelease);

// Messages that live a frame: a burst is made, then all are released together.
void BM_GameMessageFrameBurst(benchmark::State& state) {
    const int32_t burst = static_cast<int32_t>(state.range(0));
    std::unique_ptr<KvGameMessage*[]> held(new KvGameMessage*[static_cast<size_t>(burst)]);
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = BenchHeapAllocations();
        for (int32_t i = 0; i < burst; ++i) {
            held[i] = KvGameMessage::Create(11);
            held[i]->AddLong(i);
            held[i]->AddUChar(1);
            held[i]->AddBool(true);
        }
        for (int32_t i = 0; i < burst; ++i) {
            held[i]->RemoveRef();
        }
        allocations += BenchHeapAllocations() - before;
    }
    // The first pass grows the pools; every pass after it allocates nothing.
    state.counters["heap_allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * burst);
}
BENCHMARK(BM_GameMessageFrameBurst)->Arg(1000);

} // namespace
