/*
 * Implements a light that throws a rectangular picture in one of three modes: perspective from an
 * eye point, parallel along an axis, or radial around the eye. UpdateWorld turns the local vectors
 * into world ones and rebuilds the planes that IsSphereOutside tests. Texture coordinates need an
 * order of calls: PrepareForObject brings the world values into an object's space, in radial mode
 * PrepareTriangle then sets up a frame for each triangle, and TexCoordAt reads the results. Two
 * stream layouts put the projector's fields behind those of the base light.
 */
#include "render/lights/projector_light.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/models/model_cache.h"
#include "render/renderer/renderer.h"

namespace {

KvVector3 ProjectorNormalized(KvVector3 v) {
    return v.Normalize();
}

} // namespace

KvProjectorLight::KvProjectorLight() {
    mKind = kProjector;
    // RebuildPlanes leaves the planes alone in radial mode, so they need a defined value from the
    // start.
    for (KvPlane& plane : mPlanes) {
        plane = KvPlane(0.0f, 0.0f, 1.0f, 0.0f);
    }
}

bool KvProjectorLight::Read(KvBinaryReader& in) {
    if (!KvLight::Read(in)) {
        return false;
    }
    // Taken after the light's part, so that a logged offset points at the projector's own fields.
    // These are assigned before the check, so a failed read leaves the object partly overwritten.
    const size_t start = in.Position();
    mMode = in.ReadU32();
    mCullBackFaces = in.ReadU32();
    mLimitDistance = in.ReadU32();
    mStreamFlag = in.ReadU32();
    mReserved = in.ReadF32();
    mWidth = in.ReadF32();
    mHeight = in.ReadF32();
    mNearDistance = in.ReadF32();
    mFarDistance = in.ReadF32();
    if (in.Failed()) {
        KvLog("KvProjectorLight::Read: damaged projector in ", in.Source(), " at offset ",
              std::to_string(start));
        return false;
    }
    return true;
}

bool KvProjectorLight::Write(KvBinaryWriter& out) const {
    KvLight::Write(out);
    out.WriteU32(mMode);
    out.WriteU32(mCullBackFaces);
    out.WriteU32(mLimitDistance);
    out.WriteU32(mStreamFlag);
    out.WriteF32(mReserved);
    out.WriteF32(mWidth);
    out.WriteF32(mHeight);
    out.WriteF32(mNearDistance);
    out.WriteF32(mFarDistance);
    return true;
}

bool KvProjectorLight::ReadModelLight(KvBinaryReader& in, uint32_t /*unused1*/, uint32_t /*unused2*/) {
    return ReadModelLightFrom(in, gKvRenderer ? gKvRenderer->GetModelCache() : nullptr);
}

bool KvProjectorLight::ReadModelLightFrom(KvBinaryReader& in, KvModelCache* cache) {
    if (!KvLight::ReadModelLightFrom(in, cache)) {
        return false;
    }
    const size_t start = in.Position();
    mMode = in.ReadU32();
    mCullBackFaces = in.ReadU32();
    mLimitDistance = in.ReadU32();
    mStreamFlag = in.ReadU32();
    mReserved = in.ReadF32();
    mWidth = in.ReadF32();
    mHeight = in.ReadF32();
    // The string is read to move past it and then thrown away. This layout has no near or far
    // distance either, so both keep their earlier values.
    KvString dropped;
    ReadKvString(in, dropped);
    if (in.Failed()) {
        KvLog("KvProjectorLight::ReadModelLight: damaged projector in ", in.Source(), " at offset ",
              std::to_string(start));
        return false;
    }
    return true;
}

bool KvProjectorLight::WriteModelLight(KvBinaryWriter& out) const {
    KvLight::WriteModelLight(out);
    out.WriteU32(mMode);
    out.WriteU32(mCullBackFaces);
    out.WriteU32(mLimitDistance);
    out.WriteU32(mStreamFlag);
    out.WriteF32(mReserved);
    out.WriteF32(mWidth);
    out.WriteF32(mHeight);
    // ReadModelLightFrom expects a string here, so one must be written although none was kept.
    WriteKvString(out, KvString(""));
    return true;
}

void KvProjectorLight::UpdateWorld() {
    KvLight::UpdateWorld();
    const KvMatrix33& r = mWorldRotation;
    const KvVector3& p = mWorldPosition;
    // Points the projector along its own x axis. Directions are turned only, while the origin and
    // the eye below are also moved by the position.
    mWorldDirection = r.Column(0);
    mWorldY = r.Column(1);
    mWorldZ = r.Column(2);
    KvVector3 turned;
    mWorldOrigin = KvVector3::Add(Matrix33TimesVector3(turned, r, mLocalOrigin), p);
    Matrix33TimesVector3(mWorldProjectionDirection, r, mLocalProjectionDirection);
    Matrix33TimesVector3(mWorldUp, r, mLocalUp);
    Matrix33TimesVector3(mWorldRight, r, mLocalRight);
    mWorldEye = KvVector3::Add(Matrix33TimesVector3(turned, r, mLocalEye), p);
    RebuildPlanes();
}

