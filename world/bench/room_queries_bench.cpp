// Ray casts and occupant relinking on a generated map: a grid of rooms joined by doors, each
// with walls, floor, ceiling and crates, and soldiers moving in them. Embree, one thread, casts
// the same rays at the same triangles as the yardstick.
#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <cstdint>
#include <vector>

#include "testsupport/world/crate_rooms_map.h"
#include "world/rooms/face_tree.h"
#include "world/rooms/partition_group.h"

namespace {

constexpr int kRayCount = 4096;

// Built on the first call and shared by every benchmark here, so soldiers moved by one stay moved
// for those that run later.
TsCrateRoomsMap& Map() {
    static TsCrateRoomsMap map;
    return map;
}

void BM_CastRay(benchmark::State& state) {
    TsCrateRoomsMap& map = Map();
    // Made before the timed loop, so that only the casts are measured.
    const std::vector<TsCrateRoomsRay> rays = TsCrateRoomsRays(map, kRayCount);
    size_t n = 0;
    int64_t hits = 0;
    KvRayHitInfo hit;
    for (auto _ : state) {
        // Walks the list in order and wraps: iteration 4096 takes ray 0 again.
        const TsCrateRoomsRay& ray = rays[n++ % rays.size()];
        hits += ray.mRoom->CastRay(ray.mRay, hit, kTsCrateRoomsRayLength, nullptr, 0, 0, 0) ? 1 : 0;
        benchmark::DoNotOptimize(hit.mDistance);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["rooms"] = static_cast<double>(map.mScene->mRooms.GetCount());
    state.counters["faces"] = static_cast<double>(map.FaceCount());
    // What the rooms' face trees add to memory, for the rays' speed.
    double treeBytes = 0.0;
    for (KvSimRoom* room : map.mScene->mRooms) {
        const KvRoomFaceTree* tree = room->mPartition->GetFaceTree();
        // A room without a face tree adds nothing but still counts in the divisor below: trees of
        // 1000 and 0 bytes give 500 per room.
        treeBytes += tree ? static_cast<double>(tree->GetByteCount()) : 0.0;
    }
    state.counters["tree_bytes_per_room"] = treeBytes / static_cast<double>(map.mScene->mRooms.GetCount());
    // Comparable with the same counter of the Embree run: shares far apart would mean that the two
    // are not answering the same question.
    state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CastRay);

// Every face of the map in one Embree scene, built for one thread.
class EmbreeMap {
public:
    // Flattens the faces into one list of corners, copies that into buffers Embree allocates, then
    // commits. Nothing in the scene points back into the map, so later changes to the map do not
    // reach it.
    explicit EmbreeMap(const TsCrateRoomsMap& map) : mDevice(rtcNewDevice("threads=1")) {
        mScene = rtcNewScene(mDevice);
        std::vector<float> vertices;
        for (const auto& geometry : map.mGeometries) {
            for (const KvCollisionMesh& mesh : geometry->mMeshes) {
                for (const KvCollisionFace& face : mesh.mFaces) {
                    for (const KvVector3* corner : face.mVertices) {
                        // Corners shared between faces are stored once per face, which keeps the
                        // indices trivial at the price of memory.
                        vertices.insert(vertices.end(), {corner->x, corner->y, corner->z});
                    }
                }
            }
        }
        // Three floats make a corner and three corners a triangle, so two faces give 18 floats, 6
        // corners and 2 triangles. The sizes below hold only while each face has exactly three
        // corners.
        const size_t corners = vertices.size() / 3;
        RTCGeometry triangles = rtcNewGeometry(mDevice, RTC_GEOMETRY_TYPE_TRIANGLE);
        auto* vertexBuffer = static_cast<float*>(rtcSetNewGeometryBuffer(
            triangles, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), corners));
        auto* indexBuffer = static_cast<uint32_t*>(rtcSetNewGeometryBuffer(
            triangles, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(uint32_t), corners / 3));
        for (size_t i = 0; i < vertices.size(); ++i) {
            vertexBuffer[i] = vertices[i];
        }
        for (size_t i = 0; i < corners; ++i) {
            // Since no corner is shared, index i is simply corner i: triangle 1 uses corners 3, 4
            // and 5.
            indexBuffer[i] = static_cast<uint32_t>(i);
        }
        // The geometry is committed before the scene, whose commit builds the search structure;
        // without it the scene cannot be queried. Attaching takes a reference of its own, so the
        // local handle can be released at once.
        rtcCommitGeometry(triangles);
        rtcAttachGeometry(mScene, triangles);
        rtcReleaseGeometry(triangles);
        rtcCommitScene(mScene);
    }
    ~EmbreeMap() {
        rtcReleaseScene(mScene);
        rtcReleaseDevice(mDevice);
    }
    // A copy would hold the same two handles and release them a second time.
    EmbreeMap(const EmbreeMap&) = delete;
    EmbreeMap& operator=(const EmbreeMap&) = delete;

    // Returns whether anything lies within length of the origin and writes distance in either
    // case: to the nearest hit, or the full length on a miss.
    bool Cast(const KvRay& ray, float length, float& distance) const {
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        RTCRayHit query{};
        query.ray.org_x = ray.mOrigin.x;
        query.ray.org_y = ray.mOrigin.y;
        query.ray.org_z = ray.mOrigin.z;
        query.ray.dir_x = ray.mDirection.x;
        query.ray.dir_y = ray.mDirection.y;
        query.ray.dir_z = ray.mDirection.z;
        query.ray.tnear = 0.0f;
        query.ray.tfar = length;
        query.ray.mask = 0xFFFFFFFFu;
        // The query starts zeroed, and 0 is a valid geometry number, so without this line a miss
        // would read as a hit.
        query.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(mScene, &context, &query);
        // Embree shortens tfar to the hit and leaves it alone on a miss.
        distance = query.ray.tfar;
        return query.hit.geomID != RTC_INVALID_GEOMETRY_ID;
    }

private:
    RTCDevice mDevice;
    RTCScene mScene = nullptr;
};

// Built on first use from the shared map. The benchmarks call it ahead of their loops, which keeps
// the build out of the timing.
const EmbreeMap& Embree() {
    static const EmbreeMap embree(Map());
    return embree;
}

void BM_CastRayEmbree(benchmark::State& state) {
    TsCrateRoomsMap& map = Map();
    const EmbreeMap& embree = Embree();
    const std::vector<TsCrateRoomsRay> rays = TsCrateRoomsRays(map, kRayCount);
    size_t n = 0;
    int64_t hits = 0;
    float distance = 0.0f;
    for (auto _ : state) {
        const TsCrateRoomsRay& ray = rays[n++ % rays.size()];
        // Embree is given no starting room and searches the triangles of the whole map, whereas
        // CastRay sets out from the room stored with the ray.
        hits += embree.Cast(ray.mRay, kTsCrateRoomsRayLength, distance) ? 1 : 0;
        benchmark::DoNotOptimize(distance);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["faces"] = static_cast<double>(map.FaceCount());
    state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CastRayEmbree);

// The first 16 of the same rays over and over, so that what they read stays in cache: the cost of
// the walk's own work, apart from its waits on memory.
void BM_CastRayWarm(benchmark::State& state) {
    TsCrateRoomsMap& map = Map();
    std::vector<TsCrateRoomsRay> rays = TsCrateRoomsRays(map, kRayCount);
    // Cut down from the full list rather than requested as 16, so these are the very rays the
    // longer run begins with. The modulo then wraps at 16.
    rays.resize(16);
    size_t n = 0;
    KvRayHitInfo hit;
    for (auto _ : state) {
        const TsCrateRoomsRay& ray = rays[n++ % rays.size()];
        // The result is not counted here; passing the distance to DoNotOptimize is what keeps the
        // work from being discarded.
        ray.mRoom->CastRay(ray.mRay, hit, kTsCrateRoomsRayLength, nullptr, 0, 0, 0);
        benchmark::DoNotOptimize(hit.mDistance);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CastRayWarm);

// Embree's counterpart of the warm run, cut to the same 16 rays so that the two times can be set
// side by side.
void BM_CastRayEmbreeWarm(benchmark::State& state) {
    TsCrateRoomsMap& map = Map();
    const EmbreeMap& embree = Embree();
    std::vector<TsCrateRoomsRay> rays = TsCrateRoomsRays(map, kRayCount);
    rays.resize(16);
    size_t n = 0;
    float distance = 0.0f;
    for (auto _ : state) {
        const TsCrateRoomsRay& ray = rays[n++ % rays.size()];
        embree.Cast(ray.mRay, kTsCrateRoomsRayLength, distance);
        benchmark::DoNotOptimize(distance);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CastRayEmbreeWarm);

// One frame: every soldier takes a step and is linked again into the voxels under it.
void BM_RelinkSoldiersPerFrame(benchmark::State& state) {
    TsCrateRoomsMap& map = Map();
    for (auto _ : state) {
        for (const auto& soldier : map.mSoldiers) {
            // Positions carry over from one iteration to the next, so each frame starts where the
            // last one ended.
            soldier->Step();
        }
    }
    // Items are single soldier steps, so the item rate is per soldier while the time per iteration
    // is that of a whole frame.
    state.SetItemsProcessed(state.iterations() * TsCrateRoomsMap::kSoldiers);
    state.counters["soldiers"] = TsCrateRoomsMap::kSoldiers;
}
BENCHMARK(BM_RelinkSoldiersPerFrame);

} // namespace
