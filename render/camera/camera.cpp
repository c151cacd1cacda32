/*
 * Turns a camera's placement and lens values into the view, projection and screen matrices and six
 * inward-facing clip planes, then uses them for culling, projecting points and feeding the
 * renderer. UpdateWorld derives all of that state, so it has to run after a change to the
 * transform, lens or viewport and before ApplyToRenderer, the cull tests or ProjectToScreen. A
 * tree walk shares the plane flags between CullSphereRetiring, which switches planes off for the
 * nodes below, and RestoreClipPlanes, which switches them on again. Sorted drawing goes through a
 * queue the camera only points to, and active lights form a stack.
 */
#include "render/camera/camera.h"

#include <cmath>
#include <cstring>
#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/lights/light.h"
#include "render/lights/light_mgr.h"
#include "render/materials/material.h"
#include "render/renderer/renderer.h"
#include "render/renderer/sorted_draw_queue.h"

namespace {

// Takes its argument by value, so normalising leaves the caller's vector as it was.
KvVector3 CameraNormalized(KvVector3 v) {
    return v.Normalize();
}

// With a unit normal this is the signed distance from the plane, positive on the side the normal
// points to: plane (0, 0, 1, -2) and a point at z = 5 give 3.
float CameraPlaneDotOf(const KvPlane& plane, const KvVector3& p) {
    return plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d;
}

// d is chosen so that the given point itself evaluates to zero in CameraPlaneDotOf.
KvPlane CameraPlaneThrough(const KvVector3& normal, const KvVector3& point) {
    return {normal.x, normal.y, normal.z, -KvVector3::Dot(normal, point)};
}

// The plane through `origin` holding both directions, its normal turned towards `inside`.
KvPlane CameraSidePlane(const KvVector3& origin, const KvVector3& along, const KvVector3& edge,
                        const KvVector3& inside) {
    // The cross product is perpendicular to both directions, but its sign depends on their order,
    // so the test below turns it to face inside. The cull tests rely on every plane facing
    // inwards.
    KvVector3 n = CameraNormalized(KvVector3::Cross(along, edge));
    if (KvVector3::Dot(n, inside) < 0.0f) {
        n = n.Negated();
    }
    return CameraPlaneThrough(n, origin);
}

// S = A x B with both as stored arrays: S[i][j] = sum over k of A[i][k] B[k][j].
KvMatrix44 CameraMultiply(const KvMatrix44& a, const KvMatrix44& b) {
    KvMatrix44 s;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                sum += a.m[i * 4 + k] * b.m[k * 4 + j];
            }
            s.m[i * 4 + j] = sum;
        }
    }
    return s;
}

// UpdateWorld fills in only the entries that are not zero, so the matrices have to start cleared.
KvMatrix44 CameraZero() {
    KvMatrix44 m;
    for (float& f : m.m) {
        f = 0.0f;
    }
    return m;
}

// Needed beside the comparisons in Read because a NaN passes a test such as "not equal to zero".
bool CameraUsable(float value) {
    return std::isfinite(value);
}

} // namespace

// The planes are placeholders until the first UpdateWorld. Cull volume slots start as null, which
// the cull tests skip. The queue is a global one, so cameras share it unless given another.
KvCamera::KvCamera() : mSortedQueue(&gKvSortedDrawQueue) {
    for (uint8_t& active : mPlaneActive) {
        active = 1;
    }
    for (int i = 0; i < mPlaneCount; ++i) {
        mPlanes[i] = KvPlane(0.0f, 0.0f, 1.0f, 0.0f);
    }
    mCullVolumes.resize(kCullVolumeSlots, nullptr);
}

