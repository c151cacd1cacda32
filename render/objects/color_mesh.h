#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/maths/vector.h"
#include "render/objects/color_drawable.h"
#include "render/objects/sub_mesh.h"

// One triangle of a colour mesh (a sub-mesh triangle holds corners, not vertices): its plane and three
// corners in the mesh's own vertex array.
struct KvColorTriangle {
    KvVector3 mNormal;
    float mDistance = 0.0f;
    KvColorVertex* mCorners[3] = {nullptr, nullptr, nullptr};
};

// Flat triangles the interface, the HUD and a few effects fill vertex by vertex: panels, glyphs,
// the cursor, overlays. Drawn as an indexed triangle list of vertex kind 0 or 1; the device
// vertices and indices are kept in memory so the buffers can be made again after a reset.
class KvColorMesh : public KvColorDrawableOf<KvColorMesh> {
public:
    // Texture coordinates, colour and position of each device vertex.
    static constexpr uint32_t kFormatOneSet = 322;
    static constexpr uint32_t kFormatTwoSets = 578;
    // More than this many counts in a stream is damage, not a mesh.
    static constexpr uint32_t kMaxStreamCount = 1u << 20;

    KvColorMesh();
    ~KvColorMesh() override;
    KvColorMesh(const KvColorMesh&) = delete;
    KvColorMesh& operator=(const KvColorMesh&) = delete;

    // A count past the bytes left or a corner index past the vertices fails the read (logged),
    // leaving an empty mesh.
    bool Read(KvBinaryReader& in) override;
    bool Write(KvBinaryWriter& out) const override;
    void DrawDirect(KvCamera* camera, uint32_t category) override;
    // The material's snapshot of its layers, which the draw applies.
    void RefreshMaterialState() override;

    const KvColorVertex* VertexAt(uint32_t i) const { return i < mVertices.size() ? &mVertices[i] : nullptr; }
    uint32_t GetVertexIndex(uint32_t i) const;
    void SetVertexIndex(uint32_t i, uint32_t value);

    std::unique_ptr<KvColorMesh> Clone() const;
    // Copying onto itself does nothing.
    void CopyFrom(const KvColorMesh& source);
    // Grows the vertex array to n (never shrinks it), numbers every vertex, and builds n of them.
    void SetVertexCount(uint32_t n);
    // Sets the triangle count and makes room for that many.
    void SetTriangleCount(uint32_t n);
    // The triangle's corners by vertex index; an index past the array is ignored (logged).
    void SetTriangle(uint32_t triangle, uint32_t a, uint32_t b, uint32_t c, const KvVector3& normal,
                     float distance);

    void MirrorX();
    void MirrorY();
    void SquashX(float t, float target);
    void SquashY(float t, float target);
    void RotateClockwise();
    void RotateCounterClockwise();

    void CreateBuffers() override;
    void BuildVertices() override;
    void RefillBuffers() override;
    void ReleaseDeviceResources() override;
    // The buffers only: the device copies stay, to make them again from after a reset.
    void ReleaseBuffersForReset();
    // The device indices, for the draw and for tests: three per triangle. The device vertices
    // are of the kind's stride.
    const std::vector<uint16_t>& GetDeviceIndices() const { return mDeviceIndices; }

    static KvDeviceBinding sDeviceBinding;

    uint32_t mTriangleCount = 0;
    std::vector<KvColorTriangle> mTriangles;
    uint32_t mVertexCount = 0;
    std::vector<KvColorVertex> mVertices;
    uint32_t mVerticesInUse = 0;
    uint32_t mPrimitiveCount = 0;
    uint32_t mVertexFormat = 0;
    uint32_t mVertexKind = kKvVertexKind_None;
    uint32_t mIndexBuffer = 0;
    uint8_t mIndicesUploaded = 0;

protected:
    // The three-set limit is the vertex layouts'.
    bool ReadyToDraw() override;

private:
    void RotateQuarter(bool clockwise);
    uint32_t Stride() const;
    void MakeEmpty();

    std::vector<uint16_t> mDeviceIndices;
};
