#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/objects/color_vertex.h"
#include "render/objects/device_binding.h"
#include "render/objects/primitive_object.h"
#include "render/renderer/sorted_draw_queue.h"

// Flat line drawings of the display: pairs of vertices, drawn as a line list of vertex kind 0.
// The vertex colours come from the material's colour layer each time the material state is
// refreshed.
class KvLineList : public KvPrimitiveObject, public KvSortedDrawable {
public:
    static constexpr uint32_t kMaxStreamCount = 1u << 20;

    struct Segment {
        KvColorVertex* mEnds[2] = {nullptr, nullptr};
    };

    KvLineList();
    ~KvLineList() override;
    KvLineList(const KvLineList&) = delete;
    KvLineList& operator=(const KvLineList&) = delete;

    // A count past the bytes left or an end index past the vertices fails the read (logged),
    // leaving an empty list.
    bool Read(KvBinaryReader& in) override;
    bool Write(KvBinaryWriter& out) const override;
    void Draw(KvCamera* camera, uint32_t category) override;
    void DrawDirect(KvCamera* camera, uint32_t category) override;
    // From the camera's depth-sorted queue: DrawDirect in the category it was drawn in.
    void DrawSorted(KvCamera& camera, const KvMatrix44& transform, uint32_t drawMode) override;
    void RefreshMaterialState() override;

    KvColor* GetColor(uint32_t i) override;
    void SetColorAll(const KvColor& color) override;
    void SetColor(uint32_t i, const KvColor& color) override;
    float* GetTexCoord(uint32_t i, uint32_t set) override;
    void SetTexCoord(uint32_t i, float u, float v, uint32_t set) override;
    void SetTexCoordFrom(uint32_t i, const float* pair, uint32_t set) override;
    KvVector3* GetNormal(uint32_t i) override;
    void SetNormal(uint32_t i, const KvVector3& normal) override;

    std::unique_ptr<KvLineList> Clone() const;
    void CopyFrom(const KvLineList& source);
    // Grows the vertex array to n; it never shrinks.
    void SetVertexCount(uint32_t n);
    void SetSegmentCount(uint32_t n);
    // An end index past the array is ignored (logged).
    void SetSegment(uint32_t segment, uint32_t a, uint32_t b);
    void ComputeBoundingSphere();

    static void RegisterDynamic(KvLineList* lines);
    static void UnregisterDynamic(KvLineList* lines);
    static void ReleaseAllDynamicBuffers();
    static const std::vector<KvLineList*>& GetDynamicRegistry();

    void CreateBuffers();
    void BuildVertices();
    void RefillBuffers();
    void ReleaseDeviceResources();
    const std::vector<uint8_t>& GetDeviceVertices() const { return mDeviceVertices; }

    static KvDeviceBinding sDeviceBinding;

    uint32_t mLineCount = 0;
    std::vector<Segment> mSegments;
    uint32_t mVertexCount = 0;
    std::vector<KvColorVertex> mVertices;
    uint8_t mDynamic = 1;
    uint32_t mVertexBuffer = 0;
    uint32_t mVertexFormat = 322;

private:
    int32_t IndexOf(const KvColorVertex* vertex) const;
    void MakeEmpty();

    std::vector<uint8_t> mDeviceVertices;
};
