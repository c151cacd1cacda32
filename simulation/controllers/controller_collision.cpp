// The shape tests of KvSimController: rays and moving spheres against boxes, parts, cylinders,
// polygon models and the controller's own partition, and the 2D shape against another
// controller's.
#include <cfloat>
#include <cmath>

#include "foundation/maths/intersection.h"
#include "foundation/maths/intersection_2d.h"
#include "simulation/controllers/sim_controller.h"
#include "world/render/world_interface.h"
#include "world/rooms/partition_group.h"

namespace {

constexpr KvVector3 kCcUp(0.0f, 0.0f, 1.0f);
// An absolute distance that serves two tests: how near a contact must be to a box face to take its
// normal, and how far behind a plane a sweep may start and still count as in front.
constexpr float kCcFaceTolerance = 0.0005f;

KvVector3 CcRotate(const KvQuaternion& q, const KvVector3& v) {
    KvVector3 out;
    q.RotateVector(out, v);
    return out;
}

// The conjugate undoes the rotation only for a unit quaternion. A world point enters a frame as
// CcUnrotate(q, p - position) and comes back as CcRotate(q, p) + position; directions and normals
// leave the position out.
KvVector3 CcUnrotate(const KvQuaternion& q, const KvVector3& v) {
    return CcRotate(q.Conjugate(), v);
}

// Exact roots here: contact points and normals feed the callers' comparisons.
KvVector3 CcNormalised(const KvVector3& v) {
    const float length = std::sqrt(v.LengthSquared());
    // A zero vector comes back unchanged instead of dividing by zero, so callers can be handed a
    // zero direction.
    return length > 0.0f ? v * (1.0f / length) : v;
}

// The first box face within the tolerance of the point, in the order -x, +x, -y, +y, -z, +z.
KvVector3 CcBoxNormal(const KvBoundingBox& box, const KvVector3& p, const KvVector3& fallback) {
    // The first match wins on an edge or corner: for a box from 0 to 1, the point (0, 0, 0.5) lies
    // on two faces and gives -x, not -y.
    if (std::fabs(p.x - box.mMin.x) <= kCcFaceTolerance) {
        return {-1.0f, 0.0f, 0.0f};
    }
    if (std::fabs(p.x - box.mMax.x) <= kCcFaceTolerance) {
        return {1.0f, 0.0f, 0.0f};
    }
    if (std::fabs(p.y - box.mMin.y) <= kCcFaceTolerance) {
        return {0.0f, -1.0f, 0.0f};
    }
    if (std::fabs(p.y - box.mMax.y) <= kCcFaceTolerance) {
        return {0.0f, 1.0f, 0.0f};
    }
    if (std::fabs(p.z - box.mMin.z) <= kCcFaceTolerance) {
        return {0.0f, 0.0f, -1.0f};
    }
    if (std::fabs(p.z - box.mMax.z) <= kCcFaceTolerance) {
        return {0.0f, 0.0f, 1.0f};
    }
    // Reached when no face is within the tolerance of the point; callers pass the direction of the
    // path here.
    return fallback;
}

float CcClamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// A ray in the box's frame; a ray that starts inside does not strike it.
bool CcRayBoxLocal(const KvBoundingBox& box, const KvVector3& origin, const KvVector3& direction,
                   KvVector3& point, KvVector3& normal, float& t) {
    float tNear = 0.0f;
    float tFar = 0.0f;
    // A negative entry means the start is already past the near side, and a negative exit means
    // the box lies behind.
    if (!IntersectRayBox(origin, direction, box, tNear, tFar) || tNear < 0.0f || tFar < 0.0f) {
        return false;
    }
    // Counted in multiples of the direction's length, so it is a distance only for a direction of
    // length one.
    t = tNear;
    point = origin + direction * tNear;
    normal = CcBoxNormal(box, point, direction);
    return true;
}

// A sphere moving along the direction in the box's frame: the box grown by the radius meets
// the path; the contact is on the box itself.
bool CcSweepBoxLocal(const KvBoundingBox& box, float radius, const KvVector3& origin,
                     const KvVector3& direction, KvVector3& contact, KvVector3& normal, float& t) {
    // A grown copy, because the contact and normal still need the real box. For a box from 0 to 1,
    // radius 0.5 and a start at (-3, 0.5, 0.5) heading along +x, the grown side is met at t = 2.5
    // with the centre at x = -0.5; clamping gives the contact (0, 0.5, 0.5) and the normal -x.
    KvBoundingBox grown(box);
    grown.Inflate(KvVector3(radius, radius, radius));
    float tNear = 0.0f;
    float tFar = 0.0f;
    if (!IntersectRayBox(origin, direction, grown, tNear, tFar) || tNear < 0.0f || tFar < 0.0f) {
        return false;
    }
    t = tNear;
    const KvVector3 centre = origin + direction * tNear;
    contact.Set(CcClamp(centre.x, box.mMin.x, box.mMax.x), CcClamp(centre.y, box.mMin.y, box.mMax.y),
                CcClamp(centre.z, box.mMin.z, box.mMax.z));
    normal = CcBoxNormal(box, contact, direction);
    return true;
}

// Entry test of a ray against a sphere: inside, or heading for it and reaching it.
bool CcRayMeetsSphere(const KvVector3& origin, const KvVector3& direction, const KvVector3& centre,
                      float radius) {
    const KvVector3 m = origin - centre;
    // Putting the ray into the sphere's equation gives a quadratic in t, whose discriminant is
    // tested without a root or division, so the direction may have any length. With origin (-5, 0,
    // 0), direction (1, 0, 0) and radius 1 about zero, c is 24 and b is -10, and 100 >= 96 is a
    // hit.
    const float c = m.LengthSquared() - radius * radius;
    const float b = 2.0f * KvVector3::Dot(direction, m);
    return c <= 0.0f || (b < 0.0f && b * b >= 4.0f * direction.LengthSquared() * c);
}

bool CcSphereMeetsSphere(float radius, const KvVector3& start, const KvVector3& end, bool moving,
                         const KvVector3& centre, float sphereRadius) {
    // A resting sphere is judged at `start` alone; `end` is not looked at.
    if (!moving) {
        return std::sqrt(DistanceSquaredVector3(start, centre)) <= radius + sphereRadius;
    }
    float t1 = 0.0f;
    float t2 = 0.0f;
    // The first touch must fall on the path, from 0 at its start to 1 at its end.
    return SweptSphereSphere(sphereRadius, centre, radius, start, end, t1, t2) && t1 >= 0.0f && t1 <= 1.0f;
}

KvVector2 CcXY(const KvVector3& v) {
    return {v.x, v.y};
}

KvVector2 CcNormalised2D(const KvVector2& v) {
    const float length = std::sqrt(v.LengthSquared());
    return length > 0.0f ? v * (1.0f / length) : v;
}

// Whether the foot of the circle's centre on an edge's line lies within the edge, or within
// half the radius beyond an end that the circle reaches.
bool CcFootWithinEdge(const KvVector2& a, const KvVector2& b, const KvVector2& n, const KvVector2& foot,
                      const KvVector2& centre, float radius) {
    // The edge is measured along the axis it runs on more: a normal mostly along x means an edge
    // mostly along y. One coordinate then settles the order of the two ends and of the foot.
    const bool alongY = std::fabs(n.y) < std::fabs(n.x);
    const float ca = alongY ? a.y : a.x;
    const float cb = alongY ? b.y : b.x;
    const KvVector2& lo = ca <= cb ? a : b;
    const KvVector2& hi = ca <= cb ? b : a;
    const float loC = ca <= cb ? ca : cb;
    const float hiC = ca <= cb ? cb : ca;
    const float f = alongY ? foot.y : foot.x;
    if (f >= loC && f <= hiC) {
        return true;
    }
    if (f < loC) {
        // Past an end both conditions must hold. For an edge from 0 to 4 and radius 1, a foot at
        // -0.4 counts if that end is within 1 of the centre; a foot at -0.6 does not, even when
        // the circle reaches the corner.
        return f >= loC - radius / 2.0f && (lo - centre).LengthSquared() <= radius * radius;
    }
    return f <= hiC + radius / 2.0f && (hi - centre).LengthSquared() <= radius * radius;
}

// A circle of the radius at `centre` (its base at centre.z, `height` high) against a box placed
// by (orientation, position); the edges the circle crossed from outside push it clear.
bool CcCylinderAgainstBox(const KvBoundingBox& box, const KvQuaternion& orientation,
                          const KvVector3& position, float radius, float height, KvVector3& centre,
                          const KvVector3& previous, bool resolve) {
    KvVector3 local[8];
    box.GetCorners(local);
    KvVector3 corners[8];
    float lowest = FLT_MAX;
    float highest = -FLT_MAX;
    for (int i = 0; i < 8; ++i) {
        corners[i] = CcRotate(orientation, local[i]) + position;
        lowest = std::fmin(lowest, corners[i].z);
        highest = std::fmax(highest, corners[i].z);
    }
    // Height is settled first. The comparisons are strict, so a cylinder standing exactly on the
    // box's top still goes on to the edge tests.
    if (highest < centre.z || centre.z + height < lowest) {
        return false;
    }
    // Serves only to tell which side of an edge faces outward.
    const KvVector2 boxCentre = CcXY(CcRotate(orientation, (box.mMin + box.mMax) * 0.5f) + position);
    // The four edges along each box axis, as corner pairs (corners 0-3 round the bottom, 4-7
    // round the top in the same order).
    static const int kEdges[3][4][2] = {
        {{0, 3}, {1, 2}, {4, 7}, {5, 6}}, {{0, 1}, {3, 2}, {4, 5}, {7, 6}}, {{0, 4}, {1, 5}, {2, 6}, {3, 7}}};
    bool struck = false;
    for (const auto& axisEdges : kEdges) {
        // The four edges of a group are parallel, so the first one gives the direction and one
        // perpendicular does for all four.
        const KvVector2 along = CcXY(corners[axisEdges[0][1]] - corners[axisEdges[0][0]]);
        // Edges that stand vertical shrink to points when seen from above and have no side to push
        // from; for an upright box this drops the whole z group.
        if (std::fabs(along.x) <= 1e-6f && std::fabs(along.y) <= 1e-6f) {
            continue;
        }
        const KvVector2 perpendicular = CcNormalised2D(KvVector2(-along.y, along.x));
        for (const auto& edge : axisEdges) {
            const KvVector2 a = CcXY(corners[edge[0]]);
            const KvVector2 b = CcXY(corners[edge[1]]);
            KvVector2 n = perpendicular;
            // Turns the normal away from the box's centre, so that a positive distance below means
            // outside.
            if (KvVector2::Dot((a + b) * 0.5f - boxCentre, n) < 0.0f) {
                n = -n;
            }
            // Read anew for each edge, because a push from an earlier edge has already moved the
            // centre.
            const KvVector2 p = CcXY(centre);
            // Signed distance from the edge's line. A centre within one radius on either side goes
            // on, and p - n * s is then its foot on the line.
            const float s = KvVector2::Dot(p - a, n);
            if (s < -radius || s > radius) {
                continue;
            }
            if (!CcFootWithinEdge(a, b, n, p - n * s, p, radius)) {
                continue;
            }
            // The circle must have been outside this edge, or on it, before the move. One that was
            // behind it is not struck, so it can leave the box through that edge.
            if (KvVector2::Dot(CcXY(previous) - a, n) < 0.0f) {
                continue;
            }
            struck = true;
            if (resolve) {
                // Leaves the circle 0.005 clear: with radius 1 and s 0.4 the push is 0.605 and the
                // new distance 1.005. The margin also keeps the top edge over the same line from
                // pushing a second time, since s is then beyond the radius.
                const KvVector2 push = n * (radius - s + 0.005f);
                centre.x += push.x;
                centre.y += push.y;
            }
        }
    }
    return struck;
}

// Each walk of a controller's partition marks the faces it tested with its own number.
uint32_t gCcPartitionStamp = 0;

} // namespace