// Reads in the order Write uses. The camera's values go into locals first, so a stream that fails
// part way leaves these members untouched, though the base object has been read by then. Unusable
// lens values do not fail the read: they are logged and the old ones stay.
bool KvCamera::Read(KvBinaryReader& in) {
    if (!KvTransformObject::Read(in)) {
        return false;
    }
    const size_t start = in.Position();
    const uint8_t flag = in.ReadU8();
    const uint32_t mode = in.ReadU32();
    KvVector3 up;
    KvVector3 forward;
    ReadVector3(in, up);
    ReadVector3(in, forward);
    const float fieldOfView = in.ReadF32();
    const float aspect = in.ReadF32();
    const float nearClip = in.ReadF32();
    const float farClip = in.ReadF32();
    KvRect viewport;
    viewport.mLeft = in.ReadF32();
    viewport.mRight = in.ReadF32();
    viewport.mTop = in.ReadF32();
    viewport.mBottom = in.ReadF32();
    const uint32_t userValue = in.ReadU32();
    if (in.Failed()) {
        KvLog("KvCamera::Read: damaged camera in ", in.Source(), " at offset ", std::to_string(start));
        return false;
    }
    mSorted = flag;
    mProjectionMode = mode;
    mLocalUp = up;
    mLocalForward = forward;
    // The two are taken or refused as a pair, so a good field of view beside a zero aspect is
    // dropped too. UpdateWorld divides by the aspect and by extents that come from the field of
    // view.
    if (fieldOfView != 0.0f && aspect != 0.0f && CameraUsable(fieldOfView) && CameraUsable(aspect)) {
        mFieldOfView = fieldOfView;
        mAspect = aspect;
    } else {
        KvLog("KvCamera::Read: field of view ", fieldOfView, " and aspect ", aspect, " in ", in.Source(),
              " at offset ", std::to_string(start), " cannot be used, the camera keeps ", mFieldOfView,
              " and ", mAspect);
    }
    // Equal distances would make farClip - nearClip zero in UpdateWorld, and a far distance of 1
    // would do the same to farClip - 1.
    if (farClip != nearClip && farClip != 1.0f && CameraUsable(nearClip) && CameraUsable(farClip)) {
        mNearClip = nearClip;
        mFarClip = farClip;
    } else {
        KvLog("KvCamera::Read: clip distances ", nearClip, " and ", farClip, " in ", in.Source(),
              " at offset ", std::to_string(start), " cannot be used, the camera keeps ", mNearClip, " and ",
              mFarClip);
    }
    mViewport = viewport;
    mUserValue = userValue;
    return true;
}

// The order and widths must match Read exactly, since nothing in the stream names the fields.
bool KvCamera::Write(KvBinaryWriter& out) const {
    KvTransformObject::Write(out);
    out.WriteU8(mSorted);
    out.WriteU32(mProjectionMode);
    WriteVector3(out, mLocalUp);
    WriteVector3(out, mLocalForward);
    out.WriteF32(mFieldOfView);
    out.WriteF32(mAspect);
    out.WriteF32(mNearClip);
    out.WriteF32(mFarClip);
    out.WriteF32(mViewport.mLeft);
    out.WriteF32(mViewport.mRight);
    out.WriteF32(mViewport.mTop);
    out.WriteF32(mViewport.mBottom);
    out.WriteU32(mUserValue);
    return true;
}

