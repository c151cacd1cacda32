// The synthetic rooms map written whole (rooms named 2001 up), loaded as a dedicated server loads
// its map: the render side's map reader through the world interface, with the simulation's room
// callbacks and collision reader, and then the simulation's derive of the scene from it. Meant:
// 300 rooms load within 3.5 times what 100 take, and the render side takes at most a quarter of
// what the derive takes. What each load leaves is taken down outside the timing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <vector>

#include "render/device/headless_renderer.h"
#include "render/materials/layered_material.h"
#include "render/models/model_cache.h"
#include "scene/world/world_interface.h"
#include "scene/world/world_scene.h"
#include "simulation/mission/map_scene_load.h"
#include "testsupport/scene/map_builder.h"
#include "testsupport/world/synthetic_map.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_map_loader.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr int32_t kFirstRoomNumber = 2001;

const std::vector<uint8_t>& WholeRoomsMap(int32_t rooms) {
    static std::map<int32_t, std::vector<uint8_t>> maps;
    auto [at, made] = maps.try_emplace(rooms);
    if (made) {
        at->second = TsWholeMapBytes(TsSyntheticRoomsMap(rooms, kFirstRoomNumber));
    }
    return at->second;
}

// The server's renderer and world interface, as the composition root wires them.
class MapLoadBenchWorld {
public:
    MapLoadBenchWorld() {
        gKvRenderer = &mRenderer;
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        gKvWorldInterface = &mWorld;
        KvSimMAPLoader::SetModelExtensionReader(&ReadMapModelExtension);
    }
    ~MapLoadBenchWorld() {
        KvSimMAPLoader::SetModelExtensionReader(nullptr);
        gKvWorldInterface = nullptr;
        gKvMakeSceneMaterial = nullptr;
        gKvRenderer = nullptr;
    }
    MapLoadBenchWorld(const MapLoadBenchWorld&) = delete;
    MapLoadBenchWorld& operator=(const MapLoadBenchWorld&) = delete;

    // Both scenes and the cached geometries go, so the next load reads every chunk again.
    void TakeDown() {
        KvSimScene::Destroy();
        GetWorldInterface().DestroyWorldScene();
        mRenderer.GetModelCache()->DestroyAllModels();
    }

private:
    KvHeadlessRenderer mRenderer;
    KvWorldInterface mWorld;
};

bool MapLoadBenchRenderSide(KvSimMAPLoader& loader, const std::vector<uint8_t>& bytes) {
    return loader.LoadMapBytes(KvFileName("bench.map"), bytes.data(), bytes.size());
}

bool MapLoadBenchDerive(KvSimMAPLoader& loader) {
    for (KvSimRoom* room : gKvSimScene->mRooms) {
        room->BuildBounds();
    }
    const bool read = loader.LoadRoomsAndTransitionLines();
    gKvSimScene->Derive();
    return read;
}

// Which part of the load is timed.
enum class MapLoadPart { kRenderSide, kDerive, kWhole };

void MapLoadBench(benchmark::State& state, MapLoadPart part) {
    const std::vector<uint8_t>& bytes = WholeRoomsMap(static_cast<int32_t>(state.range(0)));
    MapLoadBenchWorld world;
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        {
            KvSimMAPLoader loader;
            if (part != MapLoadPart::kDerive) {
                state.ResumeTiming();
            }
            ok = MapLoadBenchRenderSide(loader, bytes) && ok;
            if (part == MapLoadPart::kDerive) {
                state.ResumeTiming();
            } else if (part == MapLoadPart::kRenderSide) {
                state.PauseTiming();
            }
            if (gKvSimScene) {
                ok = MapLoadBenchDerive(loader) && ok;
            }
            if (part != MapLoadPart::kRenderSide) {
                state.PauseTiming();
            }
            benchmark::DoNotOptimize(gKvSimScene);
        }
        world.TakeDown();
        state.ResumeTiming();
    }
    state.counters["map_bytes"] = static_cast<double>(bytes.size());
    if (!ok) {
        state.SkipWithError("the map did not load");
    }
}

void BM_WholeMapRenderSide(benchmark::State& state) {
    MapLoadBench(state, MapLoadPart::kRenderSide);
}
void BM_WholeMapDerive(benchmark::State& state) {
    MapLoadBench(state, MapLoadPart::kDerive);
}
void BM_WholeMapLoad(benchmark::State& state) {
    MapLoadBench(state, MapLoadPart::kWhole);
}
BENCHMARK(BM_WholeMapRenderSide)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeMapDerive)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeMapLoad)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

} // namespace
