/*
 * Picks the triangles of a geometry object that a projector light covers, gives copies of them
 * projected texture coordinates, and delivers these as a new geometry object, as a further
 * sub-mesh of the same object, or as raw vertices and 16-bit indices. All three outputs start with
 * Collect, which prepares the projector for the object, builds the bounding planes, filters
 * sub-meshes and then triangles, and leaves the result in static pools. Every instance shares
 * those pools, so a result lasts only until the next Collect, and two builds must not overlap.
 * Triangles are kept or dropped whole; none is cut at a plane.
 */
#include "scene/objects/projection_planes.h"

#include <algorithm>
#include <cstring>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/maths.h"
#include "render/layers/render_layer.h"
#include "render/lights/projector_light.h"
#include "render/materials/material.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "render/surfaces/surface.h"

namespace {

// Elements handed out block by block; a reset keeps the blocks for the next build.
template <class T> class KvBlockPool {
public:
    // Elements are not cleared, so Take can return one still filled from an earlier build;
    // CollectTriangle overwrites each one completely. Pointers handed out before a reset must no
    // longer be used.
    void Reset() {
        mCurrent = 0;
        mUsed = 0;
    }
    // Blocks are separate arrays, so growing the list of blocks moves only their owners and
    // earlier elements stay where they are. The output list and the triangles' corner pointers
    // depend on that.
    T* Take() {
        if (mBlocks.empty()) {
            mBlocks.push_back(std::make_unique<T[]>(KvProjectionPlanes::kPoolBlock));
        }
        // The current block is full. A block kept from an earlier build is used again before a new
        // one is allocated.
        if (mUsed == KvProjectionPlanes::kPoolBlock) {
            ++mCurrent;
            mUsed = 0;
            if (mCurrent == mBlocks.size()) {
                mBlocks.push_back(std::make_unique<T[]>(KvProjectionPlanes::kPoolBlock));
            }
        }
        return &mBlocks[mCurrent][mUsed++];
    }
    size_t GetBlockCount() const { return mBlocks.size(); }

private:
    std::vector<std::unique_ptr<T[]>> mBlocks;
    size_t mCurrent = 0;
    uint32_t mUsed = 0;
};

// What one build collected: triangles whose corners are pooled copies of the source's, each
// with the projected set-0 coordinates and still pointing at the source's position.
struct KvProjectionPools {
    // Points into mTriangles, so it must be emptied whenever that pool is reset.
    std::vector<KvMeshTriangle*> mOutput;
    KvBlockPool<KvMeshTriangle> mTriangles;
    KvBlockPool<KvMeshCorner> mCorners;
};

KvProjectionPools& ProjectionPools() {
    static KvProjectionPools pools;
    return pools;
}

// Distances are positive on the side the normal points to. Normal (0, 0, 1) through (0, 0, 5)
// gives the constant -5, so a point at z = 7 lies at +2 and one at z = 4 at -1.
KvPlane ProjectionPlaneThrough(const KvVector3& normal, const KvVector3& point) {
    return KvPlane(normal.x, normal.y, normal.z, -KvDot(normal, point));
}

KvVector3 ProjectionUnit(const KvVector3& v) {
    return v * FastInvSqrt(v.LengthSquared());
}

// All three strictly on the outer side.
bool AllCornersOutside(const KvPlane& plane, const KvVector3 points[3]) {
    return plane.SignedDistance(points[0]) < 0.0f && plane.SignedDistance(points[1]) < 0.0f &&
           plane.SignedDistance(points[2]) < 0.0f;
}

// Null when the mesh has no material, the material has no such layer, or the layer has no surface.
// The cast relies on the layer found under kTextureC being a KvTextureCLayer.
const KvSurface* PassCSurfaceOf(const KvSubMesh& mesh) {
    const KvMaterial* material = mesh.GetMaterial();
    const KvRenderLayer* layer = material ? material->FindLayer(KvRenderLayer::kTextureC) : nullptr;
    return layer ? static_cast<const KvTextureCLayer*>(layer)->mValues.mSurface : nullptr;
}

const KvVector3* ProjectedPositionOf(const KvGeometryObject& object, const KvMeshCorner* corner) {
    if (!corner) {
        return nullptr;
    }
    // The corner's own pointer comes first; the vertex index is the fallback and is checked
    // against the object's positions. `object` must be the one the corner came from, or the index
    // would pick a foreign position.
    if (corner->mPosition) {
        return corner->mPosition;
    }
    return corner->mVertexIndex < object.mPositions.size() ? &object.mPositions[corner->mVertexIndex]
                                                           : nullptr;
}

// Writes 24 bytes: position at 0, colour at 12, u at 16 and v at 20. The copies go through memcpy
// because the target is a plain byte array with no float alignment to rely on.
void PutProjectedVertex(uint8_t* at, const KvVector3& p, uint32_t argb, float u, float v) {
    const float xyz[3] = {p.x, p.y, p.z};
    std::memcpy(at, xyz, 12);
    std::memcpy(at + 12, &argb, 4);
    std::memcpy(at + 16, &u, 4);
    std::memcpy(at + 20, &v, 4);
}

} // namespace