// Works in order: the base transform, the viewing axes, the two camera matrices, the projection,
// the viewport centre and last the planes, each step using the results before it. Without a usable
// direction and up vector it returns before changing any of these, with only the base transform
// updated.
void KvCamera::UpdateWorld() {
    KvTransformObject::UpdateWorld();
    const KvVector3& p = mWorldPosition;
    KvVector3 turned;
    Matrix33TimesVector3(turned, mWorldRotation, mLocalForward);
    const KvVector3 look = KvVector3::Add(p, KvVector3::Scale(mWorldScale, turned));
    KvVector3 worldUp;
    Matrix33TimesVector3(worldUp, mWorldRotation, mLocalUp);
    const KvVector3 toLook = KvVector3::Subtract(look, p);
    const float lookSq = toLook.LengthSquared();
    KvVector3 d = CameraNormalized(toLook);
    // Removes the part of the up vector that lies along the view, leaving it square to d: d = (1,
    // 0, 0) and up = (0.6, 0, 0.8) give (0, 0, 0.8). An up vector parallel to the view leaves
    // nothing.
    const KvVector3 u = KvVector3::Subtract(worldUp, KvVector3::Scale(KvVector3::Dot(d, worldUp), d));
    // The checks on this length and on lookSq are written as negated comparisons because a NaN
    // compares false and so is caught as well.
    const float upSq = u.LengthSquared();
    // Normalising a zero vector would put NaN into every matrix; the last good frame is kept.
    if (!(lookSq > 0.0f) || !(upSq > 1e-12f) || !std::isfinite(lookSq) || !std::isfinite(upSq)) {
        // The flag keeps a camera that stays degenerate from logging on every update.
        if (!mDegenerateLogged) {
            KvLog("KvCamera::UpdateWorld: camera \"", mName,
                  "\" has no viewing direction or up vector, it keeps its previous view");
            mDegenerateLogged = true;
        }
        return;
    }
    mLookPoint = look;
    mWorldUp = worldUp;
    // One unit ahead whatever the world scale, unlike mLookPoint, so extents measured at this
    // point are those at distance one.
    mAheadPoint = KvVector3::Add(p, d);
    mDirection = CameraNormalized(d);
    mUp = CameraNormalized(u);
    // Looking along +x with z up, this gives (0, -1, 0).
    mRightAxis = CameraNormalized(KvVector3::Cross(mDirection, mUp));
    const KvVector3& r = mRightAxis;
    const KvVector3& up = mUp;
    const KvVector3& dir = mDirection;

    KvMatrix44& v = mViewMatrix;
    // Laid out for a row vector times the matrix: the axes stand in columns and the translation in
    // m[12] to m[14]. A camera at (10, 0, 0) looking along +x has m[14] = -10, so a point at x =
    // 15 gets depth 5.
    v.m[0] = r.x, v.m[1] = up.x, v.m[2] = dir.x, v.m[3] = 0.0f;
    v.m[4] = r.y, v.m[5] = up.y, v.m[6] = dir.y, v.m[7] = 0.0f;
    v.m[8] = r.z, v.m[9] = up.z, v.m[10] = dir.z, v.m[11] = 0.0f;
    v.m[12] = -KvVector3::Dot(p, r), v.m[13] = -KvVector3::Dot(p, up), v.m[14] = -KvVector3::Dot(p, dir);
    v.m[15] = 1.0f;

    // The column form: rows right, up and direction with their translations.
    const KvVector3 c = CameraNormalized(KvVector3::Cross(dir, up));
    KvMatrix44& cm = mCameraMatrix;
    cm.m[0] = c.x, cm.m[1] = c.y, cm.m[2] = c.z, cm.m[3] = -KvVector3::Dot(c, p);
    cm.m[4] = up.x, cm.m[5] = up.y, cm.m[6] = up.z, cm.m[7] = -KvVector3::Dot(up, p);
    cm.m[8] = dir.x, cm.m[9] = dir.y, cm.m[10] = dir.z, cm.m[11] = -KvVector3::Dot(dir, p);
    cm.m[12] = 0.0f, cm.m[13] = 0.0f, cm.m[14] = 0.0f, cm.m[15] = 1.0f;

    // mAheadPoint is one unit along the view, so this comes to 1 apart from rounding.
    mProjectionDistance = KvVector3::Dot(KvVector3::Subtract(p, mAheadPoint), dir.Negated());
    const float dist = mProjectionDistance;
    const float nearClip = mNearClip;
    const float farClip = mFarClip;
    // Two separate matrices: `first` goes only into mScreenMatrix, while `projection` is the one
    // ApplyToRenderer hands on.
    KvMatrix44 first = CameraZero();
    KvMatrix44 projection = CameraZero();
    if (mProjectionMode == kPerspective) {
        // The field of view is the full horizontal angle in radians. Pi / 2 gives h = 1 and
        // extents of -1 and 1; an aspect of 4/3 then gives a top extent of 0.75.
        const float h = std::tan(mFieldOfView / 2.0f);
        mRightExtent = h;
        mLeftExtent = -h;
        mTopExtent = KvSafeQuotient(h, mAspect);
        mBottomExtent = -mTopExtent;
        const float w = mRightExtent - mLeftExtent;
        const float ht = mTopExtent - mBottomExtent;
        const float z = farClip - nearClip;
        first.m[0] = KvSafeQuotient(2.0f * dist, w);
        first.m[5] = KvSafeQuotient(2.0f * dist, ht);
        first.m[10] = KvSafeQuotient(farClip, farClip - 1.0f);
        first.m[11] = 1.0f;
        first.m[14] = first.m[10];
        projection.m[0] = first.m[0];
        projection.m[5] = first.m[5];
        // Together with m[14], and w taken from the view depth through m[11], this maps near to 0
        // and far to 1. With clip distances 1 and 101 the terms are 1.01 and -1.01: depth 1 gives
        // 0, and depth 101 gives 102 / 101 * 101 - 1.01 = 101 before division, so 1.
        projection.m[10] = KvSafeQuotient(farClip, z);
        projection.m[11] = 1.0f;
        projection.m[14] = -nearClip * KvSafeQuotient(farClip, z);
    } else {
        // Here mFieldOfView is a width in world units and not an angle: 20 with an aspect of 2
        // gives extents of 10 and 5, and scales of 0.1 and 0.2.
        mRightExtent = mFieldOfView / 2.0f;
        mLeftExtent = -mRightExtent;
        mTopExtent = KvSafeQuotient(mFieldOfView / 2.0f, mAspect);
        mBottomExtent = -mTopExtent;
        first.m[0] = KvSafeQuotient(1.0f, mRightExtent);
        first.m[5] = KvSafeQuotient(1.0f, mTopExtent);
        first.m[10] = KvSafeQuotient(-2.0f, farClip - 1.0f);
        first.m[14] = KvSafeQuotient(farClip + 1.0f, farClip - nearClip);
        first.m[15] = 1.0f;
        projection.m[0] = first.m[0];
        projection.m[5] = first.m[5];
        projection.m[10] = KvSafeQuotient(-2.0f, farClip - nearClip);
        projection.m[14] = KvSafeQuotient(nearClip + farClip, farClip - nearClip);
        projection.m[15] = 1.0f;
    }
    mProjectionMatrix = projection;
    // Both factors are in column form, so ProjectToScreen can take each output from one row of the
    // product.
    mScreenMatrix = CameraMultiply(first, mCameraMatrix);

    // Edges at 100 and 740 give a half width of 320 and a centre of 420.
    mHalfWidth = (mViewport.mRight - mViewport.mLeft) / 2.0f;
    mHalfHeight = (mViewport.mBottom - mViewport.mTop) / 2.0f;
    mCenterX = mViewport.mLeft + mHalfWidth;
    mCenterY = mViewport.mTop + mHalfHeight;

    const KvVector3& t = mAheadPoint;
    if (mProjectionMode == kPerspective) {
        const auto edge = [&](const KvVector3& target) {
            return CameraNormalized(KvVector3::Subtract(target, p));
        };
        // The left extent is negative for a usual lens, so subtracting it steps to the right:
        // plane 0 bounds the right side and plane 1 the left, then come top and bottom.
        mPlanes[0] = CameraSidePlane(p, up, edge(t - mLeftExtent * r), dir);
        mPlanes[1] = CameraSidePlane(p, up, edge(t - mRightExtent * r), dir);
        mPlanes[2] = CameraSidePlane(p, r, edge(t + mTopExtent * up), dir);
        mPlanes[3] = CameraSidePlane(p, r, edge(t + mBottomExtent * up), dir);
    } else {
        // The sides are parallel to the view here, so the normals are known and need no turning.
        mPlanes[0] = CameraPlaneThrough(r.Negated(), t - mLeftExtent * r);
        mPlanes[1] = CameraPlaneThrough(r, t - mRightExtent * r);
        mPlanes[2] = CameraPlaneThrough(up.Negated(), t + mTopExtent * up);
        mPlanes[3] = CameraPlaneThrough(up, t + mBottomExtent * up);
    }
    const KvVector3 back = KvVector3::Subtract(p, t);
    // `back` is the reversed view direction and dist is 1, so the point works out as p plus
    // nearClip along the view. The far plane is found the same way and faces back towards the
    // camera.
    mPlanes[4] = CameraPlaneThrough(dir, t + (dist - nearClip) * back);
    mPlanes[5] = CameraPlaneThrough(dir.Negated(), t + (dist - farClip) * back);
}

