// 200 blended quads a frame queued by the camera and flushed back to front, against the same quads
// drawn straight away in the order they come. Both draw on a device that only counts, so what
// differs is the queue's own work: an entry per quad with its lights, the distances, the sort and
// the walk. The queued frame is meant to cost at most 1.5 times the unsorted one.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "render/camera/camera.h"
#include "render/layers/render_state_defaults.h"
#include "render/lights/light.h"
#include "render/materials/layered_material.h"
#include "render/objects/device_binding.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/draw_device.h"
#include "render/renderer/fog_state.h"
#include "render/renderer/geometry_drawer.h"
#include "render/renderer/material_state.h"
#include "render/renderer/renderer.h"
#include "render/renderer/state_applier.h"

namespace {

constexpr uint32_t kQuads = 200;

class CountingDevice final : public IKvDrawDevice {
public:
    void SetTransform(KvTransformKind /*kind*/, const KvMatrix44& /*matrix*/) override { ++mCalls; }
    void SetViewport(const KvDeviceViewport& /*viewport*/) override {}
    void BindVertices(uint32_t /*kind*/, uint32_t /*buffer*/) override { ++mCalls; }
    void BindIndices(uint32_t /*buffer*/) override { ++mCalls; }
    void DrawIndexed(KvPrimitiveType /*type*/, uint32_t /*minIndex*/, uint32_t /*vertexCount*/,
                     uint32_t /*startIndex*/, uint32_t /*primitiveCount*/) override {
        ++mDraws;
    }
    void Draw(KvPrimitiveType /*type*/, uint32_t /*startVertex*/, uint32_t /*primitiveCount*/) override {
        ++mDraws;
    }
    uint32_t CreateVertexBuffer(const void* /*bytes*/, uint32_t /*size*/) override { return ++mNextBuffer; }
    uint32_t CreateIndexBuffer(const void* /*bytes*/, uint32_t /*size*/) override { return ++mNextBuffer; }
    void ReleaseBuffer(uint32_t /*buffer*/) override {}

    uint64_t mCalls = 0;
    uint64_t mDraws = 0;
    uint32_t mNextBuffer = 0;
};

class CountingApplier final : public KvRenderStateApplier {
public:
    void ApplyBlend(const uint32_t& /*enable*/, const uint32_t& /*source*/,
                    const uint32_t& /*dest*/) override {
        ++mCalls;
    }
    void ApplyAlphaTest(const uint32_t& /*enable*/, const uint32_t& /*function*/,
                        const uint32_t& /*reference*/) override {
        ++mCalls;
    }
    void ApplyFillMode(const uint32_t& /*mode*/) override { ++mCalls; }
    void ApplyCullMode(const uint32_t& /*mode*/) override { ++mCalls; }
    void ApplyDepth(const uint32_t& /*enable*/, const uint32_t& /*function*/, const uint32_t& /*write*/,
                    const uint32_t& /*bias*/) override {
        ++mCalls;
    }
    void ApplyMaterial(const KvMaterialColors& /*material*/) override { ++mCalls; }

    uint64_t mCalls = 0;
};

class CountingRenderer final : public KvRenderer {
public:
    ~CountingRenderer() override { Destroy(); }
    bool Create(PlatWindow* /*window*/, uint32_t /*deviceFlags*/) override {
        SetDeviceParts(&mDevice, std::make_unique<CountingApplier>(), std::make_unique<KvMaterialState>(),
                       std::make_unique<KvFogState>());
        KvDeviceBinding::BindAll(&mDevice);
        return true;
    }
    void Destroy() override { KvDeviceBinding::BindAll(nullptr); }
    uint32_t GetWidth() const override { return 640; }
    uint32_t GetHeight() const override { return 480; }
    bool Clear(uint32_t /*ignored*/) override { return true; }

    CountingDevice mDevice;
};

// A quad of two triangles facing the camera, blended, at `distance` along its view, a little to
// the side so that no two stand at the same distance.
std::unique_ptr<KvGeometryObject> BlendedQuad(KvRenderer& renderer, float distance, float side) {
    auto quad = std::make_unique<KvGeometryObject>();
    quad->BuildBox(0.01f, 0.5f, 0.5f);
    for (const auto& mesh : quad->mSubMeshes) {
        mesh->GetMaterial()->AddLayer(renderer.GetBlendLayer(0, 5, 6));
        mesh->GetMaterial()->AddLayer(renderer.GetDepthLayer(1, 3, 0, 0, 0));
    }
    quad->SetSorted(1, 1);
    quad->mBatched = 0;
    quad->mCulling = 0;
    quad->mLocalPosition = KvVector3(distance, side, 0.0f);
    quad->UpdateTransform();
    quad->UpdateBounds();
    quad->ComputeWorldBounds();
    return quad;
}

void BlendedFrames(benchmark::State& state, bool queued) {
    gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    KvGeometryDrawer::Install();
    {
        CountingRenderer renderer;
        renderer.Create(nullptr, 0);
        gKvRenderer = &renderer;
        std::vector<std::unique_ptr<KvGeometryObject>> quads;
        for (uint32_t i = 0; i < kQuads; ++i) {
            // Near and far in turn, so the queue has real sorting to do.
            const float distance = 2.0f + static_cast<float>((i * 37) % kQuads) * 0.5f;
            quads.push_back(BlendedQuad(renderer, distance, static_cast<float>(i % 7) - 3.0f));
        }
        KvCamera camera;
        camera.mLocalUp = KvVector3(0.0f, 0.0f, 1.0f);
        camera.UpdateTransform();
        camera.mSorted = queued ? 1 : 0;
        // A lamp on, as a room's lights are while its contents draw: each entry keeps it.
        KvLight lamp;
        lamp.mKind = KvLight::kPoint;
        camera.PushLight(&lamp);
        const auto frame = [&] {
            camera.ResetSortedQueue();
            for (const auto& quad : quads) {
                quad->Draw(&camera, 2);
            }
            camera.FlushSortedQueue();
        };
        // The first frame builds every sub-mesh's vertex data.
        frame();
        const uint64_t before = renderer.mDevice.mDraws;
        for (auto _ : state) {
            frame();
        }
        const double frames = static_cast<double>(state.iterations());
        state.counters["draws_per_frame"] =
            frames > 0 ? static_cast<double>(renderer.mDevice.mDraws - before) / frames : 0.0;
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kQuads);
        camera.PopLight();
        quads.clear();
        gKvRenderStateDefaults.Reset();
        gKvRenderer = nullptr;
    }
    KvGeometryObject::SetRenderHooks(KvGeometryRenderHooks{});
    gKvMakeSceneMaterial = nullptr;
}

void QueuedAndFlushed(benchmark::State& state) {
    BlendedFrames(state, true);
}
BENCHMARK(QueuedAndFlushed);

// The yardstick: the same quads drawn as they come, nothing queued.
void DrawnUnsorted(benchmark::State& state) {
    BlendedFrames(state, false);
}
BENCHMARK(DrawnUnsorted);

} // namespace
