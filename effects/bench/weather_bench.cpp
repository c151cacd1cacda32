#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "effects/world/rain_effect.h"
#include "foundation/maths/maths.h"
#include "framework/objects/clock.h"
#include "platform/time/time.h"
#include "render/camera/camera.h"
#include "render/materials/layered_material.h"

namespace {

// Game time steps by a 30th of a second a frame, so that drops fall and land as in play.
uint64_t gBenchNs = 1000000000ull;
uint64_t BenchNanoseconds(void*) {
    return gBenchNs;
}

constexpr uint64_t kFrameNs = 33000000ull;

// Heavy rain around a viewer who walks along +x looking ahead: every frame moves, lands and
// recycles drops and writes the streaks of those before the camera.
void BM_RainFrame(benchmark::State& state) {
    InitFastSqrtTables();
    gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    PlatTimeSource source;
    source.nanoseconds = &BenchNanoseconds;
    const PlatTimeSource previous = PlatSetTimeSource(source);
    KvClock clock;
    gKvClock = &clock;
    clock.Update();
    KvCamera camera;
    camera.mDirection = KvVector3(1.0f, 0.0f, 0.0f);
    RainEffect rain;
    rain.SetLevel(2);
    KvVector3 view;
    int64_t vertices = 0;
    for (auto _ : state) {
        gBenchNs += kFrameNs;
        clock.Update();
        view.x += 0.1f;
        camera.mWorldPosition = view;
        rain.UpdateAndDraw(view, &camera);
        vertices += rain.GetVertexCount();
        benchmark::DoNotOptimize(rain.GetVertices().data());
    }
    gKvClock = nullptr;
    PlatSetTimeSource(previous);
    state.SetItemsProcessed(vertices);
}
BENCHMARK(BM_RainFrame);

// The yardstick: the same number of streaks, each the same three vertices turned to the camera,
// written from a plain array of drop positions.
void BM_PlainStreakFill(benchmark::State& state) {
    InitFastSqrtTables();
    std::vector<KvVector3> drops(RainEffect::kParticleCount);
    for (size_t i = 0; i < drops.size(); ++i) {
        const auto f = static_cast<float>(i);
        drops[i] =
            KvVector3(1.0f + static_cast<float>(i % 13), static_cast<float>(i % 27) - 13.0f, f * 0.001f);
    }
    std::vector<uint8_t> vertices(drops.size() * 3 * RainEffect::kVertexBytes);
    const KvVector3 eye(0.0f, 0.0f, 0.0f);
    const uint32_t color = RainEffect::kDropColor;
    int64_t written = 0;
    for (auto _ : state) {
        uint8_t* out = vertices.data();
        for (const KvVector3& p : drops) {
            const float rx = p.x - eye.x;
            const float ry = p.y - eye.y;
            const float inverse = FastInvSqrt(rx * rx + ry * ry);
            const float sx = ry * inverse;
            const float sy = -rx * inverse;
            const float corners[3][5] = {{p.x - 0.025f * sx, p.y - 0.025f * sy, p.z, 0.0f, 0.95f},
                                         {p.x + 0.025f * sx, p.y + 0.025f * sy, p.z, 1.0f, 0.95f},
                                         {p.x, p.y, p.z + 0.75f, 0.5f, 0.0f}};
            for (const auto& c : corners) {
                std::memcpy(out, c, 12);
                std::memcpy(out + 12, &color, 4);
                std::memcpy(out + 16, c + 3, 8);
                out += RainEffect::kVertexBytes;
            }
        }
        written += static_cast<int64_t>(drops.size()) * 3;
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(written);
}
BENCHMARK(BM_PlainStreakFill);

} // namespace
