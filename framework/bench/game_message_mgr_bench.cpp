#include <benchmark/benchmark.h>
#include <memory>

#include "framework/bench/heap_counter.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/message_mgr.h"

namespace {

// A handler that reads what the simulation's handlers read: the object id and a vector.
struct BenchDispatchReceiver {
    void On(KvGameMessage* message) {
        sum += message->GetParamLong(0);
        if (const float* v = message->GetParam(1)->GetFloat3()) {
            last = v[2];
        }
    }
    int64_t sum = 0;
    float last = 0.0f;
};

// A frame's worth of messages, each through three handlers: half posted (dispatched at once),
// half queued and dispatched by the frame drain.
void BM_MessageMgrFrameOf10000(benchmark::State& state) {
    constexpr int32_t kMessagesPerFrame = 10000;
    constexpr uint16_t kShotId = 405;
    auto messages = std::make_unique<OruMessageMgr>();
    gOruMessageMgr = messages.get();
    gKvGameMessageMgr = messages.get();
    gOruMessageMgr->Initialize();
    BenchDispatchReceiver receivers[3];
    for (int32_t i = 0; i < 3; ++i) {
        gOruMessageMgr->RegisterProcessor(
            kShotId,
            new KvGameMessageHandler<BenchDispatchReceiver>(&receivers[i], &BenchDispatchReceiver::On),
            i * 10, 1);
    }
    auto frame = [] {
        for (int32_t i = 0; i < kMessagesPerFrame; ++i) {
            KvGameMessage* message = KvGameMessage::Create(kShotId);
            message->AddLong(i);
            message->AddFloat3(0.0f, 1.0f, 2.0f);
            if (i & 1) {
                gOruMessageMgr->Queue(message);
                message->RemoveRef();
            } else {
                gOruMessageMgr->PostAndRelease(message);
            }
        }
        gOruMessageMgr->Update();
    };
    frame(); // grows the pools to a frame's need

    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = BenchHeapAllocations();
        frame();
        allocations += BenchHeapAllocations() - before;
    }
    benchmark::DoNotOptimize(receivers[0].sum);
    state.counters["heap_allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * kMessagesPerFrame);
    messages.reset();
}
BENCHMARK(BM_MessageMgrFrameOf10000)->Unit(benchmark::kMillisecond);

} // namespace
