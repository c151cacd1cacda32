// One frame's material snapshots handed to the renderer two ways, side by side: only the layers
// that differ from the ones applied last (ApplyChanged), against every one of the thirteen layers
// each time. The renderer's setters run for real (code translation, material state, fog state)
// over a device that keeps the states it is given, so what is measured is the engine's own cost.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "render/layers/render_state_defaults.h"
#include "render/materials/material_colors.h"
#include "render/renderer/fog_state.h"
#include "render/renderer/material_state.h"
#include "render/renderer/renderer.h"
#include "render/renderer/state_applier.h"
#include "render/surfaces/surface.h"

namespace {

// The states a device would hold.
class BenchStateApplier : public KvRenderStateApplier {
public:
    void ApplyBlend(const uint32_t& enable, const uint32_t& source, const uint32_t& destination) override {
        mStates[0] = enable;
        mStates[1] = source;
        mStates[2] = destination;
    }
    void ApplyAlphaTest(const uint32_t& enable, const uint32_t& function,
                        const uint32_t& reference) override {
        mStates[3] = enable;
        mStates[4] = function;
        mStates[5] = reference;
    }
    void ApplyFillMode(const uint32_t& mode) override { mStates[6] = mode; }
    void ApplyCullMode(const uint32_t& mode) override { mStates[7] = mode; }
    void ApplyDepth(const uint32_t& enable, const uint32_t& function, const uint32_t& write,
                    const uint32_t& bias) override {
        mStates[8] = enable;
        mStates[9] = function;
        mStates[10] = write;
        mStates[11] = bias;
    }
    void ApplyMaterial(const KvMaterialColors& material) override { mMaterial = material; }

    uint32_t mStates[12] = {};
    KvMaterialColors mMaterial{};
};

class BenchRenderer : public KvRenderer {
public:
    bool Create(PlatWindow* /*window*/, uint32_t /*deviceFlags*/) override {
        SetDeviceParts(nullptr, std::make_unique<BenchStateApplier>(), std::make_unique<KvMaterialState>(),
                       std::make_unique<KvFogState>());
        return true;
    }
    void Destroy() override { ReleaseDeviceParts(); }
    uint32_t GetWidth() const override { return 640; }
    uint32_t GetHeight() const override { return 480; }
    bool Clear(uint32_t /*ignored*/) override { return true; }
};

using Snapshot = std::vector<KvRenderLayer*>;

// A frame of 600 draws over 48 materials. Each material has a texture of its own over a few
// shared blend, depth, cull, alpha and colour layers; the draws come in runs of one material
// (a model's sub-meshes, a batch's member runs), 1 to 6 long, as the scene walk meets them.
struct BenchFrame {
    static constexpr int kMaterials = 48;
    static constexpr int kDraws = 600;

    BenchFrame() {
        renderer.Create(nullptr, 0);
        gKvRenderer = &renderer;
        uint32_t seed = 12345;
        auto next = [&seed](uint32_t range) {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) % range;
        };
        std::vector<Snapshot> materials;
        for (int m = 0; m < kMaterials; ++m) {
            Snapshot s(std::begin(gKvRenderStateDefaults.mCurrent),
                       std::end(gKvRenderStateDefaults.mCurrent));
            s[KvRenderLayer::kTextureC] =
                renderer.GetTextureCLayer(&surfaces[static_cast<size_t>(m)], 4, 0, 1);
            s[KvRenderLayer::kBlend] =
                next(4) == 0 ? renderer.GetBlendLayer(0, 2, 3) : s[KvRenderLayer::kBlend];
            s[KvRenderLayer::kAlphaTest] =
                next(4) == 0 ? renderer.GetAlphaTestLayer(0, 6, 128) : s[KvRenderLayer::kAlphaTest];
            s[KvRenderLayer::kDepth] = renderer.GetDepthLayer(1, 3, next(3) == 0 ? 0 : 1, 0);
            s[KvRenderLayer::kCullMode] = renderer.GetCullModeLayer(next(5) == 0 ? 0 : 2);
            s[KvRenderLayer::kColor] =
                renderer.GetColorLayer(1, KvColor(1, 1, 1, next(4) == 0 ? 0.5f : 1.0f), 1.0f);
            for (KvRenderLayer* layer : s) {
                if (layer) {
                    layer->AddRef();
                }
            }
            materials.push_back(s);
        }
        while (static_cast<int>(draws.size()) < kDraws) {
            const Snapshot& material = materials[next(kMaterials)];
            for (uint32_t run = 1 + next(6); run > 0 && static_cast<int>(draws.size()) < kDraws; --run) {
                draws.push_back(material);
            }
        }
    }
    ~BenchFrame() {
        gKvRenderStateDefaults.Reset();
        gKvRenderer = nullptr;
    }

    KvSurface surfaces[kMaterials];
    BenchRenderer renderer;
    std::vector<Snapshot> draws;
};

BenchFrame& Frame() {
    static BenchFrame frame;
    return frame;
}

void BM_ApplyChanged(benchmark::State& state) {
    BenchFrame& frame = Frame();
    for (auto _ : state) {
        gKvRenderStateDefaults.Apply();
        for (const Snapshot& snapshot : frame.draws) {
            gKvRenderStateDefaults.ApplyChanged(snapshot.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * BenchFrame::kDraws);
}

// What a renderer without the applied layers would do: every layer of every snapshot.
void BM_ApplyEveryLayer(benchmark::State& state) {
    BenchFrame& frame = Frame();
    for (auto _ : state) {
        gKvRenderStateDefaults.Apply();
        for (const Snapshot& snapshot : frame.draws) {
            for (uint32_t type = 0; type < KvRenderLayer::kTypeCount; ++type) {
                KvSendLayer(snapshot[type]);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * BenchFrame::kDraws);
}

BENCHMARK(BM_ApplyChanged);
BENCHMARK(BM_ApplyEveryLayer);

} // namespace
