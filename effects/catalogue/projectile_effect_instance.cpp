/*
 * Moves a textured quad from one point to another at a given speed and turns it to the camera.
 * Begin fixes the ends, the speed and the travel time; each Update then waits out the delay,
 * builds the quad once, picks the flip-book frame, moves the ends with their nodes and reshapes
 * the quad around the head. Nodes are held by id and looked up anew each time, so one that has
 * gone is noticed and never dereferenced. A loaded instance gets its fields from ReadFields and
 * its render layers from Restore.
 */
#include "effects/catalogue/projectile_effect_instance.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "effects/catalogue/effect_manager.h"
#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/camera/camera.h"
#include "render/materials/material.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/renderer.h"
#include "scene/objects/node.h"

namespace {

// The node's id when the catalogue can find the node by it again; none otherwise.
EffectOwnerId FollowedId(EffectManager& manager, IKvNode* node) {
    // The lookup has to return this very node: an id that the catalogue maps to another node would
    // make the end follow the wrong one. A null node fails the cast and gives no id.
    auto* owner = dynamic_cast<KvNode*>(node);
    return owner && owner->mEffectOwnerId != kNoEffectOwner &&
                   manager.FindOwner(owner->mEffectOwnerId) == owner
               ? owner->mEffectOwnerId
               : kNoEffectOwner;
}

// Where an end stands: on its node by the offset while the node is there, else the given point.
// A node that has gone leaves the end where it last stood.
KvVector3 EndPoint(EffectManager& manager, EffectOwnerId& id, const KvVector3& offset, KvVector3& given,
                   const KvVector3& last) {
    // The id and the given point are references to the instance's fields. When the node is gone
    // both are changed for good: the id is cleared and the last position becomes the given point,
    // so later calls skip the lookup.
    if (id != kNoEffectOwner) {
        if (const KvNode* node = manager.FindOwner(id)) {
            return EffectOwnerToWorld(*node, offset);
        }
        id = kNoEffectOwner;
        given = last;
    }
    return given;
}

// Shape divides by the squared length of the line, which is 0 when both ends coincide. Moving the
// start aside gives, for two ends at the origin, 3 * 0.0001 * 0.0001 = 3e-8 instead.
const KvVector3 kLineNudge{0.0001f, 0.0001f, 0.0001f};

} // namespace

void ProjectileEffectInstance::Begin(EffectManager& manager, const ProjectileEffectArgs& args,
                                     const EffectClassAnimation& animation) {
    mManager = &manager;
    mStartOffset = mStartGiven = args.mStart;
    mEndOffset = mEndGiven = args.mEnd;
    mStartNodeId = FollowedId(manager, args.mStartNode);
    mEndNodeId = FollowedId(manager, args.mEndNode);
    // A node the catalogue cannot find again is taken where it stands now, and not followed.
    if (auto* node = dynamic_cast<KvNode*>(args.mStartNode); node && mStartNodeId == kNoEffectOwner) {
        mStartGiven = EffectOwnerToWorld(*node, args.mStart);
    }
    if (auto* node = dynamic_cast<KvNode*>(args.mEndNode); node && mEndNodeId == kNoEffectOwner) {
        mEndGiven = EffectOwnerToWorld(*node, args.mEnd);
    }
    mScale = args.mScale;
    mColor = KvColor(args.mColor[0], args.mColor[1], args.mColor[2], args.mColor[3]);
    mDelay = args.mDelay;
    mSpeed = args.mSpeed;
    mStartTime = -1.0f;
    // Tracers live too short to be worth a save.
    SetEnabled(0);
    mDuration = animation.mDuration;
    FillEffectClassFrames(mFrames, manager, animation);
    mFrameCount = static_cast<uint32_t>(mFrames.size());
    // The end points must be placed before the length is measured.
    FollowNodes();
    // Speed 0 never arrives: the tracer stays until it is released.
    const float length = FastSqrt(DistanceSquaredVector3(mEndPoint, mStartPoint));
    // The speed is in units per second and the result in milliseconds: 100 units at speed 50 take
    // 1000 / 50 * 100 = 2000. It is measured once, so ends that move later change the path but not
    // the time.
    mTravelTime = mSpeed != 0.0f ? 1000.0f / mSpeed * length : INFINITY;
}

// Needs the saved fields in place, since FollowNodes works from their ids and points. The layers
// are not in the record and are filled in again here; the duration stays as it was saved.
void ProjectileEffectInstance::Restore(EffectManager& manager, const EffectClassAnimation& animation) {
    mManager = &manager;
    FillEffectClassFrames(mFrames, manager, animation);
    mFrameCount = static_cast<uint32_t>(mFrames.size());
    FollowNodes();
}

