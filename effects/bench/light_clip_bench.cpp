// A frame of 20 projected lights over a room of about 5,000 triangles, each light clipping the
// room afresh as the game's lights do every frame, against the same 20 lights standing far
// outside the room, which the room's bounding sphere turns away before a triangle is looked at.
// The culled frame is meant to cost at least 50 times less than the clipped one.
#include <benchmark/benchmark.h>

#include <memory>

#include "effects/catalogue/effect_manager.h"
#include "render/layers/render_layer.h"
#include "render/materials/layered_material.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "render/surfaces/surface.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"

namespace {

constexpr int kLights = 20;

// The room: a sphere of 10 m of 35 segments, its faces of one plain texture.
struct LightBenchRoom {
    LightBenchRoom() {
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        mSurface.mImages.resize(1);
        mRoom = mScene.CreateRoom();
        auto* geometry = new KvGeometryObject();
        geometry->BuildSphere(35, 10.0f);
        for (const auto& mesh : geometry->mSubMeshes) {
            KvTextureStageValues values;
            values.mSurface = &mSurface;
            if (mesh->GetMaterial()) {
                mesh->GetMaterial()->AddLayer(new KvTextureCLayer(values));
            }
            mTriangles += mesh->mTriangleCount;
        }
        geometry->UpdateTransform();
        geometry->UpdateBounds();
        mRoom->mGeometry = geometry;
    }
    ~LightBenchRoom() { gKvMakeSceneMaterial = nullptr; }

    KvSurface mSurface;
    KvWorldScene mScene;
    KvWorldRoom* mRoom = nullptr;
    uint32_t mTriangles = 0;
};

void LightFrames(benchmark::State& state, const KvVector3& offset) {
    LightBenchRoom room;
    EffectManager catalogue;
    catalogue.RegisterAll();
    for (int i = 0; i < kLights; ++i) {
        LightArgs args;
        args.mPosition =
            offset + KvVector3(static_cast<float>(i % 5) - 2.0f, static_cast<float>(i / 5) - 2.0f, 8.0f);
        args.mAimPoint = args.mPosition - KvVector3(0.0f, 0.0f, 10.0f);
        args.mRoom = room.mRoom;
        args.mWidth = args.mHeight = 3.0f;
        args.mNearDistance = 0.1f;
        args.mFarDistance = 20.0f;
        catalogue.CreateLight(0, args);
    }
    float now = 0.0f;
    catalogue.Update(now, nullptr);
    uint32_t clipped = 0;
    for (auto _ : state) {
        now += 16.0f;
        catalogue.Update(now, nullptr);
        clipped = 0;
        for (const EffectInstance* at = catalogue.GetPool<LightInstance>().GetLive().Begin(); at;
             at = at->mNextLive) {
            clipped += static_cast<const LightInstance*>(at)->mIndexCount / 3;
        }
        benchmark::DoNotOptimize(clipped);
    }
    state.counters["room_triangles"] = room.mTriangles;
    state.counters["kept_triangles"] = clipped;
    state.SetItemsProcessed(state.iterations() * kLights);
    catalogue.ReleaseAllInstances(false);
}

void BM_LightsClippingTheRoom(benchmark::State& state) {
    LightFrames(state, KvVector3());
}
BENCHMARK(BM_LightsClippingTheRoom);

// The yardstick: the same lights a kilometre off, culled.
void BM_LightsOutsideTheRoom(benchmark::State& state) {
    LightFrames(state, KvVector3(1000.0f, 0.0f, 0.0f));
}
BENCHMARK(BM_LightsOutsideTheRoom);

} // namespace
