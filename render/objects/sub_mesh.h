#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/maths/plane.h"
#include "foundation/maths/vector.h"
#include "render/images/color.h"
#include "render/objects/device_binding.h"
#include "render/objects/scene_object.h"
#include "render/renderer/sorted_draw_queue.h"

class KvLayeredMaterial;
class KvRenderBatch;

// The vertex layouts of the geometry: position, (normal,) packed ARGB colour and one or two
// texture-coordinate pairs.
enum KvVertexKind : uint32_t {
    kKvVertexKind_ColorTex1 = 0,
    kKvVertexKind_ColorTex2 = 1,
    kKvVertexKind_NormalColorTex1 = 4,
    kKvVertexKind_NormalColorTex2 = 5,
    kKvVertexKind_None = 13,
};

// The device's vertex-format code of a kind; 0 for a kind without a layout.
constexpr uint32_t KvVertexKindFormat(uint32_t kind) {
    switch (kind) {
    case kKvVertexKind_ColorTex1:
        return 0x142;
    case kKvVertexKind_ColorTex2:
        return 0x242;
    case kKvVertexKind_NormalColorTex1:
        return 0x152;
    case kKvVertexKind_NormalColorTex2:
        return 0x252;
    default:
        return 0;
    }
}

// A ranged channel as the vertex data holds it: 0.5 packs as 128 (ties to even). A channel
// outside 0 to 1 is held at the ends, so it never spills into its neighbour's byte.
uint32_t KvPackColorChannel(float channel);
// A << 24 | R << 16 | G << 8 | B.
uint32_t KvPackColor(const KvColor& color);
// How a reader names a count it cannot take: one beyond the bytes left or the cap, or cut.
std::string KvCountFault(const char* record, uint32_t count, bool cut);

// A corner of a triangle: what one vertex of the sub-mesh carries, and the shared position it
// stands on. Stored as 60 bytes; the position reference is rebuilt from the vertex index.
struct KvMeshCorner {
    static constexpr size_t kStreamBytes = 60;

    float mTexCoords[2][2] = {{0.0f, 0.0f}, {0.0f, 0.0f}};
    KvColor mColor{1.0f, 1.0f, 1.0f, 1.0f};
    KvVector3 mNormal{1.0f, 1.0f, 1.0f};
    uint32_t mPackedColor = 0xFFFFFFFFu;
    // Its own place in the sub-mesh; triangles are stored and copied through it.
    uint32_t mCornerIndex = 0;
    // Into the owner's positions, at the vertex index; null until the owner points it.
    KvVector3* mPosition = nullptr;
    uint32_t mVertexIndex = 0;
};

struct KvMeshTriangle {
    static constexpr size_t kStreamBytes = 28;

    KvPlane mPlane{0.0f, 0.0f, 1.0f, 0.0f};
    KvMeshCorner* mCorners[3] = {nullptr, nullptr, nullptr};
};

// The mesh part of a scene object: how many texture-coordinate sets its corners carry.
class KvMeshBase : public KvSceneObject {
public:
    bool Read(KvBinaryReader& in) override;
    bool Write(KvBinaryWriter& out) const override;
    void CopyFrom(const KvMeshBase& other);

    uint32_t mTexCoordSetCount = 0;
};

// The part of a geometry object that uses one material: its triangles over corners, the vertex
// kind chosen for them and the vertex and index data built from the corners. A see-through one
// waits in the camera's sorted queue itself, entered with its owner's matrix and centre.
class KvSubMesh : public KvMeshBase, public KvSortedDrawable {
public:
    static constexpr uint32_t kTypeCode = 13;
    // A stream names no more than this: the index data counts corners in 16 bits.
    static constexpr uint32_t kMaxCorners = 65536;
    static constexpr uint32_t kMaxTriangles = 1u << 20;

    KvSubMesh();
    ~KvSubMesh() override = default;
    // Triangles point into the corners, which a move keeps where they are; a copy is CopyFrom.
    KvSubMesh(const KvSubMesh&) = delete;
    KvSubMesh& operator=(const KvSubMesh&) = delete;
    KvSubMesh(KvSubMesh&&) = default;
    KvSubMesh& operator=(KvSubMesh&&) = default;

    bool Read(KvBinaryReader& in) override;
    bool Write(KvBinaryWriter& out) const override;
    // As Read, with every corner's vertex index checked against the owner's position count.
    bool ReadForOwner(KvBinaryReader& in, uint32_t positionCount);
    // Corners verbatim (their references still into the other's positions until the owner
    // points them anew) and triangles onto the new corners; built data and the kind are not
    // copied.
    void CopyFrom(const KvSubMesh& other);

