#include <benchmark/benchmark.h>

#include "foundation/memory/typed_values.h"

namespace {

// The cost of one message parameter: a pooled value made, held and let go.
void BM_PooledIntCreateRelease(benchmark::State& state) {
    for (auto _ : state) {
        KvInt* value = KvInt::CreateWith(42);
        benchmark::DoNotOptimize(value);
        value->RemoveRef();
    }
}
BENCHMARK(BM_PooledIntCreateRelease);

// The same value from the general heap, for comparison.
void BM_HeapIntNewDelete(benchmark::State& state) {
    for (auto _ : state) {
        auto* value = new KvInt;
        value->mValue = 42;
        benchmark::DoNotOptimize(value);
        delete value;
    }
}
BENCHMARK(BM_HeapIntNewDelete);

// A message's worth of parameters at once, so the free list is walked rather than one record
// bouncing.
void BM_PooledFloat3Batch(benchmark::State& state) {
    const float xyz[3] = {1.0f, 2.0f, 3.0f};
    KvFloat3* values[16];
    for (auto _ : state) {
        for (KvFloat3*& v : values) {
            v = KvFloat3::CreateFromVector(xyz);
        }
        benchmark::DoNotOptimize(values);
        for (KvFloat3* v : values) {
            v->RemoveRef();
        }
    }
    state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_PooledFloat3Batch);

void BM_HeapFloat3Batch(benchmark::State& state) {
    KvFloat3* values[16];
    for (auto _ : state) {
        for (KvFloat3*& v : values) {
            v = new KvFloat3;
            v->mValue[0] = 1.0f;
            v->mValue[1] = 2.0f;
            v->mValue[2] = 3.0f;
        }
        benchmark::DoNotOptimize(values);
        for (KvFloat3* v : values) {
            delete v;
        }
    }
    state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_HeapFloat3Batch);

// Texts keep their buffers across reuse: a pooled string parameter allocates nothing once warm.
void BM_PooledStrCreateRelease(benchmark::State& state) {
    for (auto _ : state) {
        KvStr* value = KvStr::CreateWith("fire_small_type1");
        benchmark::DoNotOptimize(value);
        value->RemoveRef();
    }
}
BENCHMARK(BM_PooledStrCreateRelease);

void BM_HeapStrNewDelete(benchmark::State& state) {
    for (auto _ : state) {
        auto* value = new KvStr;
        value->mValue = "fire_small_type1";
        benchmark::DoNotOptimize(value);
        delete value;
    }
}
BENCHMARK(BM_HeapStrNewDelete);

} // namespace