// Picks one shape test by the 3D kind and brings its answer into a common form. The ray starts at
// `testPoint`, and only the direction of `ray` is used. `polygon`, `face` and `hitCode` have a
// meaning only for polygon hits, so they are cleared before anything can return.
bool KvSimController::TestRay(const KvRay& ray, const KvVector3& testPoint, uint32_t typeMask,
                              uint32_t surfaceMask, KvVector3& point, KvVector3& worldPoint,
                              KvVector3& normal, KvVector3& worldNormal, float& distance, uint8_t& polygon,
                              const KvCollisionFace*& face, uint32_t& hitCode) {
    face = nullptr;
    hitCode = 0;
    polygon = 0;
    bool hit = false;
    // The box stands in for the real shape only when the query asks for it and the controller
    // allows it. This comes before the kind, so even a polygon controller is then tested as its
    // box.
    if ((typeMask & kQueryRayUsesBox) && mRayUsesBox) {
        hit = TestRayBox(testPoint, ray.mDirection, point, normal, distance);
    } else {
        switch (mCollision3DKind) {
        case kCollisionCylinder:
            hit = TestRayCylinder(ray, testPoint, point, distance, normal);
            break;
        case kCollisionBox:
            hit = mParts.GetCount() == 0
                      ? TestRayBox(testPoint, ray.mDirection, point, normal, distance)
                      : TestParts(false, 0.0f, testPoint, ray.mDirection, point, normal, distance);
            break;
        case kCollisionPolygon:
            // The polygon test fills the world point and normal itself, because its `point` and
            // `normal` are in the models' space. Returning here keeps the copy below from
            // overwriting them.
            if (TestRayPolygons(KvRay(testPoint, ray.mDirection), point, worldPoint, distance, normal,
                                worldNormal, face, hitCode, typeMask, surfaceMask)) {
                polygon = 1;
                return true;
            }
            return false;
        default:
            return false;
        }
    }
    if (hit) {
        // The box, part and cylinder tests already answer in world space, so both pairs are the
        // same.
        worldPoint = point;
        worldNormal = normal;
    }
    return hit;
}

