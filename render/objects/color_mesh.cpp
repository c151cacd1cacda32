/*
 * Keeps a triangle mesh in memory, edits it, and packs it into the bytes and indices the draw
 * device takes. The setters and transforms change mVertices and mTriangles; BuildVertices turns
 * those into device copies, and CreateBuffers and RefillBuffers both run it before they upload.
 * Each triangle corner is a raw pointer into mVertices, so growing, reading and copying have to
 * point the corners at the new array. Set both counts before SetTriangle, which refuses numbers
 * outside the arrays. Releasing for a reset keeps the device copies; a full release drops them, so
 * the next build starts afresh.
 */
#include "render/objects/color_mesh.h"

#include <algorithm>
#include <cstring>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/camera/camera.h"
#include "render/materials/material.h"
#include "render/renderer/draw_device.h"

KvDeviceBinding KvColorMesh::sDeviceBinding("KvColorMesh");

namespace {

// Copies the raw four bytes, since the target is a byte array. Nothing is checked: the caller must
// keep at + 4 within the array.
void PutMeshFloat(std::vector<uint8_t>& bytes, size_t at, float value) {
    std::memcpy(&bytes[at], &value, 4);
}

void PutMeshWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    std::memcpy(&bytes[at], &value, 4);
}

// The lowest x (never above 1) and the highest (never below 0) of every vertex.
void MeshExtent(const std::vector<KvColorVertex>& vertices, int axis, float* lo, float* hi) {
    *lo = 1.0f;
    *hi = 0.0f;
    for (const KvColorVertex& v : vertices) {
        // Axis 0 reads x; any other value reads y.
        const float c = axis == 0 ? v.mPosition.x : v.mPosition.y;
        *lo = std::min(*lo, c);
        *hi = std::max(*hi, c);
    }
}

} // namespace

KvColorMesh::KvColorMesh() : KvColorDrawableOf(Space::kScreen) {
    mTriangles.reserve(1);
}

KvColorMesh::~KvColorMesh() {
    ReleaseDeviceResources();
    // CreateBuffers registers the raw this pointer, so it has to be withdrawn before the object
    // goes.
    UnregisterDynamic(this);
}

// Position and colour fill the first 16 bytes, and each texture coordinate set adds 8: 24 for one
// set, 32 for two.
uint32_t KvColorMesh::Stride() const {
    return mVertexKind == kKvVertexKind_ColorTex2 ? 32u : 24u;
}

uint32_t KvColorMesh::GetVertexIndex(uint32_t i) const {
    return i < mVertices.size() ? mVertices[i].mVertexIndex : 0;
}

// BuildVertices writes this number, not the array position, as the device index. SetVertexCount
// numbers every vertex afresh and so undoes a change made here.
void KvColorMesh::SetVertexIndex(uint32_t i, uint32_t value) {
    if (i < mVertices.size()) {
        mVertices[i].mVertexIndex = value;
    }
}

// A smaller n only lowers the number in use: with 6 vertices held, asking for 0 keeps all 6 and
// uses none.
void KvColorMesh::SetVertexCount(uint32_t n) {
    if (mVertexCount <= n) {
        const std::vector<KvColorVertex> old = Grow(mVertices, n);
        mVertexCount = n;
        // The corners would point into the array just freed.
        for (KvColorTriangle& triangle : mTriangles) {
            for (KvColorVertex*& corner : triangle.mCorners) {
                Follow(corner, old, mVertices);
            }
        }
    }
    for (uint32_t i = 0; i < mVertices.size(); ++i) {
        mVertices[i].mVertexIndex = i;
    }
    mVerticesInUse = std::min(n, mVertexCount);
}

// Lowering the count keeps the spare entries with their corners. Entries added here have null
// corners until SetTriangle fills them.
void KvColorMesh::SetTriangleCount(uint32_t n) {
    if (mTriangles.size() < n) {
        mTriangles.resize(n);
    }
    mTriangleCount = n;
}

