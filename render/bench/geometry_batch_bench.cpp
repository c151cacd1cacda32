// 1000 geometry objects drawn into a 32 x 32 target, each of 32 small triangles over four materials
// in turn: through render batches (one draw per material and object) against one draw per
// sub-mesh. The target is tiny, so the submission is what costs; batching is meant to be at least
// three times faster.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/gl_context.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/geometry_drawer.h"
#include "render/renderer/renderer.h"

namespace {

constexpr uint32_t kObjects = 1000;
constexpr uint32_t kPartsPerObject = 32;
constexpr uint32_t kMaterials = 4;
constexpr uint32_t kTargetSide = 32;

std::unique_ptr<KvGeometryObject> BenchObject(KvRenderer& renderer, uint32_t index, bool batched) {
    auto object = std::make_unique<KvGeometryObject>();
    const float x = static_cast<float>(index % 32) / 16.0f - 1.0f;
    const float y = static_cast<float>(index / 32 % 32) / 16.0f - 1.0f;
    for (uint32_t q = 0; q < kPartsPerObject; ++q) {
        const float s = 0.05f;
        const float z = static_cast<float>(q) / kPartsPerObject;
        const auto base = static_cast<uint32_t>(object->mPositions.size());
        object->mPositions.insert(object->mPositions.end(), {{x, y, z}, {x + s, y, z}, {x + s, y + s, z}});
        auto mesh = std::make_unique<KvSubMesh>();
        mesh->mTexCoordSetCount = 1;
        mesh->SetCornerCount(3);
        for (uint32_t k = 0; k < 3; ++k) {
            mesh->SetVertexIndex(k, base + k);
        }
        mesh->AddTriangle(0, 2, 1);
        // Four looks that put different states on the device, in turn.
        const uint32_t look = q % kMaterials;
        mesh->GetMaterial()->AddLayer(renderer.GetCullModeLayer(look % 2 + 1));
        mesh->GetMaterial()->AddLayer(renderer.GetBlendLayer(look / 2, 5, 6));
        object->mSubMeshes.push_back(std::move(mesh));
    }
    for (const auto& mesh : object->mSubMeshes) {
        object->PointCorners(*mesh);
    }
    object->mBatched = batched ? 1 : 0;
    object->mCulling = 0;
    object->UpdateBounds();
    object->UpdateTransform();
    return object;
}

void DrawObjects(benchmark::State& state, bool batched) {
    std::string error;
    static std::unique_ptr<PlatGLContext> context = PlatGLContext::CreateOffscreen(&error);
    if (!context) {
        state.SkipWithError(error.c_str());
        return;
    }
    gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    KvGeometryDrawer::Install();
    {
        KvGLRenderer renderer(kTargetSide, kTargetSide, context.get());
        if (!renderer.Create(nullptr, KvGLRenderer::kOffscreen)) {
            state.SkipWithError("no GL renderer");
            return;
        }
        gKvRenderer = &renderer;
        std::vector<std::unique_ptr<KvGeometryObject>> objects;
        for (uint32_t i = 0; i < kObjects; ++i) {
            objects.push_back(BenchObject(renderer, i, batched));
        }
        KvCamera camera;
        // The first frame makes the batches and buffers; the frames after it are what is timed.
        for (const auto& object : objects) {
            object->Draw(&camera, 0);
        }
        uint32_t calls = 0;
        for (auto _ : state) {
            renderer.BeginFrame();
            renderer.Clear(0);
            renderer.ZeroFrameCounters();
            for (const auto& object : objects) {
                object->Draw(&camera, 0);
            }
            calls = renderer.mFrameTotals[KvRenderer::kPrimitivesDrawn];
            // Waits for the device to finish the frame.
            benchmark::DoNotOptimize(renderer.ReadPixel(0, 0));
        }
        state.counters["draws"] = static_cast<double>(calls);
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kObjects);
        objects.clear();
        gKvRenderStateDefaults.Reset();
        renderer.Destroy();
        gKvRenderer = nullptr;
    }
    KvGeometryObject::SetRenderHooks(KvGeometryRenderHooks{});
    gKvMakeSceneMaterial = nullptr;
}

void BatchedGeometry(benchmark::State& state) {
    DrawObjects(state, true);
}
BENCHMARK(BatchedGeometry)->Unit(benchmark::kMillisecond);

void OneDrawPerSubMesh(benchmark::State& state) {
    DrawObjects(state, false);
}
BENCHMARK(OneDrawPerSubMesh)->Unit(benchmark::kMillisecond);

} // namespace
