/*
 * Geometry of a four-cornered opening between two rooms, and the screen rectangles that can be
 * narrowed or widened. SetCorners derives the portal's plane and its four edge planes, on which
 * the ray, sphere and nearest-point queries rest. The sphere queries also need
 * ComputeBoundingSphere to have run after the corners last changed.
 */
#include "scene/world/world_portal.h"

#include <cfloat>

#include "foundation/maths/intersection.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/segment.h"
#include "render/camera/camera.h"

// Inside out, hence empty: Extend turns it into the other rectangle, and Intersect with a finite
// one fails.
KvScreenRect::KvScreenRect() : mMinX(FLT_MAX), mMaxX(-FLT_MAX), mMinY(FLT_MAX), mMaxY(-FLT_MAX) {}

bool KvScreenRect::Intersect(const KvScreenRect& other) {
    // Touching edges count as overlap. On false the rectangle keeps its old values; [0, 10] with
    // [5, 20] becomes [5, 10].
    if (!(other.mMinX <= mMaxX && other.mMaxX >= mMinX && other.mMinY <= mMaxY && other.mMaxY >= mMinY)) {
        return false;
    }
    mMinX = other.mMinX > mMinX ? other.mMinX : mMinX;
    mMinY = other.mMinY > mMinY ? other.mMinY : mMinY;
    mMaxX = other.mMaxX < mMaxX ? other.mMaxX : mMaxX;
    mMaxY = other.mMaxY < mMaxY ? other.mMaxY : mMaxY;
    return true;
}

void KvScreenRect::Extend(const KvScreenRect& other) {
    mMinX = other.mMinX < mMinX ? other.mMinX : mMinX;
    mMinY = other.mMinY < mMinY ? other.mMinY : mMinY;
    mMaxX = other.mMaxX > mMaxX ? other.mMaxX : mMaxX;
    mMaxY = other.mMaxY > mMaxY ? other.mMaxY : mMaxY;
}

KvWorldPortal::KvWorldPortal() = default;

KvWorldRoom* KvWorldPortal::GetOtherRoom(const KvWorldRoom* room) const {
    // Any room other than mRoomA, null included, is taken for the far side and yields mRoomA.
    return mRoomA == room ? mRoomB : mRoomA;
}

bool KvWorldPortal::IsFacing(const KvCamera& camera, const KvWorldRoom* fromRoom) const {
    const int side = KvPlane::ClassifyPoint(mPlane, camera.mWorldPosition);
    // Side 0 faces only from mRoomB and side 1 only from mRoomA; any other result faces from both.
    return fromRoom == mRoomA ? side != 0 : side != 1;
}

bool KvWorldPortal::ContainsPoint(const KvVector3& point) const {
    int sign = 0;
    for (const KvPlane& edge : mEdgePlanes) {
        const float s = edge.SignedDistance(point);
        // A point on an edge plane fits either side. The rest must agree in sign, whichever way
        // the corners wind; distance from the portal's plane is not tested.
        if (s == 0.0f) {
            continue;
        }
        const int thisSign = s > 0.0f ? 1 : -1;
        if (sign == 0) {
            sign = thisSign;
        } else if (sign != thisSign) {
            return false;
        }
    }
    return true;
}

void KvWorldPortal::SetCorners(const KvVector3 corners[4]) {
    for (int i = 0; i < 4; ++i) {
        mCorners[i] = corners[i];
    }
    // The plane comes first, since the edge planes are built from its normal.
    mPlane.SetFromPoints(mCorners[0], mCorners[1], mCorners[2]);
    BuildEdgePlanes();
}

void KvWorldPortal::BuildEdgePlanes() {
    const KvVector3 normal = mPlane.Normal();
    for (int i = 0; i < 4; ++i) {
        const KvVector3& next = mCorners[(i + 1) % 4];
        // The third point lifts the plane upright off the edge.
        mEdgePlanes[i].SetFromPoints(mCorners[i], next, next + normal);
    }
}

void KvWorldPortal::ComputeBoundingSphere() {
    mBoundingSphere.SetFromPoints(4, mCorners);
}

bool KvWorldPortal::IntersectRay(const KvRay& ray, KvVector3& point, float& t) const {
    // Hits behind the ray's start do not count.
    if (!IntersectRayPlane(ray, mPlane, point, t) || t < 0.0f) {
        return false;
    }
    return ContainsPoint(point);
}

bool KvWorldPortal::SphereTouches(const KvVector3& centre, float radius, KvVector3& nearest,
                                  float& distance) const {
    // A cheap rejection before the exact test.
    if (!mBoundingSphere.ContainsPoint(centre, radius)) {
        return false;
    }
    KvVector3 projected;
    mPlane.ProjectPoint(centre, projected);
    if (ContainsPoint(projected)) {
        nearest = projected;
        distance = FastSqrt(DistanceSquaredVector3(centre, projected));
        return distance <= radius;
    }
    float best = FLT_MAX;
    for (int i = 0; i < 4; ++i) {
        KvVector3 closest;
        const float d = KvSegment(mCorners[i], mCorners[(i + 1) % 4]).DistanceSquaredToPoint(centre, closest);
        if (d < best) {
            best = d;
            nearest = closest;
        }
    }
    // Compared squared, so the root is taken only for a touch.
    if (radius * radius <= best) {
        return false;
    }
    distance = FastSqrt(best);
    return true;
}

bool KvWorldPortal::SweepSphere(const KvVector3& origin, float radius, const KvVector3& direction,
                                KvVector3& point, float& t) const {
    KvVector3 hit;
    // The small tolerance admits a sphere starting on the plane. t is when the centre crosses it.
    if (!IntersectRayPlane(KvRay(origin, direction), mPlane, hit, t) || t < -0.0001f) {
        return false;
    }
    float distance = 0.0f;
    // A crossing 0.3 outside an edge still counts for radius 0.5.
    return SphereTouches(hit, radius, point, distance);
}

void KvWorldPortal::NearestPoint(const KvVector3& point, KvVector3& out) const {
    KvVector3 projected;
    mPlane.ProjectPoint(point, projected);
    if (ContainsPoint(projected)) {
        out = projected;
        return;
    }
    // Outside the opening, the closest point lies on one of its four edges.
    float best = FLT_MAX;
    for (int i = 0; i < 4; ++i) {
        KvVector3 closest;
        const float d = KvSegment(mCorners[i], mCorners[(i + 1) % 4]).DistanceSquaredToPoint(point, closest);
        if (d < best) {
            best = d;
            out = closest;
        }
    }
}
