/*
 * Keeps a piece of a mesh as corners and triangles and turns it into interleaved vertex bytes and
 * 16-bit indices. Triangles hold raw pointers into the corner array, so reading, copying and
 * growing re-aim them when that array is replaced; in a stream they are plain corner indices.
 * Setters for colours, normals and texture coordinates raise dirty flags, and BuildVertexBuffer
 * later rewrites what the flags name. Positions lie outside: a corner points at one and carries
 * its vertex index. Ray tests use the local sphere and the stored planes, which have to be
 * recomputed after positions move.
 */
#include "render/objects/sub_mesh.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/layers/render_layer.h"
#include "render/materials/layered_material.h"
#include "render/objects/ray_query.h"
#include "render/renderer/geometry_drawer.h"
#include "render/renderer/renderer.h"
#include "render/surfaces/surface.h"

// Clamping keeps the result within one byte, so a shift cannot spill into a neighbouring channel:
// 2.0 gives 510 and then 255, and a negative value gives 0.
uint32_t KvPackColorChannel(float channel) {
    return static_cast<uint32_t>(std::clamp(RoundFloatToInt(channel * 255.0f), 0, 255));
}

// Alpha takes the top byte, then red, green and blue: opaque red packs to 0xFFFF0000.
uint32_t KvPackColor(const KvColor& color) {
    return KvPackColorChannel(color.a) << 24 | KvPackColorChannel(color.r) << 16 |
           KvPackColorChannel(color.g) << 8 | KvPackColorChannel(color.b);
}

bool KvMeshBase::Read(KvBinaryReader& in) {
    // A scene part that fails has said why.
    if (!KvSceneObject::Read(in)) {
        return false;
    }
    const size_t at = in.Position();
    mTexCoordSetCount = in.ReadU32();
    mDrawDistance = in.ReadU32();
    if (in.Failed()) {
        KvLog("KvMeshBase::Read: damaged mesh in ", in.Source(), " at offset ", at, "\n");
        return false;
    }
    return true;
}

bool KvMeshBase::Write(KvBinaryWriter& out) const {
    KvSceneObject::Write(out);
    out.WriteU32(mTexCoordSetCount);
    out.WriteU32(mDrawDistance);
    return true;
}

void KvMeshBase::CopyFrom(const KvMeshBase& other) {
    KvSceneObject::CopyFrom(other);
    mTexCoordSetCount = other.mTexCoordSetCount;
}

KvDeviceBinding KvSubMesh::sDeviceBinding("KvSubMesh");

void KvSubMesh::DrawSorted(KvCamera& /*camera*/, const KvMatrix44& /*transform*/, uint32_t drawMode) {
    if (!gKvRenderer) {
        return;
    }
    // Queued meshes are the blended ones: without their own layers they would draw opaque.
    if (KvMaterial* material = GetMaterial()) {
        material->ApplyLayers();
    }
    KvGeometryDrawer::DrawSubMeshDirect(*this, static_cast<int32_t>(drawMode));
}

KvSubMesh::KvSubMesh() {
    mTypeCode = kTypeCode;
}

namespace {

// One line naming what is wrong and where; the read then fails.
bool SubMeshDamage(KvBinaryReader& in, const std::string& what, size_t offset) {
    KvLog("KvSubMesh::Read: ", what, " in ", in.Source(), " at offset ", offset, "\n");
    // A wrong index is read without trouble, so the reader would not count as failed by itself; an
    // enclosing read has to see the failure too.
    in.SetFailed();
    return false;
}

} // namespace

std::string KvCountFault(const char* record, uint32_t count, bool cut) {
    if (cut) {
        return std::string("cut before the ") + record + " count";
    }
    return std::string(record) + " count " + std::to_string(count) + " beyond the bytes left or the cap";
}

bool KvSubMesh::Read(KvBinaryReader& in) {
    // Without an owner the number of positions is unknown; this limit lets through every vertex
    // index but UINT32_MAX itself.
    return ReadForOwner(in, UINT32_MAX);
}