// Makes the same choice of shape as TestRay for a sphere going from `start` to `end`. The contact,
// the normal and the distance from `start` to the contact are in world terms whichever shape
// answers.
bool KvSimController::TestSweep(float radius, const KvVector3& start, const KvVector3& end, bool moving,
                                uint32_t typeMask, uint32_t surfaceMask, KvVector3& contact,
                                KvVector3& normal, float& distance) {
    if ((typeMask & kQueryRayUsesBox) && mRayUsesBox) {
        return TestSweepBox(radius, start, end, contact, normal, distance);
    }
    switch (mCollision3DKind) {
    case kCollisionCylinder:
        return TestSweepCylinder(radius, start, end, moving, contact, normal, distance);
    case kCollisionBox:
        if (mParts.GetCount() == 0) {
            return TestSweepBox(radius, start, end, contact, normal, distance);
        }
        if (TestParts(true, radius, start, CcNormalised(end - start), contact, normal, distance)) {
            // TestParts gives the travel of the sphere's centre, while the other sweeps give the
            // distance to the contact, so it is replaced here. With radius 0.5 and a face 3
            // straight ahead these are 2.5 and 3.
            distance = std::sqrt(DistanceSquaredVector3(start, contact));
            return true;
        }
        return false;
    case kCollisionPolygon:
        return TestSweepPolygons(radius, start, end, moving, typeMask, surfaceMask, contact, normal,
                                 distance);
    default:
        return false;
    }
}

// Takes the ray into the box's frame, tests it there and turns the answer back. Rotating and
// shifting keep lengths, so the ray parameter found locally holds in world space unchanged.
bool KvSimController::TestRayBox(const KvVector3& testPoint, const KvVector3& direction, KvVector3& point,
                                 KvVector3& normal, float& distance) {
    // Has to come before mWorldPosition and mWorldOrientation are read.
    RefreshIfDirty();
    KvVector3 localPoint;
    KvVector3 localNormal;
    if (!CcRayBoxLocal(mBox, CcUnrotate(mWorldOrientation, testPoint - mWorldPosition),
                       CcUnrotate(mWorldOrientation, direction), localPoint, localNormal, distance)) {
        return false;
    }
    point = CcRotate(mWorldOrientation, localPoint) + mWorldPosition;
    normal = CcRotate(mWorldOrientation, localNormal);
    return true;
}

