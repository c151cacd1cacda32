/*
 * Films a followed figure from a standing camera that turns to keep the figure's eyes in view, and
 * jumps to a new place at most about 8 from them when a cut is due. UpdateCinema decides each
 * frame whether to cut, then sets field of view, place and direction; CutCinema searches for the
 * new place and hands back camera and room only when it succeeds. They share mNeedCut,
 * mLastCutTime and mShot: a wanted cut stays pending until the shortest gap has passed, and the
 * last kind shown decides where the next search starts.
 */
#include <cmath>

#include "simulation/camera/sim_camera.h"
#include "simulation/oru_sim_controller.h"
#include "world/rooms/sim_portal.h"
#include "world/rooms/sim_room.h"

namespace {

// Compared with squared distances, so a cut is wanted beyond 15 or within 1 of the eyes.
constexpr float kFarCut2 = 225.0f;
constexpr float kNearCut2 = 1.0f;
constexpr float kLongestShot = 10.0f;
constexpr float kShortestGap = 1.0f;
constexpr float kShotDistance = 8.0f;
constexpr float kPortalShotDistance = 7.95f;
constexpr float kNearestBlock = 1.3f;
constexpr float kWallGap = 0.3f;
constexpr float kNearFov2 = 25.0f;
constexpr float kFarFov2 = 225.0f;
constexpr uint32_t kSightMode = 0x818;
constexpr uint32_t kShotMode = 0x210;
constexpr uint32_t kClearanceMode = 0x10;
constexpr float kRootHalf = 0.70710677f;
const KvVector3 kCinemaUp(0.0f, 0.0f, 1.0f);
const KvVector3 kCinemaFallbackUp(0.0f, -1.0f, 0.0f);

// A zero vector comes back unchanged rather than being divided by its length.
KvVector3 CinemaUnit(const KvVector3& v) {
    const float length2 = v.LengthSquared();
    return length2 > 0.0f ? v * (1.0f / std::sqrt(length2)) : v;
}

// The direction the camera of a shot kind looks along; it stands 8 back along it from the eye.
KvVector3 CinemaShotDirection(int32_t kind, const KvVector3& b) {
    KvVector3 d = b;
    // Kinds 3 and 4 are kinds 1 and 2 with the slope mirrored, which puts the camera slightly
    // below the eyes instead of above.
    if (kind == 3 || kind == 4) {
        d.z = -d.z;
    }
    // Kinds 1 and 3 turn the direction 45 degrees one way about the vertical, 2 and 4 the other
    // way. With b near (-1, 0, 0), kind 1 looks along (-0.707, -0.707), so the camera stands at
    // +5.66, +5.66 from the eyes.
    switch (kind) {
    case 1:
    case 3:
        return {(d.x - d.y) * kRootHalf, (d.x + d.y) * kRootHalf, d.z};
    case 2:
    case 4:
        return {(d.x + d.y) * kRootHalf, (d.y - d.x) * kRootHalf, d.z};
    case 5:
        return -kCinemaUp;
    default:
        return d;
    }
}

KvSimRoom* CinemaOtherRoom(const KvSimPortal* portal, const KvSimRoom* room) {
    return portal->mRoomA == room ? portal->mRoomB : portal->mRoomA;
}

} // namespace

void SimCamera::UpdateCinema(OruSimController& followed, ISimHuman& human) {
    const KvVector3 eye = human.GetEyePoint();
    const KvVector3 start = mPosition;
    const float t = GameTime() - mLastCutTime;
    const KvVector3 toEye = eye - start;
    const float d2 = toEye.LengthSquared();
    if (d2 > kFarCut2 || d2 < kNearCut2) {
        mNeedCut = 1;
    }
    if (!mNeedCut && t > kLongestShot) {
        mNeedCut = 1;
    }
    const KvVector3 u = CinemaUnit(toEye);
    // The sight test is skipped when a cut is already wanted. That also covers an eye exactly at
    // the camera, where u would be a zero direction.
    if (!mNeedCut && mRoom) {
        KvRayHitInfo hit;
        if (mRoom->CastRay(KvRay(start, u), hit, std::sqrt(d2), &followed, kSightMode, 0, 0)) {
            mNeedCut = 1;
        }
    }
    KvVector3 camera = start;
    KvSimRoom* room = mRoom;
    bool smooth = true;
    // Within a second of the last cut the wish is only remembered in mNeedCut, even if its cause
    // goes away meanwhile.
    if (mNeedCut && t > kShortestGap) {
        // A failed search leaves camera and room as they were, so the old shot goes on.
        smooth = !CutCinema(followed, human, eye, u, camera, room);
    }
    // From 5 to 15 away the field of view falls linearly in the squared distance to half its
    // value. At 8 away, (64 - 25) / 200 = 0.195 of that drop is taken.
    const float fov = d2 < kNearFov2 ? kCinemaFov
                                     : kCinemaFov - (kCinemaFov - kCinemaFov * 0.5f) * (d2 - kNearFov2) /
                                                        (kFarFov2 - kNearFov2);
    mFov = mTargetFov = fov;
    KvVector3 target = human.GetEyePoint();
    if (smooth) {
        const KvVector3 delta = target - mLastLookTarget;
        const float q = delta.LengthSquared();
        if (q < 2.0f && t * t < q) {
            target = target + delta * (t * t / q);
        }
    }
    mRoom = room;
    mLastLookTarget = target;
    mPosition = camera;
    mDirection = mViewAxis = CinemaUnit(target - camera);
    // Looking straight up or down is parallel to the usual up vector, which then could not fix the
    // camera's roll.
    const bool vertical = std::fabs(mDirection.x) <= 1e-6f && std::fabs(mDirection.y) <= 1e-6f;
    mUp = vertical ? kCinemaFallbackUp : kCinemaUp;
}