// Corners are read into a local array and taken over only once they and the triangle count have
// passed. A fault before that leaves the old corners and triangles in place, though the base part
// is already replaced. A fault in a triangle comes later, with the new corners in place and no
// triangles.
bool KvSubMesh::ReadForOwner(KvBinaryReader& in, uint32_t positionCount) {
    if (!KvMeshBase::Read(in)) {
        return false;
    }
    const size_t countAt = in.Position();
    const uint32_t corners = in.ReadU32();
    // Asked before CheckCount, so that a missing count can be told from one that is too large.
    const bool cut = in.Failed();
    if (!in.CheckCount(corners, KvMeshCorner::kStreamBytes, kMaxCorners)) {
        return SubMeshDamage(in, KvCountFault("corner", corners, cut), countAt);
    }
    std::vector<KvMeshCorner> read(corners);
    const size_t cornersAt = in.Position();
    for (uint32_t k = 0; k < corners; ++k) {
        KvMeshCorner& c = read[k];
        for (auto& set : c.mTexCoords) {
            set[0] = in.ReadF32();
            set[1] = in.ReadF32();
        }
        c.mColor.r = in.ReadF32();
        c.mColor.g = in.ReadF32();
        c.mColor.b = in.ReadF32();
        c.mColor.a = in.ReadF32();
        ReadVector3(in, c.mNormal);
        c.mPackedColor = in.ReadU32();
        c.mCornerIndex = in.ReadU32();
        // These four bytes hold the place where Write puts a zero for the position reference;
        // mPosition is not set by the read.
        in.Skip(4);
        c.mVertexIndex = in.ReadU32();
        const size_t at = cornersAt + size_t{k} * KvMeshCorner::kStreamBytes;
        // Write, CopyFrom and the index build use mCornerIndex as the place in the array, so it
        // must match from the start.
        if (c.mCornerIndex != k) {
            return SubMeshDamage(
                in, "corner " + std::to_string(k) + " carries index " + std::to_string(c.mCornerIndex), at);
        }
        if (c.mVertexIndex >= positionCount) {
            return SubMeshDamage(in,
                                 "corner " + std::to_string(k) + " names vertex " +
                                     std::to_string(c.mVertexIndex) + " of " + std::to_string(positionCount),
                                 at);
        }
    }
    const size_t triangleCountAt = in.Position();
    const uint32_t triangles = in.ReadU32();
    const bool cutTriangles = in.Failed();
    if (!in.CheckCount(triangles, KvMeshTriangle::kStreamBytes, kMaxTriangles)) {
        return SubMeshDamage(in, KvCountFault("triangle", triangles, cutTriangles), triangleCountAt);
    }
    // The corners must be in their final array before the triangles take addresses from it. The
    // old triangles point into the array given up here and are replaced at once.
    mCorners = std::move(read);
    mVertexCount = corners;
    mTriangles.assign(triangles, KvMeshTriangle{});
    // Stays 0 until all triangles are good, so a fault never leaves a count that covers unfinished
    // ones.
    mTriangleCount = 0;
    const size_t trianglesAt = in.Position();
    for (uint32_t t = 0; t < triangles; ++t) {
        KvMeshTriangle& triangle = mTriangles[t];
        ReadFloat4(in, triangle.mPlane);
        for (KvMeshCorner*& corner : triangle.mCorners) {
            const uint32_t index = in.ReadU32();
            if (index >= corners) {
                mTriangles.clear();
                return SubMeshDamage(in,
                                     "triangle " + std::to_string(t) + " names corner " +
                                         std::to_string(index) + " of " + std::to_string(corners),
                                     trianglesAt + size_t{t} * KvMeshTriangle::kStreamBytes);
            }
            corner = &mCorners[index];
        }
    }
    mTriangleCount = triangles;
    // What was built belonged to the corners before.
    mVertexData.clear();
    // BuildVertexBuffer fills the indices only when they are empty, so old ones have to go.
    mIndices.clear();
    mBuiltKind = kKvVertexKind_None;
    mGeometryDirty = mNormalsDirty = mTexCoordsDirty = mColorsDirty = 1;
    mDirty = 1;
    return in.Ok();
}