bool KvSimController::TestSweepBox(float radius, const KvVector3& start, const KvVector3& end,
                                   KvVector3& contact, KvVector3& normal, float& distance) {
    RefreshIfDirty();
    const KvVector3 direction = CcNormalised(end - start);
    KvVector3 localContact;
    KvVector3 localNormal;
    float t = 0.0f;
    if (!CcSweepBoxLocal(mBox, radius, CcUnrotate(mWorldOrientation, start - mWorldPosition),
                         CcUnrotate(mWorldOrientation, direction), localContact, localNormal, t)) {
        return false;
    }
    contact = CcRotate(mWorldOrientation, localContact) + mWorldPosition;
    normal = CcRotate(mWorldOrientation, localNormal);
    // Measured afresh, since t tells how far the centre moved and not how far away the contact is.
    distance = std::sqrt(DistanceSquaredVector3(start, contact));
    return true;
}

// Tests the box of each part and keeps the nearest hit. Placements nest, from the world object, if
// it places the controller, to the part's node, so the path goes in through both and the answer
// comes out in reverse order. The outputs are written only on a hit.
bool KvSimController::TestParts(bool sweep, float radius, const KvVector3& start, const KvVector3& direction,
                                KvVector3& point, KvVector3& normal, float& distance) {
    const bool placed = WorldObjectPlaces();
    KvVector3 origin = start;
    KvVector3 heading = direction;
    KvQuaternion objectOrientation;
    KvVector3 objectPosition;
    // Without a placing object, the nodes' local placements are used as world placements.
    if (placed) {
        objectOrientation = mWorldObject->GetWorldOrientation();
        objectPosition = mWorldObject->GetWorldPosition();
        origin = CcUnrotate(objectOrientation, start - objectPosition);
        heading = CcUnrotate(objectOrientation, direction);
    }
    bool hit = false;
    float best = 0.0f;
    for (const Part& part : mParts) {
        if (!part.mNode) {
            continue;
        }
        const KvQuaternion nodeOrientation = part.mNode->GetLocalOrientation();
        const KvVector3 nodePosition = part.mNode->GetLocalPosition();
        const KvVector3 o = CcUnrotate(nodeOrientation, origin - nodePosition);
        const KvVector3 d = CcUnrotate(nodeOrientation, heading);
        KvVector3 p;
        KvVector3 n;
        float t = 0.0f;
        const bool struck = sweep ? CcSweepBoxLocal(part.mBox, radius, o, d, p, n, t)
                                  : CcRayBoxLocal(part.mBox, o, d, p, n, t);
        // Values of t from different parts can be compared because each frame only rotates and
        // shifts the same heading. On a tie the earlier part stays.
        if (struck && (!hit || t < best)) {
            hit = true;
            best = t;
            // Kept in the object's space; the last step out to the world is done once, after the
            // nearest part is known.
            point = CcRotate(nodeOrientation, p) + nodePosition;
            normal = CcRotate(nodeOrientation, n);
        }
    }
    if (!hit) {
        return false;
    }
    if (placed) {
        point = CcRotate(objectOrientation, point) + objectPosition;
        normal = CcRotate(objectOrientation, normal);
    }
    distance = best;
    return true;
}

// Tests a cylinder standing upright on world z from mWorldPosition.z, whatever the orientation.
// Seen from above the ray enters and leaves a circle, and its heights at those two points tell
// whether it meets the side, a cap or neither.
bool KvSimController::TestRayCylinder(const KvRay& ray, const KvVector3& testPoint, KvVector3& point,
                                      float& distance, KvVector3& normal) {
    RefreshIfDirty();
    const float base = mWorldPosition.z;
    const float top = base + mCylinder3DHeight;
    const float radius = mCylinder3DRadius;
    const KvVector3& d = ray.mDirection;
    const KvRay from(testPoint, d);
    // Sets the point, normal and distance for the horizontal plane at height z. It does not look
    // at the radius; its callers must know or check that the crossing is within the circle.
    auto capHit = [&](float z, const KvVector3& capNormal) {
        float t = 0.0f;
        if (!IntersectRayPlane(from, KvPlane(0.0f, 0.0f, 1.0f, -z), point, t)) {
            return false;
        }
        normal = capNormal;
        distance = std::sqrt(DistanceSquaredVector3(testPoint, point));
        return true;
    };
    // A nearly vertical ray hardly moves in x and y, which leaves the circle test almost no
    // direction to work with, so only the caps are tried. The limits assume a direction of unit
    // length.
    if (d.z >= 0.99998f || d.z < -0.9998f) {
        bool capped = false;
        // A cap is hit only from outside, so a vertical ray that starts between base and top hits
        // nothing.
        if (testPoint.z < base && d.z > 0.0f) {
            capped = capHit(base, -kCcUp);
        } else if (testPoint.z > top && d.z < 0.0f) {
            capped = capHit(top, kCcUp);
        }
        // The plane was met; this checks that the crossing lies on the disc, rim included.
        return capped && (CcXY(point) - CcXY(mWorldPosition)).LengthSquared() <= radius * radius;
    }
    float t1 = 0.0f;
    float t2 = 0.0f;
    if (!IntersectRayCircle2D(CcXY(testPoint), CcXY(d), CcXY(mWorldPosition), radius, t1, t2) ||
        (t1 < 0.0f && t2 < 0.0f)) {
        return false;
    }
    const float z1 = testPoint.z + t1 * d.z;
    const float z2 = testPoint.z + t2 * d.z;
    // When both heights are below the base, or both above the top, the ray passes under or over
    // the cylinder.
    if ((z1 < base && z2 < base) || (z1 > top && z2 > top)) {
        return false;
    }
    // The ray comes in below the base and leaves at or above it, so it crosses the base inside the
    // circle. With base 0, z1 = -1 and z2 = 1, the hit is at height 0.
    if (z1 < base) {
        return capHit(base, -kCcUp);
    }
    if (z1 > top) {
        return capHit(top, kCcUp);
    }
    point = testPoint + d * t1;
    distance = t1;
    // The z part is left out so that the side's normal stays horizontal.
    normal = CcNormalised(KvVector3(point.x - mWorldPosition.x, point.y - mWorldPosition.y, 0.0f));
    return true;
}

