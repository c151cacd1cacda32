#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/objects/color_drawable.h"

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
class KvPointList : public KvColorDrawableOf<KvPointList> {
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
    void DrawDirect(KvCamera* camera, uint32_t category) override;
    KvBoundingBox& GetBoundingBox(KvBoundingBox& box) const override;

    const KvColorVertex* VertexAt(uint32_t i) const {
        return i < mPoints.size() ? &mPoints[i].mVertex : nullptr;
    }

    std::unique_ptr<KvPointList> Clone() const;
    // Copying onto itself does nothing.
    void CopyFrom(const KvPointList& source);
    // A new array of n points that keeps the old points at its start; the live count stays
    // within it.
    void SetPointCount(uint32_t n);
    // Cut to the point count.
    void SetLiveCount(uint32_t n);
    uint32_t GetLiveCount() const { return mLiveCount; }
    // The sphere round the points, grown by the radius margin.
    void ComputeBoundingSphere() { SphereAroundVertices(mRadiusMargin); }

    void BuildVertices() override;
    void CreateBuffers() override;
    void RefillBuffers() override;

    static KvDeviceBinding sDeviceBinding;

    uint32_t mPointCount = 0;
    std::vector<KvPointRecord> mPoints;
    float mRadiusMargin = 0.0f;
    uint32_t mVertexFormat = kFormat;

private:
    void MakeEmpty();
    // The bytes of the live points in the device copy.
    uint32_t LiveBytes() const;

    uint32_t mLiveCount = 0;
};
