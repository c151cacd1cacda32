/*
 * Keeps a set of loose triangles whose corners are raw pointers into the mesh's own vertex array,
 * and turns them into world-space device vertices. The owner sets the vertex count, then the
 * triangle count, then the corners, and places each triangle through its position and orientation;
 * BuildVertices applies these to the live triangles only. Whatever replaces or grows the vertex
 * array must find the corners again, which SetVertexCount, Read and CopyFrom each do in their own
 * way. Drawing goes to the batch if the mesh is in one, otherwise to the draw host.
 */
#include "render/objects/effect_mesh.h"

#include <algorithm>
#include <cstring>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/batches/triangle_batch.h"
#include "render/camera/camera.h"
#include "render/layers/render_state_defaults.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/draw_device.h"

KvDeviceBinding KvEffectMesh::sDeviceBinding("KvEffectMesh");

namespace {

// A plane and three corner indices.
constexpr uint32_t kStreamTriangleBytes = 16 + 12;

// Lays out one 24-byte vertex: position at 0, colour at 12, u at 16 and v at 20. The copies go
// through memcpy because the target is a plain byte buffer.
void PutEffectVertex(uint8_t* at, const KvVector3& position, uint32_t argb, float u, float v) {
    const float head[3] = {position.x, position.y, position.z};
    std::memcpy(at, head, 12);
    std::memcpy(at + 12, &argb, 4);
    std::memcpy(at + 16, &u, 4);
    std::memcpy(at + 20, &v, 4);
}

} // namespace

KvEffectMesh::KvEffectMesh() : KvColorDrawableOf(Space::kWorld) {
    // Static buffers unless the owner asks for dynamic ones.
    mDynamic = 0;
    mTypeCode = kTypeCode;
    mKind = 0;
    mTriangles.reserve(1);
}

KvEffectMesh::~KvEffectMesh() {
    // The batch must drop its pointer to this mesh before the mesh is gone.
    if (mBatch) {
        mBatch->RemoveMesh(this);
    }
    UnregisterDynamic(this);
    ReleaseDeviceResources();
}

void KvEffectMesh::SetVertexCount(uint32_t n) {
    if (mVertexCount <= n) {
        // Growing can move the vertices and leave the corners pointing into the old storage. The
        // old array is held in a local so that Follow can work out each corner from old to new
        // before it goes.
        const std::vector<KvColorVertex> old = Grow(mVertices, n);
        mVertexCount = n;
        for (KvEffectTriangle& triangle : mTriangles) {
            for (KvColorVertex*& corner : triangle.mCorners) {
                Follow(corner, old, mVertices);
            }
        }
    }
    // Done even when nothing grew. Write and CopyFrom find a corner's place through this field,
    // and Read refuses a stream in which it differs from the place.
    for (uint32_t i = 0; i < mVertices.size(); ++i) {
        mVertices[i].mVertexIndex = i;
    }
}

void KvEffectMesh::SetTriangleCount(uint32_t n) {
    // The array only grows here, so it may hold more triangles than mTriangleCount. Going from 2
    // to 1 leaves both entries stored but one counted, and going back to 2 brings the second back
    // with its old corners and placement.
    if (mTriangles.size() < n) {
        mTriangles.resize(n);
    }
    mTriangleCount = n;
    mLiveCount = std::min(mLiveCount, n);
    // The device copy was sized for the old count.
    ReleaseDeviceResources();
}

void KvEffectMesh::SetTriangle(uint32_t triangle, uint32_t a, uint32_t b, uint32_t c) {
    if (triangle >= mTriangles.size() || a >= mVertices.size() || b >= mVertices.size() ||
        c >= mVertices.size()) {
        KvLog("KvEffectMesh::SetTriangle: triangle ", triangle, " (", a, ", ", b, ", ", c,
              ") is outside the mesh of ", mTriangles.size(), " triangles and ", mVertices.size(),
              " vertices");
        return;
    }
    KvEffectTriangle& t = mTriangles[triangle];
    t.mCorners[0] = &mVertices[a];
    t.mCorners[1] = &mVertices[b];
    t.mCorners[2] = &mVertices[c];
}

void KvEffectMesh::SetLiveCount(uint32_t n) {
    mLiveCount = std::min(n, mTriangleCount);
    mGeometryDirty = 1;
}

void KvEffectMesh::SetAlphaAll(float alpha) {
    // The alpha is meant to lie in 0 to 1, since the mask keeps just the low byte. 0.5 gives
    // 127.5, which rounds to 128, so the top byte becomes 0x80.
    const uint32_t top = (static_cast<uint32_t>(RoundFloatToInt(alpha * 255.0f)) & 0xFFu) << 24;
    for (KvColorVertex& v : mVertices) {
        v.mColor.a = alpha;
        v.mPackedColor = (v.mPackedColor & 0x00FFFFFFu) | top;
    }
    mColorsDirty = 1;
}