// The limits are the array sizes, not the counts in use, so a spare triangle or vertex is
// accepted. One number out of range rejects the whole call and leaves the triangle as it was.
void KvColorMesh::SetTriangle(uint32_t triangle, uint32_t a, uint32_t b, uint32_t c, const KvVector3& normal,
                              float distance) {
    if (triangle >= mTriangles.size() || a >= mVertices.size() || b >= mVertices.size() ||
        c >= mVertices.size()) {
        KvLog("KvColorMesh::SetTriangle: triangle ", triangle, " (", a, ", ", b, ", ", c,
              ") is outside the mesh of ", mTriangles.size(), " triangles and ", mVertices.size(),
              " vertices");
        return;
    }
    KvColorTriangle& t = mTriangles[triangle];
    t.mCorners[0] = &mVertices[a];
    t.mCorners[1] = &mVertices[b];
    t.mCorners[2] = &mVertices[c];
    t.mNormal = normal;
    t.mDistance = distance;
}

// Subtracting from lo + hi reflects about the midpoint: x of 0.3 and 0.6 sum to 0.9 and change
// places. Vertices not in use are measured and moved too.
void KvColorMesh::MirrorX() {
    float lo = 0.0f;
    float hi = 0.0f;
    MeshExtent(mVertices, 0, &lo, &hi);
    for (KvColorVertex& v : mVertices) {
        v.mPosition.x = (lo + hi) - v.mPosition.x;
    }
}

void KvColorMesh::MirrorY() {
    float lo = 0.0f;
    float hi = 0.0f;
    MeshExtent(mVertices, 1, &lo, &hi);
    for (KvColorVertex& v : mVertices) {
        v.mPosition.y = (lo + hi) - v.mPosition.y;
    }
}

// The distance to target is scaled by t: 1 leaves the mesh alone and 0 flattens it onto target.
// Positions are overwritten, so calls add up: two at 0.5 leave a quarter of the distance.
void KvColorMesh::SquashX(float t, float target) {
    for (KvColorVertex& v : mVertices) {
        v.mPosition.x = v.mPosition.x + (target - v.mPosition.x) * (1.0f - t);
    }
}

void KvColorMesh::SquashY(float t, float target) {
    for (KvColorVertex& v : mVertices) {
        v.mPosition.y = v.mPosition.y + (target - v.mPosition.y) * (1.0f - t);
    }
}

// A quarter turn about the mesh's centre in screen units, so it stays square on a wide frame;
// `clockwise` picks the sense.
void KvColorMesh::RotateQuarter(bool clockwise) {
    float xlo = 0.0f;
    float xhi = 0.0f;
    float ylo = 0.0f;
    float yhi = 0.0f;
    MeshExtent(mVertices, 0, &xlo, &xhi);
    MeshExtent(mVertices, 1, &ylo, &yhi);
    const float cx = (xlo + xhi) / 2.0f;
    const float cy = (ylo + yhi) / 2.0f;
    // An offset along y is divided by the aspect when it becomes one along x, and multiplied the
    // other way. With aspect 2 and centre (0.5, 0.5), a clockwise turn takes (0.5, 0.9) to (0.3,
    // 0.5).
    const float a = gIKvFlatDrawHost->GetAspect();
    const float sense = clockwise ? 1.0f : -1.0f;
    for (KvColorVertex& v : mVertices) {
        // Both old values are taken first, because the new y needs the x from before the turn.
        const float x = v.mPosition.x;
        const float y = v.mPosition.y;
        v.mPosition.x = cx - sense * (y - cy) / a;
        v.mPosition.y = cy + sense * (x - cx) * a;
    }
}

void KvColorMesh::RotateClockwise() {
    RotateQuarter(true);
}

void KvColorMesh::RotateCounterClockwise() {
    RotateQuarter(false);
}