// Passes on what the last UpdateWorld left and computes nothing itself. Without a renderer it does
// nothing.
void KvCamera::ApplyToRenderer() {
    if (!gKvRenderer) {
        return;
    }
    gKvRenderer->SetViewTransform(mViewMatrix);
    gKvRenderer->SetProjectionTransform(mProjectionMatrix);
    if (KvViewState* view = gKvRenderer->GetViewState()) {
        view->mCameraMatrix = mCameraMatrix;
    }
    gKvRenderer->SetView(&mWorldPosition, &mAheadPoint, &mDirection, &mUp, mLeftExtent, mRightExtent,
                         mTopExtent, mBottomExtent, mNearClip, mFarClip, mViewport);
    if (KvMaterial* material = GetMaterial()) {
        material->ApplyDefaults();
    }
}

// Returns true when the sphere is outside. A plane the sphere lies wholly inside is switched off
// and noted in `retired`, which is only right for nodes contained in this sphere. Planes may be
// retired before a later one culls, so RestoreClipPlanes is needed after either result, and
// `retired` must come in zeroed.
bool KvCamera::CullSphereRetiring(const KvSphere& sphere, uint8_t retired[kMaxPlanes]) {
    const float radius = sphere.mRadius;
    // Below a node inside every plane nothing is left to test: that is what keeps deep trees cheap.
    for (int32_t i = mActivePlaneCount > 0 ? mPlaneCount - 1 : -1; i >= 0; --i) {
        if (!mPlaneActive[i]) {
            continue;
        }
        const float s = CameraPlaneDotOf(mPlanes[i], sphere.mCenter);
        // For a radius of 2, a distance of -2 culls, 2 retires the plane, and 1 leaves it active
        // for the children.
        if (s <= -radius) {
            return true;
        }
        if (s >= radius) {
            mPlaneActive[i] = 0;
            retired[i] = 1;
            --mActivePlaneCount;
        }
    }
    // Volumes are tested even when every plane is retired, and are never retired themselves. The
    // second bound keeps a count larger than the slot list from reading past its end.
    for (int32_t i = 0; i < mCullVolumeCount && i < static_cast<int32_t>(mCullVolumes.size()); ++i) {
        if (mCullVolumes[i] && mCullVolumes[i]->IsSphereOutside(sphere)) {
            return true;
        }
    }
    return false;
}

