// Start-up of the synthetic 300-room map: deriving the scene from the map against reading the
// scene cache. The map load that makes the rooms and the teardown are the same for both and are
// left out of the timing; BM_SceneMapLoadOnly shows what they cost.
#include <benchmark/benchmark.h>

#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/world/synthetic_map.h"
#include "world/scene/sim_map_loader.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr int32_t kSceneBenchRooms = 300;

struct BenchSceneMap {
    BenchSceneMap() : mMap(TsSyntheticRoomsMap(kSceneBenchRooms)), mBytes(TsSynthMapBytes(mMap)) {}
    TsSynthMap mMap;
    std::vector<uint8_t> mBytes;
};

const BenchSceneMap& SceneBenchMap() {
    static const BenchSceneMap map;
    return map;
}

// The rooms as the map load leaves them.
void SceneBenchLoadRooms(TsFakeWorldInterface& world, KvSimMAPLoader& loader) {
    world.mLoadResult = true;
    TsDescribeSynthMap(SceneBenchMap().mMap, world);
    gKvSimLevelIdCounter = 0;
    loader.LoadMapBytes(KvFileName("bench.map"), SceneBenchMap().mBytes.data(),
                        SceneBenchMap().mBytes.size());
    for (KvSimRoom* room : gKvSimScene->mRooms) {
        room->BuildBounds();
    }
}

void SceneBenchDerive(KvSimMAPLoader& loader) {
    loader.LoadRoomsAndTransitionLines();
    gKvSimScene->Derive();
}

void BM_SceneDerive(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        {
            TsFakeWorldInterface world;
            KvSimMAPLoader loader;
            SceneBenchLoadRooms(world, loader);
            state.ResumeTiming();
            SceneBenchDerive(loader);
            benchmark::DoNotOptimize(gKvSimScene->mTransitionLines.GetCount());
            state.PauseTiming();
            KvSimScene::Destroy();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SceneDerive)->Unit(benchmark::kMillisecond);

void BM_SceneCacheLoad(benchmark::State& state) {
    KvBinaryWriter cache;
    {
        TsFakeWorldInterface world;
        KvSimMAPLoader loader;
        SceneBenchLoadRooms(world, loader);
        SceneBenchDerive(loader);
        gKvSimScene->WriteCacheBytes(cache);
        KvSimScene::Destroy();
    }
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        {
            TsFakeWorldInterface world;
            KvSimMAPLoader loader;
            SceneBenchLoadRooms(world, loader);
            state.ResumeTiming();
            KvBinaryReader in(cache.Data(), cache.Size(), "bench cache");
            in.Skip(8);
            ok = gKvSimScene->Read(in, false) && ok;
            state.PauseTiming();
            KvSimScene::Destroy();
        }
        state.ResumeTiming();
    }
    state.counters["cache_bytes"] = static_cast<double>(cache.Size());
    if (!ok) {
        state.SkipWithError("the cache did not read");
    }
}
BENCHMARK(BM_SceneCacheLoad)->Unit(benchmark::kMillisecond);

// The map load alone, the part both of the above share.
void BM_SceneMapLoadOnly(benchmark::State& state) {
    for (auto _ : state) {
        TsFakeWorldInterface world;
        KvSimMAPLoader loader;
        SceneBenchLoadRooms(world, loader);
        KvSimScene::Destroy();
    }
}
BENCHMARK(BM_SceneMapLoadOnly)->Unit(benchmark::kMillisecond);

} // namespace
