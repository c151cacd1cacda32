/*
 * Vertex positions live in one array on the object, and the corners of its sub-meshes hold raw
 * pointers into that array. Geometry comes in from a stream or from another object, and both paths
 * release the device buffers, drop the old sub-meshes, replace the positions and then point the
 * new corners. Placement turns local spheres into world spheres, while ray queries go the other
 * way and carry the ray into object space. Drawing and the simulation's side data are reached
 * through two callback tables shared by the whole process, where an empty slot means the step is
 * skipped.
 */
#include "render/objects/geometry_object.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/matrix33.h"
#include "foundation/maths/matrix44.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/materials/material.h"
#include "render/objects/ray_query.h"

namespace {

KvGeometryExtension sExtension;
KvGeometryRenderHooks sRenderHooks;

// The smallest sub-mesh a stream can hold past its scene-object part: four counts.
constexpr size_t kMinSubMeshBytes = 16;

// Marks the reader failed as well as logging, and gives false so that a caller can return the call
// itself.
bool GeometryDamage(KvBinaryReader& in, const std::string& what, size_t offset) {
    KvLog("KvGeometryObject::Read: ", what, " in ", in.Source(), " at offset ", offset, "\n");
    in.SetFailed();
    return false;
}

// scale x (R x c) + position, and r x scale.
void PlaceSphere(const KvSphere& local, KvSphere& world, const KvVector3& position,
                 const KvMatrix33& rotation, float scale) {
    KvVector3 turned;
    Matrix33TimesVector3(turned, rotation, local.mCenter);
    world.mCenter = KvVector3::Add(KvVector3::Scale(scale, turned), position);
    // One scale serves all axes, so the sphere stays a sphere: with no rotation, scale 2 and
    // position (10, 0, 0), centre (0.5, 0.5, 0.5) goes to (11, 1, 1) and the radius doubles.
    world.mRadius = local.mRadius * scale;
}

void PlaceSphereByMatrix(const KvSphere& local, KvSphere& world, const KvMatrix44& matrix) {
    TransformPointByMatrix44(world.mCenter, local.mCenter, matrix);
    const float* m = matrix.m;
    // The length of the first three elements is taken as the scale, which fits a matrix that
    // scales all axes alike. Starting with (0, 2, 0), it doubles the radius.
    world.mRadius = local.mRadius * FastSqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
}

} // namespace

KvDeviceBinding KvGeometryObject::sDeviceBinding("KvGeometryObject");

KvGeometryObject::KvGeometryObject() {
    mTypeCode = kTypeCode;
}

KvGeometryObject::~KvGeometryObject() {
    // The hook receives the whole object, so it has to run while the sub-meshes still exist.
    ReleaseDeviceBuffers();
    mSubMeshes.clear();
    if (mExtensionHandle != 0 && sExtension.mRelease) {
        sExtension.mRelease(mExtensionHandle);
    }
    mExtensionHandle = 0;
}

void KvGeometryObject::SetExtension(const KvGeometryExtension& callbacks) {
    // The table is replaced as a whole for all objects, live ones included: their handles go to
    // whatever is installed at the time of the call. A default-made table uninstalls everything.
    sExtension = callbacks;
}

const KvGeometryExtension& KvGeometryObject::GetExtension() {
    return sExtension;
}

void KvGeometryObject::SetRenderHooks(const KvGeometryRenderHooks& hooks) {
    sRenderHooks = hooks;
}

const KvGeometryRenderHooks& KvGeometryObject::GetRenderHooks() {
    return sRenderHooks;
}

void KvGeometryObject::Draw(KvCamera* camera, uint32_t category) {
    if (sRenderHooks.mDraw) {
        sRenderHooks.mDraw(*this, camera, category);
    }
}

void KvGeometryObject::ReleaseDeviceBuffers() {
    if (sRenderHooks.mReleaseDeviceBuffers) {
        sRenderHooks.mReleaseDeviceBuffers(*this);
    }
}

void KvGeometryObject::RefillDeviceBuffers(bool rebuild) {
    if (sRenderHooks.mRefillDeviceBuffers) {
        sRenderHooks.mRefillDeviceBuffers(*this, rebuild);
    }
}

void KvGeometryObject::SwapTextureSuffix(const KvString& suffix) {
    if (sRenderHooks.mSwapTextureSuffix) {
        sRenderHooks.mSwapTextureSuffix(*this, suffix);
    }
}

void KvGeometryObject::SetVersion(uint32_t version) {
    KvTransformObject::SetVersion(version);
    for (const auto& mesh : mSubMeshes) {
        mesh->SetVersion(version);
    }
}

