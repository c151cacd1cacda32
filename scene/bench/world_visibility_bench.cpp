// The world camera's frame, visibility pass and drawing, into a 64 x 64 target, on the synthetic
// rooms map (rooms named 2001 up) read as the game reads it: 10 x 10 rooms twenty to a row, a
// floor and 3 m walls each, joined to the east neighbour by a door. The camera stands in the first
// room looking east along its row, so every room of the row is seen through the doors. With
// visibility a frame is meant to cost within 1.5 times as much for 300 rooms as for 20; drawing
// every room is meant to be at least 5 times slower on 300 rooms.
//
// Timed is what the game's frame does for the world: clear, the visibility pass and the drawing;
// glFinish makes the device finish the frame inside the iteration.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "platform/graphics/gl_context.h"
#include "render/device/gl_renderer.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/geometry_drawer.h"
#include "scene/files/map_loader.h"
#include "scene/world/world_camera.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"
#include "testsupport/scene/map_builder.h"
#include "testsupport/world/synthetic_map.h"

namespace {

constexpr int32_t kFirstRoomNumber = 2001;

const std::vector<uint8_t>& RoomsMap(int32_t rooms) {
    static std::map<int32_t, std::vector<uint8_t>> maps;
    auto [at, made] = maps.try_emplace(rooms);
    if (made) {
        TsSynthMap map = TsSyntheticRoomsMap(rooms, kFirstRoomNumber);
        // The synthetic map winds its doors so that their normal points from the east room back
        // into the west one; a map orders a portal's corners so that the normal points from room
        // A into room B, and the eye in A looks through only then.
        for (TsMapPortal& door : map.mPortals) {
            door.mCorners = {door.mCorners[0], door.mCorners[3], door.mCorners[2], door.mCorners[1]};
        }
        at->second = TsWholeMapBytes(map);
    }
    return at->second;
}

struct FrameCounts {
    double mSeen = 0.0;
    double mModelsDrawn = 0.0;
    double mModelsCulled = 0.0;
    double mTriangles = 0.0;
};

void RunFrames(benchmark::State& state, KvGLRenderer& renderer, KvWorldScene& scene, bool everyRoom,
               FrameCounts& counts) {
    if (everyRoom) {
        scene.mFlags |= KvWorldScene::kDrawAllRooms;
    }
    KvWorldCamera camera;
    camera.mViewport = KvRect(0.0f, 64.0f, 0.0f, 64.0f);
    camera.mAspect = 1.0f;
    camera.mNearClip = KvWorldCamera::kNearClip;
    camera.mFarClip = KvWorldCamera::kFarClip;
    camera.mLocalPosition = KvVector3(2.0f, 5.0f, 1.5f);
    camera.mLocalForward = KvVector3(1.0f, 0.0f, 0.0f);
    camera.mLocalUp = KvVector3(0.0f, 0.0f, 1.0f);
    camera.UpdateTransform();
    camera.mScene = &scene;
    camera.mCurrentRoom = scene.mRooms[0];
    // The first frame builds the batches.
    camera.VisibilityPass();
    camera.Render();
    glFinish();
    for (auto _ : state) {
        renderer.BeginFrame();
        renderer.Clear(0);
        renderer.ZeroFrameCounters();
        camera.VisibilityPass();
        camera.Render();
        glFinish();
    }
    // Drawing every room runs no pass, so it sees no room.
    counts.mSeen = static_cast<double>(scene.GetViewList(0).GetRecordCount());
    counts.mModelsDrawn = static_cast<double>(renderer.mFrameTotals[KvRenderer::kModelsDrawn]);
    counts.mModelsCulled = static_cast<double>(renderer.mFrameTotals[KvRenderer::kModelsCulled]);
    counts.mTriangles = static_cast<double>(renderer.mFrameTotals[KvRenderer::kTrianglesDrawn]);
}

void WorldFrame(benchmark::State& state, bool everyRoom) {
    std::string error;
    static std::unique_ptr<PlatGLContext> context = PlatGLContext::CreateOffscreen(&error);
    if (!context) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::vector<uint8_t>& bytes = RoomsMap(static_cast<int32_t>(state.range(0)));
    gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    KvGeometryDrawer::Install();
    FrameCounts counts;
    {
        KvGLRenderer renderer(64, 64, context.get());
        if (!renderer.Create(nullptr, KvGLRenderer::kOffscreen)) {
            state.SkipWithError("no GL renderer");
            return;
        }
        gKvRenderer = &renderer;
        KvBinaryReader in(bytes.data(), bytes.size(), "rooms.map");
        MAPLoader loader;
        std::unique_ptr<KvWorldScene> scene = loader.LoadScene(KvString("rooms.map"), in, 0);
        if (!scene || scene->GetRoomCount() != state.range(0)) {
            state.SkipWithError("the rooms map did not load");
        } else {
            RunFrames(state, renderer, *scene, everyRoom, counts);
        }
        // The batches and the rooms' device buffers go while the device is there.
        scene.reset();
        renderer.GetModelCache()->DestroyAllModels();
        gKvRenderStateDefaults.Reset();
        renderer.Destroy();
        gKvRenderer = nullptr;
    }
    KvGeometryObject::SetRenderHooks(KvGeometryRenderHooks{});
    gKvMakeSceneMaterial = nullptr;
    state.counters["rooms_seen"] = counts.mSeen;
    state.counters["models_drawn"] = counts.mModelsDrawn;
    state.counters["models_culled"] = counts.mModelsCulled;
    state.counters["triangles"] = counts.mTriangles;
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
