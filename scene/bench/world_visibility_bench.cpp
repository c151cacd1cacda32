// The world camera's frame, visibility pass and drawing, into a 64 x 64 target, on rooms laid out
// as the synthetic rooms map lays them: 10 x 10 rooms twenty to a row, each joined to its east
// neighbour by a door, with the map's 3 m walls round the floor and a few crates on it. The
// camera stands in the first room looking east along its row, so every room of the row is seen
// through the doors. With visibility a frame costs about the same for 300 rooms as for 20
// (meant: within 1.5 times); drawing every room is meant to be at least 5 times slower on 300
// rooms.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/graphics/gl_context.h"
#include "render/device/gl_renderer.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "render/renderer/geometry_drawer.h"
#include "scene/objects/geometry_object.h"
#include "scene/objects/node.h"
#include "scene/world/world_camera.h"
#include "scene/world/world_object.h"
#include "testsupport/scene/scene_builder.h"

namespace {

constexpr int32_t kRoomsPerRow = 20;
constexpr float kRoomSide = 10.0f;
constexpr float kWallHeight = 3.0f;
constexpr int32_t kCratesPerRoom = 4;

struct Quad {
    KvVector3 corners[4];
    KvVector3 normal;
};

// An upright wall from a to b between two heights, facing `normal`.
Quad Wall(KvVector3 a, KvVector3 b, float bottom, float top, const KvVector3& normal) {
    a.z = b.z = bottom;
    return {{a, b, {b.x, b.y, top}, {a.x, a.y, top}}, normal};
}

// The floor, and the walls facing into the room; the west and east walls keep a door 1 m wide
// and 2.2 m high at their middle where the room has a neighbour that side.
void AddWalls(KvWorldRoom& room, float x0, float y0, float x1, float y1, bool doorWest, bool doorEast) {
    std::vector<Quad> quads;
    quads.push_back({{{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}}, {0, 0, 1}});
    quads.push_back(Wall({x0, y0, 0}, {x1, y0, 0}, 0, kWallHeight, {0, 1, 0}));
    quads.push_back(Wall({x0, y1, 0}, {x1, y1, 0}, 0, kWallHeight, {0, -1, 0}));
    const float ym = (y0 + y1) / 2.0f;
    for (const auto& [x, door, normal] :
         {std::tuple{x0, doorWest, KvVector3(1, 0, 0)}, std::tuple{x1, doorEast, KvVector3(-1, 0, 0)}}) {
        if (!door) {
            quads.push_back(Wall({x, y0, 0}, {x, y1, 0}, 0, kWallHeight, normal));
            continue;
        }
        quads.push_back(Wall({x, y0, 0}, {x, ym - 0.5f, 0}, 0, kWallHeight, normal));
        quads.push_back(Wall({x, ym - 0.5f, 0}, {x, ym + 0.5f, 0}, 2.2f, kWallHeight, normal));
        quads.push_back(Wall({x, ym + 0.5f, 0}, {x, y1, 0}, 0, kWallHeight, normal));
    }
    KvGeometryObject& geometry = *room.mGeometry;
    geometry.mSubMeshes.clear();
    geometry.mSubMeshes.push_back(std::make_unique<KvSubMesh>());
    KvSubMesh& mesh = *geometry.mSubMeshes.back();
    geometry.mPositions.clear();
    mesh.SetCornerCount(static_cast<uint32_t>(4 * quads.size()));
    for (uint32_t q = 0; q < quads.size(); ++q) {
        for (uint32_t i = 0; i < 4; ++i) {
            geometry.mPositions.push_back(quads[q].corners[i]);
            mesh.SetVertexIndex(4 * q + i, 4 * q + i);
            mesh.SetNormal(4 * q + i, quads[q].normal);
        }
        mesh.AddTriangle(4 * q, 4 * q + 1, 4 * q + 2);
        mesh.AddTriangle(4 * q, 4 * q + 2, 4 * q + 3);
    }
    geometry.PointCorners(mesh);
    geometry.RecomputeTrianglePlanes();
    geometry.UpdateBounds();
    geometry.UpdateTransform();
}

// Crates along the room's north wall, out of the line through the doors.
void AddCrates(KvWorldScene& scene, KvWorldRoom& room, float x0, float y1) {
    for (int32_t c = 0; c < kCratesPerRoom; ++c) {
        auto* box = new KvGeometryObject;
        box->BuildBox(0.5f, 0.5f, 0.5f);
        auto* node = new KvNode;
        node->AddChild(box);
        KvWorldObject* crate = scene.CreateObject();
        crate->SetNode(node);
        crate->SetPosition({x0 + 1.5f + 2.0f * static_cast<float>(c), y1 - 1.5f, 0.5f});
        crate->SetRoom(&room);
    }
}

void BuildRooms(TsSceneBuilder& build, int32_t count) {
    std::vector<KvWorldRoom*> rooms;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t column = k % kRoomsPerRow;
        const float x0 = kRoomSide * static_cast<float>(column);
        const float y0 = kRoomSide * static_cast<float>(k / kRoomsPerRow);
        KvWorldRoom* room =
            build.Room(std::to_string(2001 + k).c_str(), {x0 + kRoomSide / 2.0f, y0 + kRoomSide / 2.0f, 0.0f},
                       kRoomSide / 2.0f);
        AddWalls(*room, x0, y0, x0 + kRoomSide, y0 + kRoomSide, column > 0,
                 column + 1 < kRoomsPerRow && k + 1 < count);
        AddCrates(build.Scene(), *room, x0, y0 + kRoomSide);
        rooms.push_back(room);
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