void KvProjectorLight::RebuildPlanes() {
    const KvVector3& o = mWorldOrigin;
    const KvVector3& dir = mWorldProjectionDirection;
    const KvVector3& e = mWorldEye;
    const float hw = mWidth * 0.5f;
    const float hh = mHeight * 0.5f;
    if (mMode == kPerspective) {
        const KvVector3& u = mWorldUp;
        const KvVector3& rt = mWorldRight;
        // Middles of the rectangle's four edges. Each side plane below holds one edge and the eye,
        // so the planes open out from the eye.
        const KvVector3 left = o - hw * rt;
        const KvVector3 right = o + hw * rt;
        const KvVector3 top = o + hh * u;
        const KvVector3 bottom = o - hh * u;
        mPlanes[0] =
            KvPlaneFromNormalAndPoint(ProjectorNormalized(KvCross(ProjectorNormalized(left - e), u)), left);
        mPlanes[1] =
            KvPlaneFromNormalAndPoint(ProjectorNormalized(KvCross(u, ProjectorNormalized(right - e))), right);
        mPlanes[2] =
            KvPlaneFromNormalAndPoint(ProjectorNormalized(KvCross(ProjectorNormalized(top - e), rt)), top);
        mPlanes[3] = KvPlaneFromNormalAndPoint(
            ProjectorNormalized(KvCross(rt, ProjectorNormalized(bottom - e))), bottom);
    } else if (mMode == kParallel) {
        const KvVector3 f = ProjectorNormalized(o - e);
        // Not normalised again: their length is the sine between the axis and the light's Y.
        const KvVector3 s = KvCross(f, mWorldY);
        const KvVector3 t = KvCross(s, f);
        // With the axis at 30 degrees to Y the normals have length 0.5, so distances to these four
        // planes come out halved and a sphere is rejected later than its true distance would ask.
        mPlanes[0] = KvPlaneFromNormalAndPoint(s, o - hw * mWorldZ);
        mPlanes[1] = KvPlaneFromNormalAndPoint(-s, o + hw * mWorldZ);
        mPlanes[2] = KvPlaneFromNormalAndPoint(-t, o + hh * mWorldY);
        mPlanes[3] = KvPlaneFromNormalAndPoint(t, o - hh * mWorldY);
    } else {
        return;
    }
    // The near and far planes face each other: with 0.01 and 100, a point 50 along a unit
    // direction lies 49.99 and 50 on their positive sides.
    mPlanes[4] = KvPlaneFromNormalAndPoint(dir, e + mNearDistance * dir);
    mPlanes[5] = KvPlaneFromNormalAndPoint(-dir, e + mFarDistance * dir);
}

float KvProjectorLight::AttenuationAt(const KvVector3& point) const {
    const float strength = mDiffuseScale * mIntensity;
    switch (mMode) {
    case kPerspective:
    case kRadial:
        // Falls off with plain distance, not its square, and from the light's position, not the
        // eye: strength 1 at distance 4 gives 0.25.
        return KvSafeQuotient(strength, FastSqrt(DistanceSquaredVector3(mWorldPosition, point)));
    case kParallel:
        return strength;
    default:
        return 0.0f;
    }
}

bool KvProjectorLight::IsSphereOutside(const KvVector3& center, float radius) const {
    if (mMode == kPerspective || mMode == kParallel) {
        for (const KvPlane& plane : mPlanes) {
            // The margin is twice the radius: with radius 1, a centre 1.5 behind a plane does not
            // count as outside and one 2 behind does.
            if (plane.SignedDistance(center) <= -2.0f * radius) {
                return true;
            }
        }
        return false;
    }
    if (mMode == kRadial) {
        const float s = FastSqrt(DistanceSquaredVector3(mWorldEye, center));
        // Width and height serve as distances here, and the larger decides: with 2, 3 and radius 1
        // a sphere is out beyond 4. If s is NaN the second comparison fails and the sphere is
        // kept.
        return !(s <= mWidth + radius) && s > mHeight + radius;
    }
    return false;
}

void KvProjectorLight::PrepareForObject(const KvVector3& position, const KvMatrix33& rotation, float scale) {
    // Multiplying with the vector on the left applies the transpose, which undoes the object's
    // turn.
    Vector3TimesMatrix33(mObjectDirection, mWorldDirection, rotation);
    Vector3TimesMatrix33(mObjectY, mWorldY, rotation);
    Vector3TimesMatrix33(mObjectZ, mWorldZ, rotation);
    Vector3TimesMatrix33(mObjectProjectionDirection, mWorldProjectionDirection, rotation);
    Vector3TimesMatrix33(mObjectUp, mWorldUp, rotation);
    mObjectRight = KvCross(mObjectUp, mObjectProjectionDirection);
    // The light's own scale carries its points over, the object's its sizes.
    const float own = mWorldScale;
    const auto carry = [&](KvVector3& out, const KvVector3& world) {
        Vector3TimesMatrix33(out, KvVector3::Subtract(world, position), rotation);
        out = KvVector3(KvSafeQuotient(out.x, own), KvSafeQuotient(out.y, own), KvSafeQuotient(out.z, own));
    };
    carry(mObjectOrigin, mWorldOrigin);
    carry(mObjectEye, mWorldEye);
    mObjectWidth = KvSafeQuotient(mWidth, scale);
    mObjectHeight = KvSafeQuotient(mHeight, scale);
}