bool KvSubMesh::Write(KvBinaryWriter& out) const {
    KvMeshBase::Write(out);
    const uint32_t corners = std::min<uint32_t>(mVertexCount, static_cast<uint32_t>(mCorners.size()));
    out.WriteU32(corners);
    for (uint32_t k = 0; k < corners; ++k) {
        const KvMeshCorner& c = mCorners[k];
        for (const auto& set : c.mTexCoords) {
            out.WriteF32(set[0]);
            out.WriteF32(set[1]);
        }
        out.WriteF32(c.mColor.r);
        out.WriteF32(c.mColor.g);
        out.WriteF32(c.mColor.b);
        out.WriteF32(c.mColor.a);
        WriteVector3(out, c.mNormal);
        out.WriteU32(c.mPackedColor);
        out.WriteU32(c.mCornerIndex);
        // The position reference means nothing outside the process.
        out.WriteU32(0);
        out.WriteU32(c.mVertexIndex);
    }
    const uint32_t triangles = std::min<uint32_t>(mTriangleCount, static_cast<uint32_t>(mTriangles.size()));
    out.WriteU32(triangles);
    for (uint32_t t = 0; t < triangles; ++t) {
        const KvMeshTriangle& triangle = mTriangles[t];
        WriteFloat4(out, triangle.mPlane);
        for (const KvMeshCorner* corner : triangle.mCorners) {
            // Pointers become indices again; a missing corner is written as 0, which a reader
            // takes for the first corner.
            out.WriteU32(corner ? corner->mCornerIndex : 0);
        }
    }
    return true;
}

void KvSubMesh::CopyFrom(const KvSubMesh& other) {
    // Copying onto itself would wipe the triangles it is about to read.
    if (&other == this) {
        return;
    }
    KvMeshBase::CopyFrom(other);
    std::copy(std::begin(other.mLoaderFlags), std::end(other.mLoaderFlags), std::begin(mLoaderFlags));
    mCorners = other.mCorners;
    mVertexCount = static_cast<uint32_t>(mCorners.size());
    const uint32_t triangles =
        std::min<uint32_t>(other.mTriangleCount, static_cast<uint32_t>(other.mTriangles.size()));
    mTriangles.assign(triangles, KvMeshTriangle{});
    for (uint32_t t = 0; t < triangles; ++t) {
        const KvMeshTriangle& from = other.mTriangles[t];
        KvMeshTriangle& to = mTriangles[t];
        to.mPlane = from.mPlane;
        for (int n = 0; n < 3; ++n) {
            const KvMeshCorner* corner = from.mCorners[n];
            // The source's pointers lead into its own array, so each is turned into an index and
            // aimed at the same place here: a corner with index 4 becomes &mCorners[4]. An index
            // out of range gives null.
            to.mCorners[n] =
                corner && corner->mCornerIndex < mCorners.size() ? &mCorners[corner->mCornerIndex] : nullptr;
        }
    }
    mTriangleCount = triangles;
    mVertexData.clear();
    mIndices.clear();
    mBuiltKind = kKvVertexKind_None;
    mGeometryDirty = mNormalsDirty = mTexCoordsDirty = mColorsDirty = 1;
    mDirty = 1;
}

void KvSubMesh::RefreshMaterialState() {
    if (KvMaterial* material = GetMaterial()) {
        material->PushLayers();
        material->Snapshot();
        material->PopLayers();
    }
}

// Origin and direction are in the mesh's own space, as the local sphere is used. Putting the ray
// into the sphere's equation gives a quadratic, and a hit needs b * b to reach 4 * Dot(direction,
// direction) * s. From (-5, 0, 0) along (1, 0, 0) at radius 1, s is 24 and b is -10, so 96 against
// 100 hits; starting at y = 2, s is 28 and 112 misses.
bool KvSubMesh::RayHitsBounds(const KvVector3& origin, const KvVector3& direction) const {
    const KvVector3 o = KvVector3::Subtract(origin, mLocalSphere.mCenter);
    const float s = KvVector3::Dot(o, o) - mLocalSphere.mRadius * mLocalSphere.mRadius;
    if (s <= 0.0f) {
        return true;
    }
    const float b = 2.0f * KvVector3::Dot(o, direction);
    // From outside, a ray that does not come nearer cannot hit, even if the line behind it
    // crosses.
    if (b >= 0.0f) {
        return false;
    }
    return 4.0f * KvVector3::Dot(direction, direction) * s <= b * b;
}