bool KvGeometryObject::ReadForm(KvBinaryReader& in) {
    if (!KvTransformObject::Read(in)) {
        return false;
    }
    // Taken before the count is read, so the log names where the count starts.
    const size_t countAt = in.Position();
    const uint32_t positions = in.ReadU32();
    // Taken before the check, so the message can tell a count that could not be read from one that
    // is out of bounds.
    const bool cut = in.Failed();
    // Each position takes 12 bytes, three 32-bit floats, so the largest count of 1,048,576 needs
    // 12 MiB. A refusal here leaves the old positions and sub-meshes in place, though the
    // transform part has already been read.
    if (!in.CheckCount(positions, 12, kMaxPositions)) {
        return GeometryDamage(in, KvCountFault("position", positions, cut), countAt);
    }
    // The corners of the sub-meshes held so far point into the positions that go now.
    ReleaseDeviceBuffers();
    mSubMeshes.clear();
    // The array gets its final size before any corner points into it; growing it later could move
    // the elements and leave the corners dangling.
    mPositions.assign(positions, KvVector3());
    for (KvVector3& p : mPositions) {
        ReadVector3(in, p);
    }
    const size_t meshesAt = in.Position();
    const uint32_t meshes = in.ReadU32();
    const bool cutMeshes = in.Failed();
    if (!in.CheckCount(meshes, kMinSubMeshBytes, kMaxSubMeshes)) {
        return GeometryDamage(in, KvCountFault("sub-mesh", meshes, cutMeshes), meshesAt);
    }
    for (uint32_t i = 0; i < meshes; ++i) {
        auto mesh = std::make_unique<KvSubMesh>();
        // A sub-mesh that fails has said why.
        if (!mesh->ReadForOwner(in, positions)) {
            return false;
        }
        // Has to follow the read, which supplies the vertex indices. Moving the owning pointer
        // into the list afterwards does not move the sub-mesh.
        PointCorners(*mesh);
        mSubMeshes.push_back(std::move(mesh));
    }
    // Catches a reader that failed without stopping the loops above. Any failure after the
    // positions were replaced leaves the object holding what was read so far.
    return in.Ok();
}

bool KvGeometryObject::Read(KvBinaryReader& in) {
    const bool ok = ReadForm(in);
    // The callback continues where the form ended, so it runs only after a complete read. It needs
    // a handle the object already has; none is made here.
    if (ok && mExtensionHandle != 0 && sExtension.mRead) {
        sExtension.mRead(mExtensionHandle, in);
    }
    return ok;
}

bool KvGeometryObject::Write(KvBinaryWriter& out) const {
    // The geometry goes first because Read takes the extension's part after it.
    WriteGeometry(out);
    if (mExtensionHandle != 0 && sExtension.mWrite) {
        sExtension.mWrite(mExtensionHandle, out);
    }
    return true;
}

bool KvGeometryObject::ReadGeometry(KvBinaryReader& in) {
    return ReadForm(in);
}

bool KvGeometryObject::WriteGeometry(KvBinaryWriter& out) const {
    KvTransformObject::Write(out);
    // Must match ReadForm step for step: transform part, position count, positions, sub-mesh
    // count, sub-meshes. Without geometry, two zero counts follow the transform part.
    out.WriteU32(static_cast<uint32_t>(mPositions.size()));
    for (const KvVector3& p : mPositions) {
        WriteVector3(out, p);
    }
    out.WriteU32(static_cast<uint32_t>(mSubMeshes.size()));
    for (const auto& mesh : mSubMeshes) {
        mesh->Write(out);
    }
    return true;
}

void KvGeometryObject::SetSorted(uint8_t flag, uint8_t propagate) {
    mSorted = flag;
    if (propagate) {
        for (const auto& mesh : mSubMeshes) {
            mesh->SetSorted(flag, propagate);
        }
    }
}

void KvGeometryObject::SetLightingMode(uint32_t mode, uint8_t propagate) {
    mLightingMode = mode;
    if (propagate) {
        for (const auto& mesh : mSubMeshes) {
            mesh->SetLightingMode(mode, propagate);
        }
    }
}

void KvGeometryObject::SetDrawDistance(uint32_t distance) {
    for (const auto& mesh : mSubMeshes) {
        mesh->SetDrawDistance(distance);
    }
}

void KvGeometryObject::AcquireTextures(uint32_t usage) {
    KvTransformObject::AcquireTextures(usage);
    for (const auto& mesh : mSubMeshes) {
        mesh->AcquireTextures(usage);
    }
}

void KvGeometryObject::ReleaseTextures() {
    KvTransformObject::ReleaseTextures();
    for (const auto& mesh : mSubMeshes) {
        mesh->ReleaseTextures();
    }
}

void KvGeometryObject::UpdateTransform() {
    KvTransformObject::UpdateTransform();
    // Runs after the base update, so the callback finds the new transform.
    if (mExtensionHandle != 0 && sExtension.mUpdate) {
        sExtension.mUpdate(mExtensionHandle);
    }
}