KvVector2 KvProjectorLight::TexCoordAt(const KvVector3& point) const {
    const KvVector3& o = mObjectOrigin;
    const KvVector3& e = mObjectEye;
    if (mMode == kPerspective) {
        const KvVector3 ray = point - e;
        const float along = KvDot(ray, mObjectProjectionDirection);
        // A point beside the eye has no ray to the rectangle: it stays where it is.
        const float t = along != 0.0f ? KvDot(o - e, mObjectProjectionDirection) / along : 1.0f;
        // The point is slid along its ray onto the rectangle's plane. At the right edge x is 1 and
        // so is the first coordinate; at the top edge y is 1 and the second coordinate is 0, as it
        // runs downwards.
        const KvVector3 offset = (e + t * ray) - o;
        const float x = KvSafeQuotient(KvDot(offset, mObjectRight), mWidth * 0.5f);
        const float y = KvSafeQuotient(KvDot(offset, mObjectUp), mHeight * 0.5f);
        return {0.5f + 0.5f * x, 1.0f - (0.5f + 0.5f * y)};
    }
    if (mMode == kParallel) {
        const KvVector3 q = point - e;
        const KvVector3 a = o - e;
        const float xa = KvDot(mObjectDirection, a);
        const float xq = KvDot(mObjectDirection, q);
        // Takes out the slant of the line from eye to origin: for a point on that line, q = k·a,
        // both differences vanish and the result is the centre (0.5, 0.5).
        const float x =
            KvSafeQuotient(KvDot(mObjectZ, q) - KvSafeQuotient(KvDot(mObjectZ, a) * xq, xa), mObjectWidth);
        const float y =
            KvSafeQuotient(KvDot(mObjectY, q) - KvSafeQuotient(KvDot(mObjectY, a) * xq, xa), mObjectHeight);
        return {x + 0.5f, 1.0f - (y + 0.5f)};
    }
    if (mMode == kRadial) {
        const KvVector3 rel = point - mRadialPoint;
        return {1.0f - (0.5f + KvSafeQuotient(-KvDot(rel, mRadialSideB), mObjectWidth)),
                0.5f + KvSafeQuotient(-KvDot(rel, mRadialSideA), mObjectHeight)};
    }
    return {0.0f, 0.0f};
}

bool KvProjectorLight::PrepareTriangle(const KvVector3& normal, const KvVector3& v0, const KvVector3& v1,
                                       const KvVector3& v2) {
    // A true result means that the triangle is rejected, and then the two side vectors keep their
    // former values.
    if (mMode != kRadial) {
        return false;
    }
    const KvVector3& e = mObjectEye;
    const KvVector3 n = KvCross(v1 - v0, v2 - v0);
    const float nn = n.LengthSquared();
    KvVector3 c = v0;
    if (nn > 0.0f && std::isfinite(nn)) {
        // Foot of the perpendicular from the eye to the triangle's plane. n is not of unit length,
        // hence the division by its square: for n = (0, 0, 4) and an eye 3 above, 12 / 16 · 4 = 3.
        // A triangle without area keeps v0.
        c = e - (KvDot(e - v0, n) / nn) * n;
    }
    KvVector3 a = c - e;
    // An eye within 0.01 of that point on each axis gives no usable direction, so the reversed
    // normal stands in.
    if (!(std::fabs(a.x) > 0.01f || std::fabs(a.y) > 0.01f || std::fabs(a.z) > 0.01f)) {
        a = -normal;
    }
    a.Normalize();
    mRadialPoint = c;
    mRadialAxis = a;
    if (mCullBackFaces == 1 && KvDot(normal, a) > 0.0f) {
        return true;
    }
    if (mLimitDistance == 1 && (c - e).Length() > mWidth / 2.0f) {
        return true;
    }
    // The largest component of the axis goes into the pair that is used, so b cannot shrink to
    // zero before it is normalised. It depends on the axis alone, which gives triangles of one
    // plane the same frame.
    KvVector3 b = std::fabs(a.z) <= std::max(std::fabs(a.x), std::fabs(a.y)) ? KvVector3(a.y, -a.x, 0.0f)
                                                                             : KvVector3(0.0f, a.z, -a.y);
    b.Normalize();
    mRadialSideB = b;
    mRadialSideA = ProjectorNormalized(KvCross(b, a));
    return false;
}