void KvCamera::RestoreClipPlanes(uint8_t retired[kMaxPlanes]) {
    // Looks at 16 flags as two words to leave quickly when nothing was retired, the array so
    // needing at least 16 bytes. The copy avoids reading bytes through a wider pointer type.
    uint64_t words[2];
    std::memcpy(words, retired, sizeof words);
    if ((words[0] | words[1]) == 0) {
        return;
    }
    for (int32_t i = 0; i < mPlaneCount; ++i) {
        if (retired[i]) {
            // Clearing the flag lets the array be used again and stops a second call from counting
            // the plane twice.
            retired[i] = 0;
            mPlaneActive[i] = 1;
            ++mActivePlaneCount;
        }
    }
}

// The same outside test as CullSphereRetiring without changing any flags. Planes retired by an
// enclosing node are still skipped, so the answer depends on where in the walk it is asked.
bool KvCamera::IsSphereCulled(const KvSphere& sphere) const {
    for (int32_t i = mPlaneCount - 1; i >= 0; --i) {
        if (mPlaneActive[i] && CameraPlaneDotOf(mPlanes[i], sphere.mCenter) <= -sphere.mRadius) {
            return true;
        }
    }
    for (int32_t i = 0; i < mCullVolumeCount && i < static_cast<int32_t>(mCullVolumes.size()); ++i) {
        if (mCullVolumes[i] && mCullVolumes[i]->IsSphereOutside(sphere)) {
            return true;
        }
    }
    return false;
}