// Packs each vertex as view[4] at byte 0, x at 4, y at 8, colour at 12 and texture coordinates
// from 16. Needs no device, and only touches the copies in memory.
void KvColorMesh::BuildVertices() {
    float view[5] = {};
    gIKvFlatDrawHost->GetViewValues(view);
    // More than two sets leaves the kind unchanged, so a mesh that never had one stops at the
    // check below with nothing built.
    if (mTexCoordSets < 2) {
        mVertexKind = kKvVertexKind_ColorTex1;
    } else if (mTexCoordSets == 2) {
        mVertexKind = kKvVertexKind_ColorTex2;
    }
    if (mVertexKind != kKvVertexKind_ColorTex1 && mVertexKind != kKvVertexKind_ColorTex2) {
        return;
    }
    const uint32_t stride = Stride();
    if (mDeviceVertices.empty() && !mVertices.empty()) {
        // Room is made for the whole array, not just the vertices in use, so the number in use can
        // rise within it later. The view[4] value is written only here and stays until the copy is
        // cleared.
        mDeviceVertices.assign(mVertices.size() * stride, 0);
        mVertexFormat = mVertexKind == kKvVertexKind_ColorTex2 ? kFormatTwoSets : kFormatOneSet;
        for (size_t i = 0; i < mVertices.size(); ++i) {
            PutMeshFloat(mDeviceVertices, i * stride, view[4]);
        }
        // A fresh copy has no colours or coordinates yet.
        mTexCoordsDirty = 1;
        mColorsDirty = 1;
    }
    // Bounds the writes by the device copy, which may hold fewer vertices than mVertices: 72 bytes
    // at stride 24 allow 3, even with 6 in use.
    const size_t inUse = std::min<size_t>(mVerticesInUse, mDeviceVertices.size() / stride);
    if (mTexCoordsDirty) {
        mTexCoordsDirty = 0;
        for (size_t i = 0; i < inUse; ++i) {
            const KvColorVertex& v = mVertices[i];
            PutMeshFloat(mDeviceVertices, i * stride + 16, v.mTexCoords[0][0]);
            PutMeshFloat(mDeviceVertices, i * stride + 20, v.mTexCoords[0][1]);
            if (stride == 32) {
                PutMeshFloat(mDeviceVertices, i * stride + 24, v.mTexCoords[1][0]);
                PutMeshFloat(mDeviceVertices, i * stride + 28, v.mTexCoords[1][1]);
            }
        }
    }
    if (mColorsDirty) {
        mColorsDirty = 0;
        for (size_t i = 0; i < inUse; ++i) {
            PutMeshWord(mDeviceVertices, i * stride + 12, mVertices[i].mPackedColor);
        }
    }
    // Positions have no dirty flag and also depend on the view values, so they are packed on every
    // call.
    for (size_t i = 0; i < inUse; ++i) {
        const KvVector3& p = mVertices[i].mPosition;
        // Maps x = 0 to -view[0] and x = 1 to -view[1]. The next line likewise maps y = 0 to
        // -view[3] and y = 1 to -view[2].
        PutMeshFloat(mDeviceVertices, i * stride + 4, (1.0f - p.x) * (view[1] - view[0]) - view[1]);
        PutMeshFloat(mDeviceVertices, i * stride + 8, (1.0f - p.y) * (view[2] - view[3]) - view[2]);
    }
    // Indices are built only while the list is empty; triangles changed later are picked up after
    // ReleaseDeviceResources. Vertex numbers have to fit in 16 bits.
    if (mDeviceIndices.empty() && mTriangleCount > 0) {
        mDeviceIndices.assign(size_t{mTriangleCount} * 3, 0);
        for (uint32_t t = 0; t < mTriangleCount && t < mTriangles.size(); ++t) {
            const KvColorTriangle& triangle = mTriangles[t];
            // Swapping the last two corners reverses the winding: corners 3, 2, 1 are stored as 3,
            // 1, 2. A null corner becomes index 0.
            static constexpr int kOrder[3] = {0, 2, 1};
            for (int k = 0; k < 3; ++k) {
                const KvColorVertex* corner = triangle.mCorners[kOrder[k]];
                mDeviceIndices[t * 3 + static_cast<size_t>(k)] =
                    static_cast<uint16_t>(corner ? corner->mVertexIndex : 0);
            }
        }
        mIndicesUploaded = 0;
    }
}

