#include <benchmark/benchmark.h>

#include "effects/catalogue/effect_manager.h"

namespace {

constexpr int kInstancesAFrame = 1000;

ParticleEffectArgs BenchArgs() {
    ParticleEffectArgs args;
    args.mDirection = KvVector3(0.0f, 0.0f, 1.0f);
    args.mLifetime = 30000.0f;
    return args;
}

// A frame of short-lived effects through the catalogue: 1,000 particle effects created from
// their classes, every type updated, and all of them released to their pools.
void BM_PooledEffectsFrame(benchmark::State& state) {
    EffectManager catalogue;
    catalogue.RegisterAll();
    const ParticleEffectArgs args = BenchArgs();
    float now = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < kInstancesAFrame; ++i) {
            benchmark::DoNotOptimize(catalogue.CreateParticleEffect(static_cast<uint32_t>(i % 59), args));
        }
        now += 16.0f;
        catalogue.Update(now, nullptr);
        catalogue.ReleaseAllInstances(false);
    }
    state.SetItemsProcessed(state.iterations() * kInstancesAFrame);
}
BENCHMARK(BM_PooledEffectsFrame);

// The same frame with each instance its own object from the heap, in the same live list: the
// yardstick the pools are measured against.
void BM_HeapEffectsFrame(benchmark::State& state) {
    EffectManager catalogue;
    catalogue.RegisterAll();
    const ParticleEffectArgs args = BenchArgs();
    EffectLiveList live;
    float now = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < kInstancesAFrame; ++i) {
            auto* instance = new ParticleEffectInstance;
            instance->Begin(catalogue, args);
            // Its own object: an ended one must not be handed to the catalogue's pool.
            instance->mManager = nullptr;
            instance->mClassIndex = static_cast<uint32_t>(i % 59);
            live.Append(instance);
            benchmark::DoNotOptimize(instance);
        }
        now += 16.0f;
        catalogue.Update(now, nullptr);
        for (EffectInstance* at = live.Begin(); at; at = at->mNextLive) {
            static_cast<ParticleEffectInstance*>(at)->Update(now, nullptr);
        }
        for (EffectInstance* at = live.Begin(); at;) {
            EffectInstance* next = at->mNextLive;
            auto* instance = static_cast<ParticleEffectInstance*>(at);
            instance->Clear();
            live.Remove(instance);
            delete instance;
            at = next;
        }
    }
    state.SetItemsProcessed(state.iterations() * kInstancesAFrame);
}
BENCHMARK(BM_HeapEffectsFrame);

} // namespace
