#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include <benchmark/benchmark.h>

#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"

// Counts every heap allocation of the process, so the benchmark can show that the per-frame
// message path allocates nothing once the pools have grown.
namespace {
std::atomic<uint64_t> gBenchHeapAllocations{0};
}

namespace {
void* BenchCountedAlloc(std::size_t size) {
    gBenchHeapAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) {
    return BenchCountedAlloc(size);
}
void* operator new[](std::size_t size) {
    return BenchCountedAlloc(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    gBenchHeapAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    gBenchHeapAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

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
    const uint64_t before = gBenchHeapAllocations.load();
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
        static_cast<double>(gBenchHeapAllocations.load() - before), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GameMessageCreateFillWriteRelease);

// Messages that live a frame: a burst is made, then all are released together.
void BM_GameMessageFrameBurst(benchmark::State& state) {
    const int32_t burst = static_cast<int32_t>(state.range(0));
    std::unique_ptr<KvGameMessage*[]> held(new KvGameMessage*[static_cast<size_t>(burst)]);
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = gBenchHeapAllocations.load();
        for (int32_t i = 0; i < burst; ++i) {
            held[i] = KvGameMessage::Create(11);
            held[i]->AddLong(i);
            held[i]->AddUChar(1);
            held[i]->AddBool(true);
        }
        for (int32_t i = 0; i < burst; ++i) {
            held[i]->RemoveRef();
        }
        allocations += gBenchHeapAllocations.load() - before;
    }
    // The first pass grows the pools; every pass after it allocates nothing.
    state.counters["heap_allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * burst);
}
BENCHMARK(BM_GameMessageFrameBurst)->Arg(1000);

} // namespace