// Covers the positions of the counted triangles, live or not. The corner offsets are not added, so
// a triangle can reach outside the box.
KvBoundingBox& KvEffectMesh::GetBoundingBox(KvBoundingBox& box) const {
    box.Reset();
    for (uint32_t t = 0; t < mTriangleCount && t < mTriangles.size(); ++t) {
        box.ExtendByPoint(mTriangles[t].mPosition);
    }
    return box;
}

void KvEffectMesh::ComputeBoundingSphere() {
    std::vector<KvVector3> positions;
    if (!mVertices.empty()) {
        for (uint32_t t = 0; t < mTriangleCount && t < mTriangles.size(); ++t) {
            positions.push_back(mTriangles[t].mPosition);
        }
    }
    mLocalSphere = KvBoundingSphereOf(positions, 0.0f);
}

// Fills the device copy, 72 bytes per triangle and 24 per corner, so corner 2 of triangle 1 starts
// at 72 + 48 = 120. The copy has room for all counted triangles, but the bytes past the live ones
// are not touched: they are zero after a change of size and otherwise hold what an earlier build
// left.
void KvEffectMesh::BuildVertices() {
    if (mDeviceVertices.size() != size_t{mTriangleCount} * kBytesPerTriangle) {
        mDeviceVertices.assign(size_t{mTriangleCount} * kBytesPerTriangle, 0);
    }
    const uint32_t live = std::min<uint32_t>(mLiveCount, static_cast<uint32_t>(mTriangles.size()));
    for (uint32_t t = 0; t < live; ++t) {
        const KvEffectTriangle& triangle = mTriangles[t];
        uint8_t* out = mDeviceVertices.data() + size_t{t} * kBytesPerTriangle;
        for (int k = 0; k < 3; ++k) {
            const KvColorVertex* corner = triangle.mCorners[k];
            if (!corner) {
                // A corner the owner never set stands on the triangle's position.
                PutEffectVertex(out + 24 * k, triangle.mPosition, 0, 0.0f, 0.0f);
                continue;
            }
            KvVector3 turned;
            // The turn comes before the move, so the triangle spins about its own position and not
            // about the world origin.
            Matrix33TimesVector3(turned, triangle.mOrientation, corner->mPosition);
            PutEffectVertex(out + 24 * k, turned + triangle.mPosition, corner->mPackedColor,
                            corner->mTexCoords[0][0], corner->mTexCoords[0][1]);
        }
    }
}

uint32_t KvEffectMesh::LiveBytes() const {
    return std::min<uint32_t>(mLiveCount, mTriangleCount) * kBytesPerTriangle;
}

void KvEffectMesh::CreateBuffers() {
    // The first size covers all counted triangles, the second just the live ones: with two
    // triangles and one live, 144 and 72 bytes.
    CreateLiveBuffers(mTriangleCount * kBytesPerTriangle, LiveBytes());
}

void KvEffectMesh::RefillBuffers() {
    BuildVertices();
    UploadVertices(LiveBytes());
}

bool KvEffectMesh::ReadyToDraw() {
    // A batched mesh needs no buffers of its own, so the base check is skipped for it.
    return (mBatched && mBatch) || KvColorDrawableOf::ReadyToDraw();
}

void KvEffectMesh::DrawUnsorted(KvCamera* camera, uint32_t category) {
    if (mBatched && mBatch) {
        // Its batch draws it with the others.
        mBatch->Mark(mBatchIndex);
        return;
    }
    DrawDirect(camera, category);
}

void KvEffectMesh::DrawDirect(KvCamera* /*camera*/, uint32_t category) {
    // As a point list: no material of its own, so not the layers of the mesh drawn before it.
    gKvRenderStateDefaults.ApplyChanged(gKvRenderStateDefaults.mCurrent);
    gIKvFlatDrawHost->DrawEffectMesh(*this, static_cast<int32_t>(category));
}

void KvEffectMesh::MakeEmpty() {
    // The corners point into the vertices, so both arrays are emptied together.
    ReleaseDeviceResources();
    mVertices.clear();
    mVertexCount = 0;
    mTriangles.clear();
    mTriangleCount = 0;
    mLiveCount = 0;
}