void KvGeometryObject::RefreshMaterialState() {
    // The pointer is fetched once, so the layers are popped from the same material they were
    // pushed on.
    KvMaterial* material = GetMaterial();
    if (material) {
        material->PushLayers();
        material->Snapshot();
    }
    // The object's own layers stay pushed during this loop and are popped only after the last
    // sub-mesh.
    for (const auto& mesh : mSubMeshes) {
        mesh->RefreshMaterialState();
    }
    if (material) {
        material->PopLayers();
    }
}

void KvGeometryObject::RayQuery(const KvVector3& origin, const KvVector3& direction, KvRayQuery& query) {
    if (!RayHitsBounds(origin, direction)) {
        return;
    }
    // Unless only drawables are wanted, touching the bounds is enough for the object itself to
    // count as a hit. With closest-only set, the search then ends before any triangle is tested.
    if (query.mDrawablesOnly == 0) {
        query.RecordHit(*this);
        if (query.mClosestOnly == 1) {
            return;
        }
    }
    // A flat placement has no inside to look into.
    if (mWorldScale == 0.0f) {
        return;
    }
    KvVector3 localOrigin;
    // Undoes the placement: subtract the position, multiply from the left by the rotation, which
    // for a rotation matrix is its inverse, then divide by the scale. At position (10, 0, 0) and
    // scale 2 without rotation, origin (10.5, 0.5, 10) becomes (0.25, 0.25, 5).
    Vector3TimesMatrix33(localOrigin, KvVector3::Subtract(origin, mWorldPosition), mWorldRotation);
    localOrigin = KvVector3::Scale(1.0f / mWorldScale, localOrigin);
    KvVector3 localDirection;
    // The direction is turned but not scaled, so distances along the local ray are world distances
    // divided by the scale: 5 inside stands for 10 outside at scale 2. The sub-mesh gets the
    // placement to convert back.
    Vector3TimesMatrix33(localDirection, direction, mWorldRotation);
    for (const auto& mesh : mSubMeshes) {
        // Stopping at the first hit needs both flags. Otherwise every sub-mesh is tested, since a
        // later one may be nearer.
        if (query.mClosestOnly == 1 && query.mFirstHit == 1 && query.mHitCount > 0) {
            return;
        }
        mesh->RayQuery(localOrigin, localDirection, query, mWorldPosition, mWorldRotation, mWorldScale);
    }
}

KvBoundingBox& KvGeometryObject::GetBoundingBox(KvBoundingBox& box) const {
    // The box is in object space and ignores the placement; without positions it stays as Reset
    // left it.
    box.Reset();
    for (const KvVector3& p : mPositions) {
        box.ExtendByPoint(p);
    }
    return box;
}

void KvGeometryObject::ResetTransform() {
    // Must come before the base reset, which clears the placement used here. Position (1, 0, 0.5)
    // at scale 2 and (10, 0, 0) becomes (12, 0, 1). Rewriting in place keeps the corner pointers
    // valid.
    for (KvVector3& p : mPositions) {
        KvVector3 turned;
        Matrix33TimesVector3(turned, mWorldRotation, p);
        p = KvVector3::Add(KvVector3::Scale(mWorldScale, turned), mWorldPosition);
    }
    KvTransformObject::ResetTransform();
    UpdateBounds();
    for (const auto& mesh : mSubMeshes) {
        for (KvMeshTriangle& triangle : mesh->mTriangles) {
            const KvMeshCorner* c0 = triangle.mCorners[0];
            const KvMeshCorner* c1 = triangle.mCorners[1];
            const KvMeshCorner* c2 = triangle.mCorners[2];
            // PointCorners leaves a null position where a vertex index is past the end.
            if (!c0 || !c1 || !c2 || !c0->mPosition || !c1->mPosition || !c2->mPosition) {
                continue;
            }
            const KvVector3& p0 = *c0->mPosition;
            // The normal follows the corner order and its length is twice the area. Corners (10,
            // 0, 1), (12, 0, 1), (10, 2, 1) give edges (2, 0, 0) and (-2, 2, 0), whose cross
            // product is (0, 0, 4).
            const KvVector3 n = KvVector3::Cross(*c1->mPosition - p0, *c2->mPosition - *c1->mPosition);
            const float length = std::sqrt(n.LengthSquared());
            // A triangle without area keeps the plane it had.
            if (!(length > 0.0f)) {
                continue;
            }
            const KvVector3 unit = n * (1.0f / length);
            // The last term makes the plane equation zero at p0: normal (0, 0, 1) through z = 1
            // gives -1.
            triangle.mPlane = KvPlane(unit.x, unit.y, unit.z, -KvVector3::Dot(unit, p0));
        }
    }
}