void KvSubMesh::RayQuery(const KvVector3& origin, const KvVector3& direction, KvRayQuery& query,
                         const KvVector3& worldPosition, const KvMatrix33& worldRotation, float scale) {
    if (!RayHitsBounds(origin, direction)) {
        return;
    }
    // A query not limited to drawables is content with the sphere; no triangle, point or distance
    // is filled in here.
    if (query.mDrawablesOnly == 0) {
        query.RecordHit(*this);
        return;
    }
    const uint32_t triangles = std::min<uint32_t>(mTriangleCount, static_cast<uint32_t>(mTriangles.size()));
    for (uint32_t t = 0; t < triangles; ++t) {
        const KvMeshTriangle& triangle = mTriangles[t];
        const KvMeshCorner* c0 = triangle.mCorners[0];
        const KvMeshCorner* c1 = triangle.mCorners[1];
        const KvMeshCorner* c2 = triangle.mCorners[2];
        if (!c0 || !c1 || !c2 || !c0->mPosition || !c1->mPosition || !c2->mPosition) {
            continue;
        }
        const KvVector3 n = triangle.mPlane.Normal();
        const float q = KvVector3::Dot(direction, n);
        // Zero means the ray runs along the plane and would divide by zero below; a positive value
        // means it comes from the back.
        if (q == 0.0f || (query.mFacingOnly && q > 0.0f)) {
            continue;
        }
        // Solves the plane equation for the ray, in lengths of direction: from (0, 0, 5) along (0,
        // 0, -1) onto the plane z = 0 with normal (0, 0, 1), q is -1 and the distance 5.
        const float distance = -(KvVector3::Dot(n, origin) + triangle.mPlane.d) / q;
        if (!(distance >= 0.0f)) {
            continue;
        }
        const KvVector3 point = origin + direction * distance;
        const KvVector3& p0 = *c0->mPosition;
        const KvVector3 e1 = *c1->mPosition - p0;
        const KvVector3 e2 = *c2->mPosition - p0;
        const float a = KvVector3::Dot(e1, e1);
        const float b = KvVector3::Dot(e2, e1);
        const float c = KvVector3::Dot(e2, e2);
        const KvVector3 w = p0 - point;
        const float d1 = KvVector3::Dot(w, e1);
        const float d2 = KvVector3::Dot(w, e2);
        // u and v place the point at p0 + u * e1 + v * e2. With edges (4, 0, 0) and (0, 4, 0) and
        // the point at (1, 2, 0) from p0, k is 1 / 256, u is 0.25 and v is 0.5. For edges in one
        // line the divisor is 0, and the infinite or not-a-number results fail the negated test.
        const float k = 1.0f / (c * a - b * b);
        const float u = (d2 * b - d1 * c) * k;
        const float v = (d1 * b - d2 * a) * k;
        if (!(u >= 0.0f && v >= 0.0f && u + v <= 1.0f)) {
            continue;
        }
        KvRayHit& hit = query.RecordHit(*this);
        hit.mTriangle = t;
        KvVector3 turned;
        Matrix33TimesVector3(turned, worldRotation, point);
        hit.mPoint = KvVector3::Add(KvVector3::Scale(scale, turned), worldPosition);
        hit.mDistance = distance * scale;
        const float w0 = 1.0f - (u + v);
        if (query.mWantTexCoords) {
            for (int i = 0; i < 2; ++i) {
                hit.mTexCoord[i] =
                    w0 * c0->mTexCoords[0][i] + u * c1->mTexCoords[0][i] + v * c2->mTexCoords[0][i];
            }
        }
        if (query.mWantNormal) {
            // The normal stays in the mesh's space, unlike the point, and is not brought back to
            // unit length.
            hit.mNormal = c0->mNormal * w0 + c1->mNormal * u + c2->mNormal * v;
        }
        if (query.mWantColor) {
            hit.mColor = KvColor(w0 * c0->mColor.r + u * c1->mColor.r + v * c2->mColor.r,
                                 w0 * c0->mColor.g + u * c1->mColor.g + v * c2->mColor.g,
                                 w0 * c0->mColor.b + u * c1->mColor.b + v * c2->mColor.b,
                                 w0 * c0->mColor.a + u * c1->mColor.a + v * c2->mColor.a);
        }
        // Both flags are needed to stop early; closest only by itself still has to see the other
        // triangles.
        if (query.mClosestOnly == 1 && query.mFirstHit == 1) {
            return;
        }
    }
}

