#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/maths/matrix33.h"
#include "foundation/maths/plane.h"
#include "foundation/maths/vector.h"
#include "render/objects/color_drawable.h"

class KvLayeredMaterial;
class KvTriangleBatch;

// One loose triangle of an effect mesh: where it is and how it is turned, over three corners of
// the mesh whose positions are offsets from it. The owner moves it; its corners stay fixed to it.
struct KvEffectTriangle {
    KvPlane mPlane{0.0f, 0.0f, 1.0f, 0.0f};
    KvVector3 mPosition;
    // Rows: a corner goes to (row 0 . c, row 1 . c, row 2 . c).
    KvMatrix33 mOrientation;
    KvColorVertex* mCorners[3] = {nullptr, nullptr, nullptr};
};

// Shards of glass and pieces of debris: triangles that each move on their own, drawn as a
// non-indexed list of 24-byte vertices in world space. A mesh in a triangle batch is drawn by the
// batch; it only marks its changes there.
class KvEffectMesh : public KvColorDrawableOf<KvEffectMesh> {
public:
    static constexpr uint32_t kTypeCode = 12;
    static constexpr uint32_t kFormat = 322;
    // Three vertices of 24 bytes per triangle.
    static constexpr uint32_t kBytesPerTriangle = 72;
    static constexpr uint32_t kMaxStreamCount = 1u << 20;

    KvEffectMesh();
    ~KvEffectMesh() override;
    KvEffectMesh(const KvEffectMesh&) = delete;
    KvEffectMesh& operator=(const KvEffectMesh&) = delete;

    // A count past the bytes left, a vertex whose index field is not its place, or a corner past
    // the vertices fails the read (logged) and leaves an empty mesh. A live count above the
    // triangle count is cut to it. Positions and orientations are not streamed.
    bool Read(KvBinaryReader& in) override;
    bool Write(KvBinaryWriter& out) const override;
    void DrawDirect(KvCamera* camera, uint32_t category) override;
    KvBoundingBox& GetBoundingBox(KvBoundingBox& box) const override;

    const KvColorVertex* VertexAt(uint32_t i) const { return i < mVertices.size() ? &mVertices[i] : nullptr; }
    // The float alpha and the top byte of every packed colour; the colour bytes stay.
    void SetAlphaAll(float alpha);

    std::unique_ptr<KvEffectMesh> Clone() const;
    // Copying onto itself does nothing. Positions and orientations stay the copy's own.
    void CopyFrom(const KvEffectMesh& source);
    // Grows the vertex array to n (never shrinks it) and numbers every vertex.
    void SetVertexCount(uint32_t n);
    // Room for n triangles; new ones are default triangles.
    void SetTriangleCount(uint32_t n);
    // The triangle's corners by vertex index; an index past the array is ignored (logged).
    void SetTriangle(uint32_t triangle, uint32_t a, uint32_t b, uint32_t c);
    // Cut to the triangle count.
    void SetLiveCount(uint32_t n);
    uint32_t GetLiveCount() const { return mLiveCount; }
    // The sphere round the triangles' positions (none while there are no vertices).
    void ComputeBoundingSphere();

    // Three vertices per triangle of the kind-0 layout; the live ones are built.
    void BuildVertices() override;
    void CreateBuffers() override;
    void RefillBuffers() override;

    static KvDeviceBinding sDeviceBinding;

    uint32_t mTriangleCount = 0;
    std::vector<KvEffectTriangle> mTriangles;
    uint32_t mVertexCount = 0;
    std::vector<KvColorVertex> mVertices;
    // Set and cleared by the triangle batch with mBatch; mBatchIndex is its place there.
    uint8_t mBatched = 0;
    uint32_t mBatchIndex = 0;
    KvTriangleBatch* mBatch = nullptr;
    uint32_t mVertexFormat = kFormat;
    // The second is the batch key the effect gives with its texture layer.
    uint32_t mDrawValues[2] = {0, 0};
    // Held by the effect that owns the mesh; the batch draws with its layers.
    KvLayeredMaterial* mMaterial = nullptr;

protected:
    // A mesh in a batch is drawn by the batch, from the batch's buffer: it marks itself there.
    bool ReadyToDraw() override;
    void DrawUnsorted(KvCamera* camera, uint32_t category) override;

private:
    void MakeEmpty();
    // The bytes of the live triangles in the device copy.
    uint32_t LiveBytes() const;

    uint32_t mLiveCount = 0;
};
