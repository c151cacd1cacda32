/*
 * Prepares a collision face for queries in the xy plane and answers them. Set derives the z range,
 * three edge lines and a side flag per edge from the face's corners; ContainsPoint2D needs just
 * those lines and flags, while HeightAt and the edge part of CrossesSegment go back to the source
 * face.
 */
#include "world/primitives/floor_triangle.h"

#include <algorithm>

#include "foundation/maths/intersection_2d.h"

void KvFloorTriangle::Set(const KvCollisionFace* face, uint16_t faceIndex) {
    mSourceFace = face;
    mFaceIndex = faceIndex;
    if (!face || !face->mVertices[0] || !face->mVertices[1] || !face->mVertices[2]) {
        return;
    }
    const KvVector3& v0 = *face->mVertices[0];
    const KvVector3& v1 = *face->mVertices[1];
    const KvVector3& v2 = *face->mVertices[2];
    mMaxZ = std::max(v0.z, std::max(v1.z, v2.z));
    mMinZ = std::min(v0.z, std::min(v1.z, v2.z));
    const KvVector2 corners[3] = {XY(v0), XY(v1), XY(v2)};
    for (int k = 0; k < 3; ++k) {
        mEdges[k] = KvLine2D::Through(corners[k], corners[(k + 1) % 3]);
        // Corner k + 2 is the one opposite edge k, so the side it lies on is the inner side.
        // Recording that side makes the containment test independent of the corners' winding.
        mInside[k] = mEdges[k].Evaluate(corners[(k + 2) % 3]) >= 0.0f ? 1 : 0;
    }
}

bool KvFloorTriangle::ContainsPoint2D(const KvVector2& p) const {
    for (int k = 0; k < 3; ++k) {
        const float d = mEdges[k].Evaluate(p);
        if ((d < 0.0f && mInside[k] == 1) || (d > 0.0f && mInside[k] == 0)) {
            return false;
        }
    }
    return true;
}

float KvFloorTriangle::HeightAt(float x, float y) const {
    if (!mSourceFace || !mSourceFace->mPlane || mSourceFace->mPlane->c == 0.0f) {
        return -FLT_MAX;
    }
    const KvPlane& n = *mSourceFace->mPlane;
    // Solves a*x + b*y + c*z + d = 0 for z. With a = -8, b = 0, c = 16, d = 0, the point (2, 1)
    // gives 16 / 16 = 1.
    return -(n.a * x + n.b * y + n.d) / n.c;
}

bool KvFloorTriangle::CrossesSegment(const KvVector2& a, const KvVector2& b, KvVector2& point) const {
    const KvVector2 middle((a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f);
    // Tested first because a segment wholly inside the triangle crosses no edge.
    if (ContainsPoint2D(middle)) {
        point = middle;
        return true;
    }
    if (!mSourceFace || !mSourceFace->mVertices[0] || !mSourceFace->mVertices[1] ||
        !mSourceFace->mVertices[2]) {
        return false;
    }
    for (int k = 0; k < 3; ++k) {
        const KvVector2 e0 = XY(*mSourceFace->mVertices[k]);
        const KvVector2 e1 = XY(*mSourceFace->mVertices[(k + 1) % 3]);
        KvVector2 hit;
        float t = 0.0f;
        // Edges are tried in index order, so with two crossings the point is not necessarily the
        // one nearer to a.
        if (IntersectSegments2D(a, b, e0, e1, hit, t) == 1) {
            point = hit;
            return true;
        }
    }
    return false;
}

void KvFloorTriangle::Write(KvBinaryWriter& out) const {
    out.WriteU16(mFaceIndex);
    out.WriteF32(mMaxZ);
    out.WriteF32(mMinZ);
    out.WriteU32(mMeshFlags);
    for (const KvLine2D& edge : mEdges) {
        WriteLine2D(out, edge);
    }
    for (uint8_t inside : mInside) {
        out.WriteU8(inside);
    }
}

// The source face, use count and query stamp keep their values. ContainsPoint2D works straight
// after reading; HeightAt needs the face set again.
void KvFloorTriangle::Read(KvBinaryReader& in) {
    mFaceIndex = in.ReadU16();
    mMaxZ = in.ReadF32();
    mMinZ = in.ReadF32();
    mMeshFlags = in.ReadU32();
    for (KvLine2D& edge : mEdges) {
        ReadLine2D(in, edge);
    }
    for (uint8_t& inside : mInside) {
        inside = in.ReadU8();
    }
}