// Works in the cylinder's own frame, with its axis on z and its base at 0, so this test follows
// the orientation. It finds where the sphere first meets the circle seen from above, checks the
// height at that moment and then chooses cap or side by the centre's height.
bool KvSimController::TestSweepCylinder(float radius, const KvVector3& start, const KvVector3& end,
                                        bool moving, KvVector3& contact, KvVector3& normal, float& distance) {
    RefreshIfDirty();
    const float r = mCylinder3DRadius;
    const float h = mCylinder3DHeight;
    const KvVector3 s = CcUnrotate(mWorldOrientation, start - mWorldPosition);
    const KvVector3 e = CcUnrotate(mWorldOrientation, end - mWorldPosition);
    // A start inside the cylinder, its surface included, is no hit, whether the sphere moves or
    // not.
    if (CcXY(s).LengthSquared() <= r * r && s.z >= 0.0f && s.z <= h) {
        return false;
    }
    KvVector3 centre = s;
    if (moving) {
        float t1 = 0.0f;
        float t2 = 0.0f;
        if (!SweptCircleCircle2D(r, KvVector2(0.0f, 0.0f), radius, CcXY(s), CcXY(e), t1, t2) || t1 < 0.0f ||
            t1 > 1.0f) {
            return false;
        }
        // The fraction found in 2D places the centre in 3D too. With r 1, radius 0.5 and a path
        // from (-3, 0, 1) to (1, 0, 1), t1 is 0.375 and the centre (-1.5, 0, 1); if the cylinder
        // is 2 high, the contact is (-1, 0, 1) at distance 2.
        centre = s + (e - s) * t1;
    } else if (CcXY(s).LengthSquared() > (r + radius) * (r + radius)) {
        return false;
    }
    // The centre may lie up to one radius above the top or below the base.
    if (centre.z - radius > h || centre.z + radius < 0.0f) {
        return false;
    }
    KvVector3 localContact;
    KvVector3 localNormal;
    if (centre.z > h) {
        localContact.Set(centre.x, centre.y, h);
        localNormal = kCcUp;
    } else if (centre.z < 0.0f) {
        localContact.Set(centre.x, centre.y, 0.0f);
        localNormal = -kCcUp;
    } else {
        KvVector2 side = CcNormalised2D(CcXY(centre));
        // On the axis there is no outward direction, so +y is taken to keep the normal at unit
        // length.
        if (side.LengthSquared() == 0.0f) {
            side.Set(0.0f, 1.0f);
        }
        localContact.Set(side.x * r, side.y * r, centre.z);
        localNormal.Set(side.x, side.y, 0.0f);
    }
    contact = CcRotate(mWorldOrientation, localContact) + mWorldPosition;
    normal = CcRotate(mWorldOrientation, localNormal);
    distance = std::sqrt(DistanceSquaredVector3(start, contact));
    return true;
}

