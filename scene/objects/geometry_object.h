#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/maths/sphere.h"
#include "foundation/maths/vector.h"
#include "scene/objects/named_object.h"

// The polygon geometry of a model. For now the part the model cache and the skinning use: the
// shared vertex positions, the name and the flags; sub-meshes, mount points and drawing come with
// the world scene.
class KvSubMesh;

class KvGeometryObject : public KvNamedObject {
public:
    static constexpr uint32_t kTypeCode = 3;

    KvGeometryObject();
    ~KvGeometryObject() override = default;

    // A model instance: a new object with the same geometry and its own copies of it.
    static std::unique_ptr<KvGeometryObject> Clone(const KvGeometryObject& source);
    void CopyFrom(const KvGeometryObject& other);

    // The positions were rewritten in place (by skinning): whatever was built from them is stale.
    void VerticesChanged() { ++mVertexRevision; }

    std::vector<KvVector3> mPositions;
    // Set by the character loader.
    uint8_t mChrFlag = 0;
    // Set by the model cache once the cached object has been handed out.
    uint8_t mInUse = 0;
    // The local bounding sphere; the skin update assigns it each frame.
    KvSphere mLocalSphere;
    uint8_t mSceneFlag1 = 1;
    // Counts VerticesChanged calls, so a consumer sees that the positions moved.
    uint32_t mVertexRevision = 0;
    // The vertex layout (KvVertexKind) and the device buffers the renderer binds for the
    // object's sub-meshes; 0 for no buffer.
    uint32_t mVertexKind = 0;
    uint32_t mVertexFormat = 0x142;
    uint32_t mVertexBuffer = 0;
    uint32_t mIndexBuffer = 0;
    // The object's sub-meshes, which its owner keeps; a copy gets its own later.
    std::vector<KvSubMesh*> mSubMeshes;
    // The row of the foliage wind table that sways it (0 to 99).
    uint32_t mWindGroup = 0;
};