const KvColor* KvSubMesh::GetColor(uint32_t corner) const {
    const KvMeshCorner* c = Corner(corner);
    return c ? &c->mColor : nullptr;
}

void KvSubMesh::SetColorAll(const KvColor& color) {
    const uint32_t packed = KvPackColor(color);
    for (KvMeshCorner& c : mCorners) {
        c.mColor = color;
        c.mPackedColor = packed;
    }
    mColorsDirty = 1;
}

void KvSubMesh::SetColor(uint32_t corner, const KvColor& color) {
    if (KvMeshCorner* c = Corner(corner)) {
        c->mColor = color;
        c->mPackedColor = KvPackColor(color);
        mColorsDirty = 1;
    }
}

uint32_t KvSubMesh::GetPackedColor(uint32_t corner) const {
    const KvMeshCorner* c = Corner(corner);
    return c ? c->mPackedColor : 0;
}

// Only the packed word changes. GetColor and ray hits go on giving the float colour, while the
// vertex data takes the word.
void KvSubMesh::SetPackedColorAll(uint32_t word) {
    for (KvMeshCorner& c : mCorners) {
        c.mPackedColor = word;
    }
    mColorsDirty = 1;
}

void KvSubMesh::SetPackedColor(uint32_t corner, uint32_t word) {
    if (KvMeshCorner* c = Corner(corner)) {
        c->mPackedColor = word;
        mColorsDirty = 1;
    }
}

void KvSubMesh::SetAlphaAll(float alpha) {
    const uint32_t top = KvPackColorChannel(alpha) << 24;
    for (KvMeshCorner& c : mCorners) {
        c.mColor.a = alpha;
        // Red, green and blue keep their packed bytes, which may differ from mColor: alpha 1 turns
        // 0x00123456 into 0xFF123456.
        c.mPackedColor = (c.mPackedColor & 0x00FFFFFFu) | top;
    }
    mColorsDirty = 1;
}

const float* KvSubMesh::GetTexCoord(uint32_t corner, uint32_t set) const {
    const KvMeshCorner* c = Corner(corner);
    return c && set < 2 ? c->mTexCoords[set] : nullptr;
}

void KvSubMesh::SetTexCoord(uint32_t corner, float u, float v, uint32_t set) {
    if (KvMeshCorner* c = Corner(corner); c && set < 2) {
        c->mTexCoords[set][0] = u;
        c->mTexCoords[set][1] = v;
        mTexCoordsDirty = 1;
    }
}

void KvSubMesh::SetTexCoordFrom(uint32_t corner, const float* pair, uint32_t set) {
    if (pair) {
        SetTexCoord(corner, pair[0], pair[1], set);
    }
}

const KvVector3* KvSubMesh::GetNormal(uint32_t corner) const {
    const KvMeshCorner* c = Corner(corner);
    return c ? &c->mNormal : nullptr;
}

void KvSubMesh::SetNormal(uint32_t corner, const KvVector3& normal) {
    if (KvMeshCorner* c = Corner(corner)) {
        c->mNormal = normal;
        mNormalsDirty = 1;
    }
}

