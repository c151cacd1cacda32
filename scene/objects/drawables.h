#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/maths/vector.h"
#include "scene/objects/color_mesh.h"
#include "scene/objects/line_list.h"
#include "scene/objects/scene_object.h"
#include "scene/objects/sub_mesh.h"

class KvLayeredMaterial;
class KvRenderBatch;
class KvTriangleBatch;

// The drawables the renderer draws, as far as its draw routines read them. Their vertex and
// index buffers are device buffer names that the renderer made (0 for none); the vertex records
// of these, and their building, come with the world scene and the effects.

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
