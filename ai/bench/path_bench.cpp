// Complete searches across a level of 1,000 or 5,000 path points at the budget of a search that
// must finish at once (100000 work units a call), from the heap of open points and, as the
// yardstick, by scanning every point for each choice. The scan grows with the square of the
// points; the heap should keep the 5,000-point search well under 25 times the 1,000-point one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/core/ai_path.h"
#include "testsupport/world/sim_scene_builder.h"
#include "world/rooms/sim_level.h"

namespace {

constexpr int32_t kPathBenchBudget = 100000;

// A square yard of points a metre apart, split by a wall down its middle that leaves a gap at the
// top: the start and the goal at the foot of either half, so the search climbs one half and
// comes down the other.
class PathBenchYard {
public:
    explicit PathBenchYard(int32_t points)
        : mSide(static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(points))))),
          mBuilt(Scene(mSide), true) {
        KvSimLevel* level = Level();
        for (int32_t i = 0; i < points; ++i) {
            level->AddPathPoint(
                KvVector3(static_cast<float>(i % mSide) + 0.5f, static_cast<float>(i / mSide) + 0.5f, 0.0f));
        }
        const int32_t wallColumn = mSide / 2;
        for (int32_t i = 0; i < points; ++i) {
            const int32_t x = i % mSide;
            const int32_t y = i / mSide;
            const bool open = y >= mSide - 2;
            const auto link = [&](int32_t nx, int32_t ny) {
                const int32_t n = ny * mSide + nx;
                const bool crosses = (x < wallColumn) != (nx < wallColumn);
                if (nx >= 0 && nx < mSide && ny >= 0 && n < points && (!crosses || open)) {
                    level->mPathPoints[i].AddLink(n, 1.0f);
                }
            };
            link(x + 1, y);
            link(x - 1, y);
            link(x, y + 1);
            link(x, y - 1);
        }
    }
    KvSimLevel* Level() { return mBuilt.Room(0).mLevels[0]; }
    KvVector3 Start() const { return KvVector3(0.5f, 0.5f, 0.0f); }
    KvVector3 Goal() const { return KvVector3(static_cast<float>(mSide) - 0.5f, 0.5f, 0.0f); }

private:
    static TsMapScene Scene(int32_t side) {
        const auto s = static_cast<float>(side);
        const float x = static_cast<float>(side / 2);
        return TsFlatRoomScene("bench", 0, 0, s, s, {TsWall({x, -1.0f}, {x, s - 2.0f}, {-1, 0}, 0, 3)});
    }

    int32_t mSide;
    TsBuiltScene mBuilt;
};

void PathBenchSearch(benchmark::State& state, bool scan) {
    PathBenchYard yard(static_cast<int32_t>(state.range(0)));
    int64_t calls = 0;
    float length = 0.0f;
    for (auto _ : state) {
        AIPath path;
        path.mScanOpenPoints = scan;
        KvSimLevel* goalLevel = yard.Level();
        path.Start(yard.Start(), yard.Goal(), yard.Level(), goalLevel, 0);
        bool done = false;
        while (!done && path.Update(kPathBenchBudget, done)) {
            ++calls;
        }
        if (!done) {
            state.SkipWithError("the search found no path");
            break;
        }
        length = path.GetLength();
        path.Reset();
    }
    state.counters["calls"] =
        benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kAvgIterations);
    state.counters["length"] = length;
}

void BM_AIPathSearch(benchmark::State& state) {
    PathBenchSearch(state, false);
}
BENCHMARK(BM_AIPathSearch)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_AIPathSearchByScan(benchmark::State& state) {
    PathBenchSearch(state, true);
}
BENCHMARK(BM_AIPathSearchByScan)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
