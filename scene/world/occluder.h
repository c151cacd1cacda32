#pragma once

#include <cstdint>

#include "foundation/containers/array.h"
#include "foundation/maths/plane.h"
#include "foundation/maths/sphere.h"
#include "foundation/maths/vector.h"
#include "render/camera/camera.h"

class KvSceneObject;

// An invisible shape of a room that hides what lies wholly behind it. When it works for a camera
// it builds its own plane and one plane through the eye and each edge, and the camera culls by
// them: a point is hidden when it lies on the positive side of every plane.
class KvOccluder : public KvCullVolume {
public:
    enum Kind : uint32_t { kPolygon = 0, kRectangle = 1, kTaper = 2 };
    static constexpr int32_t kUnstamped = -16777216;

    KvOccluder(uint32_t kind, uint16_t id);
    ~KvOccluder() override = default;
    KvOccluder(const KvOccluder&) = delete;
    KvOccluder& operator=(const KvOccluder&) = delete;

    // Stores its answer in the working switch, except for a disabled occluder, which leaves it.
    virtual bool IsWorkingFor(const KvCamera& camera) = 0;
    bool ContainsSphere(const float sphere[4]) const;
    bool ContainsBox(const KvVector3 corners[8]) const;
    bool ContainsQuad(const KvVector3 corners[4]) const;
    // Builds the cull planes for the eye; the eye ends on the negative side of plane 0.
    virtual bool Activate(const KvCamera& camera) = 0;
    // Sizes the plane array for the shape.
    virtual void Prepare() = 0;

    // The camera's view of the occluder as a cull volume.
    bool IsSphereOutside(const KvSphere& sphere) const override;
    bool AreCornersOutside(const KvVector3 corners[8]) const override { return ContainsBox(corners); }

    void SetDistanceRule(uint8_t test, uint8_t mode, float distance);
    // Grows or shrinks the planes; new ones are (0, 0, 1, 0). False, logged, and the array as it
    // was when it cannot grow.
    bool SetPlaneCount(int32_t count);

    uint32_t mKind;
    uint16_t mId;
    uint8_t mEnabled = 1;
    uint8_t mWorking = 1;
    int32_t mPassStamp = kUnstamped;
    uint8_t mDistanceTest = 0;
    uint8_t mDistanceMode = 0;
    float mDistance = 0.0f;
    float mDistanceSquared = 0.0f;
    // From the model cache, not owned; drawn by the room while the occluder works.
    KvSceneObject* mModel = nullptr;
    KvArray<KvPlane> mPlanes{1};

protected:
    // The outline's corners in order, and the plane of the face (facing either way).
    bool TestDistance(const KvCamera& camera, const KvPlane& face, const KvVector3* corners, int32_t count);
    void BuildPlanes(const KvVector3& eye, const KvPlane& face, const KvVector3* corners, int32_t count);
    bool ContainsPoints(const KvVector3* points, int count) const;
};

// A fixed polygon.
class KvPolygonOccluder : public KvOccluder {
public:
    explicit KvPolygonOccluder(uint16_t id);
    bool IsWorkingFor(const KvCamera& camera) override;
    bool Activate(const KvCamera& camera) override;
    // The plane array for the vertices, and the plane through the first three.
    void Prepare() override;

    uint8_t mOneSided = 0;
    KvPlane mPlane{0.0f, 0.0f, 1.0f, 0.0f};
    KvArray<KvVector3> mVertices{1};
};

// A trapezoid standing on its bottom edge and turned about its axis to face the eye; the
// rectangle is the trapezoid with equal edges.
class KvTaperOccluder : public KvOccluder {
public:
    explicit KvTaperOccluder(uint16_t id, uint32_t kind = kTaper);
    bool IsWorkingFor(const KvCamera& camera) override;
    bool Activate(const KvCamera& camera) override;
    void Prepare() override { SetPlaneCount(5); }
    // The four corners turned to the eye.
    void ComputeCorners(const KvVector3& eye, KvVector3 corners[4]) const;

    KvVector3 mCentre;
    // Not normalised: the top edge is at centre + height x axis.
    KvVector3 mAxis;
    float mTopHalfWidth = 0.0f;
    float mBottomHalfWidth = 0.0f;
    float mHeight = 0.0f;
};

class KvRectOccluder : public KvTaperOccluder {
public:
    explicit KvRectOccluder(uint16_t id) : KvTaperOccluder(id, kRectangle) {}
    void SetHalfWidth(float halfWidth) {
        mTopHalfWidth = halfWidth;
        mBottomHalfWidth = halfWidth;
    }
};