// Finds the nearest face over all models and their meshes. `point` and `normal` are in the models'
// space, the other pair in world space; they agree when no object places the controller.
// `distance` doubles as the best so far, so on a miss it is left at FLT_MAX with `face` null.
bool KvSimController::TestRayPolygons(const KvRay& ray, KvVector3& point, KvVector3& worldPoint,
                                      float& distance, KvVector3& normal, KvVector3& worldNormal,
                                      const KvCollisionFace*& face, uint32_t& hitCode, uint32_t typeMask,
                                      uint32_t surfaceMask) {
    distance = FLT_MAX;
    face = nullptr;
    hitCode = 0;
    const bool placed = WorldObjectPlaces();
    KvQuaternion objectOrientation;
    KvVector3 objectPosition;
    KvVector3 origin = ray.mOrigin;
    KvVector3 direction = ray.mDirection;
    // Moving the ray once spares moving each vertex, and the bounding spheres are compared in this
    // same space.
    if (placed) {
        objectOrientation = mWorldObject->GetWorldOrientation();
        objectPosition = mWorldObject->GetWorldPosition();
        origin = CcUnrotate(objectOrientation, origin - objectPosition);
        direction = CcUnrotate(objectOrientation, direction);
    }
    const IKvWorldInterface& world = GetWorldInterface();
    const bool bothSides = (typeMask & kQueryBothSides) != 0;
    int32_t struckModel = -1;
    for (int32_t mi = 0; mi < mCollisionModels.GetCount(); ++mi) {
        const KvCollisionModel* model = mCollisionModels[mi];
        if (!model) {
            continue;
        }
        KvVector3 centre;
        float sphere = 0.0f;
        // The sphere can only rule a model out. When the world interface gives none, the meshes
        // are tested all the same.
        if (world.GetModelBoundingSphere(model->mModelHandle, centre, sphere) &&
            !CcRayMeetsSphere(origin, direction, centre, sphere)) {
            continue;
        }
        for (int32_t m = 0; m < model->GetMeshCount(); ++m) {
            const KvCollisionMesh& mesh = model->mMeshes[static_cast<size_t>(m)];
            if (mesh.mFlags & kMeshFlagOutOfBoundsB) {
                continue;
            }
            const int32_t worldMesh = model->GetWorldMeshIndex(m);
            // Only a borrowed mesh has a render mesh to ask about; stream meshes go straight to
            // their faces.
            if (worldMesh != KvCollisionModel::kStreamMesh &&
                world.GetModelMeshBoundingSphere(model->mModelHandle, worldMesh, centre, sphere) &&
                !CcRayMeetsSphere(origin, direction, centre, sphere)) {
                continue;
            }
            for (const KvCollisionFace& candidate : mesh.mFaces) {
                // One bit shared with the mask is enough to leave a face out: surface 0x400 is
                // passed over under mask 0x600, while surface 0 is not left out by any mask.
                if ((candidate.mSurface & surfaceMask) != 0 || !candidate.mPlane || !candidate.mVertices[0]) {
                    continue;
                }
                const KvVector3& v0 = *candidate.mVertices[0];
                const KvVector3 e1 = *candidate.mVertices[1] - v0;
                const KvVector3 e2 = *candidate.mVertices[2] - v0;
                float t = 0.0f;
                // A hit must be nearer than the best so far, so of two faces at the same distance
                // the first one stays.
                if (!IntersectRayTriangleEdges(origin, direction, v0, e1, e2, bothSides, t) || t < 0.0f ||
                    t >= distance) {
                    continue;
                }
                distance = t;
                face = &candidate;
                struckModel = mi;
            }
        }
    }
    if (!face) {
        return false;
    }
    point = origin + direction * distance;
    normal = face->mPlane->Normal();
    // The model's position in the list, null entries counted, goes into one byte, which can name 0
    // to 255.
    PackHitCodeByte(static_cast<uint8_t>(struckModel), hitCode);
    PackHitCodeMaterial(face, hitCode);
    worldPoint = point;
    worldNormal = normal;
    if (placed) {
        worldPoint = CcRotate(objectOrientation, point) + objectPosition;
        worldNormal = CcRotate(objectOrientation, normal);
    }
    return true;
}

// Brings the sphere to each face's plane and asks whether it touches the triangle there; the
// contact nearest to the start wins. The outputs are left alone on a miss.
bool KvSimController::TestSweepPolygons(float radius, const KvVector3& start, const KvVector3& end,
                                        bool moving, uint32_t typeMask, uint32_t surfaceMask,
                                        KvVector3& contact, KvVector3& normal, float& distance) {
    // The path goes into the models' space the way the ray test takes it there, so the contact
    // can be brought back out to world space.
    const bool placed = WorldObjectPlaces();
    KvQuaternion objectOrientation;
    KvVector3 objectPosition;
    KvVector3 s = start;
    KvVector3 e = end;
    if (placed) {
        objectOrientation = mWorldObject->GetWorldOrientation();
        objectPosition = mWorldObject->GetWorldPosition();
        s = CcUnrotate(objectOrientation, start - objectPosition);
        e = CcUnrotate(objectOrientation, end - objectPosition);
    }
    const IKvWorldInterface& world = GetWorldInterface();
    const bool bothSides = (typeMask & kQueryBothSides) != 0;
    bool hit = false;
    float best = FLT_MAX;
    KvVector3 bestContact;
    KvVector3 bestNormal;
    for (const KvCollisionModel* model : mCollisionModels) {
        if (!model) {
            continue;
        }
        KvVector3 centre;
        float sphere = 0.0f;
        if (world.GetModelBoundingSphere(model->mModelHandle, centre, sphere) &&
            !CcSphereMeetsSphere(radius, s, e, moving, centre, sphere)) {
            continue;
        }
        for (int32_t m = 0; m < model->GetMeshCount(); ++m) {
            const KvCollisionMesh& mesh = model->mMeshes[static_cast<size_t>(m)];
            // The first face's surface speaks for the whole mesh here, whereas the ray test checks
            // each face by itself.
            if ((mesh.mFlags & kMeshFlagOutOfBoundsB) ||
                (!mesh.mFaces.empty() && (mesh.mFaces[0].mSurface & surfaceMask) != 0)) {
                continue;
            }
            const int32_t worldMesh = model->GetWorldMeshIndex(m);
            if (worldMesh != KvCollisionModel::kStreamMesh &&
                world.GetModelMeshBoundingSphere(model->mModelHandle, worldMesh, centre, sphere) &&
                !CcSphereMeetsSphere(radius, s, e, moving, centre, sphere)) {
                continue;
            }
            for (const KvCollisionFace& candidate : mesh.mFaces) {
                if (!candidate.mPlane || !candidate.mVertices[0]) {
                    continue;
                }
                const KvPlane& plane = *candidate.mPlane;
                // One-sided queries skip faces whose plane has the start behind it. The tolerance
                // forgives a small amount: at -0.0004 the face is still tested, at -0.001 it is
                // not.
                if (!bothSides && plane.SignedDistance(s) <= -kCcFaceTolerance) {
                    continue;
                }
                // A resting sphere is tested where it is; for a moving one the plane test supplies
                // the position, or drops the face.
                KvVector3 at = s;
                if (moving) {
                    float t = 0.0f;
                    if (!IntersectSegmentPlane(s, e, radius, plane, at, t)) {
                        continue;
                    }
                }
                KvVector3 closest;
                float gap = 0.0f;
                if (!SphereTouchesTriangle(*candidate.mVertices[0], *candidate.mVertices[1],
                                           *candidate.mVertices[2], plane, at, radius, closest, gap)) {
                    continue;
                }
                // Candidates are ranked by the straight distance from the start to the touched
                // point, not by t, which is also what the other sweeps report. On a tie the later
                // face replaces the earlier.
                const float travelled = std::sqrt(DistanceSquaredVector3(s, closest));
                if (travelled <= best) {
                    hit = true;
                    best = travelled;
                    bestContact = closest;
                    bestNormal = plane.Normal();
                }
            }
        }
    }
    if (!hit) {
        return false;
    }
    contact = bestContact;
    normal = bestNormal;
    // Rotating and shifting keep lengths, so `best` holds as a world distance and only the contact
    // and normal are changed.
    if (placed) {
        contact = CcRotate(objectOrientation, contact) + objectPosition;
        normal = CcRotate(objectOrientation, normal);
    }
    distance = best;
    return true;
}

