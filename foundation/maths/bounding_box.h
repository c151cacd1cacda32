#pragma once

#include "foundation/maths/vector.h"

class KvSphere;
struct KvQuaternion;
struct KvMatrix33;

// Axis-aligned box, empty while min > max on some axis. Subclasses override the virtual
// operations, so they stay virtual and in this order.
class KvBoundingBox {
public:
    KvBoundingBox() { KvBoundingBox::Reset(); }
    KvBoundingBox(const KvVector3& a, const KvVector3& b) { KvBoundingBox::SetFromCorners(a, b); }
    KvBoundingBox(const KvBoundingBox& other) : mMin(other.mMin), mMax(other.mMax) {}
    KvBoundingBox& operator=(const KvBoundingBox& other) {
        if (this != &other) {
            mMin = other.mMin;
            mMax = other.mMax;
        }
        return *this;
    }
    virtual ~KvBoundingBox() = default;

    // Adds the other box's min and max as points. An empty box adds nothing: its inverted
    // corners would otherwise grow this box to the whole of space.
    virtual void ExtendByBox(const KvBoundingBox& other);
    virtual void ExtendByPoint(const KvVector3& p);
    virtual void SetFromSphere(const KvSphere& sphere);
    virtual void SetFromCorners(const KvVector3& a, const KvVector3& b);
    // min = +FLT_MAX, max = -FLT_MAX on every axis.
    virtual void Reset();
    virtual void Inflate(const KvVector3& v);
    // Moves the box so its centre is the origin, keeping its size.
    virtual void CenterOnOrigin();

    bool IsEmpty() const { return mMin.x > mMax.x || mMin.y > mMax.y || mMin.z > mMax.z; }
    void GetMinMax(KvVector3& min, KvVector3& max) const {
        min = mMin;
        max = mMax;
    }
    // Corners 0 to 3 go round the bottom face (z = min.z), 4 to 7 round the top in the same
    // order; any other index gives (0, 0, 0).
    KvVector3 GetCorner(int index) const;
    void GetCorners(KvVector3* corners) const;
    void GetBoundingSphere(KvVector3& center, float& radius) const;
    // Faces and corners included.
    bool ContainsPoint(const KvVector3& p) const {
        return p.x >= mMin.x && p.x <= mMax.x && p.y >= mMin.y && p.y <= mMax.y && p.z >= mMin.z &&
               p.z <= mMax.z;
    }
    bool ContainsPointXY(const KvVector3& p) const {
        return p.x >= mMin.x && p.x <= mMax.x && p.y >= mMin.y && p.y <= mMax.y;
    }
    // The axis-aligned bounds of the eight corners turned by q.
    void GetRotated(const KvQuaternion& q, KvBoundingBox& out) const;
    // The axis-aligned bounds of the eight corners taken as M x corner.
    void GetTransformed(const KvMatrix33& m, KvBoundingBox& out) const;
    // Separating-axis test of this box placed by (qA, pA) against `b` placed by (qB, pB), each
    // given in its own frame: world = rotate(q, local) + p. Touching boxes overlap.
    bool OverlapsOriented(const KvQuaternion& qA, const KvVector3& pA, const KvBoundingBox& b,
                          const KvQuaternion& qB, const KvVector3& pB) const;

    KvVector3 mMin;
    KvVector3 mMax;
};

// Min then max, 24 bytes.
KvBinaryReader& ReadBoundingBox(KvBinaryReader& in, KvBoundingBox& box);
KvBinaryWriter& WriteBoundingBox(KvBinaryWriter& out, const KvBoundingBox& box);
