// The room graph on generated maps: its build, and the route search that every playing 3D sound
// runs when its occlusion is refreshed.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "foundation/maths/random.h"
#include "testsupport/framework/fake_sound_mgr.h"
#include "testsupport/world/room_grid.h"
#include "world/sound/room_graph.h"

namespace {

constexpr int kRoomGraphBenchSounds = 50;

// 300 rooms is beyond what the graph takes (99), so it stays empty; 99 rooms is the largest
// map it builds.
std::unique_ptr<TsRoomGrid> RoomGraphBenchMap(int64_t rooms) {
    return rooms == 300 ? std::make_unique<TsRoomGrid>(20, 15) : std::make_unique<TsRoomGrid>(11, 9);
}

void BM_RoomGraphBuild(benchmark::State& state) {
    std::unique_ptr<TsRoomGrid> map = RoomGraphBenchMap(state.range(0));
    KvRoomGraph graph;
    for (auto _ : state) {
        graph.Build(map->Scene());
        benchmark::DoNotOptimize(graph.GetRoomCount());
    }
    state.counters["rooms"] = static_cast<double>(map->Scene().mRooms.GetCount());
    state.counters["graph_rooms"] = static_cast<double>(graph.GetRoomCount());
}
BENCHMARK(BM_RoomGraphBuild)->Arg(300)->Arg(99)->Unit(benchmark::kMillisecond);

// One refresh of 50 sounds spread over the map, heard from a room in its middle.
void BM_UpdateSoundOcclusion(benchmark::State& state) {
    std::unique_ptr<TsRoomGrid> map = RoomGraphBenchMap(state.range(0));
    const int columns = state.range(0) == 300 ? 20 : 11;
    const int rows = state.range(0) == 300 ? 15 : 9;
    KvRoomGraph graph;
    graph.Build(map->Scene());
    KvRandom random(0x50D);
    std::vector<TsFakeSoundObject> sounds(kRoomGraphBenchSounds);
    for (TsFakeSoundObject& sound : sounds) {
        const int i = static_cast<int>(random.Next() % static_cast<uint32_t>(columns));
        const int j = static_cast<int>(random.Next() % static_cast<uint32_t>(rows));
        sound.mParams.mReferenceDistance = 5.0f;
        sound.mParams.mMaxDistance = 400.0f;
        sound.mParams.mSourcePosition =
            map->At(i, j, random.RangeFloat(1.0f, 7.0f), random.RangeFloat(1.0f, 7.0f), 1.5f);
        sound.mParams.mSourceRoomId = map->Room(i, j)->mId;
    }
    const KvSoundListener listener{map->Room(columns / 2, rows / 2),
                                   map->At(columns / 2, rows / 2, 4.0f, 4.0f, 1.7f), nullptr};
    double heard = 0.0;
    for (auto _ : state) {
        for (TsFakeSoundObject& sound : sounds) {
            graph.UpdateSoundOcclusion(sound, false, listener);
            heard += sound.mParams.mGain;
        }
    }
    benchmark::DoNotOptimize(heard);
    state.SetItemsProcessed(state.iterations() * kRoomGraphBenchSounds);
    state.counters["sounds"] = kRoomGraphBenchSounds;
    state.counters["graph_rooms"] = static_cast<double>(graph.GetRoomCount());
}
BENCHMARK(BM_UpdateSoundOcclusion)->Arg(300)->Arg(99)->Unit(benchmark::kMicrosecond);

} // namespace
