/*
 * Reads, writes, draws and hit-tests a node that shows one of its children at a time. Reading and
 * writing handle the KvNode part first and the level bounds after it, so both directions must keep
 * that order. Drawing turns the camera distance and bounding radius into one number, looks it up
 * in the bounds and passes the call to the child with the resulting index. The order of the
 * children therefore has to match the order of the levels.
 */
#include "scene/objects/lod_node.h"

#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/camera/camera.h"
#include "render/objects/ray_query.h"

KvLodNode::KvLodNode() {
    mTypeCode = kLodTypeCode;
    mLowerBounds.reserve(1);
    mUpperBounds.reserve(1);
}

bool KvLodNode::ReadLevels(KvBinaryReader& in) {
    const uint32_t n = in.ReadU32();
    // The 8 is the two floats a level takes in the stream. Two levels are stored as 2, lower 0,
    // lower 1, upper 0, upper 1, not as pairs.
    if (!in.CheckCount(n, 8, kMaxLevels)) {
        in.ReportDamage("KvLodNode levels");
        mLevelCount = 0;
        mLowerBounds.clear();
        mUpperBounds.clear();
        return false;
    }
    mLevelCount = n;
    mLowerBounds.assign(n, 0.0f);
    mUpperBounds.assign(n, 0.0f);
    for (float& f : mLowerBounds) {
        f = in.ReadF32();
    }
    for (float& f : mUpperBounds) {
        f = in.ReadF32();
    }
    return in.Ok();
}

void KvLodNode::WriteLevels(KvBinaryWriter& out) const {
    out.WriteU32(mLevelCount);
    for (uint32_t i = 0; i < mLevelCount; ++i) {
        out.WriteF32(i < mLowerBounds.size() ? mLowerBounds[i] : 0.0f);
    }
    for (uint32_t i = 0; i < mLevelCount; ++i) {
        out.WriteF32(i < mUpperBounds.size() ? mUpperBounds[i] : 0.0f);
    }
}

bool KvLodNode::Read(KvBinaryReader& in) {
    return KvNode::Read(in) && ReadLevels(in);
}

bool KvLodNode::Write(KvBinaryWriter& out) const {
    KvNode::Write(out);
    WriteLevels(out);
    return true;
}

bool KvLodNode::ReadPlacement(KvBinaryReader& in, uint32_t a, uint32_t b) {
    return KvNode::ReadPlacement(in, a, b) && ReadLevels(in);
}

bool KvLodNode::WritePlacement(KvBinaryWriter& out) const {
    KvNode::WritePlacement(out);
    WriteLevels(out);
    return true;
}

uint32_t KvLodNode::SelectLevel(float size) const {
    uint32_t level = 0;
    // There is no early exit, so with bands 0 to 0.6 and 0.4 to 1 a size of 0.5 gives level 1. The
    // upper bound is exclusive.
    for (uint32_t i = 0; i < mLevelCount && i < mLowerBounds.size() && i < mUpperBounds.size(); ++i) {
        if (mLowerBounds[i] <= size && size < mUpperBounds[i]) {
            level = i;
        }
    }
    return level;
}

void KvLodNode::Draw(KvCamera* camera, uint32_t category) {
    if (mHidden || !camera) {
        return;
    }
    const float d = FastSqrt(DistanceSquaredVector3(mWorldPosition, camera->mWorldPosition));
    const float e = FastSqrt(DistanceSquaredVector3(camera->mAheadPoint, camera->mWorldPosition));
    // The number falls as the node comes nearer: with radius 2, e 1 and window 1, a distance of 10
    // gives 0.8 and a distance of 4 gives 0.5.
    const float window = camera->mRightExtent - camera->mLeftExtent;
    // A camera at the node, or a window of no width, sees the node as large as it gets.
    const float size = d > 0.0f && window != 0.0f ? 1.0f - (mWorldSphere.mRadius * e / d) / window : 0.0f;
    mSelectedLevel = d > 0.0f ? SelectLevel(size) : 0;
    if (!camera->CullSphereRetiring(mWorldSphere, mRetiredClipPlanes)) {
        // A level without a child draws nothing.
        if (KvTransformObject* child = GetChild(mSelectedLevel)) {
            child->Draw(camera, category);
        }
    }
    // Also runs when the node was culled, so each cull test is paired with a restore.
    camera->RestoreClipPlanes(mRetiredClipPlanes);
}

void KvLodNode::RayQuery(const KvVector3& origin, const KvVector3& direction, KvRayQuery& query) {
    if (mHidden || !RayHitsBounds(origin, direction)) {
        return;
    }
    if (query.mDrawablesOnly == 0) {
        query.RecordHit(*this);
        if (query.mClosestOnly == 1) {
            return;
        }
    }
    if (query.mClosestOnly == 1 && query.mFirstHit == 1 && query.mHitCount > 0) {
        return;
    }
    if (KvTransformObject* child = GetChild(0)) {
        child->RayQuery(origin, direction, query);
    }
}
