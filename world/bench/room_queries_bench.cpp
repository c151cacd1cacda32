// Ray casts and occupant relinking on a generated map: a grid of rooms joined by doors, each
// with walls, floor, ceiling and crates, and soldiers moving in them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "foundation/maths/maths.h"
#include "foundation/maths/random.h"
#include "testsupport/world/grid_doorway.h"
#include "testsupport/world/portal_world.h"
#include "testsupport/world/room_grid.h"
#include "world/rooms/voxel_contents.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr int kGridX = 20;
constexpr int kGridY = 15;
constexpr float kRoomSide = 8.0f;
constexpr float kRoomHeight = 3.0f;
constexpr float kDoorLow = 3.5f;
constexpr float kDoorHigh = 4.5f;
constexpr float kDoorTop = 2.2f;
constexpr int kCratesPerRoom = 24;
constexpr int kSoldiers = 100;
constexpr int kRayCount = 4096;

class BenchMesh : public TsRoomMesh {
public:
    using TsRoomMesh::TsRoomMesh;

    void Crate(const KvVector3& lo, const KvVector3& hi) {
        Upright({lo.x, lo.y}, {lo.x, hi.y}, lo.z, hi.z, {-1, 0});
        Upright({hi.x, lo.y}, {hi.x, hi.y}, lo.z, hi.z, {1, 0});
        Upright({lo.x, lo.y}, {hi.x, lo.y}, lo.z, hi.z, {0, -1});
        Upright({lo.x, hi.y}, {hi.x, hi.y}, lo.z, hi.z, {0, 1});
        Quad({lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z});
    }
};

// A wall along one side of a room, with a door gap in its middle when a neighbour is there.
void BenchWall(BenchMesh& mesh, KvVector2 a, KvVector2 b, const KvVector2& inward, bool door) {
    if (!door) {
        mesh.Upright(a, b, 0.0f, kRoomHeight, inward);
        return;
    }
    const KvVector2 d = (b - a) * (1.0f / kRoomSide);
    const KvVector2 gapLow = a + d * kDoorLow;
    const KvVector2 gapHigh = a + d * kDoorHigh;
    mesh.Upright(a, gapLow, 0.0f, kRoomHeight, inward);
    mesh.Upright(gapHigh, b, 0.0f, kRoomHeight, inward);
    mesh.Upright(gapLow, gapHigh, kDoorTop, kRoomHeight, inward);
}

class BenchSoldier final : public KvVoxelOccupant {
public:
    KvVoxelLinkShape GetVoxelLinkShape(KvBoundingBox&, KvVector3& base, float& radius,
                                       float& height) override {
        base = mPosition;
        radius = 0.3f;
        height = 1.8f;
        return KvVoxelLinkShape::kCylinder;
    }
    bool TestRay(const KvRay& ray, const KvVector3&, uint32_t, uint32_t, KvVector3& point,
                 KvVector3& worldPoint, KvVector3& normal, KvVector3& worldNormal, float& distance,
                 uint8_t& polygon, const KvCollisionFace*& face, uint32_t& hitCode) override {
        face = nullptr;
        hitCode = 0;
        polygon = 0;
        KvBoundingBox box(mPosition - KvVector3(0.3f, 0.3f, 0.0f), mPosition + KvVector3(0.3f, 0.3f, 1.8f));
        float tNear = 0.0f;
        float tFar = 0.0f;
        if (!IntersectRayBox(ray.mOrigin, ray.mDirection, box, tNear, tFar) || tNear < 0.0f) {
            return false;
        }
        point = worldPoint = ray.mOrigin + ray.mDirection * tNear;
        normal = worldNormal = -ray.mDirection;
        distance = tNear;
        return true;
    }
    bool TestSweep(float, const KvVector3&, const KvVector3&, bool, uint32_t, uint32_t, KvVector3&,
                   KvVector3&, float&) override {
        return false;
    }

    KvSimRoom* mRoom = nullptr;
    KvVector3 mPosition;
    KvVector3 mVelocity;
    KvVector2 mMin;
    KvVector2 mMax;
};

class BenchMap {
public:
    BenchMap() : mRandom(0x5EED) {
        mScene = std::make_unique<KvSimScene>();
        for (int j = 0; j < kGridY; ++j) {
            for (int i = 0; i < kGridX; ++i) {
                AddRoom(i, j);
            }
        }
        for (int j = 0; j < kGridY; ++j) {
            for (int i = 0; i < kGridX; ++i) {
                if (i + 1 < kGridX) {
                    AddDoor(i, j, i + 1, j);
                }
                if (j + 1 < kGridY) {
                    AddDoor(i, j, i, j + 1);
                }
            }
        }
        for (KvSimRoom* room : mScene->mRooms) {
            room->BuildPartition();
        }
        mWorld = std::make_unique<TsPortalWorld>(*mScene);
        for (int n = 0; n < kSoldiers; ++n) {
            auto soldier = std::make_unique<BenchSoldier>();
            const int i = static_cast<int>(mRandom.Next() % kGridX);
            const int j = static_cast<int>(mRandom.Next() % kGridY);
            soldier->mRoom = Room(i, j);
            soldier->mMin =
                KvVector2(static_cast<float>(i) * kRoomSide + 0.5f, static_cast<float>(j) * kRoomSide + 0.5f);
            soldier->mMax = soldier->mMin + KvVector2(kRoomSide - 1.0f, kRoomSide - 1.0f);
            soldier->mPosition = KvVector3(mRandom.RangeFloat(soldier->mMin.x, soldier->mMax.x),
                                           mRandom.RangeFloat(soldier->mMin.y, soldier->mMax.y), 0.0f);
            soldier->mVelocity =
                KvVector3(mRandom.RangeFloat(-0.1f, 0.1f), mRandom.RangeFloat(-0.1f, 0.1f), 0.0f);
            soldier->mRoom->LinkController(soldier.get());
            mSoldiers.push_back(std::move(soldier));
        }
    }

