#pragma once

#include <cstdint>

#include "foundation/maths/plane.h"
#include "foundation/maths/ray.h"
#include "foundation/maths/sphere.h"
#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"
#include "world/render/world_object.h"

class KvCamera;
class KvWorldRoom;

// A screen area in pixels; the default one is empty (every min above every max).
class KvScreenRect {
public:
    KvScreenRect();
    KvScreenRect(float minX, float maxX, float minY, float maxY)
        : mMinX(minX), mMaxX(maxX), mMinY(minY), mMaxY(maxY) {}
    KvScreenRect(const KvScreenRect& other) = default;
    KvScreenRect& operator=(const KvScreenRect& other) = default;
    virtual ~KvScreenRect() = default;

    // False, and this left alone, when the two do not overlap (touching counts).
    bool Intersect(const KvScreenRect& other);
    // The plain union.
    void Extend(const KvScreenRect& other);

    float mMinX;
    float mMaxX;
    float mMinY;
    float mMaxY;
};

// The opening between two rooms: a quad whose plane's normal points from room A into room B.
class KvWorldPortal : public KvRenderPortal {
public:
    KvWorldPortal();
    virtual ~KvWorldPortal() = default;
    KvWorldPortal(const KvWorldPortal&) = delete;
    KvWorldPortal& operator=(const KvWorldPortal&) = delete;

    // Room A unless the given room is room A; a room the portal does not link gets room A.
    KvWorldRoom* GetOtherRoom(const KvWorldRoom* room) const;
    // Whether the eye at the camera may look through the portal from that room.
    bool IsFacing(const KvCamera& camera, const KvWorldRoom* fromRoom) const;
    // For a point already on the plane; a point on an edge plane counts as inside.
    bool ContainsPoint(const KvVector3& point) const;
    // The corners set: the plane through corners 0, 1, 2 and the four edge planes.
    void SetCorners(const KvVector3 corners[4]);
    void BuildEdgePlanes();
    void ComputeBoundingSphere();
    bool IntersectRay(const KvRay& ray, KvVector3& point, float& t) const;
    bool SphereTouches(const KvVector3& centre, float radius, KvVector3& nearest, float& distance) const;
    bool SweepSphere(const KvVector3& origin, float radius, const KvVector3& direction, KvVector3& point,
                     float& t) const;
    void NearestPoint(const KvVector3& point, KvVector3& out) const;

    KvString mName;
    KvPlane mPlane{0.0f, 0.0f, 1.0f, 0.0f};
    KvVector3 mCorners[4];
    KvScreenRect mScreenRect;
    uint32_t mInTraversal = 0;
    KvWorldRoom* mRoomA = nullptr;
    KvWorldRoom* mRoomB = nullptr;
    KvSphere mBoundingSphere;
    KvPlane mEdgePlanes[4] = {{0.0f, 0.0f, 1.0f, 0.0f},
                              {0.0f, 0.0f, 1.0f, 0.0f},
                              {0.0f, 0.0f, 1.0f, 0.0f},
                              {0.0f, 0.0f, 1.0f, 0.0f}};
    float mProjectedPoints[8][4] = {};
    uint32_t mClippedCount = 0;
    KvVector3 mClippedOutline[8];
    int32_t mRectStamp = -1;
    uint8_t mVisible = 0;
    // Not owned.
    void* mModel = nullptr;
};
