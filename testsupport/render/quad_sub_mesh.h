#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "foundation/maths/vector.h"
#include "render/camera/camera.h"
#include "render/objects/drawables.h"

class KvLayeredMaterial;

// A flat-coloured quad as a kind-0 sub-mesh whose corners hold the given positions. It points
// into itself, so it stays where it is made.
struct TsQuadSubMesh {
    TsQuadSubMesh(const std::array<KvVector3, 4>& positions, uint32_t argb, KvLayeredMaterial* material)
        : mPositions(positions.begin(), positions.end()) {
        mMesh.mSceneFlag0 = 0;
        mMesh.mMaterial = material;
        mMesh.SetCornerCount(4);
        for (uint32_t k = 0; k < 4; ++k) {
            mMesh.SetVertexIndex(k, k);
            mMesh.mCorners[k].mPosition = &mPositions[k];
        }
        mMesh.SetPackedColorAll(argb);
        // Drawn in corner order 0, 2, 1: the indices 0 1 2 and 0 2 3.
        mMesh.AddTriangle(0, 2, 1);
        mMesh.AddTriangle(0, 3, 2);
        mMesh.BuildVertexBuffer();
    }
    // A quad over third 0, 1 or 2 of the frame's width, all at depth 0.5.
    TsQuadSubMesh(int third, uint32_t argb, KvLayeredMaterial* material)
        : TsQuadSubMesh(ThirdOfFrame(third, 0.5f, 0.5f), argb, material) {}
    // The same quad in the world, where the camera sees it so.
    TsQuadSubMesh(const KvCamera& camera, int third, uint32_t argb, KvLayeredMaterial* material)
        : TsQuadSubMesh(SeenBy(camera, ThirdOfFrame(third, 0.5f, 0.5f)), argb, material) {}
    // The corners of a quad over third 0, 1 or 2 of the frame's width, in clip space, at the depths
    // of its top and bottom edges.
    static std::array<KvVector3, 4> ThirdOfFrame(int third, float topZ, float bottomZ) {
        const float x0 = static_cast<float>(third) * 2.0f / 3.0f - 1.0f;
        const float x1 = x0 + 2.0f / 3.0f;
        return {{{x0, 1.0f, topZ}, {x1, 1.0f, topZ}, {x1, -1.0f, bottomZ}, {x0, -1.0f, bottomZ}}};
    }
    // Clip-space corners as world points the camera's last update puts there, so a quad meant for
    // a spot on the frame lands on it through the view a frame draws its world with.
    static std::array<KvVector3, 4> SeenBy(const KvCamera& camera, const std::array<KvVector3, 4>& clip) {
        const float* view = camera.mViewMatrix.m;
        const float* projection = camera.mProjectionMatrix.m;
        const KvVector3 right(view[0], view[4], view[8]);
        const KvVector3 up(view[1], view[5], view[9]);
        const KvVector3 ahead(view[2], view[6], view[10]);
        std::array<KvVector3, 4> world;
        for (size_t k = 0; k < 4; ++k) {
            const float depth = projection[14] / (clip[k].z - projection[10]);
            world[k] = camera.mWorldPosition + (clip[k].x * depth / projection[0]) * right +
                       (clip[k].y * depth / projection[5]) * up + depth * ahead;
        }
        return world;
    }
    TsQuadSubMesh(const TsQuadSubMesh&) = delete;
    TsQuadSubMesh& operator=(const TsQuadSubMesh&) = delete;

    std::vector<KvVector3> mPositions;
    KvSubMesh mMesh;
};