void KvSubMesh::SetCornerCount(uint32_t count) {
    // The array only grows: with a smaller count the corners stay and are just renumbered.
    if (count >= mVertexCount) {
        std::vector<KvMeshCorner> grown(count);
        const size_t kept = std::min<size_t>(mCorners.size(), count);
        std::copy(mCorners.begin(), mCorners.begin() + static_cast<std::ptrdiff_t>(kept), grown.begin());
        // The triangles follow their corners into the new array.
        const auto base = reinterpret_cast<uintptr_t>(mCorners.data());
        for (KvMeshTriangle& triangle : mTriangles) {
            for (KvMeshCorner*& corner : triangle.mCorners) {
                const auto at = reinterpret_cast<uintptr_t>(corner);
                // The place in the old array gives the place in the new one. A null pointer or one
                // past the kept corners ends up null. This needs the old address, so it comes
                // before the move.
                const size_t index = at >= base ? (at - base) / sizeof(KvMeshCorner) : kept;
                corner = corner && index < kept ? &grown[index] : nullptr;
            }
        }
        mCorners = std::move(grown);
        mVertexCount = count;
    }
    for (size_t k = 0; k < mCorners.size(); ++k) {
        mCorners[k].mCornerIndex = static_cast<uint32_t>(k);
    }
}

uint32_t KvSubMesh::GetVertexIndex(uint32_t corner) const {
    const KvMeshCorner* c = Corner(corner);
    return c ? c->mVertexIndex : 0;
}

void KvSubMesh::SetVertexIndex(uint32_t corner, uint32_t index) {
    if (KvMeshCorner* c = Corner(corner)) {
        c->mVertexIndex = index;
    }
}

uint32_t KvSubMesh::GetCornerIndex(uint32_t corner) const {
    const KvMeshCorner* c = Corner(corner);
    return c ? c->mCornerIndex : 0;
}

void KvSubMesh::SetCornerIndex(uint32_t corner, uint32_t index) {
    if (KvMeshCorner* c = Corner(corner)) {
        c->mCornerIndex = index;
    }
}

KvVector3* KvSubMesh::GetPosition(uint32_t corner) const {
    const KvMeshCorner* c = Corner(corner);
    return c ? c->mPosition : nullptr;
}

void KvSubMesh::SetPosition(uint32_t corner, const KvVector3& position) {
    // Writes through the pointer, so corners that use the same position move with it. No flag is
    // needed, for the build copies positions each time.
    if (KvMeshCorner* c = Corner(corner); c && c->mPosition) {
        *c->mPosition = position;
    }
}

bool KvSubMesh::AddTriangle(uint32_t c0, uint32_t c1, uint32_t c2) {
    KvMeshCorner* a = Corner(c0);
    KvMeshCorner* b = Corner(c1);
    KvMeshCorner* c = Corner(c2);
    if (!a || !b || !c) {
        return false;
    }
    mTriangles.resize(mTriangleCount);
    // The plane is not computed here; ray queries need RecomputeTrianglePlanes to run afterwards.
    KvMeshTriangle& triangle = mTriangles.emplace_back();
    triangle.mCorners[0] = a;
    triangle.mCorners[1] = b;
    triangle.mCorners[2] = c;
    ++mTriangleCount;
    mGeometryDirty = 1;
    return true;
}

// Writes the packed words from a layer colour. With switch 0 each corner gets the same opaque word
// and its own colour is set to white; with 1 the layer is multiplied by the corner's colour, which
// stays as it was, so repeated calls do not build up. At factor 1, a layer red of 0.4 on a corner
// red of 0.5 gives 51. Other switches change no colour.
void KvSubMesh::ApplyColorLayer(uint32_t colorSwitch, const KvColor& color, float factor) {
    mColorsDirty = 1;
    const float k = factor * 255.0f;
    auto channel = [](float value) {
        return static_cast<uint32_t>(std::clamp(RoundFloatToInt(value), 0, 255));
    };
    if (colorSwitch == 0) {
        const uint32_t word =
            0xFF000000u | channel(color.r * k) << 16 | channel(color.g * k) << 8 | channel(color.b * k);
        for (KvMeshCorner& c : mCorners) {
            c.mColor = KvColor(1.0f, 1.0f, 1.0f, 1.0f);
            c.mPackedColor = word;
        }
    } else if (colorSwitch == 1) {
        for (KvMeshCorner& c : mCorners) {
            c.mPackedColor = channel(c.mColor.a * 255.0f) << 24 | channel(color.r * k * c.mColor.r) << 16 |
                             channel(color.g * k * c.mColor.g) << 8 | channel(color.b * k * c.mColor.b);
        }
    }
}

