// 10 000 draw set-ups on the GL device: the same material each time against two materials in turn
// (another surface, combine code, addressing, filter, cull mode and depth bias), so the second
// sends every stage and render state that the first finds cached. Each material's texture joins
// the default pass on the second stage.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/graphics/gl_context.h"
#include "render/device/gl_renderer.h"
#include "render/renderer/material_state.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_pass.h"
#include "render/surfaces/surface.h"

namespace {

constexpr uint32_t kSetUps = 10000;
constexpr uint32_t kSetUpSide = 8;
const uint32_t kNoFactor = KvTexturePass::kNoValue3;

struct KvBenchMaterial {
    KvSurface* mSurface;
    uint32_t mKind;
    uint32_t mAddress;
    uint32_t mFilter;
    uint32_t mCull;
    uint32_t mBias;
};

// Makes an 8 x 8 surface of one repeated byte and queues it on the material state. The state is
// handed a bare pointer while the caller keeps ownership, so the caller must remove the surface
// before freeing it.
std::unique_ptr<KvSurface> ResidentSurface(KvMaterialState& state, uint8_t fill) {
    auto surface = std::make_unique<KvSurface>();
    KvImage& image = surface->mImages[0];
    image.mWidth = kSetUpSide;
    image.mHeight = kSetUpSide;
    image.SetPixelFormat(8, 8, 8, 8);
    image.mPixels.assign(kSetUpSide * kSetUpSide * 4, fill);
    surface->mWidth = kSetUpSide;
    surface->mHeight = kSetUpSide;
    surface->mFormat = kKvSurfaceFormat_A8R8G8B8;
    // Four channels of 8 bits make 4 bytes per pixel: 8 * 8 * 4 = 256, the same size as the pixels
    // assigned above.
    surface->mMemorySize = kSetUpSide * kSetUpSide * 4;
    surface->mPerformanceType = 0;
    state.QueueSurface(surface.get());
    return surface;
}

// The setters take their values by address, which is why even the constants are named variables.
// PrepareDrawState comes last, once the textures, cull mode and depth of this draw have been set.
void SetUpDraw(KvRenderer& renderer, const KvBenchMaterial& m) {
    static const uint32_t kEnable = 1;
    static const uint32_t kLessEqual = 4;
    renderer.SetTextureList(&m.mSurface, &m.mKind, &m.mAddress, &m.mFilter, &kNoFactor, 1);
    renderer.ApplyCullMode(&m.mCull);
    renderer.ApplyDepth(&kEnable, &kLessEqual, &kEnable, &m.mBias, 0);
    renderer.PrepareDrawState(0, nullptr, 0, 0);
}

void DrawSetUps(benchmark::State& state, bool alternate) {
    std::string error;
    // Static, so both benchmarks share one context and it outlives the renderer made on it in each
    // run.
    static std::unique_ptr<PlatGLContext> context = PlatGLContext::CreateOffscreen(&error);
    if (!context) {
        state.SkipWithError(error.c_str());
        return;
    }
    KvGLRenderer renderer(64, 64, context.get());
    if (!renderer.Create(nullptr, KvGLRenderer::kOffscreen)) {
        state.SkipWithError("no GL renderer");
        return;
    }
    KvMaterialState& materials = *renderer.GetMaterialState();
    auto first = ResidentSurface(materials, 0x40);
    auto second = ResidentSurface(materials, 0xC0);
    // The two looks differ in every field, so no value carries over when they alternate.
    const KvBenchMaterial looks[2] = {{first.get(), 3, 0, 1, 3, 0}, {second.get(), 6, 3, 5, 2, 2}};
    for (auto _ : state) {
        for (uint32_t i = 0; i < kSetUps; ++i) {
            // The count is even, so a pass ends on look 1 and the next begins on look 0: the
            // alternation holds across iterations too.
            SetUpDraw(renderer, looks[alternate ? (i & 1) : 0]);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSetUps);
    // Both surfaces leave the material state while it and they still exist, ahead of Destroy and
    // of the unique_ptrs freeing them.
    materials.RemoveSurface(first.get());
    materials.RemoveSurface(second.get());
    renderer.Destroy();
}

void RepeatedMaterial(benchmark::State& state) {
    DrawSetUps(state, false);
}
BENCHMARK(RepeatedMaterial)->Unit(benchmark::kMillisecond);

void AlternatingMaterials(benchmark::State& state) {
    DrawSetUps(state, true);
}
BENCHMARK(AlternatingMaterials)->Unit(benchmark::kMillisecond);

} // namespace
