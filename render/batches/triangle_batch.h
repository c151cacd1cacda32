#pragma once

#include <cstdint>
#include <vector>

#include "render/batches/batch_marks.h"
#include "render/objects/device_binding.h"

class KvEffectMesh;
class KvLayeredMaterial;

// Loose-triangle effect meshes of one material (glass, debris, particles) in one vertex buffer,
// drawn as triangle lists: one call per run of visible members. Every member is copied again on
// every draw, because effects rewrite their triangles every frame.
class KvTriangleBatch : public KvBatchMarks {
public:
    static constexpr uint32_t kNoKind = 13;

    KvTriangleBatch() = default;
    ~KvTriangleBatch();
    // The device every triangle batch makes and draws its buffer on.
    static KvDeviceBinding sDeviceBinding;
    KvTriangleBatch(const KvTriangleBatch&) = delete;
    KvTriangleBatch& operator=(const KvTriangleBatch&) = delete;

    // A mesh without vertices is not added; one that is not a member is not removed.
    void AddMesh(KvEffectMesh* mesh);
    void RemoveMesh(KvEffectMesh* mesh);
    void RebuildBuffer();
    void ReleaseBuffer();
    void BuildRanges();
    // Every member when forced, else the marked ones.
    void FillBuffer(bool force);
    // In the effects' statistics category.
    void Draw();

    std::vector<KvEffectMesh*> mMembers;
    uint32_t mVertexBuffer = 0;
    std::vector<int32_t> mFirstVertex;
    std::vector<int32_t> mLastVertex;
    uint32_t mVertexCount = 0;
    uint32_t mAllocatedVertexCount = 0;
    KvLayeredMaterial* mMaterial = nullptr;
    uint32_t mVertexKind = kNoKind;
    uint32_t mVertexFormat = 0;

private:
    uint32_t Stride() const;

    std::vector<uint8_t> mVertexBytes;
};