// Position takes 12 bytes, colour 4, a texture coordinate pair 8 and a normal 12, so a normal with
// two sets is 12 + 12 + 4 + 16 = 44. An unknown kind gives 0, which BuildVertexBuffer takes as
// nothing to build.
uint32_t KvSubMesh::VertexBytes(uint32_t kind) {
    switch (kind) {
    case kKvVertexKind_ColorTex1:
        return 24;
    case kKvVertexKind_ColorTex2:
        return 32;
    case kKvVertexKind_NormalColorTex1:
        return 36;
    case kKvVertexKind_NormalColorTex2:
        return 44;
    default:
        return 0;
    }
}

bool KvSubMesh::NeedsNormalsByTexture() const {
    // The batch's material when the owner gave one, else the object's own.
    const KvMaterial* material = mMaterial ? static_cast<const KvMaterial*>(mMaterial) : GetMaterial();
    const KvRenderLayer* layer = material ? material->FindLayer(KvRenderLayer::kTextureD) : nullptr;
    if (!layer || layer->mType != KvRenderLayer::kTextureD) {
        return false;
    }
    const KvSurface* surface = static_cast<const KvTextureDLayer*>(layer)->mValues.mSurface;
    return surface && surface->mVertexNormals;
}

// Two sets and lighting mode 3 give the normal, colour and two-set layout of 44 bytes. Lighting
// modes above 4, or more than two sets, leave the kind chosen earlier.
void KvSubMesh::ChooseVertexKind() {
    const bool byTexture = NeedsNormalsByTexture();
    const bool lit = mLightingMode == 3 || mLightingMode == 4;
    const bool plain = mLightingMode <= 2;
    if (mTexCoordSetCount < 2) {
        if (plain) {
            mVertexKind = byTexture ? kKvVertexKind_NormalColorTex1 : kKvVertexKind_ColorTex1;
        } else if (lit) {
            mVertexKind = kKvVertexKind_NormalColorTex1;
        }
    } else if (mTexCoordSetCount == 2) {
        if (plain) {
            mVertexKind = byTexture ? kKvVertexKind_NormalColorTex2 : kKvVertexKind_ColorTex2;
        } else if (lit) {
            mVertexKind = kKvVertexKind_NormalColorTex2;
        }
    }
}