// Walks the ray cell by cell through the controller's partition and tests only the faces listed in
// the cells it passes. The direction is normalised first, so `distance` is a true length whatever
// the ray's own scale. `face` is null whenever the result is false.
bool KvSimController::TestRayInPartition(const KvRay& ray, uint32_t surfaceMask, float& distance,
                                         KvVector3& point, KvVector3& normal, const KvCollisionFace*& face) {
    face = nullptr;
    if (!mPartition || !mPartition->IsBuilt()) {
        return false;
    }
    RefreshIfDirty();
    const KvVector3 origin = CcUnrotate(mWorldOrientation, ray.mOrigin - mWorldPosition);
    const KvVector3 direction = CcNormalised(CcUnrotate(mWorldOrientation, ray.mDirection));
    if (direction.LengthSquared() == 0.0f) {
        return false;
    }
    const float d[3] = {direction.x, direction.y, direction.z};
    int32_t step[3];
    float inverse[3];
    for (int axis = 0; axis < 3; ++axis) {
        step[axis] = d[axis] > 0.0f ? 1 : -1;
        // Avoids dividing by zero. The 0 is not used later, because such an axis gets FLT_MAX as
        // its wall.
        inverse[axis] = d[axis] != 0.0f ? 1.0f / d[axis] : 0.0f;
    }
    int32_t cell[3] = {0, 0, 0};
    if (!mPartition->VoxelIndicesAt(origin, cell[0], cell[1], cell[2])) {
        return false;
    }
    // A face can be listed in several cells; a new number for each walk marks those already tested
    // without first clearing old marks. The marks are written into the shared faces, so one walk
    // must end before another starts.
    const uint32_t stamp = ++gCcPartitionStamp;
    const KvRay local(origin, direction);
    KvVector3 current = origin;
    float best = FLT_MAX;
    KvVector3 bestPoint;
    // Each step moves one cell along one axis, so the walk leaves the grid within this many.
    const int32_t limit = mPartition->mCount[0] + mPartition->mCount[1] + mPartition->mCount[2] + 3;
    for (int32_t steps = 0; steps < limit; ++steps) {
        const KvVoxel& voxel = mPartition->GetVoxel(cell[0], cell[1], cell[2]);
        for (KvCollisionFace* candidate : voxel.mFaces) {
            if (!candidate || candidate->mQueryStamp == stamp) {
                continue;
            }
            candidate->mQueryStamp = stamp;
            if (!candidate->mPlane || !candidate->mVertices[0]) {
                continue;
            }
            const KvVector3 n = candidate->mPlane->Normal();
            // The origin must be on the side the normal points to, so faces seen from behind, or
            // with the origin in their plane, are dropped.
            if (KvVector3::Dot(*candidate->mVertices[0] - origin, n) >= 0.0f ||
                (candidate->mSurface != 0 && (candidate->mSurface & surfaceMask) != 0)) {
                continue;
            }
            KvVector3 crossing;
            float t = 0.0f;
            if (!IntersectRayPlane(local, *candidate->mPlane, crossing, t) || t < 0.0f ||
                !PointInTriangle(crossing, *candidate->mVertices[0], *candidate->mVertices[1],
                                 *candidate->mVertices[2], n)) {
                continue;
            }
            if (t < best) {
                best = t;
                bestPoint = crossing;
                face = candidate;
            }
        }
        const KvBoundingBox box = mPartition->GetVoxelBox(cell[0], cell[1], cell[2]);
        // A face that spans cells may be crossed further along, with a nearer face still waiting
        // in between, so the walk ends only when the best crossing is in the cell just searched.
        // Until then the face is remembered, as its stamp keeps it from being tested again.
        if (face && box.ContainsPoint(bestPoint)) {
            break;
        }
        const float lo[3] = {box.mMin.x, box.mMin.y, box.mMin.z};
        const float hi[3] = {box.mMax.x, box.mMax.y, box.mMax.z};
        const float at[3] = {current.x, current.y, current.z};
        float wall[3];
        for (int axis = 0; axis < 3; ++axis) {
            // The length along the ray to the wall ahead on this axis. In a cell from 0 to 4, at 1
            // with direction 0.5, it is 3 * 2 = 6. An axis with almost no movement gets FLT_MAX,
            // so it is not chosen.
            wall[axis] = std::fabs(d[axis]) <= 0.0001f
                             ? FLT_MAX
                             : ((d[axis] < 0.0f ? lo[axis] : hi[axis]) - at[axis]) * inverse[axis];
        }
        // Takes the nearest wall. On a tie the later axis goes first, and the other wall is
        // crossed in the next step over a length of about zero.
        const int axis = (wall[0] < wall[1] && wall[0] < wall[2])
                             ? 0
                             : ((wall[1] <= wall[0] && wall[1] < wall[2]) ? 1 : 2);
        current += direction * wall[axis];
        // The cell moves by whole steps and is not worked out again from the position, so rounding
        // at a wall cannot hold the walk in the same cell.
        cell[axis] += step[axis];
        if (cell[axis] < 0 || cell[axis] >= mPartition->mCount[axis]) {
            break;
        }
    }
    if (!face) {
        return false;
    }
    distance = best;
    point = CcRotate(mWorldOrientation, bestPoint) + mWorldPosition;
    normal = CcNormalised(CcRotate(mWorldOrientation, face->mPlane->Normal()));
    return true;
}

