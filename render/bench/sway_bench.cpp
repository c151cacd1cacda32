// The foliage sway of 100 batches of 2,000 vertices (20 members of 100 each) against one plain
// pass of a matrix times each of the same points, written to a vertex block of the same stride.
// No device: the sway's cost without the upload.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "foundation/maths/matrix44.h"
#include "render/batches/render_batch.h"
#include "render/objects/drawables.h"
#include "render/objects/geometry_object.h"

namespace {

// One iteration covers 100 * 20 * 100 = 200,000 vertices, the item count both benchmarks report.
constexpr int kBatches = 100;
constexpr int kMembers = 20;
constexpr uint32_t kMemberVertices = 100;

// Held through its own heap allocation, so the addresses handed to AddMesh stay good while
// mMembers grows.
struct BenchMember {
    KvGeometryObject mOwner;
};

// Does all building in the constructor, ahead of the timed loops: each member gets its positions,
// one sub-mesh with its vertex data and a wind group, and only then joins its batch.
struct SwayScene {
    SwayScene() {
        for (uint32_t g = 0; g < kKvFoliageWindGroups; ++g) {
            // The first three numbers form a vector of length one (0.36 + 0.64), and the last
            // rises by 0.01 a group so that groups differ.
            mWind[g] = {{0.6f, 0.8f, 0.0f}, 0.5f + 0.01f * static_cast<float>(g)};
        }
        for (int b = 0; b < kBatches; ++b) {
            auto batch = std::make_unique<KvRenderBatch>();
            for (int m = 0; m < kMembers; ++m) {
                auto member = std::make_unique<BenchMember>();
                KvGeometryObject& owner = member->mOwner;
                for (uint32_t k = 0; k < kMemberVertices; ++k) {
                    const auto f = static_cast<float>(k);
                    owner.mPositions.emplace_back(f * 0.1f, f * 0.2f, static_cast<float>(k % 10));
                }
                owner.mSubMeshes.push_back(std::make_unique<KvSubMesh>());
                KvSubMesh& mesh = *owner.mSubMeshes.back();
                mesh.mSceneFlag0 = 0;
                mesh.SetCornerCount(kMemberVertices);
                for (uint32_t k = 0; k < kMemberVertices; ++k) {
                    // Corner k uses position k, so no position is shared and the vertex count
                    // equals the position count.
                    mesh.SetVertexIndex(k, k);
                }
                owner.PointCorners(mesh);
                mesh.mTriangleCount = kMemberVertices / 3;
                // 100 / 3 gives 33 triangles and 99 indices. They can all be zero because nothing
                // here is drawn.
                mesh.mIndices.assign(size_t{mesh.mTriangleCount} * 3, 0);
                mesh.BuildVertexBuffer();
                // Batch 0 takes groups 0 to 19 and batch 4 takes 80 to 99, then batch 5 starts at
                // 0 again.
                owner.mWindGroup = static_cast<uint32_t>((b * kMembers + m) % 100);
                batch->AddMesh(&mesh, &member->mOwner);
                mMembers.push_back(std::move(member));
            }
            batch->mMatrices.assign(kMembers, KvMatrix44{});
            for (KvMatrix44& matrix : batch->mMatrices) {
                // The same offsets as in the plain pass, so both move their points alike.
                matrix.m[12] = 5.0f;
                matrix.m[13] = -3.0f;
            }
            batch->ClearMarks();
            // Every member is marked, so no batch starts with part of its members left out.
            for (uint32_t m = 0; m < kMembers; ++m) {
                batch->Mark(m);
            }
            mBatches.push_back(std::move(batch));
        }
    }
    KvFoliageWind mWind[kKvFoliageWindGroups];
    // Declared before mBatches and so destroyed after it: the batches never outlive the meshes
    // they were given.
    std::vector<std::unique_ptr<BenchMember>> mMembers;
    std::vector<std::unique_ptr<KvRenderBatch>> mBatches;
};

// Built on the first call, before either timed loop starts, and shared by both benchmarks.
SwayScene& Scene() {
    static SwayScene scene;
    return scene;
}

void BM_SwayOfAHundredBatches(benchmark::State& state) {
    SwayScene& scene = Scene();
    for (auto _ : state) {
        for (auto& batch : scene.mBatches) {
            batch->UpdateSway(scene.mWind, false, 0);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatches * kMembers * kMemberVertices);
}
BENCHMARK(BM_SwayOfAHundredBatches)->Unit(benchmark::kMicrosecond);

void BM_PlainMatrixTimesPoint(benchmark::State& state) {
    SwayScene& scene = Scene();
    // 200,000 vertices of 24 bytes make 4,800,000 bytes, allocated once outside the timing.
    std::vector<uint8_t> block(size_t{kBatches} * kMembers * kMemberVertices * 24);
    KvMatrix44 matrix;
    matrix.m[12] = 5.0f;
    matrix.m[13] = -3.0f;
    for (auto _ : state) {
        uint8_t* out = block.data();
        for (const auto& member : scene.mMembers) {
            for (const KvVector3& p : member->mOwner.mPositions) {
                KvVector3 moved;
                TransformPointByMatrix44(moved, p, matrix);
                const float xyz[3] = {moved.x, moved.y, moved.z};
                // Only the first 12 bytes of each 24-byte vertex are written; the step below skips
                // the rest, which keeps the stride without its data.
                std::memcpy(out, xyz, sizeof xyz);
                out += 24;
            }
        }
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatches * kMembers * kMemberVertices);
}
BENCHMARK(BM_PlainMatrixTimesPoint)->Unit(benchmark::kMicrosecond);

} // namespace