KvProjectionPlanes::KvProjectionPlanes() {
    for (KvPlane& plane : mVolumePlanes) {
        plane = KvPlane(0.0f, 0.0f, 1.0f, 0.0f);
    }
    // With u as x and v as y, the four planes keep u >= 0, v <= 1, u <= 1 and v >= 0. A point at
    // (1.2, 0.5) is at -0.2 from the third plane, so outside it.
    mSquarePlanes[0] = KvPlane(1.0f, 0.0f, 0.0f, 0.0f);
    mSquarePlanes[1] = KvPlane(0.0f, -1.0f, 0.0f, 1.0f);
    mSquarePlanes[2] = KvPlane(-1.0f, 0.0f, 0.0f, 1.0f);
    mSquarePlanes[3] = KvPlane(0.0f, 1.0f, 0.0f, 0.0f);
}

// Blocks in both pools together. A reset keeps them, so the number never falls.
uint32_t KvProjectionPlanes::GetPoolBlockCount() {
    return static_cast<uint32_t>(ProjectionPools().mTriangles.GetBlockCount() +
                                 ProjectionPools().mCorners.GetBlockCount());
}

// Works in the object's own space and reads the projector's fields for the current object, so
// Collect calls PrepareForObject first. Near and far distances are divided by the object's scale
// to match that space: at scale 2 a far distance of 10 becomes 5.
void KvProjectionPlanes::ComputeVolumePlanes(float scale) {
    mVolumePlaneCountUsed = kVolumePlaneCount;
    const KvProjectorLight& p = *mProjector;
    const KvVector3& origin = p.mObjectOrigin;
    const KvVector3& apex = p.mObjectEye;
    const KvVector3& up = p.mObjectUp;
    const KvVector3& direction = p.mObjectProjectionDirection;
    // The width runs along direction x up, so that every normal below points into the volume.
    const KvVector3 right = ProjectionUnit(KvCross(direction, up));
    const float hw = p.mObjectWidth * 0.5f;
    const float hh = p.mObjectHeight * 0.5f;
    const float nearDistance = KvSafeQuotient(p.mNearDistance, scale);
    const float farDistance = KvSafeQuotient(p.mFarDistance, scale);
    // Every mode is rebuilt: a projector must never be tested against another one's planes.
    if (p.mMode == KvProjectorLight::kPerspective) {
        const KvVector3 left = origin - right * hw;
        const KvVector3 rightEdge = origin + right * hw;
        const KvVector3 top = origin + up * hh;
        const KvVector3 bottom = origin - up * hh;
        // Each side plane contains the apex and one edge of the window, so the volume widens with
        // distance. With the window 1 in front of the apex and a half width of 1, the half width
        // at distance 2 is 2.
        mVolumePlanes[0] =
            ProjectionPlaneThrough(ProjectionUnit(KvCross(ProjectionUnit(left - apex), up)), left);
        mVolumePlanes[1] =
            ProjectionPlaneThrough(ProjectionUnit(KvCross(up, ProjectionUnit(rightEdge - apex))), rightEdge);
        mVolumePlanes[2] =
            ProjectionPlaneThrough(ProjectionUnit(KvCross(ProjectionUnit(top - apex), right)), top);
        mVolumePlanes[3] =
            ProjectionPlaneThrough(ProjectionUnit(KvCross(right, ProjectionUnit(bottom - apex))), bottom);
    } else {
        // Here the sides are parallel and stay half a width and half a height from the axis. q is
        // the up direction made perpendicular to the axis. s and q are not brought to unit length,
        // which makes no difference as only the sign of a distance is read.
        const KvVector3 e = ProjectionUnit(origin - apex);
        const KvVector3 s = KvCross(e, up);
        const KvVector3 q = KvCross(s, e);
        mVolumePlanes[0] = ProjectionPlaneThrough(s, origin - right * hw);
        mVolumePlanes[1] = ProjectionPlaneThrough(-s, origin + right * hw);
        mVolumePlanes[2] = ProjectionPlaneThrough(-q, origin + up * hh);
        mVolumePlanes[3] = ProjectionPlaneThrough(q, origin - up * hh);
    }
    // Near and far are measured from the apex, not from the window, and the two normals face each
    // other. A near of 1 and a far of 5 keep the depths from 1 to 5.
    mVolumePlanes[4] = ProjectionPlaneThrough(direction, apex + direction * nearDistance);
    mVolumePlanes[5] = ProjectionPlaneThrough(-direction, apex + direction * farDistance);
}

