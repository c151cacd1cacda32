#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/objects/color_drawable.h"

// Flat line drawings of the display: pairs of vertices, drawn as a line list of vertex kind 0.
// The vertex colours come from the material's colour layer each time the material state is
// refreshed.
class KvLineList : public KvColorDrawableOf<KvLineList, false> {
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
    void DrawDirect(KvCamera* camera, uint32_t category) override;
    void RefreshMaterialState() override;
    // The device colour a vertex of this colour gets from the material's colour layer, for a
    // caller that writes the packed colours itself and spares the list its refresh every frame.
    uint32_t PackColor(const KvColor& color) const;

    const KvColorVertex* VertexAt(uint32_t i) const { return i < mVertices.size() ? &mVertices[i] : nullptr; }

    std::unique_ptr<KvLineList> Clone() const;
    void CopyFrom(const KvLineList& source);
    // Grows the vertex array to n; it never shrinks.
    void SetVertexCount(uint32_t n);
    void SetSegmentCount(uint32_t n);
    // An end index past the array is ignored (logged).
    void SetSegment(uint32_t segment, uint32_t a, uint32_t b);

    void CreateBuffers() override;
    void BuildVertices() override;
    void RefillBuffers() override;

    static KvDeviceBinding sDeviceBinding;

    uint32_t mLineCount = 0;
    std::vector<Segment> mSegments;
    uint32_t mVertexCount = 0;
    std::vector<KvColorVertex> mVertices;
    uint32_t mVertexFormat = 322;

private:
    void MakeEmpty();
};