void ProjectileEffectInstance::FollowNodes() {
    mStartPoint = EndPoint(*mManager, mStartNodeId, mStartOffset, mStartGiven, mStartPoint);
    mEndPoint = EndPoint(*mManager, mEndNodeId, mEndOffset, mEndGiven, mEndPoint);
}

// Called by each Update past the delay, and does its work only once. The corners and texture
// coordinates set here are provisional: Shape overwrites them in the same Update. The triangles,
// material and colour are what lasts.
void ProjectileEffectInstance::Start() {
    if (mStarted) {
        return;
    }
    auto mesh = std::make_unique<KvGeometryObject>();
    mesh->mPositions = {mStartPoint - mHalfWidthStart * mInitialSide,
                        mEndPoint - mHalfWidthEnd * mInitialSide, mEndPoint + mHalfWidthEnd * mInitialSide,
                        mStartPoint + mHalfWidthStart * mInitialSide};
    mesh->mSubMeshes.push_back(std::make_unique<KvSubMesh>());
    KvSubMesh& quad = *mesh->mSubMeshes.front();
    quad.mTexCoordSetCount = 1;
    quad.SetCornerCount(4);
    const float uv[4][2] = {{0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};
    // Corner k uses position k, the order in which Shape writes the four positions.
    for (uint32_t k = 0; k < 4; ++k) {
        quad.SetVertexIndex(k, k);
        quad.SetTexCoord(k, uv[k][0], uv[k][1], 0);
    }
    mesh->PointCorners(quad);
    // Both sides, so the streak shows whichever way the camera crosses it.
    quad.AddTriangle(0, 1, 2);
    quad.AddTriangle(0, 2, 3);
    // ReadFields takes a saved quad only if it has exactly these four triangles, so a change in
    // their number must be made there too.
    quad.AddTriangle(2, 1, 0);
    quad.AddTriangle(3, 2, 0);
    KvSubMesh::RecomputeTrianglePlanes(quad);
    mesh->UpdateBounds();
    // Without a renderer the quad is still built, just without layers.
    if (KvMaterial* material = mesh->GetMaterial(); material && gKvRenderer) {
        material->AddLayer(gKvRenderer->GetColorLayer(1, KvColor(1.0f, 1.0f, 1.0f, 1.0f), 1.0f));
        material->AddLayer(gKvRenderer->GetBlendLayer(0, mBlendSource, mBlendDestination));
        material->AddLayer(gKvRenderer->GetDepthLayer(1, 3, 1, 0, 0));
    }
    quad.SetColorAll(mColor);
    mesh->SetSorted(1, 1);
    mesh->mCulling = 0;
    mesh->UpdateTransform();
    // Ownership passes to the raw pointer, which Clear deletes.
    mQuadMesh = mesh.release();
    mStarted = 1;
}

void ProjectileEffectInstance::Update(float timeMs, KvCamera* camera) {
    if (!mManager) {
        return;
    }
    // A negative start time means the clock has not begun; the first update becomes time zero.
    if (mStartTime < 0.0f) {
        mStartTime = timeMs;
    }
    const float e = timeMs - mStartTime;
    // The delay must be passed, not just reached: even with a delay of 0 the first update shows
    // nothing, since no time has gone by.
    if (e <= mDelay) {
        return;
    }
    Start();
    // With a delay of 300 and a travel time of 2000 it is released by the first update later than
    // 2300. An infinite travel time never passes this test.
    if (!mKeepAlive && mDelay + mTravelTime < e) {
        // The instance is back in the pool after this, so nothing may touch its members.
        mManager->GetPool<ProjectileEffectInstance>().Release(this);
        return;
    }
    // The bounds check below also covers an empty frame list; a null frame leaves the material as
    // it is.
    const uint32_t frame = EffectFlipBookFrame(e - mDelay, mDuration, static_cast<uint32_t>(mFrames.size()));
    if (KvMaterial* material = mQuadMesh->GetMaterial();
        material && frame < mFrames.size() && mFrames[frame]) {
        material->AddLayer(mFrames[frame]);
        mQuadMesh->UpdateTransform();
    }
    // Shape works from the end points, so the nodes are followed first.
    FollowNodes();
    // Seen from no camera, the streak lies flat under a viewer straight above it.
    const KvVector3 eye = camera ? camera->mWorldPosition : mStartPoint + KvVector3(0.0f, 0.0f, 1.0f);
    Shape(e - mDelay, eye);
}

void ProjectileEffectInstance::Shape(float elapsed, const KvVector3& eye) {
    const KvVector3 s = mStartPoint + kLineNudge;
    const KvVector3 d = mEndPoint - s;
    const float dd = KvVector3::Dot(d, d);
    mDirection = d * FastInvSqrt(dd);
    // The point of the line closest to the eye, not held within the two ends. This makes toEye
    // perpendicular to the line, so the cross product of the two unit vectors has length 1 and
    // needs no scaling of its own.
    const KvVector3 nearest = s + d * (KvVector3::Dot(eye - s, d) / dd);
    KvVector3 toEye = eye - nearest;
    toEye = toEye * FastInvSqrt(KvVector3::Dot(toEye, toEye));
    const KvVector3 side = KvVector3::Cross(mDirection, toEye);

    // A tracer kept alive past its arrival runs again from the start: with a travel time of 2000,
    // 4500 ms gives x = 500 and a quarter of the way. With an infinite travel time the head stays
    // at the start while x goes on counting for the growth.
    const float x = std::isfinite(mTravelTime) ? std::fmod(elapsed, mTravelTime) : elapsed;
    const float along = std::isfinite(mTravelTime) && mTravelTime > 0.0f ? x / mTravelTime : 0.0f;
    const KvVector3 head = s + d * along;
    // It grows to full size over the first hundredth of its frame period; one without frame
    // time is full-grown at once.
    const float growTime = mDuration * 0.01f;
    // A duration of 1000 gives a grow time of 10 ms, so at 5 ms it is half grown and the default
    // half length of 1.25 counts as 0.625 at scale 1.
    const float grown = growTime > 0.0f ? std::min(x / growTime, 1.0f) : 1.0f;
    const float halfLength = grown * mHalfLength * mScale;
    const float halfWidth = mHalfWidthStart + (mHalfWidthEnd - mHalfWidthStart) * grown * mScale;

    // Written in place, since the corners hold pointers to the positions.
    std::vector<KvVector3>& p = mQuadMesh->mPositions;
    p[0] = head - halfLength * mDirection + halfWidth * side;
    p[1] = head + halfLength * mDirection + halfWidth * side;
    p[2] = head + halfLength * mDirection - halfWidth * side;
    p[3] = head - halfLength * mDirection - halfWidth * side;
    KvSubMesh& quad = *mQuadMesh->mSubMeshes.front();
    // Corners 1 and 2 are the front and 0 and 3 the rear, so u runs from 0 at the front to 1 at
    // the back, unlike the layout Start gave.
    const float uv[4][2] = {{1.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}};
    for (uint32_t k = 0; k < 4; ++k) {
        quad.SetTexCoord(k, uv[k][0], uv[k][1], 0);
    }
    for (KvMeshTriangle& triangle : quad.mTriangles) {
        // All four triangles get a plane facing the eye, whichever way they wind. The last term
        // makes the plane pass through the triangle's first corner.
        const KvVector3& first = *triangle.mCorners[0]->mPosition;
        triangle.mPlane = KvPlane(toEye.x, toEye.y, toEye.z, -KvVector3::Dot(toEye, first));
    }
    quad.mDirty = 1;
    mQuadMesh->UpdateBounds();
    mQuadMesh->UpdateTransform();
}

void ProjectileEffectInstance::Draw(KvCamera* camera) {
    if (mStarted && mQuadMesh) {
        mQuadMesh->Draw(camera, 2);
    }
}

// The order here is the record's format and must match ReadFields step by step. Without the quad
// it comes to the 198 bytes of kFieldBytes, so a field added to one side needs the other two
// changed as well.
void ProjectileEffectInstance::WriteFields(KvBinaryWriter& out) const {
    out.WriteU8(mStarted);
    out.WriteF32(mScale);
    out.WriteF32(mColor.r);
    out.WriteF32(mColor.g);
    out.WriteF32(mColor.b);
    out.WriteF32(mColor.a);
    for (const KvVector3* v :
         {&mStartPoint, &mEndPoint, &mStartOffset, &mEndOffset, &mStartGiven, &mEndGiven}) {
        WriteVector3(out, *v);
    }
    out.WriteU32(mStartNodeId);
    out.WriteU32(mEndNodeId);
    out.WriteU32(mStartRoomIndex);
    out.WriteU32(mEndRoomIndex);
    // One written before it has started has no quad yet: an empty one keeps the record readable.
    if (mQuadMesh) {
        mQuadMesh->Write(out);
    } else {
        KvGeometryObject().Write(out);
    }
    out.WriteF32(mHalfWidthStart);
    out.WriteF32(mHalfWidthEnd);
    out.WriteF32(mHalfLength);
    out.WriteF32(mTravelTime);
    out.WriteF32(mReservedFloats[0]);
    out.WriteF32(mReservedFloats[1]);
    WriteVector3(out, mDirection);
    WriteVector3(out, mInitialSide);
    WriteVector3(out, mReservedAxis);
    out.WriteF32(mDelay);
    out.WriteU8(mKeepAlive);
    out.WriteF32(mDuration);
    out.WriteU32(mReserved32[0]);
    out.WriteU32(mReserved32[1]);
    out.WriteF32(mStartTime);
    out.WriteU32(mFrameCount);
    out.WriteF32(mSpeed);
}

void ProjectileEffectInstance::ReadFields(KvBinaryReader& in) {
    mStarted = in.ReadU8();
    mScale = in.ReadF32();
    mColor.r = in.ReadF32();
    mColor.g = in.ReadF32();
    mColor.b = in.ReadF32();
    mColor.a = in.ReadF32();
    for (KvVector3* v : {&mStartPoint, &mEndPoint, &mStartOffset, &mEndOffset, &mStartGiven, &mEndGiven}) {
        *v = ReadVector3(in);
    }
    mStartNodeId = in.ReadU32();
    mEndNodeId = in.ReadU32();
    mStartRoomIndex = in.ReadU32();
    mEndRoomIndex = in.ReadU32();
    // Read into a local object, so a quad that is refused below is freed on return.
    auto mesh = std::make_unique<KvGeometryObject>();
    const bool meshRead = in.Ok() && mesh->Read(in);
    // A quad that stops short leaves the rest of the record unread: the record is damaged.
    if (!meshRead) {
        in.SetFailed();
    }
    mHalfWidthStart = in.ReadF32();
    mHalfWidthEnd = in.ReadF32();
    mHalfLength = in.ReadF32();
    mTravelTime = in.ReadF32();
    mReservedFloats[0] = in.ReadF32();
    mReservedFloats[1] = in.ReadF32();
    mDirection = ReadVector3(in);
    mInitialSide = ReadVector3(in);
    mReservedAxis = ReadVector3(in);
    mDelay = in.ReadF32();
    mKeepAlive = in.ReadU8();
    mDuration = in.ReadF32();
    mReserved32[0] = in.ReadU32();
    mReserved32[1] = in.ReadU32();
    mStartTime = in.ReadF32();
    mFrameCount = in.ReadU32();
    mSpeed = in.ReadF32();
    // The quad is shaped anew each frame from its four corners: a saved one without them is
    // built again at the next update.
    bool usable = meshRead && mesh->mPositions.size() == 4 && mesh->GetSubMeshCount() == 1 &&
                  mesh->mSubMeshes.front()->mTriangles.size() == 4;
    // The test on usable comes first in the loop, so triangles are not indexed in a mesh that
    // failed the size checks. Shape dereferences these corners without checks of its own.
    for (size_t t = 0; usable && t < 4; ++t) {
        const KvMeshTriangle& triangle = mesh->mSubMeshes.front()->mTriangles[t];
        usable = triangle.mCorners[0] && triangle.mCorners[0]->mPosition;
    }
    if (mStarted && usable) {
        mesh->UpdateTransform();
        // Overwrites the pointer without deleting, so the instance must hold no quad when it is
        // read.
        mQuadMesh = mesh.release();
    } else {
        // Start builds the quad only while this is 0. The start time was read from the record, so
        // the tracer goes on from where it was.
        mStarted = 0;
    }
}

// Readies the instance for its next use. The start and travel times are left alone because Begin
// or ReadFields sets them. The frame list drops its layer pointers without deleting the layers.
void ProjectileEffectInstance::Clear() {
    delete mQuadMesh;
    mQuadMesh = nullptr;
    mStarted = 0;
    mSpeed = 1.0f;
    mDelay = 0.0f;
    mScale = 1.0f;
    mColor = KvColor(1.0f, 1.0f, 1.0f, 1.0f);
    mStartRoomIndex = mEndRoomIndex = 0xFFFFFFFFu;
    mStartNodeId = mEndNodeId = kNoEffectOwner;
    mStartOffset = mEndOffset = mStartGiven = mEndGiven = KvVector3();
    mFrames.clear();
}
