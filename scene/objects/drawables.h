#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/maths/vector.h"
#include "scene/objects/scene_object.h"

class KvLayeredMaterial;
class KvRenderBatch;
class KvTriangleBatch;

// The drawables the renderer draws, as far as its draw routines read them. Their vertex and
// index buffers are device buffer names that the renderer made (0 for none); the vertex records
// they are built from, and their building, come with the world scene and the effects.

// The vertex layouts of the geometry: position, (normal,) packed ARGB colour and one or two
// texture-coordinate pairs.
enum KvVertexKind : uint32_t {
    kKvVertexKind_ColorTex1 = 0,
    kKvVertexKind_ColorTex2 = 1,
    kKvVertexKind_NormalColorTex1 = 4,
    kKvVertexKind_NormalColorTex2 = 5,
};

// A vertex of a sub-mesh: its own index and the shared position it is placed at.
struct KvMeshCorner {
    uint32_t mIndex = 0;
    const KvVector3* mPosition = nullptr;
    uint32_t mPositionIndex = 0;
};

// The per-material part of a model: an indexed triangle list with 16-bit indices.
class KvSubMesh : public KvSceneObject {
public:
    // Puts each corner's position into its vertex of the block; the rest of a vertex stays.
    void BuildVertexBuffer() {
        const size_t stride = mVertexCount ? mVertexData.size() / mVertexCount : 0;
        if (stride < sizeof(float) * 3) {
            return;
        }
        for (size_t k = 0; k < mCorners.size() && k < mVertexCount; ++k) {
            if (const KvVector3* p = mCorners[k].mPosition) {
                const float xyz[3] = {p->x, p->y, p->z};
                std::memcpy(mVertexData.data() + k * stride, xyz, sizeof xyz);
            }
        }
    }

    int32_t mTexCoordSetCount = 1;
    uint32_t mVertexKind = kKvVertexKind_ColorTex1;
    uint32_t mVertexFormat = 0x142;
    uint32_t mVertexCount = 0;
    uint32_t mTriangleCount = 0;
    uint32_t mMinIndex = 0;
    uint32_t mStartIndex = 0;
    uint32_t mVertexBuffer = 0;
    uint32_t mIndexBuffer = 0;
    uint8_t mNoLighting = 0;
    uint8_t mDirty = 1;
    uint8_t mBatched = 0;
    uint32_t mDrawValues[2] = {0, 0};
    // Held by the scene object that owns the sub-mesh.
    KvLayeredMaterial* mMaterial = nullptr;
    std::vector<KvMeshCorner> mCorners;
    // mVertexCount vertices of the kind's layout, and three indices per triangle counted from
    // mBaseVertex.
    std::vector<uint8_t> mVertexData;
    std::vector<uint16_t> mIndices;
    uint32_t mBaseVertex = 0;
    KvRenderBatch* mBatch = nullptr;
    uint32_t mBatchIndex = 0;
};

// Screen-space triangles of the interface: indexed, of vertex kind 0 or 1.
class KvColorMesh : public KvSceneObject {
public:
    uint32_t mVertexKind = kKvVertexKind_ColorTex1;
    uint32_t mVertexFormat = 0x142;
    uint32_t mVertexBuffer = 0;
    uint32_t mIndexBuffer = 0;
    uint32_t mVertexCount = 0;
    uint32_t mTriangleCount = 0;
};

// Loose triangles of the effects, three vertices each.
class KvEffectMesh : public KvSceneObject {
public:
    // Makes the vertex block when there is none: three vertices of `stride` bytes per triangle,
    // which the effect writes.
    void BuildVertices(uint32_t stride) {
        const size_t bytes = size_t{mItemCount} * 3 * stride;
        if (mVertexData.size() < bytes) {
            mVertexData.resize(bytes, 0);
        }
    }

    uint32_t mCornerCount = 0;
    // Triangles.
    uint32_t mItemCount = 0;
    uint32_t mVertexFormat = 0x142;
    uint32_t mVertexBuffer = 0;
    uint8_t mDirty = 1;
    uint8_t mBatched = 0;
    uint32_t mDrawValues[2] = {0, 0};
    // Held by the effect that owns the mesh.
    KvLayeredMaterial* mMaterial = nullptr;
    std::vector<uint8_t> mVertexData;
    KvTriangleBatch* mBatch = nullptr;
    uint32_t mBatchIndex = 0;
};

// Points (rain, particles) drawn as triangles that face the camera.
class KvPointList : public KvSceneObject {
public:
    uint32_t mVertexBuffer = 0;
    uint32_t mVertexCount = 0;
    // Triangles.
    uint32_t mPrimitiveCount = 0;
};

// Screen-space lines, two vertices each.
class KvLineList : public KvSceneObject {
public:
    uint32_t mVertexBuffer = 0;
    uint32_t mVertexCount = 0;
    uint32_t mLineCount = 0;
};