bool KvEffectMesh::Read(KvBinaryReader& in) {
    // A failure in the base part does not stop the read. It is remembered and returned at the end,
    // after the mesh's own data has been taken in.
    const bool baseOk = KvPrimitiveObject::Read(in);
    MakeEmpty();
    if (!KvReadColorVertices(in, "KvEffectMesh", kMaxStreamCount, mVertices)) {
        return false;
    }
    // Corners are found again through the index field, so it must be the vertex's place.
    for (uint32_t i = 0; i < mVertices.size(); ++i) {
        if (mVertices[i].mVertexIndex != i) {
            KvLog("KvEffectMesh::Read: ", in.Source(), ": vertex ", i, " says it is vertex ",
                  mVertices[i].mVertexIndex);
            MakeEmpty();
            return false;
        }
    }
    mVertexCount = static_cast<uint32_t>(mVertices.size());
    // The live count comes before the triangle count in the stream, so it can't be checked yet.
    // Its offset is kept for the message further down.
    const size_t liveAt = in.Position();
    const uint32_t live = in.ReadU32();
    uint32_t triangleCount = 0;
    if (!KvReadStreamCount(in, "KvEffectMesh", "triangle", kMaxStreamCount, kStreamTriangleBytes,
                           triangleCount)) {
        MakeEmpty();
        return false;
    }
    mTriangles.resize(triangleCount);
    mTriangleCount = triangleCount;
    // The plane precedes the corners in the stream, so it is read before they are handed over. The
    // parentheses in the return make decltype(auto) yield a reference to the corner array; without
    // them it would be the array type itself, which a function can't return.
    const auto planeThenCorners = [&in](KvEffectTriangle& triangle) -> decltype(auto) {
        ReadFloat4(in, triangle.mPlane);
        return (triangle.mCorners);
    };
    if (!ReadVertexRefs(in, "KvEffectMesh", "corner", "triangle", mVertices, mTriangles, planeThenCorners)) {
        MakeEmpty();
        return false;
    }
    // Catches a stream that ran out in the planes or corners, which the count checks alone might
    // let through.
    if (!in.Ok()) {
        KvLog("KvEffectMesh::Read: ", in.Source(), ": the mesh ends early at offset ", in.Position());
        MakeEmpty();
        return false;
    }
    if (live > triangleCount) {
        KvLog("KvEffectMesh::Read: ", in.Source(), ": live count ", live, " at offset ", liveAt,
              " is more than the ", triangleCount, " triangles; cut to them");
    }
    mLiveCount = std::min(live, triangleCount);
    mGeometryDirty = 1;
    return baseOk;
}

bool KvEffectMesh::Write(KvBinaryWriter& out) const {
    KvPrimitiveObject::Write(out);
    WriteVertices(out, mVertices);
    out.WriteU32(mLiveCount);
    out.WriteU32(mTriangleCount);
    for (uint32_t t = 0; t < mTriangleCount; ++t) {
        const KvEffectTriangle& triangle = mTriangles[t];
        WriteFloat4(out, triangle.mPlane);
        for (const KvColorVertex* corner : triangle.mCorners) {
            // A corner outside the array is written as vertex 0, so the stream reads back.
            const int32_t at = IndexIn(mVertices, corner);
            // The corner is followed only when it lies in the array, so a null or foreign pointer
            // is not read.
            out.WriteU32(at < 0 ? 0u : corner->mVertexIndex);
        }
    }
    return true;
}

void KvEffectMesh::CopyFrom(const KvEffectMesh& source) {
    if (&source == this) {
        return;
    }
    KvPrimitiveObject::CopyFrom(source);
    ReleaseDeviceResources();
    mVertices = source.mVertices;
    mVertexCount = source.mVertexCount;
    mLiveCount = source.mLiveCount;
    // Existing triangles are kept, not replaced, which is how the copy holds on to its own
    // positions and orientations.
    if (mTriangles.size() < source.mTriangleCount) {
        mTriangles.resize(source.mTriangleCount);
    }
    mTriangleCount = source.mTriangleCount;
    for (uint32_t t = 0; t < source.mTriangleCount && t < source.mTriangles.size(); ++t) {
        const KvEffectTriangle& from = source.mTriangles[t];
        KvEffectTriangle& to = mTriangles[t];
        to.mPlane = from.mPlane;
        for (int k = 0; k < 3; ++k) {
            const KvColorVertex* corner = from.mCorners[k];
            const bool known =
                IndexIn(source.mVertices, corner) >= 0 && corner->mVertexIndex < mVertices.size();
            // The source's corner is translated through its index into this mesh's array; copying
            // the pointer would tie the copy to the source's vertices. A corner that can't be
            // placed becomes null, and BuildVertices then puts it on the triangle's position with
            // colour 0.
            to.mCorners[k] = known ? &mVertices[corner->mVertexIndex] : nullptr;
        }
    }
    mLiveCount = std::min(mLiveCount, mTriangleCount);
}

std::unique_ptr<KvEffectMesh> KvEffectMesh::Clone() const {
    auto copy = std::make_unique<KvEffectMesh>();
    copy->CopyFrom(*this);
    return copy;
}
