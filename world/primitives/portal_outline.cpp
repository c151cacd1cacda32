/*
 * Turns a ring of 3D corners into a plane, a flattened copy of its edges and a bounding box. Build
 * fixes the normal first, because its largest axis decides which coordinate Project drops for
 * every edge. GetCorner then reads the copied corners.
 */
#include "world/primitives/portal_outline.h"

#include <algorithm>

namespace {

KvVector2 Project(const KvVector3& v, int dropped) {
    switch (dropped) {
    case 0:
        return {v.y, v.z};
    case 1:
        return {v.x, v.z};
    default:
        return {v.x, v.y};
    }
}

} // namespace

void KvPortalOutline::Build(int32_t count, const KvVector3* corners) {
    mCount = count;
    // The count is already stored here, so it can be nonzero without corners; GetCorner checks the
    // vector's size instead.
    if (count < 3 || !corners) {
        return;
    }
    mCorners.assign(corners, corners + count);
    // The first three corners alone set the plane, so they must not be collinear; their winding
    // picks the normal's sign.
    mNormal = KvVector3::Cross(corners[1] - corners[0], corners[2] - corners[0]);
    mNormal.Normalize();
    mDistance = KvVector3::Dot(mNormal, corners[0]);
    mProjection = DominantAxis(mNormal);
    mEdges.assign(static_cast<size_t>(count), Edge{});
    for (int32_t i = 0; i < count; ++i) {
        Edge& edge = mEdges[static_cast<size_t>(i)];
        edge.mStart = Project(corners[i], mProjection);
        edge.mEnd = Project(corners[(i + 1) % count], mProjection);
        edge.mLine = KvLine2D::Through(edge.mStart, edge.mEnd);
        // The edge direction turned a quarter left: (1, 0) gives (0, 1).
        KvVector2 n(-(edge.mEnd.y - edge.mStart.y), edge.mEnd.x - edge.mStart.x);
        edge.mNormal = n * FastInvSqrt(n.LengthSquared());
        // A sloped line has b = -1, so points above it evaluate negative.
        const float side = edge.mLine.Evaluate(Project(corners[(i + 2) % count], mProjection));
        edge.mSide = side == 0.0f ? 2 : (side < 0.0f ? 1 : 0);
    }
    mMin = mMax = corners[0];
    for (int32_t i = 1; i < count; ++i) {
        mMin.Set(std::min(mMin.x, corners[i].x), std::min(mMin.y, corners[i].y),
                 std::min(mMin.z, corners[i].z));
        mMax.Set(std::max(mMax.x, corners[i].x), std::max(mMax.y, corners[i].y),
                 std::max(mMax.z, corners[i].z));
    }
    const KvVector2 c0 = XY(corners[0]);
    const KvVector2 c1 = XY(corners[1]);
    mLow = c0.y <= c1.y ? c0 : c1;
    mHigh = c0.y <= c1.y ? c1 : c0;
}

void KvPortalOutline::GetCorner(int32_t index, KvVector3& out) const {
    if (index < 0 || index >= static_cast<int32_t>(mCorners.size())) {
        return;
    }
    out = mCorners[static_cast<size_t>(index)];
}
