#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "foundation/containers/hash_table.h"
#include "foundation/containers/hashtable.h"

namespace {

std::vector<KvString> BenchNames(int32_t count) {
    std::vector<KvString> names;
    names.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        names.emplace_back(("actor_" + std::to_string(i)).c_str());
    }
    return names;
}

// The data manager's shape: names to 16-bit indices, 1000 buckets.
void BM_ChainedTableGetPresent(benchmark::State& state) {
    const int32_t entries = static_cast<int32_t>(state.range(0));
    const std::vector<KvString> names = BenchNames(entries);
    KvHashtable<KvString, uint16_t> table(1000, KvString(), 65535);
    for (int32_t i = 0; i < entries; ++i) {
        table.Add(names[i], static_cast<uint16_t>(i));
    }
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.Get(names[next]));
        next = next + 1 == names.size() ? 0 : next + 1;
    }
}
BENCHMARK(BM_ChainedTableGetPresent)->Arg(100)->Arg(1000);

// The controller table's shape: 256 slots, names to pointers.
void BM_ProbedTableGetPresent(benchmark::State& state) {
    const int32_t entries = static_cast<int32_t>(state.range(0));
    const std::vector<KvString> names = BenchNames(entries);
    KvHashTable<KvString, const void*> table(KvString(), nullptr, 256);
    for (int32_t i = 0; i < entries; ++i) {
        table.Add(names[i], &names[i]);
    }
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.Get(names[next]));
        next = next + 1 == names.size() ? 0 : next + 1;
    }
}
BENCHMARK(BM_ProbedTableGetPresent)->Arg(64)->Arg(200);

// An absent name costs a pass over every slot.
void BM_ProbedTableGetAbsent(benchmark::State& state) {
    const std::vector<KvString> names = BenchNames(200);
    KvHashTable<KvString, const void*> table(KvString(), nullptr, 256);
    for (const KvString& name : names) {
        table.Add(name, &name);
    }
    const KvString absent("no_such_controller");
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.Get(absent));
    }
}
BENCHMARK(BM_ProbedTableGetAbsent);

} // namespace
