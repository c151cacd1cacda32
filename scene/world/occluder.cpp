/*
 * Builds the planes around the space that a flat shape hides from the eye, and tests spheres and
 * points against them. IsWorkingFor decides whether the occluder counts for a camera; Activate
 * then builds the planes from the eye, and the Contains tests read only those planes, so their
 * answers hold for the last activation. A polygon uses its own vertices, while a taper makes a
 * quad that turns towards the eye.
 */
#include "scene/world/occluder.h"

#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/intersection.h"
#include "foundation/maths/segment.h"

namespace {

const KvPlane kOccluderDefaultPlane{0.0f, 0.0f, 1.0f, 0.0f};

} // namespace

KvOccluder::KvOccluder(uint32_t kind, uint16_t id) : mKind(kind), mId(id) {
    mPlanes.Add(kOccluderDefaultPlane);
}

// On failure the old planes stay. Planes gained by growing hold the default until BuildPlanes sets
// them.
bool KvOccluder::SetPlaneCount(int32_t count) {
    const int32_t old = mPlanes.GetCount();
    if (!mPlanes.SetSize(count)) {
        KvLog("KvOccluder: occluder ", static_cast<uint32_t>(mId), " could not grow to ", count,
              " planes, it keeps ", old);
        return false;
    }
    for (int32_t i = old; i < mPlanes.GetCount(); ++i) {
        mPlanes[i] = kOccluderDefaultPlane;
    }
    return true;
}

void KvOccluder::SetDistanceRule(uint8_t test, uint8_t mode, float distance) {
    mDistanceTest = test;
    mDistanceMode = mode;
    mDistance = distance;
    mDistanceSquared = distance * distance;
}

// The planes face into the hidden space, so the centre must lie at least a radius inside each of
// them.
bool KvOccluder::ContainsSphere(const float sphere[4]) const {
    const KvVector3 centre(sphere[0], sphere[1], sphere[2]);
    for (const KvPlane& plane : mPlanes) {
        if (plane.SignedDistance(centre) < sphere[3]) {
            return false;
        }
    }
    return true;
}

// True means that the sphere lies wholly inside the planes, the same answer as ContainsSphere.
bool KvOccluder::IsSphereOutside(const KvSphere& sphere) const {
    const float s[4] = {sphere.mCenter.x, sphere.mCenter.y, sphere.mCenter.z, sphere.mRadius};
    return ContainsSphere(s);
}

// A point on a plane, at distance 0, is not inside. Corners suffice for a box or quad because the
// space within the planes is convex.
bool KvOccluder::ContainsPoints(const KvVector3* points, int count) const {
    for (const KvPlane& plane : mPlanes) {
        for (int i = 0; i < count; ++i) {
            if (plane.SignedDistance(points[i]) < 1e-6f) {
                return false;
            }
        }
    }
    return true;
}

bool KvOccluder::ContainsBox(const KvVector3 corners[8]) const {
    return ContainsPoints(corners, 8);
}

bool KvOccluder::ContainsQuad(const KvVector3 corners[4]) const {
    return ContainsPoints(corners, 4);
}