    KvSimRoom* Room(int i, int j) { return mScene->mRooms[j * kGridX + i]; }
    int32_t FaceCount() const { return mFaces; }

    std::vector<std::unique_ptr<KvMapRoomGeometry>> mGeometries;
    std::unique_ptr<KvSimScene> mScene;
    std::unique_ptr<TsPortalWorld> mWorld;
    std::vector<std::unique_ptr<BenchSoldier>> mSoldiers;
    KvRandom mRandom;

private:
    void AddRoom(int i, int j) {
        const float x0 = static_cast<float>(i) * kRoomSide;
        const float y0 = static_cast<float>(j) * kRoomSide;
        const float x1 = x0 + kRoomSide;
        const float y1 = y0 + kRoomSide;
        auto geometry = std::make_unique<KvMapRoomGeometry>();
        geometry->mName = "room";
        geometry->mMeshes.resize(1);
        BenchMesh mesh(geometry->mMeshes[0]);
        mesh.Quad({x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0});
        mesh.Quad({x0, y1, kRoomHeight}, {x1, y1, kRoomHeight}, {x1, y0, kRoomHeight}, {x0, y0, kRoomHeight});
        BenchWall(mesh, {x0, y0}, {x0, y1}, {1, 0}, i > 0);
        BenchWall(mesh, {x1, y0}, {x1, y1}, {-1, 0}, i + 1 < kGridX);
        BenchWall(mesh, {x0, y0}, {x1, y0}, {0, 1}, j > 0);
        BenchWall(mesh, {x0, y1}, {x1, y1}, {0, -1}, j + 1 < kGridY);
        for (int n = 0; n < kCratesPerRoom; ++n) {
            const KvVector3 lo(mRandom.RangeFloat(x0 + 0.5f, x1 - 1.5f),
                               mRandom.RangeFloat(y0 + 0.5f, y1 - 1.5f), 0.0f);
            const KvVector3 size(mRandom.RangeFloat(0.3f, 1.0f), mRandom.RangeFloat(0.3f, 1.0f),
                                 mRandom.RangeFloat(0.3f, 1.2f));
            mesh.Crate(lo, lo + size);
        }
        geometry->LinkFaces();
        mFaces += static_cast<int32_t>(geometry->mMeshes[0].mFaces.size());
        auto* room = new KvSimRoom();
        room->mMapRoom = geometry.get();
        room->CreateIndoorPartition();
        room->BuildBounds();
        mScene->AddRoom(room);
        mGeometries.push_back(std::move(geometry));
    }

    void AddDoor(int i, int j, int ni, int nj) {
        TsAddGridDoorway(*mScene, Room(i, j), Room(ni, nj), "door", i, j, ni, nj, kRoomSide, kDoorLow,
                         kDoorHigh, kDoorTop);
    }

    int32_t mFaces = 0;
};

BenchMap& Map() {
    static BenchMap map;
    return map;
}

struct BenchRay {
    KvSimRoom* mRoom;
    KvRay mRay;
};

void BM_CastRay(benchmark::State& state) {
    BenchMap& map = Map();
    KvRandom r(77);
    std::vector<BenchRay> rays;
    for (int n = 0; n < kRayCount; ++n) {
        const int i = static_cast<int>(r.Next() % kGridX);
        const int j = static_cast<int>(r.Next() % kGridY);
        const KvVector3 origin(static_cast<float>(i) * kRoomSide + r.RangeFloat(0.5f, kRoomSide - 0.5f),
                               static_cast<float>(j) * kRoomSide + r.RangeFloat(0.5f, kRoomSide - 0.5f),
                               1.75f);
        const float yaw = r.RangeFloat(-kPi, kPi);
        const float pitch = r.RangeFloat(-kPi / 4.0f, kPi / 4.0f);
        const KvVector3 direction(std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw),
                                  std::sin(pitch));
        rays.push_back({map.Room(i, j), KvRay(origin, direction)});
    }
    size_t n = 0;
    int64_t hits = 0;
    KvRayHitInfo hit;
    for (auto _ : state) {
        const BenchRay& ray = rays[n++ % rays.size()];
        hits += ray.mRoom->CastRay(ray.mRay, hit, 200.0f, nullptr, 0, 0, 0) ? 1 : 0;
        benchmark::DoNotOptimize(hit.mDistance);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["rooms"] = static_cast<double>(map.mScene->mRooms.GetCount());
    state.counters["faces"] = static_cast<double>(map.FaceCount());
    state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CastRay);

// One frame: every soldier takes a step and is linked again into the voxels under it.
void BM_RelinkSoldiersPerFrame(benchmark::State& state) {
    BenchMap& map = Map();
    for (auto _ : state) {
        for (const auto& soldier : map.mSoldiers) {
            KvVector3 next = soldier->mPosition + soldier->mVelocity;
            if (next.x < soldier->mMin.x || next.x > soldier->mMax.x) {
                soldier->mVelocity.x = -soldier->mVelocity.x;
            }
            if (next.y < soldier->mMin.y || next.y > soldier->mMax.y) {
                soldier->mVelocity.y = -soldier->mVelocity.y;
            }
            soldier->mPosition = soldier->mPosition + soldier->mVelocity;
            KvPartitionGroup::UnlinkAllOfController(soldier->mVoxelLinks);
            soldier->mRoom->LinkController(soldier.get());
        }
    }
    state.SetItemsProcessed(state.iterations() * kSoldiers);
    state.counters["soldiers"] = kSoldiers;
}
BENCHMARK(BM_RelinkSoldiersPerFrame);

} // namespace