// The copies are built before the device is looked up, so they exist even when there is no device
// yet.
void KvColorMesh::CreateBuffers() {
    BuildVertices();
    IKvDrawDevice* device = sDeviceBinding.Get();
    if (mVertexKind != kKvVertexKind_ColorTex1 && mVertexKind != kKvVertexKind_ColorTex2) {
        return;
    }
    if (!device || mDeviceVertices.empty()) {
        return;
    }
    // Counted once per making of the buffers, not per attempt without a device.
    if (mVertexBuffer == 0 && mIndexBuffer == 0) {
        mSizeTotal += mVertexCount * 64 + mTriangleCount * 28;
    }
    // No buffer outlives a device reset here, static ones neither: every buffer made is released
    // with the dynamic ones before a reset, and made again from the kept copy after it.
    if (mVertexBuffer == 0) {
        RegisterDynamic(this);
        MakeVertexBuffer(*device);
        mSizeTotal += static_cast<uint32_t>(mDeviceVertices.size());
    } else {
        device->UpdateBuffer(mVertexBuffer, 0, mDeviceVertices.data(), mVerticesInUse * Stride());
    }
    // A failed creation leaves the id at 0 and the indices marked as not uploaded, so the next
    // call tries again.
    if (mIndexBuffer == 0 && !mDeviceIndices.empty()) {
        const auto indexBytes = static_cast<uint32_t>(mDeviceIndices.size() * 2);
        mIndexBuffer = mDynamic ? device->CreateDynamicBuffer(true, mDeviceIndices.data(), indexBytes)
                                : device->CreateIndexBuffer(mDeviceIndices.data(), indexBytes);
        mIndicesUploaded = mIndexBuffer != 0 ? 1 : 0;
    }
}

// Never makes a buffer. Without a device or a vertex buffer it still brings the copies in memory
// up to date.
void KvColorMesh::RefillBuffers() {
    BuildVertices();
    IKvDrawDevice* device = sDeviceBinding.Get();
    if (!device || mVertexBuffer == 0) {
        return;
    }
    device->UpdateBuffer(
        mVertexBuffer, 0, mDeviceVertices.data(),
        std::min<uint32_t>(mVerticesInUse * Stride(), static_cast<uint32_t>(mDeviceVertices.size())));
    // Indices go up only when they are pending, and a failed update leaves them pending for the
    // next refill.
    if (!mIndicesUploaded && mIndexBuffer != 0) {
        mIndicesUploaded = device->UpdateBuffer(mIndexBuffer, 0, mDeviceIndices.data(),
                                                static_cast<uint32_t>(mDeviceIndices.size() * 2))
                               ? 1
                               : 0;
    }
}

void KvColorMesh::ReleaseBuffersForReset() {
    ReleaseVertexBuffer();
    if (IKvDrawDevice* device = sDeviceBinding.Get(); device && mIndexBuffer) {
        device->ReleaseBuffer(mIndexBuffer);
    }
    // Cleared even without a device, so that CreateBuffers makes a new buffer instead of updating
    // a stale id.
    mIndexBuffer = 0;
    mIndicesUploaded = 0;
}

void KvColorMesh::ReleaseDeviceResources() {
    ReleaseBuffersForReset();
    mDeviceVertices.clear();
    mDeviceIndices.clear();
}

bool KvColorMesh::ReadyToDraw() {
    return mTexCoordSets <= 2 && KvColorDrawableOf::ReadyToDraw();
}

void KvColorMesh::DrawDirect(KvCamera* /*camera*/, uint32_t category) {
    gIKvFlatDrawHost->DrawColorMesh(*this, static_cast<int32_t>(category));
}