bool SimCamera::CutCinema(OruSimController& followed, ISimHuman& human, const KvVector3& eye,
                          const KvVector3& toEye, KvVector3& camera, KvSimRoom*& room) {
    // Flag and time are set before the search, so a failed search also waits out the shortest gap
    // before the next one.
    mNeedCut = 0;
    mLastCutTime = GameTime();
    const KvVector3 facing = followed.GetFacingDirection();
    const KvVector3 b = CinemaUnit(KvVector3(-facing.x, -facing.y, -0.003f));
    KvSimRoom* viewRoom = human.GetViewPointRoom();
    // After kind 4 this gives 5, which the modulo 5 in the loop turns into 0. The overhead kind 5
    // is therefore reached only as the sixth trial, when the other five are blocked.
    int32_t k = (mShot + 1) % 6;
    if (viewRoom && viewRoom->IsOutdoor()) {
        // Outdoors only the starting kind is replaced; later trials can still arrive at 3 or 4.
        k = k == 3 ? 1 : (k == 4 ? 2 : k);
    }
    if (!viewRoom) {
        return false;
    }
    for (int32_t trial = 0; trial < 6; ++trial) {
        const int32_t kind = trial < 5 ? (k + trial) % 5 : 5;
        const KvVector3 d = CinemaShotDirection(kind, b);
        KvVector3 c = eye - d * kShotDistance;
        KvSimRoom* candidateRoom = viewRoom;
        KvRayHitInfo hit;
        if (viewRoom->CastRay(KvRay(eye, -d), hit, kShotDistance, &followed, kShotMode, 0, 0)) {
            if (hit.mDistance < kNearestBlock) {
                continue;
            }
            // The camera is pulled back from the wall towards the eyes.
            c = hit.mPoint + d * kWallGap;
            candidateRoom = hit.mRoom ? hit.mRoom : viewRoom;
        } else {
            // With nothing in the way, the portals crossed by the ray are followed one by one to
            // learn which room the camera ends up in.
            const KvSimPortal* last = nullptr;
            for (int32_t i = 0; i < hit.mList.GetCount(); ++i) {
                if (const KvSimPortal* portal = hit.mList[i].mPortal) {
                    last = portal;
                    if (KvSimRoom* beyond = CinemaOtherRoom(portal, candidateRoom)) {
                        candidateRoom = beyond;
                    }
                }
            }
            if (candidateRoom != viewRoom && last) {
                const KvVector3 nearer = eye - d * kPortalShotDistance;
                // A product of at least 0 means that the point 7.95 away is still on the eyes'
                // side of the last portal. With the portal 7.97 away, the camera at 8 would stand
                // just behind it, so the nearer point and the room before the portal are taken.
                if (last->mPlane.SignedDistance(nearer) * last->mPlane.SignedDistance(eye) >= 0.0f) {
                    c = nearer;
                    if (KvSimRoom* other = CinemaOtherRoom(last, candidateRoom)) {
                        candidateRoom = other;
                    }
                }
            }
        }
        mShot = kind;
        KvHitInfo touch;
        // A very short sweep tests the room for the camera's radius of 0.3; on a touch the camera
        // is set off along the surface normal by that radius.
        if (candidateRoom && candidateRoom->SweepSphere(c + toEye * 0.01f, c, kWallGap, touch, &followed,
                                                        kClearanceMode, 0, 0)) {
            c = touch.mPoint + touch.mNormal * kWallGap;
        }
        camera = c;
        room = candidateRoom;
        return true;
    }
    return false;
}