bool KvProjectionPlanes::KeepsSubMesh(const KvGeometryObject& object, const KvSubMesh& mesh, Use use,
                                      uint8_t passFlag) const {
    // The third flag marks a decal's own sub-mesh.
    if (mesh.mFlag3) {
        return false;
    }
    const KvSurface* surface = PassCSurfaceOf(mesh);
    if (!surface) {
        return false;
    }
    // Only the surface's first image decides. A surface without images counts as neither blended
    // nor tested.
    const bool first = !surface->mImages.empty() && surface->mImages.front().mProperties.mAlphaBlend != 0;
    const bool second = !surface->mImages.empty() && surface->mImages.front().mProperties.mAlphaTest != 0;
    // A build with the pass flag takes blended surfaces alone, whether alpha-tested or not.
    // Everything else takes only surfaces that are neither, so the two kinds of pass never pick
    // the same sub-mesh.
    if (use == Use::Build && passFlag != 0) {
        return first;
    }
    if (first || second) {
        return false;
    }
    if (use == Use::Append && mProjector->mLimitDistance == 1) {
        // The sub-mesh's sphere placed as the object stands now, not as it was last drawn.
        KvVector3 turned;
        // A local centre of (1, 0, 0) with radius 0.5, on an unrotated object at (10, 0, 0) with
        // scale 2, is tested as centre (12, 0, 0) with radius 1.
        Matrix33TimesVector3(turned, object.mWorldRotation, mesh.mLocalSphere.mCenter);
        const KvVector3 center = object.mWorldPosition + turned * object.mWorldScale;
        if (mProjector->IsSphereOutside(center, mesh.mLocalSphere.mRadius * object.mWorldScale)) {
            return false;
        }
    }
    return true;
}

// Deliberately coarse: a triangle is refused only when a single plane has all three corners
// outside. One whose corners lie outside different planes is kept even if it misses the volume.
bool KvProjectionPlanes::ClipToVolume(const KvVector3 corners[3]) const {
    for (uint32_t i = 0; i < mVolumePlaneCountUsed; ++i) {
        if (AllCornersOutside(mVolumePlanes[i], corners)) {
            return false;
        }
    }
    return true;
}