// Tests this controller's 2D shape at a proposed position against the other's and, with `resolve`,
// pushes the position clear in x and y. `previous` is where the move began, which the cylinder and
// box tests need to tell which edges were crossed. Pairs of kinds without a branch here do not
// overlap.
bool KvSimController::SweepAgainstController(KvSimController& other, KvVector3& position,
                                             const KvVector3& previous, bool resolve) {
    KvVector3 centre = position + mCollisionOffset;
    const KvVector3 from = previous + mCollisionOffset;
    bool overlap = false;
    if (mCollision2DKind == kCollisionCylinder && other.mCollision2DKind == kCollisionCylinder) {
        // A cylinder without radius or height takes up no room and meets nothing.
        if (mCylinder2DRadius <= 0.0f || mCylinder2DHeight <= 0.0f || other.mCylinder2DRadius <= 0.0f ||
            other.mCylinder2DHeight <= 0.0f) {
            return false;
        }
        const KvVector3 at = other.GetWorldPosition() + other.mCollisionOffset;
        const KvVector2 apart = CcXY(centre) - CcXY(at);
        const float d = std::sqrt(apart.LengthSquared());
        const float reach = mCylinder2DRadius + other.mCylinder2DRadius;
        // The comparisons are strict: circles that just touch, or a cylinder standing exactly on
        // the other's top, do not overlap.
        overlap =
            d < reach && centre.z < at.z + other.mCylinder2DHeight && at.z < centre.z + mCylinder2DHeight;
        if (overlap && resolve) {
            // When both axes fall on the same spot there is no direction to part them and d may be
            // zero, so +y is used and the division is skipped.
            KvVector2 away(0.0f, 1.0f);
            if (std::fabs(apart.x) > 1e-6f || std::fabs(apart.y) > 1e-6f) {
                away = apart * (1.0f / d);
            }
            // With reach 2 and d 1.5 the push is 0.505, which leaves the axes 2.005 apart, so a
            // repeated test finds no overlap.
            const KvVector2 push = away * (reach - d + 0.005f);
            centre.x += push.x;
            centre.y += push.y;
        }
    } else if (mCollision2DKind == kCollisionCylinder && other.mCollision2DKind == kCollisionBox) {
        overlap = other.CylinderAgainstBoxes(mCylinder2DRadius, mCylinder2DHeight, centre, from, resolve);
    } else if (mCollision2DKind == kCollisionBox && other.mCollision2DKind == kCollisionBox) {
        // Box against box answers only yes or no: `position` stays as it was, even with `resolve`.
        return mBox.OverlapsOriented(GetWorldOrientation(), GetWorldPosition(), other.mBox,
                                     other.GetWorldOrientation(), other.GetWorldPosition());
    } else if (mCollision2DKind == kCollisionBox && other.mCollision2DKind == kCollisionCylinder) {
        // The other's cylinder stands at this controller's proposed position and meets this
        // controller's own boxes where they are now.
        overlap =
            CylinderAgainstBoxes(other.mCylinder2DRadius, other.mCylinder2DHeight, centre, from, resolve);
    }
    // `centre` carries the collision offset, so it is taken off again before the pushed position
    // is handed back.
    if (overlap && resolve) {
        position = centre - mCollisionOffset;
    }
    return overlap;
}

// Tests a cylinder against the controller's own box, or against each part's box when it has parts.
// `centre` is carried from box to box, so a push from one is already in force for the next.
bool KvSimController::CylinderAgainstBoxes(float radius, float height, KvVector3& centre,
                                           const KvVector3& previous, bool resolve) {
    if (mParts.GetCount() == 0) {
        return CcCylinderAgainstBox(mBox, GetWorldOrientation(), GetWorldPosition(), radius, height, centre,
                                    previous, resolve);
    }
    const bool placed = WorldObjectPlaces();
    bool struck = false;
    for (const Part& part : mParts) {
        if (!part.mNode) {
            continue;
        }
        KvVector3 at = part.mNode->GetLocalPosition();
        KvQuaternion orientation = part.mNode->GetLocalOrientation();
        if (placed) {
            // The node's placement is carried out through the object, as in TestParts. Position
            // and orientation must both be carried, or the corners would be built from two
            // different spaces.
            at = CcRotate(mWorldObject->GetWorldOrientation(), at) + mWorldObject->GetWorldPosition();
            orientation.MultiplyInPlace(mWorldObject->GetWorldOrientation());
        }
        // The call stands left of `|| struck` so that it runs for each part. The other way round,
        // the first hit would skip the remaining boxes and their pushes.
        struck =
            CcCylinderAgainstBox(part.mBox, orientation, at, radius, height, centre, previous, resolve) ||
            struck;
    }
    return struck;
}
