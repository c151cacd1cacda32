// A ray against a model of 20 000 triangles: one that misses the model's sphere must cost
// next to nothing (at least a hundred times less than one that goes through the model and
// meets its triangles).
#include <benchmark/benchmark.h>

#include <memory>

#include "render/objects/geometry_object.h"
#include "render/objects/ray_query.h"

namespace {

constexpr uint32_t kSide = 100;

// A 100 by 100 grid of squares, two facing-up triangles each, placed at (50, 0, 0).
std::unique_ptr<KvGeometryObject> GridModel() {
    auto model = std::make_unique<KvGeometryObject>();
    for (uint32_t y = 0; y <= kSide; ++y) {
        for (uint32_t x = 0; x <= kSide; ++x) {
            model->mPositions.emplace_back(static_cast<float>(x), static_cast<float>(y),
                                           0.01f * static_cast<float>((x * 7 + y * 3) % 5));
        }
    }
    model->mSubMeshes.push_back(std::make_unique<KvSubMesh>());
    KvSubMesh& mesh = *model->mSubMeshes.back();
    const auto corners = static_cast<uint32_t>(model->mPositions.size());
    mesh.SetCornerCount(corners);
    for (uint32_t k = 0; k < corners; ++k) {
        mesh.SetVertexIndex(k, k);
    }
    model->PointCorners(mesh);
    for (uint32_t y = 0; y < kSide; ++y) {
        for (uint32_t x = 0; x < kSide; ++x) {
            const uint32_t a = y * (kSide + 1) + x;
            mesh.AddTriangle(a, a + 1, a + kSide + 2);
            mesh.AddTriangle(a, a + kSide + 2, a + kSide + 1);
        }
    }
    KvSubMesh::RecomputeTrianglePlanes(mesh);
    model->mLocalPosition = KvVector3(50, 0, 0);
    model->UpdateBounds();
    model->UpdateTransform();
    return model;
}

void RunRays(benchmark::State& state, const KvVector3& origin, const KvVector3& direction, uint32_t hits) {
    auto model = GridModel();
    KvRayQuery query;
    query.mRoot = model.get();
    for (auto _ : state) {
        benchmark::DoNotOptimize(query.Run(origin, direction, 0));
    }
    if (query.mHitCount != hits) {
        state.SkipWithError("the ray did not meet what it should");
    }
    state.counters["triangles"] = static_cast<double>(model->mSubMeshes[0]->mTriangleCount);
}

} // namespace

static void BM_RayQueryMissingTheSphere(benchmark::State& state) {
    RunRays(state, KvVector3(-500, -500, 10), KvVector3(0, 0, -1), 0);
}
BENCHMARK(BM_RayQueryMissingTheSphere);

static void BM_RayQueryThroughTheModel(benchmark::State& state) {
    RunRays(state, KvVector3(100.3f, 50.6f, 10), KvVector3(0, 0, -1), 1);
}
BENCHMARK(BM_RayQueryThroughTheModel);
