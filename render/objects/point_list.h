#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/objects/color_vertex.h"
#include "render/objects/device_binding.h"
#include "render/objects/primitive_object.h"
#include "render/renderer/sorted_draw_queue.h"

// One sprite of a point list, 80 bytes in memory and in streams: a colour vertex, then the size,
// a spare word and the rotation as cosine and sine.
struct KvPointRecord {
    static constexpr uint32_t kStreamBytes = 80;

    KvColorVertex mVertex;
    // The triangle's corners lie at twice this distance from the position.
    float mSize = 0.0f;
    float mSpare = 0.0f;
    float mCosine = 1.0f;
    float mSine = 0.0f;

    void Read(KvBinaryReader& in);
    void Write(KvBinaryWriter& out) const;
};

// Raindrops and particles as one drawable: each live point becomes one triangle facing the camera
// that encloses its texture square, drawn as a non-indexed list of 24-byte vertices in world
// space. The owner writes the points and says how many are live.
class KvPointList : public KvPrimitiveObject, public KvSortedDrawable {
public:
    static constexpr uint32_t kTypeCode = 11;
    static constexpr uint32_t kFormat = 322;
    // Three vertices of 24 bytes per point.
    static constexpr uint32_t kBytesPerPoint = 72;
    static constexpr uint32_t kMaxStreamCount = 1u << 20;

    KvPointList();
    ~KvPointList() override;
    KvPointList(const KvPointList&) = delete;
    KvPointList& operator=(const KvPointList&) = delete;

    // A count past the bytes left fails the read (logged) and leaves an empty list; a live count
    // above the point count is cut to it.
    bool Read(KvBinaryReader& in) override;
    bool Write(KvBinaryWriter& out) const override;
    void Draw(KvCamera* camera, uint32_t category) override;
    void DrawDirect(KvCamera* camera, uint32_t category) override;
    void DrawSorted(KvCamera& camera, const KvMatrix44& transform, uint32_t drawMode) override;
    KvBoundingBox& GetBoundingBox(KvBoundingBox& box) const override;

    KvColor* GetColor(uint32_t i) override;
    void SetColorAll(const KvColor& color) override;
    void SetColor(uint32_t i, const KvColor& color) override;
    float* GetTexCoord(uint32_t i, uint32_t set) override;
    void SetTexCoord(uint32_t i, float u, float v, uint32_t set) override;
    void SetTexCoordFrom(uint32_t i, const float* pair, uint32_t set) override;
    KvVector3* GetNormal(uint32_t i) override;
    void SetNormal(uint32_t i, const KvVector3& normal) override;
    uint32_t GetPackedColor(uint32_t i) const;
    void SetPackedColorAll(uint32_t argb);
    void SetPackedColor(uint32_t i, uint32_t argb);

    std::unique_ptr<KvPointList> Clone() const;
    // Copying onto itself does nothing.
    void CopyFrom(const KvPointList& source);
    // A new array of n points that keeps the old points at its start; the live count stays
    // within it.
    void SetPointCount(uint32_t n);
    // Cut to the point count.
    void SetLiveCount(uint32_t n);
    uint32_t GetLiveCount() const { return mLiveCount; }
    // The sphere, and the world sphere the culling tests.
    void UpdateBounds();
    void ComputeBoundingSphere();

    static void RegisterDynamic(KvPointList* points);
    static void UnregisterDynamic(KvPointList* points);
    static void ReleaseAllDynamicBuffers();
    static const std::vector<KvPointList*>& GetDynamicRegistry();

    void BuildVertices();
    void CreateBuffers();
    void RefillBuffers();
    void ReleaseDeviceResources();
    const std::vector<uint8_t>& GetDeviceVertices() const { return mDeviceVertices; }

    static KvDeviceBinding sDeviceBinding;

    uint32_t mPointCount = 0;
    std::vector<KvPointRecord> mPoints;
    float mRadiusMargin = 0.0f;
    uint8_t mDynamic = 1;
    uint32_t mVertexBuffer = 0;
    uint32_t mVertexFormat = kFormat;

private:
    void MakeEmpty();
    // The first live-count points of the device copy, with discard when dynamic.
    void Upload();

    uint32_t mLiveCount = 0;
    std::vector<uint8_t> mDeviceVertices;
};
