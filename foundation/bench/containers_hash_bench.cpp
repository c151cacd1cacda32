// Name look-ups in both hash tables beside std::unordered_map, for 10,000 names of three shapes
// and for names that are absent.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/containers/hash_table.h"
#include "foundation/containers/hashtable.h"

namespace {

constexpr int32_t kNames = 10000;

// 0: "actor_1" ... numbered names; 1: file paths; 2: eight letters counting in base 26.
std::string BenchName(int shape, int32_t i) {
    if (shape == 0) {
        return "actor_" + std::to_string(i + 1);
    }
    if (shape == 1) {
        return "\\data\\kits\\squad_" + std::to_string(i % 97) + "\\rifle_" + std::to_string(i) + ".kit";
    }
    std::string name(8, 'a');
    for (int32_t k = 7, v = i; k >= 0; --k, v /= 26) {
        name[static_cast<size_t>(k)] = static_cast<char>('a' + v % 26);
    }
    return name;
}

std::vector<KvString> BenchNames(int shape, int32_t first, int32_t count) {
    std::vector<KvString> names;
    names.reserve(static_cast<size_t>(count));
    for (int32_t i = first; i < first + count; ++i) {
        names.emplace_back(BenchName(shape, i).c_str());
    }
    return names;
}

// Present names are looked up in turn; range(1) = 1 asks for names that are not there.
const std::vector<KvString>& Probes(benchmark::State& state, std::vector<KvString>& store) {
    const int shape = static_cast<int>(state.range(0));
    store = state.range(1) ? BenchNames(shape, kNames, kNames) : BenchNames(shape, 0, kNames);
    return store;
}

// The data manager's shape: names to 16-bit indices, 1000 buckets.
void BM_ChainedTableGet(benchmark::State& state) {
    const std::vector<KvString> names = BenchNames(static_cast<int>(state.range(0)), 0, kNames);
    KvHashtable<KvString, uint16_t> table(1000, KvString(), 65535);
    for (int32_t i = 0; i < kNames; ++i) {
        table.Add(names[static_cast<size_t>(i)], static_cast<uint16_t>(i));
    }
    std::vector<KvString> store;
    const std::vector<KvString>& probes = Probes(state, store);
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.Get(probes[next]));
        next = next + 1 == probes.size() ? 0 : next + 1;
    }
}

// The controller registry's shape: names to pointers in a fixed number of slots.
void BM_ProbedTableGet(benchmark::State& state) {
    const std::vector<KvString> names = BenchNames(static_cast<int>(state.range(0)), 0, kNames);
    KvHashTable<KvString, const void*> table(KvString(), nullptr, 16384);
    for (const KvString& name : names) {
        table.Add(name, &name);
    }
    std::vector<KvString> store;
    const std::vector<KvString>& probes = Probes(state, store);
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.Get(probes[next]));
        next = next + 1 == probes.size() ? 0 : next + 1;
    }
}

void BM_StdUnorderedMapGet(benchmark::State& state) {
    const int shape = static_cast<int>(state.range(0));
    std::unordered_map<std::string, uint16_t> table;
    for (int32_t i = 0; i < kNames; ++i) {
        table.emplace(BenchName(shape, i), static_cast<uint16_t>(i));
    }
    std::vector<std::string> probes;
    for (int32_t i = 0; i < kNames; ++i) {
        probes.push_back(BenchName(shape, state.range(1) ? kNames + i : i));
    }
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.find(probes[next]));
        next = next + 1 == probes.size() ? 0 : next + 1;
    }
}

// Args: name shape (0 numbered, 1 paths, 2 letters), absent (0 or 1).
void BenchShapes(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"shape", "absent"});
    for (int shape = 0; shape < 3; ++shape) {
        for (int absent = 0; absent < 2; ++absent) {
            bench->Args({shape, absent});
        }
    }
}

BENCHMARK(BM_ChainedTableGet)->Apply(BenchShapes);
BENCHMARK(BM_ProbedTableGet)->Apply(BenchShapes);
BENCHMARK(BM_StdUnorderedMapGet)->Apply(BenchShapes);

} // namespace
