// The world camera's frame, visibility pass and drawing, into a 64 x 64 target, on rooms laid out
// as the synthetic rooms map lays them: 10 x 10 rooms twenty to a row, each joined to its east
// neighbour by a door. The camera stands in the first room looking east along its row. With
// visibility a frame costs about the same for 300 rooms as for 20 (meant: within 1.5 times);
// drawing every room is meant to be at least 5 times slower on 300 rooms.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/gl_context.h"
#include "render/device/gl_renderer.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "render/renderer/geometry_drawer.h"
#include "scene/objects/geometry_object.h"
#include "scene/world/world_camera.h"
#include "testsupport/scene/scene_builder.h"

namespace {

constexpr int32_t kRoomsPerRow = 20;
constexpr float kRoomSide = 10.0f;

void BuildRooms(TsSceneBuilder& build, int32_t count) {
    std::vector<KvWorldRoom*> rooms;
    for (int32_t k = 0; k < count; ++k) {
        const float x = kRoomSide * static_cast<float>(k % kRoomsPerRow) + kRoomSide / 2.0f;
        const float y = kRoomSide * static_cast<float>(k / kRoomsPerRow) + kRoomSide / 2.0f;
        rooms.push_back(build.Room(std::to_string(2001 + k).c_str(), {x, y, 0.0f}, kRoomSide / 2.0f));
    }
    for (int32_t k = 0; k + 1 < count; ++k) {
        if ((k + 1) % kRoomsPerRow == 0) {
            continue;
        }
        const float x = kRoomSide * static_cast<float>(k % kRoomsPerRow + 1);
        const float y = kRoomSide * static_cast<float>(k / kRoomsPerRow) + kRoomSide / 2.0f;
        build.Portal(rooms[static_cast<size_t>(k)], rooms[static_cast<size_t>(k + 1)],
                     {{x, y + 0.5f, 0.0f}, {x, y - 0.5f, 0.0f}, {x, y - 0.5f, 2.2f}, {x, y + 0.5f, 2.2f}},
                     ("d_" + std::to_string(k)).c_str());
    }
    build.Finish();
}

void WorldFrame(benchmark::State& state, bool everyRoom) {
    std::string error;
    static std::unique_ptr<PlatGLContext> context = PlatGLContext::CreateOffscreen(&error);
    if (!context) {
        state.SkipWithError(error.c_str());
        return;
    }
    gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    KvGeometryDrawer::Install();
    {
        KvGLRenderer renderer(64, 64, context.get());
        if (!renderer.Create(nullptr, KvGLRenderer::kOffscreen)) {
            state.SkipWithError("no GL renderer");
            return;
        }
        gKvRenderer = &renderer;
        {
            TsSceneBuilder build;
            BuildRooms(build, static_cast<int32_t>(state.range(0)));
            KvWorldScene& scene = build.Scene();
            if (everyRoom) {
                scene.mFlags |= KvWorldScene::kDrawAllRooms;
            }
            KvWorldCamera camera;
            camera.mViewport = KvRect(0.0f, 64.0f, 0.0f, 64.0f);
            camera.mAspect = 1.0f;
            camera.mNearClip = KvWorldCamera::kNearClip;
            camera.mFarClip = KvWorldCamera::kFarClip;
            camera.mLocalPosition = KvVector3(2.0f, 5.0f, 1.5f);
            camera.mLocalUp = KvVector3(0.0f, 0.0f, 1.0f);
            camera.UpdateTransform();
            camera.mScene = &scene;
            camera.mCurrentRoom = scene.mRooms[0];
            // The first frame builds the batches.
            camera.VisibilityPass();
            camera.Render();
            for (auto _ : state) {
                renderer.BeginFrame();
                renderer.Clear(0);
                renderer.ZeroFrameCounters();
                camera.VisibilityPass();
                camera.Render();
                // Waits for the device to finish the frame.
                benchmark::DoNotOptimize(renderer.ReadPixel(0, 0));
            }
            state.counters["visible"] = static_cast<double>(scene.GetViewList(0).GetRecordCount());
            state.counters["triangles"] =
                static_cast<double>(renderer.mFrameTotals[KvRenderer::kTrianglesDrawn]);
            for (KvWorldRoom* room : scene.mRooms) {
                room->mGeometry->ReleaseDeviceBuffers();
            }
            scene.ReleaseBatches();
        }
        gKvRenderStateDefaults.Reset();
        renderer.Destroy();
        gKvRenderer = nullptr;
    }
    KvGeometryObject::SetRenderHooks(KvGeometryRenderHooks{});
    gKvMakeSceneMaterial = nullptr;
}

void WorldFrameWithVisibility(benchmark::State& state) {
    WorldFrame(state, false);
}
BENCHMARK(WorldFrameWithVisibility)->Arg(20)->Arg(300)->Unit(benchmark::kMicrosecond);

void WorldFrameEveryRoom(benchmark::State& state) {
    WorldFrame(state, true);
}
BENCHMARK(WorldFrameEveryRoom)->Arg(300)->Unit(benchmark::kMicrosecond);

} // namespace