// A box is culled only when all eight corners are behind one and the same plane. One that is
// outside through different planes is kept, which costs a draw but never loses something visible.
// A corner exactly on a plane counts as inside.
bool KvCamera::IsBoxCulled(const KvVector3 corners[8]) const {
    for (int32_t i = mPlaneCount - 1; i >= 0; --i) {
        if (!mPlaneActive[i]) {
            continue;
        }
        bool allOutside = true;
        for (int k = 0; k < 8 && allOutside; ++k) {
            allOutside = CameraPlaneDotOf(mPlanes[i], corners[k]) < 0.0f;
        }
        if (allOutside) {
            return true;
        }
    }
    for (int32_t i = 0; i < mCullVolumeCount && i < static_cast<int32_t>(mCullVolumes.size()); ++i) {
        if (mCullVolumes[i] && mCullVolumes[i]->AreCornersOutside(corners)) {
            return true;
        }
    }
    return false;
}

void KvCamera::ProjectToScreen(const KvVector3& point, float out[4]) const {
    const float* m = mScreenMatrix.m;
    const auto row = [&](int i) {
        return m[i * 4] * point.x + m[i * 4 + 1] * point.y + m[i * 4 + 2] * point.z + m[i * 4 + 3];
    };
    // A point in the camera's own plane has no projection: it lands on the centre.
    const float w = KvSafeQuotient(1.0f, row(3));
    out[0] = row(0) * w * mHalfWidth + mCenterX;
    // Negated because screen y grows downwards: with a half height and centre of 240, a projected
    // y of 0.5 lands at 120.
    out[1] = -row(1) * w * mHalfHeight + mCenterY;
    const float depth = row(2) * w;
    out[2] = depth < 0.0f ? 0.0f : (depth > 1.0f ? 1.0f : depth);
    out[3] = 1.0f;
}

// Belongs before the frame's draws, as FlushSortedQueue belongs after them; entries queued in
// between are drawn by the flush.
void KvCamera::ResetSortedQueue() {
    if (mSortedQueue) {
        mSortedQueue->Reset();
    }
}

void KvCamera::FlushSortedQueue() {
    if (mSortedQueue) {
        mSortedQueue->Flush(*this);
    }
}

// Returns 0 without queuing when there is no queue, no drawable or a kind above 1; otherwise the
// result is the queue's own.
uint32_t KvCamera::QueueSorted(uint32_t /*unused*/, KvSortedDrawable* drawable, uint32_t drawMode) {
    if (!mSortedQueue || !drawable || drawable->mKind > 1) {
        return 0;
    }
    return mSortedQueue->AddMatrix(*this, drawable, drawable->mTransform, drawMode);
}

// Keeps a plain pointer, so the light must outlive its place on the stack. Null is not pushed, so
// it must not be paired with a PopLight, which would take off an earlier light.
void KvCamera::PushLight(KvLight* light) {
    if (!light) {
        return;
    }
    mActiveLights.push_back(light);
    if (KvLightMgr* lights = gKvRenderer ? gKvRenderer->GetLightMgr() : nullptr) {
        lights->SetLightEnabled(*light, true);
    }
}

// Takes off the light pushed last and returns it, or null when the stack is empty. The stack
// shrinks even without a renderer; only the switching off is skipped.
KvLight* KvCamera::PopLight() {
    if (mActiveLights.empty()) {
        return nullptr;
    }
    KvLight* light = mActiveLights.back();
    mActiveLights.pop_back();
    if (KvLightMgr* lights = gKvRenderer ? gKvRenderer->GetLightMgr() : nullptr) {
        lights->SetLightEnabled(*light, false);
    }
    return light;
}
