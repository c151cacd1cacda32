#include <cfloat>
#include <cmath>

#include "foundation/maths/intersection.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/random.h"
#include "foundation/system/perf_timer_set.h"
#include "world/primitives/collision_face.h"
#include "world/rooms/sim_room.h"
#include "world/rooms/voxel_contents.h"
#include "world/scene/sim_settings.h"

namespace {

constexpr float kPortalStepPast = 0.002f;

bool QueryFinite(const KvVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

KvSimRoom* OtherRoom(const KvSimPortal* portal, const KvSimRoom* room) {
    return portal->mRoomA == room ? portal->mRoomB : portal->mRoomA;
}

// The voxel of the group that holds a hit point, worked out once for each point the walk asks
// about: a hit found early is asked about in every voxel up to its own.
class HitVoxel {
public:
    bool Holds(const KvPartitionGroup& group, const KvVector3& point, const KvVoxel* voxel) {
        if (!mKnown || !(point == mPoint)) {
            mPoint = point;
            mVoxel = group.ContainsPoint(point) ? group.VoxelAt(point) : nullptr;
            mKnown = true;
        }
        return mVoxel && mVoxel == voxel;
    }

private:
    KvVector3 mPoint;
    const KvVoxel* mVoxel = nullptr;
    bool mKnown = false;
};

// The walk's points are finite, so this is fmin without its call.
float LowerOf(float a, float b) {
    return a < b ? a : b;
}

// A voxel of the walk ahead of the one being tested, the lowest z of the ray in it, and how far
// the ray has come where it enters.
struct PendingVoxel {
    KvVoxel* mVoxel = nullptr;
    float mLow = 0.0f;
    float mEntry = 0.0f;
};

// How many voxels the walk runs ahead of its tests. A voxel's line is asked for when the walk
// reaches it, its face slots two voxels before its tests and its triangles one before, so a ray
// waits on memory a few times a room instead of a few times a voxel.
constexpr int32_t kWalkAhead = 3;

class VoxelLookAhead {
public:
    VoxelLookAhead(KvVoxelIterator it, const KvVoxelTriangle* triangles, uint32_t behind)
        : mIt(it), mBehind(behind) {
        Fill();
        // The first voxels have had no steps of their own to be asked for in.
        for (int32_t n = 0; n < mCount; ++n) {
            PrefetchLists(mRing[n]);
        }
        if (mCount > 0) {
            PrefetchTriangles(mRing[0], triangles, mBehind);
        }
    }

    bool Empty() const { return mCount == 0; }
    // Voxels the ray enters beyond `nearest`, the nearest hit so far, are not asked for: the walk
    // ends in the voxel of that hit, before them.
    PendingVoxel Take(const KvVoxelTriangle* triangles, float nearest) {
        const PendingVoxel taken = mRing[mFirst];
        mFirst = (mFirst + 1) % kRing;
        --mCount;
        Fill();
        if (mCount >= 2 && mRing[(mFirst + 1) % kRing].mEntry <= nearest) {
            PrefetchLists(mRing[(mFirst + 1) % kRing]);
        }
        if (mCount >= 1 && mRing[mFirst].mEntry <= nearest) {
            PrefetchTriangles(mRing[mFirst], triangles, mBehind);
        }
        return taken;
    }

private:
    static constexpr int32_t kRing = kWalkAhead + 1;

    void Fill() {
        for (; mCount < kWalkAhead && mIt.Current(); mIt.Advance()) {
            mRing[(mFirst + mCount) % kRing] =
                PendingVoxel{mIt.Current(), LowerOf(mIt.CurrentPoint().z, mIt.NextPoint().z), mExit};
            mExit = mIt.Travelled();
            ++mCount;
        }
    }
    static void PrefetchLists(const PendingVoxel& pending) {
        const KvVoxel& voxel = *pending.mVoxel;
        if (voxel.mFaces.GetCount() > 0 && pending.mLow <= voxel.mTop) {
            __builtin_prefetch(voxel.mSlots);
        }
        if (voxel.mPortals.GetCount() > 0) {
            __builtin_prefetch(voxel.mPortals.begin());
        }
    }
    // Faces the ray meets from behind are never read, so their lines are not asked for.
    static void PrefetchTriangles(const PendingVoxel& pending, const KvVoxelTriangle* triangles,
                                  uint32_t behind) {
        const KvVoxel& voxel = *pending.mVoxel;
        if (pending.mLow > voxel.mTop) {
            return;
        }
        for (int32_t n = 0; n < voxel.mFaces.GetCount(); ++n) {
            const uint32_t slot = voxel.mSlots[n];
            if (((behind >> (slot >> kVoxelSlotFacingShift)) & 1u) == 0) {
                __builtin_prefetch(&triangles[slot & kVoxelSlotIndexMask]);
            }
        }
    }

    KvVoxelIterator mIt;
    uint32_t mBehind = 0;
    // Where the voxel last filled in is left; the first voxel counts as entered at once.
    float mExit = -FLT_MAX;
    PendingVoxel mRing[kRing];
    int32_t mFirst = 0;
    int32_t mCount = 0;
};

// Where one room's ray walk left off: ended with a result, or crossed into another room.
struct RayStep {
    bool mDone = true;
    bool mFound = false;
    KvSimRoom* mNext = nullptr;
    KvVector3 mStart;
};

RayStep WalkRay(KvSimRoom& room, const KvVector3& start, const KvVector3& direction, const KvVector3& origin,
                KvRayHitInfo& hit, float maxLength, const KvVoxelOccupant* ignored, uint32_t mode,
                uint32_t ignoreMask, uint32_t recordMask) {
    RayStep step;
    const KvPartitionGroup* group = room.mPartition.get();
    if (!group || !group->IsBuilt()) {
        return step;
    }
    const uint32_t roomValue = room.mId;
    KvVoxelTriangle* const triangles = group->GetTriangles();
    const bool testControllers = (mode & kQuerySkipControllers) != kQuerySkipControllers;
    const KvRay ray(origin, direction);
    HitVoxel hitVoxel;
    VoxelLookAhead walk(group->IterateSegment(KvRay(start, direction), origin, maxLength), triangles,
                        RayBehindFacingCodes(direction, mode));
    while (!walk.Empty()) {
        const PendingVoxel pending = walk.Take(triangles, hit.mDistance);
        KvVoxel& voxel = *pending.mVoxel;
        if (pending.mLow <= voxel.mTop) {
            KvVoxelFaceHit candidate;
            candidate.mDistance = maxLength;
            const bool faceHit = RayTestVoxelFaces(voxel, triangles, roomValue, direction, candidate,
                                                   hit.mList, origin, mode, ignoreMask, recordMask);
            hit.mHitCount += candidate.mHitCount;
            if (faceHit && candidate.mDistance < hit.mDistance) {
                hit.mKind = 0;
                hit.mNormal = hit.mWorldNormal = candidate.mNormal;
                hit.mPoint = hit.mWorldPoint = candidate.mPoint;
                hit.mDistance = candidate.mDistance;
                hit.mFace = candidate.mFace;
                hit.mRoom = &room;
                hit.mController = nullptr;
                hit.mControllerResult = 0;
                step.mFound = true;
            }
        }
        // Most voxels a ray crosses hold no occupant and no portal: no calls for them.
        if (testControllers && voxel.mControllers.mLast &&
            RayTestVoxelControllers(voxel, ray, maxLength, hit, ignored, &room, mode, ignoreMask,
                                    recordMask)) {
            step.mFound = true;
        }
        KvVector3 crossing;
        KvSimPortal* portal = voxel.mPortals.GetCount() > 0
                                  ? RayTestVoxelPortals(voxel, ray, room.mPortals, crossing)
                                  : nullptr;
        if (portal && group->VoxelAt(crossing) == &voxel) {
            const bool holds = hit.mFace || hit.mController;
            if (DistanceSquaredVector3(crossing, origin) >
                hit.mDistance * hit.mDistance * direction.LengthSquared()) {
                step.mFound = holds;
                return step;
            }
            KvSimRoom* next = OtherRoom(portal, &room);
            if (!hit.mFirstPortal) {
                hit.mFirstPortal = portal;
            }
            if (mode & kQueryRecordPortals) {
                hit.mList.Add(KvHitListEntry{KvVector3(), crossing, 0.0f, nullptr, 0, portal});
            }
            if (!next) {
                step.mFound = holds;
                return step;
            }
            step.mDone = false;
            step.mNext = next;
            step.mStart = crossing + direction * kPortalStepPast;
            return step;
        }
        if (portal) {
            portal->mQueryStamp = 0;
        }
        if (hit.mFace || hit.mController) {
            if (hitVoxel.Holds(*group, hit.mWorldPoint, &voxel)) {
                step.mFound = true;
                return step;
            }
            // The voxel that holds the point tests the occupant again. A face is not: the record
            // keeps its hit, a second test could not beat it, and a counted face would count twice.
            if (hit.mController) {
                --hit.mController->mQueryStamp;
            }
        }
    }
    return step;
}

} // namespace

KvVector3 KvSimRoom::EntryPoint(const KvVector3& origin, const KvVector3& direction) const {
    if (mBounds.ContainsPoint(origin)) {
        return origin;
    }
    float tNear = 0.0f;
    float tFar = 0.0f;
    // A box behind the origin is not met by the ray.
    if (IntersectRayBox(origin, direction, mBounds, tNear, tFar) && tNear >= 0.0f) {
        return origin + direction * tNear;
    }
    return origin;
}

bool KvSimRoom::CastRay(const KvRay& ray, KvRayHitInfo& hit, float maxLength, const KvVoxelOccupant* ignored,
                        uint32_t mode, uint32_t ignoreMask, uint32_t recordMask) {
    gKvVoxelQueryStamps.Next();
    hit.mDistance = maxLength;
    hit.mController = nullptr;
    hit.mFace = nullptr;
    hit.mFirstPortal = nullptr;
    hit.mHitCount = 0;
    hit.mRoom = this;
    if (!QueryFinite(ray.mOrigin) || !QueryFinite(ray.mDirection) || std::isnan(maxLength)) {
        return false;
    }
    bool found = false;
    KvSimRoom* room = this;
    KvVector3 start = EntryPoint(ray.mOrigin, ray.mDirection);
    // Each portal is crossed at most once a query (its stamp stays), so this ends.
    for (;;) {
        const RayStep step = WalkRay(*room, start, ray.mDirection, ray.mOrigin, hit, maxLength, ignored, mode,
                                     ignoreMask, recordMask);
        found = found || step.mFound;
        if (step.mDone) {
            return found;
        }
        room = step.mNext;
        start = step.mStart;
    }
}

bool KvSimRoom::SweepSphere(const KvVector3& from, const KvVector3& to, float radius, KvHitInfo& hit,
                            const KvVoxelOccupant* ignored, uint32_t mode, uint32_t ignoreMask,
                            uint32_t recordMask) {
    gKvVoxelQueryStamps.Next();
    hit.mRoom = this;
    hit.mController = nullptr;
    hit.mFace = nullptr;
    hit.mFirstPortal = nullptr;
    if (!QueryFinite(from) || !QueryFinite(to) || !std::isfinite(radius)) {
        hit.mDistance = 0.0f;
        return false;
    }
    const float length = FastSqrt(DistanceSquaredVector3(from, to));
    hit.mDistance = length;
    if (length == 0.0f) {
        return false;
    }
    const KvVector3 direction = (to - from) * (1.0f / length);
    const bool planeMode = length > radius;
    hit.mDistance = length + radius;
    const KvVector3 start = EntryPoint(from, direction);
    return SweepWalk(start, to, radius, direction, from, hit, ignored, planeMode, mode, ignoreMask,
                     recordMask);
}

bool KvSimRoom::SweepWalk(const KvVector3& start, const KvVector3& end, float radius,
                          const KvVector3& direction, const KvVector3& from, KvHitInfo& hit,
                          const KvVoxelOccupant* ignored, bool planeMode, uint32_t mode, uint32_t ignoreMask,
                          uint32_t recordMask) {
    if (!mPartition || !mPartition->IsBuilt()) {
        return false;
    }
    KvBoundingBox box;
    box.ExtendByPoint(start);
    box.ExtendByPoint(end);
    box.Inflate(KvVector3(radius, radius, radius));
    const bool testControllers = (mode & kQuerySkipControllers) != kQuerySkipControllers;
    bool found = false;
    for (KvVoxelIterator it = mPartition->IterateBox(box.mMin, box.mMax); it.Current(); it.Advance()) {
        KvVoxel& voxel = *it.Current();
        KvVoxelFaceHit candidate;
        candidate.mDistance = hit.mDistance;
        if (SweepTestVoxelFaces(voxel, mPartition->GetTriangles(), mId, start, end, radius, candidate,
                                hit.mList, planeMode, mode, ignoreMask, recordMask)) {
            hit.mNormal = candidate.mNormal;
            hit.mPoint = candidate.mPoint;
            hit.mDistance = candidate.mDistance;
            hit.mController = nullptr;
            hit.mFace = candidate.mFace;
            hit.mRoom = this;
            found = true;
        }
        if (testControllers &&
            SweepTestVoxelControllers(voxel, start, end, radius, hit.mDistance, hit, ignored, planeMode, this,
                                      mode, ignoreMask, recordMask)) {
            found = true;
        }
        KvVector3 crossing;
        KvSimPortal* portal =
            SweepTestVoxelPortals(voxel, start, end, radius, planeMode ? 1.0f : 0.0f, mPortals, crossing);
        if (!portal) {
            continue;
        }
        if (mPartition->VoxelAt(crossing) != &voxel) {
            portal->mQueryStamp = 0;
            continue;
        }
        if (DistanceSquaredVector3(crossing, from) > hit.mDistance * hit.mDistance) {
            continue;
        }
        if (!hit.mFirstPortal) {
            hit.mFirstPortal = portal;
        }
        if (mode & kQueryRecordPortals) {
            hit.mList.Add(KvHitListEntry{KvVector3(), crossing, 0.0f, nullptr, 0, portal});
        }
        KvSimRoom* next = OtherRoom(portal, this);
        if (next && next->SweepWalk(crossing + direction * (radius + kPortalStepPast), end, radius, direction,
                                    from, hit, ignored, planeMode, mode, ignoreMask, 0)) {
            found = true;
        } else if (found &&
                   portal->mPlane.SignedDistance(from) * portal->mPlane.SignedDistance(hit.mPoint) >= 0.0f) {
            hit.mRoom = this;
        }
    }
    return found;
}

bool KvSimRoom::TestRay(const KvRay& ray, float length, KvSimPortal*& portal) {
    gKvVoxelQueryStamps.Next();
    portal = nullptr;
    if (!mPartition || !mPartition->IsBuilt() || !QueryFinite(ray.mOrigin) || !QueryFinite(ray.mDirection) ||
        std::isnan(length)) {
        return false;
    }
    const KvVector3 start = EntryPoint(ray.mOrigin, ray.mDirection);
    const float limit = length * length * ray.mDirection.LengthSquared();
    for (KvVoxelIterator it = mPartition->IterateSegment(KvRay(start, ray.mDirection), ray.mOrigin, length);
         it.Current(); it.Advance()) {
        KvVector3 crossing;
        KvSimPortal* found = RayTestVoxelPortals(*it.Current(), ray, mPortals, crossing);
        if (!found) {
            continue;
        }
        if (mPartition->VoxelAt(crossing) == it.Current() &&
            DistanceSquaredVector3(crossing, ray.mOrigin) <= limit) {
            portal = found;
            return true;
        }
        found->mQueryStamp = 0;
    }
    return false;
}

void KvSimRoom::LinkController(KvVoxelOccupant* controller) {
    KvBoundingBox box;
    KvVector3 base;
    float radius = 0.0f;
    float height = 0.0f;
    const KvVoxelLinkShape shape = controller->GetVoxelLinkShape(box, base, radius, height);
    if (shape == KvVoxelLinkShape::kNone) {
        return;
    }
    LinkIntoVoxels(controller, shape, box, base, radius, height, true);
}

void KvSimRoom::LinkIntoVoxels(KvVoxelOccupant* controller, KvVoxelLinkShape shape, const KvBoundingBox& box,
                               const KvVector3& base, float radius, float height, bool gatherRooms) {
    if (!mPartition || !mPartition->IsBuilt()) {
        return;
    }
    // Reused by every call: linking runs for every moving occupant every frame.
    static KvArray<KvSimRoom*> beyond(8);
    if (gatherRooms) {
        beyond.SetSize(0);
    }
    KvVoxelIterator it = shape == KvVoxelLinkShape::kCylinder
                             ? mPartition->IterateCylinder(base, height, radius)
                             : mPartition->IterateBox(box.mMin, box.mMax);
    for (; it.Current(); it.Advance()) {
        KvVoxel& voxel = *it.Current();
        KvPartitionGroup::LinkControllerToVoxel(voxel, controller);
        if (!gatherRooms) {
            continue;
        }
        for (uint16_t index : voxel.mPortals) {
            if (index >= mPortals.GetCount()) {
                continue;
            }
            KvSimRoom* other = OtherRoom(mPortals[index], this);
            // A portal back into this room would link the occupant twice into the same voxels.
            bool known = other == nullptr || other == this;
            for (int32_t n = 0; !known && n < beyond.GetCount(); ++n) {
                known = beyond[n] == other;
            }
            if (!known) {
                beyond.Add(other);
            }
        }
    }
    if (!gatherRooms) {
        return;
    }
    // Linking further rooms must not clear the list being walked.
    const int32_t count = beyond.GetCount();
    for (int32_t n = 0; n < count; ++n) {
        beyond[n]->LinkIntoVoxels(controller, shape, box, base, radius, height, false);
    }
}

void KvSimRoom::BuildRayCostRays(int32_t rayCount, KvArray<KvRay>& rays) const {
    rays.SetSize(0);
    const int32_t floors = mObjects.mFloors.GetCount();
    if (floors == 0) {
        return;
    }
    // A generator of its own with the fixed seed: the same rays every time, and nobody else's
    // sequence is disturbed.
    KvRandom random(0xF3A2FE59u);
    const KvSimSettings& settings = KvSimSettings::Get();
    const int32_t count = rayCount > 1 ? rayCount : 1;
    const int32_t per = rayCount / floors > 1 ? rayCount / floors : 1;
    if (!rays.SetSize(count)) {
        rays.SetSize(0);
        return;
    }
    for (int32_t n = 0; n < count; ++n) {
        const int32_t index = n / per < floors ? n / per : floors - 1;
        const KvCollisionFace* face = mObjects.mFloors[index].mSourceFace;
        float a = random.NextUnit();
        float b = random.NextUnit();
        if (a + b > 1.0f) {
            a = 1.0f - a;
            b = 1.0f - b;
        }
        KvVector3 origin;
        if (face && face->mVertices[0] && face->mVertices[1] && face->mVertices[2]) {
            origin = *face->mVertices[2] * b + *face->mVertices[1] * a + *face->mVertices[0] * (1.0f - a - b);
        }
        origin.z += settings.mEyeHeight;
        rays[n].mOrigin = origin;
    }
    for (int32_t n = 0; n < count; ++n) {
        const float pitch = random.RangeFloat(-kPi / 4.0f, kPi / 4.0f);
        const float yaw = random.RangeFloat(0.0f, kPi);
        KvQuaternion turn;
        QuaternionMultiply(turn, KvQuaternion(settings.mUpAxis, yaw),
                           KvQuaternion(settings.mSideAxis, pitch));
        KvVector3 direction;
        turn.RotateVector(direction, settings.mXAxis);
        direction.Normalize();
        rays[n].mDirection = direction;
    }
}

void KvSimRoom::MeasureRayCost(int32_t rayCount, double& milliseconds) {
    KvArray<KvRay> rays(64);
    BuildRayCostRays(rayCount, rays);
    if (rays.GetCount() == 0) {
        return;
    }
    KvPerfTimerSet timers;
    timers.Initialize(1);
    KvRayHitInfo hit;
    timers.Start(0);
    for (const KvRay& ray : rays) {
        CastRay(ray, hit, FLT_MAX, nullptr, 32, 0, 0);
    }
    timers.Stop(0);
    const KvPerfTimer& timer = timers.GetTimer(0);
    milliseconds = timer.mSamples > 0 ? timer.mTotalMilliseconds / timer.mSamples : 0.0;
}