// Reads mProjected, so ProjectTriangle must have filled it for this triangle. Values of u at 1.1,
// 1.5 and 2 drop the triangle; -0.5, 0.5 and 1.5 keep it, since no one edge has all three outside.
bool KvProjectionPlanes::ClipToTextureSquare() const {
    const KvVector3 corners[3] = {KvVector3(mProjected[0], mProjected[1], 0.0f),
                                  KvVector3(mProjected[2], mProjected[3], 0.0f),
                                  KvVector3(mProjected[4], mProjected[5], 0.0f)};
    for (uint32_t i = 0; i < mSquarePlaneCountUsed; ++i) {
        if (AllCornersOutside(mSquarePlanes[i], corners)) {
            return false;
        }
    }
    return true;
}

void KvProjectionPlanes::ProjectTriangle(const KvMeshTriangle& triangle, const KvVector3 corners[3]) {
    // Radial projectors frame each triangle on its own and refuse those out of their range.
    if (mProjector->PrepareTriangle(triangle.mPlane.Normal(), corners[0], corners[1], corners[2])) {
        return;
    }
    for (int k = 0; k < 3; ++k) {
        const KvVector2 uv = mProjector->TexCoordAt(corners[k]);
        // Laid out as u0, v0, u1, v1, u2, v2, the order the square test and CollectTriangle read
        // back.
        mProjected[2 * k] = uv.x;
        mProjected[2 * k + 1] = uv.y;
    }
    if (mProjector->mLimitDistance == 1 && !ClipToTextureSquare()) {
        return;
    }
    CollectTriangle(triangle);
}

void KvProjectionPlanes::CollectTriangle(const KvMeshTriangle& triangle) {
    KvProjectionPools& pools = ProjectionPools();
    KvMeshTriangle* kept = pools.mTriangles.Take();
    *kept = KvMeshTriangle();
    // Only the plane and the corners are carried over; the remaining fields keep their defaults.
    kept->mPlane = triangle.mPlane;
    for (int k = 0; k < 3; ++k) {
        KvMeshCorner* corner = pools.mCorners.Take();
        *corner = *triangle.mCorners[k];
        // Set 0 is replaced in the copy alone, so the source mesh keeps its own coordinates.
        corner->mTexCoords[0][0] = mProjected[2 * k];
        corner->mTexCoords[0][1] = mProjected[2 * k + 1];
        kept->mCorners[k] = corner;
    }
    pools.mOutput.push_back(kept);
}

void KvProjectionPlanes::ChooseTriangle(const KvGeometryObject& object, const KvMeshTriangle& triangle,
                                        float threshold) {
    KvVector3 corners[3];
    for (int k = 0; k < 3; ++k) {
        const KvVector3* at = ProjectedPositionOf(object, triangle.mCorners[k]);
        // A corner standing on no position is damage the loader let through: no decal there.
        if (!at) {
            return;
        }
        corners[k] = *at;
    }
    // The facing test is made in the object's space, where the triangle's normal is.
    const float facing = KvDot(triangle.mPlane.Normal(), mProjector->mObjectDirection);
    // A negative value means the normal points against the projection: normal (0, 0, 1) and
    // direction (0, 0, -1) give -1. The two switches then choose the tests: neither takes every
    // triangle, the distance limit alone adds the volume test, culling alone asks for a value
    // below 0, and both together ask for one below `threshold` and then the volume test.
    const bool facingSwitch = mProjector->mCullBackFaces == 1;
    const bool squareSwitch = mProjector->mLimitDistance == 1;
    const auto volumeTest = [&] {
        // mSkip drops every triangle that takes this route; the branches that project directly do
        // not look at it.
        if (!mSkip && ClipToVolume(corners)) {
            ProjectTriangle(triangle, corners);
        }
    };
    // Radial projectors pass by the facing and volume tests; PrepareTriangle does their refusing.
    if (mProjector->mMode == KvProjectorLight::kRadial) {
        ProjectTriangle(triangle, corners);
    } else if (!facingSwitch) {
        if (squareSwitch) {
            volumeTest();
        } else {
            ProjectTriangle(triangle, corners);
        }
    } else if (!squareSwitch) {
        if (facing < 0.0f) {
            ProjectTriangle(triangle, corners);
        }
    } else if (facing < threshold) {
        volumeTest();
    }
}