void KvGeometryObject::ComputeWorldTransform() {
    // The base call comes first because the spheres are placed with the world values it works out.
    // A mode other than 0 or 1 leaves the spheres as they were.
    KvTransformObject::ComputeWorldTransform();
    if (mTransformMode == 0) {
        PlaceSphere(mLocalSphere, mWorldSphere, mWorldPosition, mWorldRotation, mWorldScale);
        for (const auto& mesh : mSubMeshes) {
            PlaceSphere(mesh->mLocalSphere, mesh->mWorldSphere, mWorldPosition, mWorldRotation, mWorldScale);
        }
    } else if (mTransformMode == 1) {
        PlaceSphereByMatrix(mLocalSphere, mWorldSphere, mWorldMatrix);
        for (const auto& mesh : mSubMeshes) {
            PlaceSphereByMatrix(mesh->mLocalSphere, mesh->mWorldSphere, mWorldMatrix);
        }
    }
}

bool KvGeometryObject::HasSubMeshSerial(uint32_t serial) const {
    for (const auto& mesh : mSubMeshes) {
        if (mesh->mSerial == serial) {
            return true;
        }
    }
    return false;
}

KvGeometryObject* KvGeometryObject::FindBySubMeshSerial(uint32_t serial) {
    return HasSubMeshSerial(serial) ? this : nullptr;
}

std::unique_ptr<KvGeometryObject> KvGeometryObject::Clone(const KvGeometryObject& source) {
    auto copy = std::make_unique<KvGeometryObject>();
    copy->CopyFrom(source);
    copy->UpdateBounds();
    copy->UpdateTransform();
    // Comes last, so the callback receives a finished copy. CopyFrom leaves the handle alone,
    // since two objects with one handle would both release it.
    if (source.mExtensionHandle != 0 && sExtension.mClone) {
        copy->mExtensionHandle = sExtension.mClone(source.mExtensionHandle, copy.get());
    }
    return copy;
}

void KvGeometryObject::CopyFrom(const KvGeometryObject& other) {
    // Without this, clearing the sub-meshes below would empty the source as well.
    if (&other == this) {
        return;
    }
    KvTransformObject::CopyFrom(other);
    std::copy(std::begin(other.mModelFlags), std::end(other.mModelFlags), std::begin(mModelFlags));
    mChrFlag = other.mChrFlag;
    mWindGroup = other.mWindGroup;
    // The layout of the packed data follows the sub-meshes, so the copy draws them alike.
    mVertexKind = other.mVertexKind;
    mVertexFormat = other.mVertexFormat;
    ReleaseDeviceBuffers();
    mSubMeshes.clear();
    mPositions = other.mPositions;
    mMountPoints = other.mMountPoints;
    for (KvMountPoint& point : mMountPoints) {
        // The copied points still name the source as owner, which may be destroyed before this
        // object.
        point.mOwner = this;
    }
    mSubMeshes.reserve(other.mSubMeshes.size());
    for (const auto& from : other.mSubMeshes) {
        auto mesh = std::make_unique<KvSubMesh>();
        mesh->CopyFrom(*from);
        // Ties the corners to this object's own positions, so the copy does not depend on the
        // source's array.
        PointCorners(*mesh);
        mSubMeshes.push_back(std::move(mesh));
    }
}

void KvGeometryObject::UpdateBounds() {
    // Covers all positions, including ones no sub-mesh uses. Call it after changing positions and
    // before the world spheres are placed from the local ones.
    mLocalSphere.SetFromPoints(static_cast<int>(mPositions.size()), mPositions.data());
    for (const auto& mesh : mSubMeshes) {
        mesh->ComputeBoundingSphere();
    }
}

bool KvGeometryObject::FindMountPoint(const KvString& name, uint32_t& index) const {
    for (size_t i = 0; i < mMountPoints.size(); ++i) {
        // The first match wins, and index is written only when one is found.
        if (mMountPoints[i].mName.EqualsString(name)) {
            index = static_cast<uint32_t>(i);
            return true;
        }
    }
    return false;
}

bool KvGeometryObject::FindMountPointContaining(const KvString& text, uint32_t& index) const {
    for (size_t i = 0; i < mMountPoints.size(); ++i) {
        if (mMountPoints[i].mName.Contains(text)) {
            index = static_cast<uint32_t>(i);
            return true;
        }
    }
    return false;
}

void KvGeometryObject::PointCorners(KvSubMesh& mesh) {
    for (KvMeshCorner& corner : mesh.mCorners) {
        corner.mPosition =
            corner.mVertexIndex < mPositions.size() ? &mPositions[corner.mVertexIndex] : nullptr;
    }
}
