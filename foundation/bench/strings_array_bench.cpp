// KvArray filled one element at a time, and KvString length and comparisons on short names,
// each beside its standard counterpart.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "foundation/containers/array.h"
#include "foundation/strings/string.h"

namespace {

// Times KvArray and KvString against std::vector and std::string in matching pairs of benchmarks.
// The array pair builds a fresh container in each iteration, so allocation, growth and destruction
// are all timed. The string benchmarks prepare the same 64 names beforehand and then walk round
// them, timing only the length or comparison calls and the index step. Any change to one half of a
// pair needs the same change in the other, or the two stop being comparable.
void BM_KvArrayAddStepOne(benchmark::State& state) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        KvArray<int32_t> array(1);
        for (int32_t i = 0; i < count; ++i) {
            array.Add(i);
        }
        benchmark::DoNotOptimize(array.GetData());
    }
}
// The second size is four times the first: linear filling should take about four times as long,
// while copying the whole array at every addition would take about sixteen.
BENCHMARK(BM_KvArrayAddStepOne)->Arg(10000)->Arg(40000)->Unit(benchmark::kMicrosecond);

void BM_StdVectorPushBack(benchmark::State& state) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        // Nothing is reserved, so the vector's own growth is measured too.
        std::vector<int32_t> array;
        for (int32_t i = 0; i < count; ++i) {
            array.push_back(i);
        }
        benchmark::DoNotOptimize(array.data());
    }
}
BENCHMARK(BM_StdVectorPushBack)->Arg(10000)->Arg(40000)->Unit(benchmark::kMicrosecond);

// Names of 8 to 15 characters; pairs differ in their last character or in their length.
std::vector<std::string> ShortNames() {
    std::vector<std::string> names;
    for (int i = 0; i < 64; ++i) {
        // Eight characters, then 0 to 7 x's, then one letter: 9 to 16 in all. Index 0 gives
        // soldier_a and index 7 gives soldier_xxxxxxxh. No two of the 64 names are equal.
        names.push_back(std::string("soldier_") + std::string(static_cast<size_t>(i % 8), 'x') +
                        static_cast<char>('a' + i % 26));
    }
    return names;
}

void BM_KvStringLength(benchmark::State& state) {
    std::vector<KvString> names;
    for (const std::string& n : ShortNames()) {
        names.emplace_back(n.c_str());
    }
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(names[next].Length());
        // The mask wraps 63 to 0. It relies on ShortNames returning exactly 64 names, a power of
        // two; another count needs another wrap here and in the loops below.
        next = (next + 1) & 63;
    }
}
BENCHMARK(BM_KvStringLength);

void BM_StdStringLength(benchmark::State& state) {
    const std::vector<std::string> names = ShortNames();
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(names[next].size());
        next = (next + 1) & 63;
    }
}
BENCHMARK(BM_StdStringLength);

void BM_KvStringEquals(benchmark::State& state) {
    std::vector<KvString> names;
    for (const std::string& n : ShortNames()) {
        names.emplace_back(n.c_str());
    }
    size_t next = 0;
    for (auto _ : state) {
        // Neighbours always differ in length, as the number of x's changes with each index,
        // including at the wrap from 63 to 0.
        benchmark::DoNotOptimize(names[next] == names[(next + 1) & 63]);
        // Flipping bit 32 keeps the length, since 32 is a multiple of 8, but moves the last
        // letter: index 0 is soldier_a and index 32 is soldier_g. The names differ only in that
        // last character, so length alone cannot settle it. Both comparisons come out false for
        // every index.
        benchmark::DoNotOptimize(names[next] == names[next ^ 32]);
        next = (next + 1) & 63;
    }
}
BENCHMARK(BM_KvStringEquals);

void BM_StdStringEquals(benchmark::State& state) {
    const std::vector<std::string> names = ShortNames();
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(names[next] == names[(next + 1) & 63]);
        // Both comparisons use the same index pairs as the KvString version, so the two results
        // can be set side by side.
        benchmark::DoNotOptimize(names[next] == names[next ^ 32]);
        next = (next + 1) & 63;
    }
}
BENCHMARK(BM_StdStringEquals);

void BM_KvStringLess(benchmark::State& state) {
    std::vector<KvString> names;
    for (const std::string& n : ShortNames()) {
        names.emplace_back(n.c_str());
    }
    size_t next = 0;
    for (auto _ : state) {
        // The shared soldier_ prefix must be passed before the order is known: soldier_a against
        // soldier_xb is decided at the ninth character.
        benchmark::DoNotOptimize(names[next] < names[(next + 1) & 63]);
        next = (next + 1) & 63;
    }
}
BENCHMARK(BM_KvStringLess);

void BM_StdStringLess(benchmark::State& state) {
    const std::vector<std::string> names = ShortNames();
    size_t next = 0;
    for (auto _ : state) {
        // Same neighbours in the same order as above, including the wrap, where a long name meets
        // the shortest one.
        benchmark::DoNotOptimize(names[next] < names[(next + 1) & 63]);
        next = (next + 1) & 63;
    }
}
BENCHMARK(BM_StdStringLess);

} // namespace