// Fills the pools and returns the number of triangles kept. The output is emptied before the
// projector is checked, so without a projector the result is empty and not that of the previous
// build.
uint32_t KvProjectionPlanes::Collect(KvGeometryObject& object, Use use, uint8_t passFlag) {
    KvProjectionPools& pools = ProjectionPools();
    pools.mOutput.clear();
    pools.mTriangles.Reset();
    pools.mCorners.Reset();
    if (!mProjector) {
        return 0;
    }
    mProjector->PrepareForObject(object.mWorldPosition, object.mWorldRotation, object.mWorldScale);
    ComputeVolumePlanes(object.mWorldScale);
    const float threshold =
        mProjector->mOwnFacingThreshold ? mProjector->mFacingThreshold : kDefaultFacingThreshold;
    // An upper limit over all sub-meshes, filtered or not, so that the output list need not grow
    // while it is filled.
    size_t total = 0;
    for (const auto& mesh : object.mSubMeshes) {
        total += mesh ? mesh->mTriangleCount : 0;
    }
    pools.mOutput.reserve(total);
    for (const auto& mesh : object.mSubMeshes) {
        if (!mesh || !KeepsSubMesh(object, *mesh, use, passFlag)) {
            continue;
        }
        // The stored count can differ from the array's length, so both bound the loop.
        for (uint32_t t = 0; t < mesh->mTriangleCount && t < mesh->mTriangles.size(); ++t) {
            const KvMeshTriangle& triangle = mesh->mTriangles[t];
            // ChooseTriangle and CollectTriangle read all three corners, so an incomplete triangle
            // is left out here.
            if (triangle.mCorners[0] && triangle.mCorners[1] && triangle.mCorners[2]) {
                ChooseTriangle(object, triangle, threshold);
            }
        }
    }
    return static_cast<uint32_t>(pools.mOutput.size());
}

// Makes an object that stands on its own: each triangle gets three positions of its own, so two
// triangles give six positions and corners 0 to 5. Null when nothing was hit.
std::unique_ptr<KvGeometryObject> KvProjectionPlanes::BuildGeometryObject(KvGeometryObject& object,
                                                                          uint8_t passFlag) {
    const uint32_t count = Collect(object, Use::Build, passFlag);
    if (count == 0) {
        return nullptr;
    }
    auto built = std::make_unique<KvGeometryObject>();
    built->mPositions.reserve(size_t{count} * 3);
    auto mesh = std::make_unique<KvSubMesh>();
    mesh->mTexCoordSetCount = 1;
    mesh->SetCornerCount(count * 3);
    uint32_t next = 0;
    for (const KvMeshTriangle* kept : ProjectionPools().mOutput) {
        for (int k = 0; k < 3; ++k) {
            KvMeshCorner& corner = mesh->mCorners[next];
            corner = *kept->mCorners[k];
            corner.mCornerIndex = next;
            const KvVector3* at = ProjectedPositionOf(object, kept->mCorners[k]);
            // Pushed in step with `next`, so position, vertex index and corner index are the same
            // number. Skipping an entry would shift all later ones.
            built->mPositions.push_back(at ? *at : KvVector3());
            corner.mVertexIndex = next;
            ++next;
        }
        mesh->AddTriangle(next - 3, next - 2, next - 1);
    }
    // The copied corners still carry the source's position pointers, so this waits until
    // mPositions is complete.
    built->PointCorners(*mesh);
    built->mSubMeshes.push_back(std::move(mesh));
    built->UpdateBounds();
    built->UpdateWorld();
    return built;
}