void KvSubMesh::BuildVertexBuffer() {
    ChooseVertexKind();
    const uint32_t stride = VertexBytes(mVertexKind);
    if (stride == 0) {
        return;
    }
    const size_t corners = std::min<size_t>(mVertexCount, mCorners.size());
    // A new layout, or more corners than the data holds, leaves nothing of it usable: all of
    // it is written again.
    const size_t bytes = corners * stride;
    bool all = mBuiltKind != mVertexKind;
    if (mVertexData.size() < bytes) {
        mVertexData.assign(bytes, 0);
        all = true;
    }
    if (all) {
        mVertexFormat = KvVertexKindFormat(mVertexKind);
        mBuiltKind = mVertexKind;
    }
    const bool normals =
        mVertexKind == kKvVertexKind_NormalColorTex1 || mVertexKind == kKvVertexKind_NormalColorTex2;
    const bool twoSets =
        mVertexKind == kKvVertexKind_ColorTex2 || mVertexKind == kKvVertexKind_NormalColorTex2;
    // With normals the colour follows at 24 and the texture coordinates at 28; without them at 12
    // and 16. These offsets have to agree with the sizes in VertexBytes.
    const size_t colorAt = normals ? 24 : 12;
    const size_t texAt = colorAt + 4;
    const bool writeNormals = normals && (all || mNormalsDirty);
    const bool writeTex = all || mTexCoordsDirty;
    const bool writeColors = all || mColorsDirty;
    for (size_t k = 0; k < corners; ++k) {
        const KvMeshCorner& c = mCorners[k];
        uint8_t* vertex = mVertexData.data() + k * stride;
        if (writeNormals) {
            const float n[3] = {c.mNormal.x, c.mNormal.y, c.mNormal.z};
            std::memcpy(vertex + 12, n, sizeof n);
        }
        if (writeTex) {
            std::memcpy(vertex + texAt, c.mTexCoords[0], 8);
            if (twoSets) {
                std::memcpy(vertex + texAt + 8, c.mTexCoords[1], 8);
            }
        }
        if (writeColors) {
            std::memcpy(vertex + colorAt, &c.mPackedColor, 4);
        }
        // Positions have no flag and are copied on each build, as they can be moved through the
        // pointer. A corner without one keeps the bytes it had.
        if (c.mPosition) {
            const float p[3] = {c.mPosition->x, c.mPosition->y, c.mPosition->z};
            std::memcpy(vertex, p, sizeof p);
        }
    }
    if (normals) {
        mNormalsDirty = 0;
    }
    mTexCoordsDirty = 0;
    mColorsDirty = 0;
    if (mIndices.empty()) {
        const uint32_t triangles =
            std::min<uint32_t>(mTriangleCount, static_cast<uint32_t>(mTriangles.size()));
        mIndices.reserve(size_t{triangles} * 3);
        for (uint32_t t = 0; t < triangles; ++t) {
            // The order 0, 2, 1 turns the winding round: corners 4, 5, 6 are sent as 4, 6, 5.
            // Indices are narrowed to 16 bits, so corner numbers have to stay below 65536.
            for (int n : {0, 2, 1}) {
                const KvMeshCorner* corner = mTriangles[t].mCorners[n];
                mIndices.push_back(static_cast<uint16_t>(corner ? corner->mCornerIndex : 0));
            }
        }
    }
}

void KvSubMesh::ReleaseDeviceBuffers() {
    mCategory = kNoCategory;
    // Clearing alone would keep the memory; shrinking asks for it back. The corners and triangles
    // remain, so the next build can make everything anew.
    mVertexData.clear();
    mVertexData.shrink_to_fit();
    mIndices.clear();
    mIndices.shrink_to_fit();
    mIndexBufferFilled = 0;
    mBuiltKind = kKvVertexKind_None;
    mGeometryDirty = mNormalsDirty = mTexCoordsDirty = mColorsDirty = 1;
}

void KvSubMesh::ComputeBoundingSphere() {
    std::vector<KvVector3> points;
    points.reserve(mCorners.size());
    const size_t corners = std::min<size_t>(mVertexCount, mCorners.size());
    for (size_t k = 0; k < corners; ++k) {
        if (mCorners[k].mPosition) {
            points.push_back(*mCorners[k].mPosition);
        }
    }
    mLocalSphere.SetFromPoints(static_cast<int>(points.size()), points.data());
}

void KvSubMesh::RecomputeTrianglePlanes(KvSubMesh& mesh) {
    for (KvMeshTriangle& triangle : mesh.mTriangles) {
        const KvMeshCorner* c0 = triangle.mCorners[0];
        const KvMeshCorner* c1 = triangle.mCorners[1];
        const KvMeshCorner* c2 = triangle.mCorners[2];
        if (c0 && c1 && c2 && c0->mPosition && c1->mPosition && c2->mPosition) {
            // Takes the corners in the order 0, 2, 1, as the index build does, so the plane and
            // the drawn winding agree. A triangle that lacks a corner or a position keeps its old
            // plane.
            triangle.mPlane.SetFromPoints(*c0->mPosition, *c2->mPosition, *c1->mPosition);
        }
    }
}
