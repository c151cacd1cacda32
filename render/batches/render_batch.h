#pragma once

#include <cstdint>
#include <vector>

#include "foundation/maths/matrix44.h"
#include "foundation/maths/vector.h"
#include "render/batches/batch_marks.h"
#include "render/objects/device_binding.h"

class KvGeometryObject;
class KvLayeredMaterial;
class KvSubMesh;

// One row of the foliage wind table: the direction the wind pushes and how hard.
struct KvFoliageWind {
    KvVector3 mDirection;
    float mStrength = 0.0f;
};
constexpr uint32_t kKvFoliageWindGroups = 100;

// Many small sub-meshes of one material and vertex kind in one vertex and one index buffer, so
// that a run of visible members is one draw call. Its user clears the marks each frame (ClearMarks),
// marks what is visible (Mark), and draws with the world transform at identity: the vertices are
// in world space. The buffers only grow. A dynamic batch's buffers are the device's to lose:
// ReleaseDynamicBatchBuffers before a device reset, RestoreDynamicBatchBuffers after.
class KvRenderBatch : public KvBatchMarks {
public:
    static constexpr uint32_t kSwayPeriod = 3;
    // A batch that has no member yet has no kind either.
    static constexpr uint32_t kNoKind = 13;

    KvRenderBatch();
    ~KvRenderBatch();
    KvRenderBatch(const KvRenderBatch&) = delete;
    // The device every batch makes and draws its buffers on.
    static KvDeviceBinding sDeviceBinding;
    KvRenderBatch& operator=(const KvRenderBatch&) = delete;

    // A mesh kept out of batches (its first scene flag) or without vertices is not added.
    void AddMesh(KvSubMesh* mesh, KvGeometryObject* owner);
    // A mesh that is not a member changes nothing.
    void RemoveMesh(KvSubMesh* mesh);
    void RebuildBuffers();
    void ReleaseBuffers();
    void BuildRanges();
    // Copies the members into the buffers: all of them when forced, else the dirty ones.
    void FillBuffers(bool force);
    void Draw(int32_t category);
    // Moves the high vertices of the visible kind-0 members by the wind of their owner's group
    // (`wind` holds kKvFoliageWindGroups rows). With the throttle on, a batch works on one frame
    // in three only, by its id.
    void UpdateSway(const KvFoliageWind* wind, bool throttle, uint32_t frameCounter);
    // The visible members take their vertices again: the colours their corners were lit to and,
    // with the matrices on, the placement of their matrix (positions moved, normals turned).
    // Unseen members are left until the frame they show in.
    void UpdateVertexLighting();

    // Indices are 32-bit once the buffer holds more vertices than 16 bits can count.
    uint32_t GetIndexBytes() const { return mIndexBytes; }
    // What the buffers were last given.
    const std::vector<uint8_t>& GetVertexData() const { return mVertexBytes; }
    const std::vector<uint8_t>& GetIndexData() const { return mIndexBytesData; }

    std::vector<float> mMinHeights;
    std::vector<float> mMaxHeights;
    std::vector<float> mQuarterHeights;
    std::vector<float> mSwayScales;
    std::vector<KvSubMesh*> mMembers;
    std::vector<KvGeometryObject*> mOwners;
    uint8_t mDynamic = 0;
    uint8_t mWorldTransform = 0;
    // Kept by the user, one per member; the array starts with one.
    std::vector<KvMatrix44> mMatrices{KvMatrix44{}};
    uint32_t mVertexBuffer = 0;
    std::vector<int32_t> mFirstVertex;
    std::vector<int32_t> mLastVertex;
    uint32_t mVertexCount = 0;
    uint32_t mAllocatedVertexCount = 0;
    uint32_t mIndexBuffer = 0;
    std::vector<int32_t> mFirstIndex;
    std::vector<int32_t> mLastIndex;
    uint32_t mIndexCount = 0;
    uint32_t mAllocatedIndexCount = 0;
    KvLayeredMaterial* mMaterial = nullptr;
    uint32_t mVertexKind = kNoKind;
    uint32_t mVertexFormat = 0;
    // A hidden gap this small is drawn with its neighbours; 0 merges nothing.
    uint32_t mMergeMaxVertices = 0;
    uint32_t mMergeMaxPrimitives = 0;
    uint8_t mIndicesWritten = 0;
    uint8_t mSwayRefreshNeeded = 1;
    uint32_t mBatchId;

private:
    uint32_t Stride() const;
    void UploadVertices();
    // Copies member i's vertices from its sub-mesh into the buffer bytes, placed by its matrix
    // when the matrices are on; the bytes written.
    size_t CopyMember(size_t i);

    // What the device buffers hold: the batch writes here and hands the bytes over.
    std::vector<uint8_t> mVertexBytes;
    std::vector<uint8_t> mIndexBytesData;
    uint32_t mIndexBytes = 2;
};

void RegisterDynamicBatch(KvRenderBatch* batch);
void UnregisterDynamicBatch(KvRenderBatch* batch);
void ReleaseDynamicBatchBuffers();
void RestoreDynamicBatchBuffers();
