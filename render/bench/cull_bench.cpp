// Culling a scene tree of 10,000 spheres through a camera: retiring the planes a node lies wholly
// inside, so its subtree skips them, against testing all six planes at every node. Most nodes lie
// inside the view volume; a few subtrees stand behind the camera and are culled whole.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "foundation/maths/sphere.h"
#include "render/camera/camera.h"

namespace {

constexpr uint32_t kNodes = 10000;
constexpr uint32_t kFanout = 8;

struct CullTree {
    CullTree() {
        mCamera.mLocalUp = KvVector3(0.0f, 0.0f, 1.0f);
        mCamera.UpdateTransform();
        mSpheres.resize(kNodes);
        mRetired.assign(size_t{kNodes} * KvCamera::kMaxPlanes, 0);
        // The root straddles the near plane: only its children lie wholly inside (one of them,
        // behind the camera, wholly outside).
        mSpheres[0] = KvSphere(KvVector3(60.0f, 0.0f, 0.0f), 200.0f);
        for (uint32_t i = 1; i <= kFanout; ++i) {
            const float x = i == 3 ? -60.0f : 100.0f;
            mSpheres[i] = KvSphere(KvVector3(x, (static_cast<float>(i) - 4.5f) * 5.0f, 0.0f), 15.0f);
        }
        // Deeper nodes lie inside their parents.
        for (uint32_t i = kFanout + 1; i < kNodes; ++i) {
            const KvSphere& parent = mSpheres[(i - 1) / kFanout];
            const auto k = static_cast<float>((i - 1) % kFanout) - 3.5f;
            const float r = parent.mRadius;
            const KvVector3 at(parent.mCenter.x + k * 0.05f * r, parent.mCenter.y + k * 0.1f * r,
                               parent.mCenter.z + (static_cast<float>(i % 3) - 1.0f) * 0.1f * r);
            mSpheres[i] = KvSphere(at, r * 0.4f);
        }
    }
    // Visible nodes below `node`, retiring planes on the way down.
    uint32_t WalkRetiring(uint32_t node) {
        uint8_t* retired = &mRetired[size_t{node} * KvCamera::kMaxPlanes];
        uint32_t visible = 0;
        if (!mCamera.CullSphereRetiring(mSpheres[node], retired)) {
            visible = 1;
            for (uint32_t child = node * kFanout + 1; child <= node * kFanout + kFanout && child < kNodes;
                 ++child) {
                visible += WalkRetiring(child);
            }
        }
        mCamera.RestoreClipPlanes(retired);
        return visible;
    }
    uint32_t WalkAllPlanes(uint32_t node) {
        if (mCamera.IsSphereCulled(mSpheres[node])) {
            return 0;
        }
        uint32_t visible = 1;
        for (uint32_t child = node * kFanout + 1; child <= node * kFanout + kFanout && child < kNodes;
             ++child) {
            visible += WalkAllPlanes(child);
        }
        return visible;
    }

    KvCamera mCamera;
    std::vector<KvSphere> mSpheres;
    std::vector<uint8_t> mRetired;
};

void BM_CullSphereRetiring(benchmark::State& state) {
    CullTree tree;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tree.WalkRetiring(0));
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_CullSphereRetiring);

void BM_CullAllSixPlanesEveryNode(benchmark::State& state) {
    CullTree tree;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tree.WalkAllPlanes(0));
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_CullAllSixPlanesEveryNode);

} // namespace
