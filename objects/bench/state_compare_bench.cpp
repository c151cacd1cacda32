// What the object manager's frame spends on deciding which states go out: 300 soldiers and 20
// vehicles, each frame a few of them moved, compared with their last sent snapshots. The
// yardstick compares the same number of 84-byte records with memcmp, the least any compare can
// cost.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "objects/human/sim_human_state.h"
#include "objects/vehicles/sim_vehicle_state.h"

namespace {

constexpr int32_t kHumans = 300;
constexpr int32_t kVehicles = 20;
constexpr int32_t kObjects = kHumans + kVehicles;
// One object in this many moves enough in a frame to be sent.
constexpr int32_t kMovedEvery = 16;

struct BenchStates {
    BenchStates() : live(kHumans), sent(kHumans), liveVehicles(kVehicles), sentVehicles(kVehicles) {
        for (int32_t i = 0; i < kHumans; ++i) {
            live[i].mPosition = KvVector3(static_cast<float>(i), 10.0f, 0.0f);
            live[i].mLookYaw = 0.01f * static_cast<float>(i);
            sent[i].SetNotDue(1);
            sent[i].Copy(live[i]);
        }
        for (int32_t i = 0; i < kVehicles; ++i) {
            liveVehicles[i].mPosition = KvVector3(static_cast<float>(i) * 20.0f, -5.0f, 0.0f);
            sentVehicles[i].SetNotDue(1);
            sentVehicles[i].Copy(liveVehicles[i]);
        }
    }
    // Moves every kMovedEvery-th object by 3 m, starting at `phase`.
    void Move(int32_t phase) {
        for (int32_t i = phase % kMovedEvery; i < kHumans; i += kMovedEvery) {
            live[i].mPosition.x += 3.0f;
        }
        for (int32_t i = phase % kMovedEvery; i < kVehicles; i += kMovedEvery) {
            liveVehicles[i].mPosition.x += 3.0f;
        }
    }

    std::vector<SimHumanState> live;
    std::vector<SimHumanState> sent;
    std::vector<SimVehicleState> liveVehicles;
    std::vector<SimVehicleState> sentVehicles;
};

void BM_StateCompareFrame(benchmark::State& state) {
    BenchStates states;
    int32_t phase = 0;
    int64_t sentCount = 0;
    for (auto _ : state) {
        // Twenty-odd float adds: nothing beside the compares.
        states.Move(phase++);
        for (int32_t i = 0; i < kHumans; ++i) {
            sentCount += states.sent[i].UpdateFrom(states.live[i]) ? 1 : 0;
        }
        for (int32_t i = 0; i < kVehicles; ++i) {
            sentCount += states.sentVehicles[i].UpdateFrom(states.liveVehicles[i]) ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(sentCount);
    state.SetItemsProcessed(state.iterations() * kObjects);
    state.counters["ns_per_object"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kObjects),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["sent_per_frame"] =
        static_cast<double>(sentCount) / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
}
BENCHMARK(BM_StateCompareFrame);

void BM_StateCompareYardstickMemcmp(benchmark::State& state) {
    std::vector<uint8_t> live(static_cast<size_t>(kObjects) * SimHumanState::kStreamSize, 1);
    std::vector<uint8_t> sent = live;
    int32_t phase = 0;
    int64_t differing = 0;
    for (auto _ : state) {
        for (int32_t i = phase++ % kMovedEvery; i < kObjects; i += kMovedEvery) {
            ++live[static_cast<size_t>(i) * SimHumanState::kStreamSize];
        }
        for (int32_t i = 0; i < kObjects; ++i) {
            const size_t at = static_cast<size_t>(i) * SimHumanState::kStreamSize;
            if (std::memcmp(&live[at], &sent[at], SimHumanState::kStreamSize) != 0) {
                std::memcpy(&sent[at], &live[at], SimHumanState::kStreamSize);
                ++differing;
            }
        }
    }
    benchmark::DoNotOptimize(differing);
    state.SetItemsProcessed(state.iterations() * kObjects);
    state.counters["ns_per_object"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kObjects),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StateCompareYardstickMemcmp);

} // namespace