// The first pass can only refuse. Mode 1 needs it: with a distance of 10, an eye 3 units before
// the middle of a square 100 wide has d = 9 <= 100 and is refused, though the edges, at least 50
// away, would have let it through. Each return sets mWorking to match.
bool KvOccluder::TestDistance(const KvCamera& camera, const KvPlane& face, const KvVector3* corners,
                              int32_t count) {
    const KvVector3& eye = camera.mWorldPosition;
    KvVector3 projected;
    face.ProjectPoint(eye, projected);
    const float d = DistanceSquaredVector3(projected, eye);
    const float r = mDistanceSquared;
    const KvVector3 normal = face.Normal();
    for (int32_t i = 1; i + 1 < count; ++i) {
        if (PointInTriangle(projected, corners[0], corners[i], corners[i + 1], normal)) {
            if ((mDistanceMode == 0 && d >= r) || (mDistanceMode == 1 && d <= r)) {
                mWorking = 0;
                return false;
            }
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        KvVector3 closest;
        const float e = KvSegment(corners[i], corners[(i + 1) % count]).DistanceSquaredToPoint(eye, closest);
        if ((mDistanceMode == 0 && e <= r) || (mDistanceMode == 1 && e >= r)) {
            mWorking = 1;
            return true;
        }
    }
    mWorking = 0;
    return false;
}

// Plane 0 is the face, turned so that the eye is on its negative side; each other plane holds the
// eye and one edge. When the face is turned, a and b are swapped too, so that the side planes turn
// with it.
void KvOccluder::BuildPlanes(const KvVector3& eye, const KvPlane& face, const KvVector3* corners,
                             int32_t count) {
    if (mPlanes.GetCount() < count + 1 && !SetPlaneCount(count + 1)) {
        return;
    }
    KvPlane front = face;
    const bool reversed = front.SignedDistance(eye) >= 0.0f;
    if (reversed) {
        front = KvPlane(-front.a, -front.b, -front.c, -front.d);
    }
    mPlanes[0] = front;
    for (int32_t i = 0; i < count; ++i) {
        const KvVector3& a = corners[i];
        const KvVector3& b = corners[(i + 1) % count];
        if (reversed) {
            mPlanes[i + 1].SetFromPoints(eye, b, a);
        } else {
            mPlanes[i + 1].SetFromPoints(eye, a, b);
        }
    }
}

KvPolygonOccluder::KvPolygonOccluder(uint16_t id) : KvOccluder(kPolygon, id) {}

// Has to run again when the vertices change, as both the plane and the plane count come from them.
// mEnabled is cleared here but not set again.
void KvPolygonOccluder::Prepare() {
    SetPlaneCount(mVertices.GetCount() + 1);
    if (mVertices.GetCount() >= 3) {
        mPlane.SetFromPoints(mVertices[0], mVertices[1], mVertices[2]);
    } else {
        KvLog("KvPolygonOccluder: occluder ", static_cast<uint32_t>(mId), " has ", mVertices.GetCount(),
              " vertices, it never works");
        mEnabled = 0;
    }
}

bool KvPolygonOccluder::IsWorkingFor(const KvCamera& camera) {
    if (!mEnabled) {
        return false;
    }
    mWorking = 1;
    // Written as a negation so that an eye exactly on the plane is refused too.
    if (mOneSided && !(mPlane.SignedDistance(camera.mWorldPosition) < 0.0f)) {
        mWorking = 0;
        return false;
    }
    if (!mDistanceTest) {
        return true;
    }
    return TestDistance(camera, mPlane, mVertices.GetData(), mVertices.GetCount());
}

bool KvPolygonOccluder::Activate(const KvCamera& camera) {
    if (mVertices.GetCount() >= 3) {
        BuildPlanes(camera.mWorldPosition, mPlane, mVertices.GetData(), mVertices.GetCount());
    }
    return true;
}

KvTaperOccluder::KvTaperOccluder(uint16_t id, uint32_t kind) : KvOccluder(kind, id) {}

// mCentre is the middle of the bottom edge, and side is perpendicular to the axis and to the line
// to the eye. With the centre at the origin, axis (0, 0, 1), eye (10, 0, 0) and a bottom half
// width of 2, side is (0, -1, 0) and the bottom corners are (0, 2, 0) and (0, -2, 0). The corners
// run round the outline, as the edge loops need.
void KvTaperOccluder::ComputeCorners(const KvVector3& eye, KvVector3 corners[4]) const {
    KvVector3 side = KvVector3::Cross(eye - mCentre, mAxis);
    side.Normalize();
    const KvVector3 top = mCentre + mHeight * mAxis;
    corners[0] = mCentre - mBottomHalfWidth * side;
    corners[1] = mCentre + mBottomHalfWidth * side;
    corners[2] = top + mTopHalfWidth * side;
    corners[3] = top - mTopHalfWidth * side;
}

bool KvTaperOccluder::IsWorkingFor(const KvCamera& camera) {
    if (!mEnabled) {
        return false;
    }
    mWorking = 1;
    if (!mDistanceTest) {
        return true;
    }
    KvVector3 corners[4];
    ComputeCorners(camera.mWorldPosition, corners);
    const KvPlane face(corners[0], corners[1], corners[2]);
    return TestDistance(camera, face, corners, 4);
}

// The corners depend on the eye, so they are worked out again here. The first activation grows the
// planes from one to five.
bool KvTaperOccluder::Activate(const KvCamera& camera) {
    KvVector3 corners[4];
    ComputeCorners(camera.mWorldPosition, corners);
    const KvPlane face(corners[0], corners[1], corners[2]);
    BuildPlanes(camera.mWorldPosition, face, corners, 4);
    return true;
}
