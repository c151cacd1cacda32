/*
 * Measures what it costs to move 10,000 messages a frame, first through OruMessageMgr and then
 * through a small hand-written system given the same traffic. Both benchmarks follow one course:
 * three receivers are registered at rising priorities, even-numbered messages are dispatched at
 * once, odd-numbered ones are queued, and a drain at the end of the frame delivers the queue. One
 * frame runs before timing starts so that the pools have grown. The heap counter is read around
 * each timed frame, so the two can be compared in time and in allocations.
 */
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "foundation/memory/memory_pool.h"
#include "framework/bench/heap_counter.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/message_mgr.h"

namespace {

// Even, so the test on i & 1 splits a frame into 5,000 posted and 5,000 queued messages; with
// three handlers for each message that makes 30,000 handler calls.
constexpr int32_t kBenchMessagesPerFrame = 10000;
constexpr uint16_t kBenchShotId = 405;

// A handler that reads what the simulation's handlers read: the object id and a vector.
struct BenchDispatchReceiver {
    void On(KvGameMessage* message) {
        // Parameters are read in the order the frame adds them: 0 is the AddLong value, 1 the
        // AddFloat3 vector.
        sum += message->GetParamLong(0);
        if (const float* v = message->GetParam(1)->GetFloat3()) {
            last = v[2];
        }
    }
    // 64 bits wide because it grows over all frames: one frame adds 0 to 9,999, which is
    // 49,995,000, so 32 bits would overflow in the 43rd frame.
    int64_t sum = 0;
    float last = 0.0f;
};

// A frame's worth of messages, each through three handlers: half posted (dispatched at once),
// half queued and dispatched by the frame drain.
void BM_MessageMgrFrameOf10000(benchmark::State& state) {
    auto messages = std::make_unique<OruMessageMgr>();
    gOruMessageMgr = messages.get();
    gKvGameMessageMgr = messages.get();
    gOruMessageMgr->Initialize();
    BenchDispatchReceiver receivers[3];
    for (int32_t i = 0; i < 3; ++i) {
        gOruMessageMgr->RegisterProcessor(
            kBenchShotId,
            new KvGameMessageHandler<BenchDispatchReceiver>(&receivers[i], &BenchDispatchReceiver::On),
            i * 10, 1);
    }
    // Captures nothing: the manager is reached through gOruMessageMgr, which must be set before
    // the first call.
    auto frame = [] {
        for (int32_t i = 0; i < kBenchMessagesPerFrame; ++i) {
            KvGameMessage* message = KvGameMessage::Create(kBenchShotId);
            message->AddLong(i);
            message->AddFloat3(0.0f, 1.0f, 2.0f);
            if (i & 1) {
                gOruMessageMgr->Queue(message);
                // Gives up the reference Create returned; the queue has to hold one of its own
                // until Update has dispatched the message.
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
    state.SetItemsProcessed(state.iterations() * kBenchMessagesPerFrame);
    // The handlers point into receivers, which is declared after messages and would be destroyed
    // first, so the manager is released while they still exist.
    messages.reset();
}
BENCHMARK(BM_MessageMgrFrameOf10000)->Unit(benchmark::kMillisecond);

// The yardstick for the frame above: a plain message with its parameters in place, taken from a
// pool and given back by a one-byte count, and per id a list of std::function handlers in
// priority order. The same frame through it shows what the message system's own bookkeeping
// costs on this machine and in this run.
struct BenchPlainMessage {
    uint16_t mId = 0;
    float mTime = 0.0f;
    int8_t mSender = 0;
    uint64_t mRecipients = 0;
    uint8_t mFromNetwork = 0;
    int32_t mObjectId = 0;
    float mVector[3] = {};
    uint8_t mRefCount = 0;
    BenchPlainMessage* mQueueNext = nullptr;
    BenchPlainMessage* mNextFree = nullptr;
};

// Messages are owned by count: Create hands out one reference, Queue adds one for the list, and
// PostAndRelease and Drain each drop one after dispatching.
class BenchPlainMessages {
public:
    using Handler = std::function<void(const BenchPlainMessage&)>;

    // Ids index the table directly, so it needs maxId + 1 lists. Dispatch does not check the id,
    // which must not exceed maxId.
    explicit BenchPlainMessages(uint16_t maxId) : mHandlers(maxId + 1u) {}

    // Higher priorities first, as the message manager orders them.
    void Register(uint16_t id, int32_t priority, Handler handler) {
        auto& list = mHandlers[id];
        auto at = list.begin();
        // Stops at the first entry that is not higher, so a new handler goes ahead of those of
        // equal priority. Registering 0, 10 and 20 in turn gives the order 20, 10, 0.
        while (at != list.end() && at->first > priority) {
            ++at;
        }
        list.emplace(at, priority, std::move(handler));
    }
    BenchPlainMessage* Create(uint16_t id) {
        // mObjectId and mVector are not set here; the frame fills them in before the message is
        // dispatched.
        BenchPlainMessage* message = mPool.Get();
        message->mId = id;
        message->mTime = 0.0f;
        message->mSender = 0;
        message->mRecipients = 1;
        message->mFromNetwork = 0;
        message->mRefCount = 1;
        message->mQueueNext = nullptr;
        return message;
    }
    void Release(BenchPlainMessage* message) {
        if (--message->mRefCount == 0) {
            mPool.GiveBack(message);
        }
    }
    void Dispatch(const BenchPlainMessage& message) {
        for (auto& [priority, handler] : mHandlers[message.mId]) {
            handler(message);
        }
    }
    void PostAndRelease(BenchPlainMessage* message) {
        Dispatch(*message);
        Release(message);
    }
    void Queue(BenchPlainMessage* message) {
        // An empty list has a null mLast, so the message becomes mFirst; otherwise it is linked
        // behind mLast. Its own mQueueNext must already be null, which Create and Drain see to.
        ++message->mRefCount;
        (mLast ? mLast->mQueueNext : mFirst) = message;
        mLast = message;
    }
    void Drain() {
        while (BenchPlainMessage* message = mFirst) {
            // The link is read before Release, which may give the message back to the pool.
            mFirst = message->mQueueNext;
            message->mQueueNext = nullptr;
            Dispatch(*message);
            Release(message);
        }
        // Still names the last message drained; left set, the next Queue would link to that one
        // instead of starting at mFirst.
        mLast = nullptr;
    }

private:
    KvMemoryPool<BenchPlainMessage> mPool{"BenchPlainMessage", 1, 32, 1};
    std::vector<std::vector<std::pair<int32_t, Handler>>> mHandlers;
    BenchPlainMessage* mFirst = nullptr;
    BenchPlainMessage* mLast = nullptr;
};

struct BenchPlainReceiver {
    void On(const BenchPlainMessage& message) {
        sum += message.mObjectId;
        last = message.mVector[2];
    }
    int64_t sum = 0;
    float last = 0.0f;
};

void BM_PlainMessageFrameOf10000(benchmark::State& state) {
    BenchPlainMessages messages(OruMessageMgr::kGameMaxId);
    BenchPlainReceiver receivers[3];
    for (int32_t i = 0; i < 3; ++i) {
        BenchPlainReceiver* receiver = &receivers[i];
        // Captures the pointer by value, since the loop's variable is gone when the handler runs.
        messages.Register(kBenchShotId, i * 10, [receiver](const BenchPlainMessage& m) { receiver->On(m); });
    }
    auto frame = [&messages] {
        for (int32_t i = 0; i < kBenchMessagesPerFrame; ++i) {
            BenchPlainMessage* message = messages.Create(kBenchShotId);
            message->mObjectId = i;
            message->mVector[0] = 0.0f;
            message->mVector[1] = 1.0f;
            message->mVector[2] = 2.0f;
            if (i & 1) {
                messages.Queue(message);
                // The count goes from 1 to 2 in Queue, back to 1 here and to 0 in Drain, which
                // returns the message to the pool.
                messages.Release(message);
            } else {
                messages.PostAndRelease(message);
            }
        }
        messages.Drain();
    };
    frame();

    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = BenchHeapAllocations();
        frame();
        allocations += BenchHeapAllocations() - before;
    }
    benchmark::DoNotOptimize(receivers[0].sum);
    state.counters["heap_allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * kBenchMessagesPerFrame);
}
BENCHMARK(BM_PlainMessageFrameOf10000)->Unit(benchmark::kMillisecond);

} // namespace