// The object owns the new sub-mesh and the returned pointer only refers to it; null when nothing
// was hit. The sub-mesh is added after Collect has finished walking mSubMeshes, as adding during
// the walk could invalidate it.
KvSubMesh* KvProjectionPlanes::AddSubMesh(KvGeometryObject& object) {
    const uint32_t count = Collect(object, Use::AddSubMesh, 0);
    if (count == 0) {
        return nullptr;
    }
    auto mesh = std::make_unique<KvSubMesh>();
    mesh->mTexCoordSetCount = 1;
    mesh->SetCornerCount(count * 3);
    uint32_t next = 0;
    for (const KvMeshTriangle* kept : ProjectionPools().mOutput) {
        for (int k = 0; k < 3; ++k) {
            // The vertex index and position stay the source's: the sub-mesh shares them.
            KvMeshCorner& corner = mesh->mCorners[next];
            corner = *kept->mCorners[k];
            corner.mCornerIndex = next;
            ++next;
        }
        mesh->AddTriangle(next - 3, next - 2, next - 1);
    }
    mesh->ComputeBoundingSphere();
    KvSubMesh* added = mesh.get();
    object.mSubMeshes.push_back(std::move(mesh));
    return added;
}

// Both counts are in and out: they say how much of each array is in use and are moved past the new
// entries. When nothing is collected, arrays and counts stay as they were.
void KvProjectionPlanes::AppendVertices(KvGeometryObject& object, std::vector<uint8_t>& vertices,
                                        uint32_t& vertexCount, std::vector<uint16_t>& indices,
                                        uint32_t& indexCount) {
    uint32_t count = Collect(object, Use::Append, 0);
    if (count == 0) {
        return;
    }
    // A count the caller gave past its own array is held to the array.
    vertexCount = std::min<uint32_t>(vertexCount, static_cast<uint32_t>(vertices.size() / kVertexBytes));
    indexCount = std::min<uint32_t>(indexCount, static_cast<uint32_t>(indices.size()));
    // 16-bit indices reach no further; what would not fit is left out rather than wrapped.
    const uint32_t room = vertexCount >= kMaxIndexedVertices ? 0 : (kMaxIndexedVertices - vertexCount) / 3;
    if (count > room) {
        KvLog("KvProjectionPlanes::AppendVertices: ", count - room, " of ", count,
              " projected triangles do not fit 16-bit indices after ", vertexCount, " vertices; left out");
        count = room;
        if (count == 0) {
            return;
        }
    }
    const size_t vertexNeed = (size_t{vertexCount} + size_t{count} * 3) * kVertexBytes;
    const size_t indexNeed = size_t{indexCount} + size_t{count} * 3;
    // The arrays grow only when too short, so spare room behind the counts is filled first.
    // Growing can move them, which ends any pointer the caller holds into them.
    if (vertices.size() < vertexNeed) {
        vertices.resize(vertexNeed);
        vertices.shrink_to_fit();
    }
    if (indices.size() < indexNeed) {
        indices.resize(indexNeed);
        indices.shrink_to_fit();
    }
    uint32_t vertex = vertexCount;
    uint32_t index = indexCount;
    // Corners are written as 0, 2, 1, which reverses the winding. The indices themselves just
    // count up: after 4 vertices the first triangle gets 4, 5, 6, holding corners 0, 2 and 1.
    static constexpr int kOrder[3] = {0, 2, 1};
    for (uint32_t t = 0; t < count; ++t) {
        const KvMeshTriangle* kept = ProjectionPools().mOutput[t];
        for (int k : kOrder) {
            const KvMeshCorner& corner = *kept->mCorners[k];
            const KvVector3* at = ProjectedPositionOf(object, &corner);
            // Positions go out in the object's own space, without its world placement.
            PutProjectedVertex(&vertices[size_t{vertex} * kVertexBytes], at ? *at : KvVector3(),
                               corner.mPackedColor, corner.mTexCoords[0][0], corner.mTexCoords[0][1]);
            indices[index++] = static_cast<uint16_t>(vertex);
            ++vertex;
        }
    }
    vertexCount = vertex;
    indexCount = index;
}