    void UpdateTransform() override { RefreshMaterialState(); }
    // With its own layers, as the queue has put its entry's world transform on the renderer.
    void DrawSorted(KvCamera& camera, const KvMatrix44& transform, uint32_t drawMode) override;
    KvVector3 GetWorldCentre() const override { return mWorldSphere.mCenter; }
    void RefreshMaterialState() override;
    // Against the local sphere: the ray is in object space here.
    bool RayHitsBounds(const KvVector3& origin, const KvVector3& direction) const override;
    // The ray in object space; hits are given in world space by the owner's placement.
    void RayQuery(const KvVector3& origin, const KvVector3& direction, KvRayQuery& query,
                  const KvVector3& worldPosition, const KvMatrix33& worldRotation, float scale);
    using KvSceneObject::RayQuery;

    // Corner accessors; a corner past the count is ignored (a getter gives null or 0).
    const KvColor* GetColor(uint32_t corner) const;
    void SetColorAll(const KvColor& color);
    void SetColor(uint32_t corner, const KvColor& color);
    uint32_t GetPackedColor(uint32_t corner) const;
    void SetPackedColorAll(uint32_t word);
    void SetPackedColor(uint32_t corner, uint32_t word);
    void SetAlphaAll(float alpha);
    const float* GetTexCoord(uint32_t corner, uint32_t set) const;
    void SetTexCoord(uint32_t corner, float u, float v, uint32_t set);
    void SetTexCoordFrom(uint32_t corner, const float* pair, uint32_t set);
    const KvVector3* GetNormal(uint32_t corner) const;
    void SetNormal(uint32_t corner, const KvVector3& normal);
    // Grows only; a smaller count keeps every corner. The corners kept keep their triangles.
    void SetCornerCount(uint32_t count);
    uint32_t GetCornerCount() const { return mVertexCount; }
    uint32_t GetVertexIndex(uint32_t corner) const;
    void SetVertexIndex(uint32_t corner, uint32_t index);
    uint32_t GetCornerIndex(uint32_t corner) const;
    void SetCornerIndex(uint32_t corner, uint32_t index);
    KvVector3* GetPosition(uint32_t corner) const;
    // Into the owner's shared positions; no dirty flag, positions are copied on every build.
    void SetPosition(uint32_t corner, const KvVector3& position);
    // Appends a triangle over three corners; false (and nothing added) for a corner past the
    // count.
    bool AddTriangle(uint32_t c0, uint32_t c1, uint32_t c2);
    // Switch 0 colours every corner by the layer alone, 1 tints each corner's own colour.
    void ApplyColorLayer(uint32_t colorSwitch, const KvColor& color, float factor);

    // Chooses the vertex kind and brings the vertex and index data up to date.
    void BuildVertexBuffer();
    void ChooseVertexKind();
    // Back to the state before the first build: built data freed, every part dirty.
    void ReleaseDeviceBuffers();
    void ComputeBoundingSphere();
    static void RecomputeTrianglePlanes(KvSubMesh& mesh);

    // Bytes per vertex of a kind; 0 for a kind without a layout.
    static uint32_t VertexBytes(uint32_t kind);

    // The device the buffers of sub-meshes are made on.
    static KvDeviceBinding sDeviceBinding;

    uint32_t mTriangleCount = 0;
    std::vector<KvMeshTriangle> mTriangles;
    // The corner count: one vertex per corner.
    uint32_t mVertexCount = 0;
    std::vector<KvMeshCorner> mCorners;
    uint8_t mDynamic = 0;
    uint8_t mBatched = 0;
    uint32_t mBatchIndex = 0;
    KvRenderBatch* mBatch = nullptr;
    uint32_t mVertexBuffer = 0;
    // One vertex per corner in the kind's layout, and three indices per triangle counted from
    // mBaseVertex.
    std::vector<uint8_t> mVertexData;
    uint32_t mBaseVertex = 0;
    uint32_t mIndexBuffer = 0;
    std::vector<uint16_t> mIndices;
    uint32_t mStartIndex = 0;
    uint8_t mIndexBufferFilled = 0;
    uint32_t mVertexFormat = 0;
    uint32_t mVertexKind = kKvVertexKind_None;
    // Set by the model loader; the third binds the texture through texture pass C.
    uint8_t mLoaderFlags[3] = {0, 1, 0};
    uint32_t mMinIndex = 0;
    uint8_t mNoLighting = 0;
    // Raised for the batch that holds the sub-mesh when its vertices must be refilled.
    uint8_t mDirty = 1;
    uint32_t mDrawValues[2] = {0, 0};
    // The batch's material, held by the scene object that owns the sub-mesh.
    KvLayeredMaterial* mMaterial = nullptr;
    // Added to a model for one user of it, who takes it out and deletes it again.
    uint8_t mOwned = 0;

    // Its texture pass D surface asks for vertex normals.
    bool NeedsNormalsByTexture() const;

private:
    KvMeshCorner* Corner(uint32_t corner) {
        return corner < mVertexCount && corner < mCorners.size() ? &mCorners[corner] : nullptr;
    }
    const KvMeshCorner* Corner(uint32_t corner) const {
        return corner < mVertexCount && corner < mCorners.size() ? &mCorners[corner] : nullptr;
    }

    // The kind the vertex data was last laid out in.
    uint32_t mBuiltKind = kKvVertexKind_None;
};
