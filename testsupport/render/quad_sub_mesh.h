#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/maths/vector.h"
#include "scene/objects/drawables.h"

class KvLayeredMaterial;

// A flat-coloured quad as a kind-0 sub-mesh whose corners hold the given positions. It points
// into itself, so it stays where it is made.
struct TsQuadSubMesh {
    TsQuadSubMesh(const std::array<KvVector3, 4>& positions, uint32_t argb, KvLayeredMaterial* material)
        : mPositions(positions.begin(), positions.end()) {
        mMesh.mSceneFlag0 = 0;
        mMesh.mVertexCount = 4;
        mMesh.mTriangleCount = 2;
        mMesh.mMaterial = material;
        mMesh.mVertexData.assign(4 * 24, 0);
        for (uint32_t k = 0; k < 4; ++k) {
            std::memcpy(&mMesh.mVertexData[k * 24 + 12], &argb, 4);
            mMesh.mCorners.push_back({k, &mPositions[k], k});
        }
        mMesh.mIndices = {0, 1, 2, 0, 2, 3};
    }
    TsQuadSubMesh(const TsQuadSubMesh&) = delete;
    TsQuadSubMesh& operator=(const TsQuadSubMesh&) = delete;

    std::vector<KvVector3> mPositions;
    KvSubMesh mMesh;
};