// The counts are kept apart from the array sizes, so each has to be zeroed along with its array.
void KvColorMesh::MakeEmpty() {
    ReleaseDeviceResources();
    mVertices.clear();
    mVertexCount = 0;
    mTriangles.clear();
    mTriangleCount = 0;
    mVerticesInUse = 0;
    mPrimitiveCount = 0;
}

// The result of the base part is held back until the end, so the mesh is still read when the base
// reports failure.
bool KvColorMesh::Read(KvBinaryReader& in) {
    const bool baseOk = KvPrimitiveObject::Read(in);
    MakeEmpty();
    // The parentheses with decltype(auto) return a reference to the corner array itself, so the
    // reader fills the triangle in place.
    const auto cornersOf = [](KvColorTriangle& item) -> decltype(auto) { return (item.mCorners); };
    if (!ReadVerticesAndRefs(in, "KvColorMesh", "corner", "triangle", 12, kMaxStreamCount, mVertices,
                             mTriangles, cornersOf)) {
        MakeEmpty();
        return false;
    }
    mVertexCount = static_cast<uint32_t>(mVertices.size());
    mTriangleCount = static_cast<uint32_t>(mTriangles.size());
    // Clamped so that a stream cannot claim more in use than was read. The single Ok check below
    // covers both counts.
    mVerticesInUse = std::min(in.ReadU32(), mVertexCount);
    mPrimitiveCount = std::min(in.ReadU32(), mTriangleCount);
    if (!in.Ok()) {
        KvLog("KvColorMesh::Read: ", in.Source(), ": the mesh ends early at offset ", in.Position());
        MakeEmpty();
        return false;
    }
    return baseOk;
}

// Stores every vertex, in use or not, and corners as vertex indices because pointers mean nothing
// in a stream. Triangle normals and distances are not written.
bool KvColorMesh::Write(KvBinaryWriter& out) const {
    KvPrimitiveObject::Write(out);
    WriteVertices(out, mVertices);
    out.WriteU32(mTriangleCount);
    for (uint32_t t = 0; t < mTriangleCount; ++t) {
        for (const KvColorVertex* corner : mTriangles[t].mCorners) {
            // A corner outside the array is written as vertex 0, so the stream reads back.
            const int32_t index = IndexIn(mVertices, corner);
            out.WriteU32(index < 0 ? 0u : static_cast<uint32_t>(index));
        }
    }
    out.WriteU32(mVerticesInUse);
    out.WriteU32(mPrimitiveCount);
    return true;
}

void KvColorMesh::CopyFrom(const KvColorMesh& source) {
    if (&source == this) {
        return;
    }
    KvPrimitiveObject::CopyFrom(source);
    MakeEmpty();
    mVertices = source.mVertices;
    mVertexCount = source.mVertexCount;
    mTriangleCount = source.mTriangleCount;
    mTriangles.resize(source.mTriangles.size());
    for (size_t t = 0; t < source.mTriangles.size(); ++t) {
        const KvColorTriangle& from = source.mTriangles[t];
        KvColorTriangle& to = mTriangles[t];
        to.mNormal = from.mNormal;
        to.mDistance = from.mDistance;
        for (int k = 0; k < 3; ++k) {
            // A corner is carried over by its position in the source array, since its pointer
            // would lead into the other mesh. One outside that array becomes null.
            const int32_t index = IndexIn(source.mVertices, from.mCorners[k]);
            to.mCorners[k] = index >= 0 ? &mVertices[static_cast<size_t>(index)] : nullptr;
        }
    }
    mVerticesInUse = source.mVerticesInUse;
    mPrimitiveCount = source.mPrimitiveCount;
}

std::unique_ptr<KvColorMesh> KvColorMesh::Clone() const {
    auto copy = std::make_unique<KvColorMesh>();
    copy->CopyFrom(*this);
    return copy;
}

void KvColorMesh::RefreshMaterialState() {
    KvPrimitiveObject::RefreshMaterialState();
}
