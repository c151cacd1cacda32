#include <cfloat>
#include <cmath>

#include "foundation/maths/intersection.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/random.h"
#include "foundation/system/perf_timer_set.h"
#include "world/primitives/collision_face.h"
#include "world/rooms/face_tree.h"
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

// Where one room's ray walk left off: ended with a result, crossed into another room, or found
// that the face tree's answer could differ from the voxels' and the query must be cast again
// over the voxels alone.
struct RayStep {
    bool mDone = true;
    bool mFound = false;
    bool mRetry = false;
    KvSimRoom* mNext = nullptr;
    KvVector3 mStart;
};

// A portal crossed in the voxel that holds the crossing: the walk ends there or goes on beyond.
RayStep LeaveByPortal(KvSimRoom& room, KvSimPortal* portal, const KvVector3& crossing,
                      const KvVector3& origin, const KvVector3& direction, KvRayHitInfo& hit, uint32_t mode,
                      RayStep step) {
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

// Whether the walk ends in this voxel, which holds its hit.
bool EndsHere(HitVoxel& hitVoxel, const KvPartitionGroup& group, const KvVoxel& voxel, KvRayHitInfo& hit) {
    if (!hit.mFace && !hit.mController) {
        return false;
    }
    if (hitVoxel.Holds(group, hit.mWorldPoint, &voxel)) {
        return true;
    }
    // The voxel that holds the point tests the occupant again. A face is not: the record
    // keeps its hit, a second test could not beat it, and a counted face would count twice.
    if (hit.mController) {
        --hit.mController->mQueryStamp;
    }
    return false;
}

// The walk that tests every voxel's faces as it reaches them.
RayStep WalkRayVoxelFaces(KvSimRoom& room, const KvPartitionGroup* group, const KvVector3& start,
                          const KvVector3& direction, const KvVector3& origin, KvRayHitInfo& hit,
                          float maxLength, const KvVoxelOccupant* ignored, uint32_t mode, uint32_t ignoreMask,
                          uint32_t recordMask) {
    RayStep step;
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
            return LeaveByPortal(room, portal, crossing, origin, direction, hit, mode, step);
        }
        if (portal) {
            portal->mQueryStamp = 0;
        }
        if (EndsHere(hitVoxel, *group, voxel, hit)) {
            step.mFound = true;
            return step;
        }
    }
    return step;
}

// The room's nearest face, taken from its face tree before the walk, which the voxel-by-voxel walk
// would take in some voxel up to the one that holds its point. Until the walk reaches that voxel the
// two walks may hold different hits, so whatever could tell them apart sends the query back to the
// voxels: another occupant or portal the walk meets on the way that the other hit would treat
// otherwise, or a walk that never reaches a voxel listing the face.
struct FaceAhead {
    bool mPending = false;
    uint32_t mTriangle = 0;
    float mDistance = 0.0f;
    // What the ray held when it came into the room.
    float mBefore = 0.0f;
    const KvVoxel* mVoxel = nullptr;
    uint32_t mVoxelIndex = 0;
    float mReach = 0.0f;
    // The voxel's place along the walk: the sum of its indices, each counted the way the ray goes.
    int32_t mOrder = 0;
    int32_t mSign[3] = {1, 1, 1};

    int32_t OrderOf(int32_t i, int32_t j, int32_t k) const {
        return mSign[0] * i + mSign[1] * j + mSign[2] * k;
    }
};

bool VoxelLists(const KvVoxel& voxel, uint32_t triangle) {
    for (int32_t n = 0; n < voxel.mFaces.GetCount(); ++n) {
        if ((voxel.mSlots[n] & kVoxelSlotIndexMask) == triangle) {
            return true;
        }
    }
    return false;
}

// Whether the voxel-by-voxel walk has tested the face by the end of `last` (of the whole walk for
// null): some voxel up to it lists the face and was not passed over above its top.
bool TestedOnTheWay(const KvPartitionGroup& group, const KvVector3& start, const KvVector3& direction,
                    const KvVector3& origin, float maxLength, const KvVoxel* last, uint32_t triangle) {
    for (KvVoxelIterator it = group.IterateSegment(KvRay(start, direction), origin, maxLength); it.Current();
         it.Advance()) {
        const KvVoxel& voxel = *it.Current();
        if (LowerOf(it.CurrentPoint().z, it.NextPoint().z) <= voxel.mTop && VoxelLists(voxel, triangle)) {
            return true;
        }
        if (&voxel == last) {
            return false;
        }
    }
    return false;
}

// An occupant kept out by the face taken ahead, which the other walk, holding a farther hit until it
// tests the face, could take: at the same distance (so it would stay), or with its point in a voxel
// before the face's (so that walk would end there).
class AheadWatch final : public KvRayOccupantWatch {
public:
    AheadWatch(const FaceAhead& ahead, const KvPartitionGroup& group) : mAhead(ahead), mGroup(group) {}

    void Kept(const KvRayHitInfo& hit, float distance, const KvVector3& worldPoint) override {
        if (!mAhead.mPending || hit.mController || !(distance < mAhead.mBefore)) {
            return;
        }
        if (distance == mAhead.mDistance) {
            mDiffers = true;
            return;
        }
        int32_t i = 0;
        int32_t j = 0;
        int32_t k = 0;
        if (mGroup.ContainsPoint(worldPoint) && mGroup.VoxelIndicesAt(worldPoint, i, j, k) &&
            mAhead.OrderOf(i, j, k) < mAhead.mOrder) {
            mDiffers = true;
        }
    }

    bool mDiffers = false;

private:
    const FaceAhead& mAhead;
    const KvPartitionGroup& mGroup;
};

RayStep WalkRayAhead(KvSimRoom& room, const KvPartitionGroup* group, const KvRoomFaceTree& tree,
                     const KvVector3& start, const KvVector3& direction, const KvVector3& origin,
                     KvRayHitInfo& hit, float maxLength, const KvVoxelOccupant* ignored, uint32_t mode,
                     uint32_t ignoreMask, uint32_t recordMask, FaceAhead& ahead) {
    RayStep step;
    step.mFound = ahead.mPending;
    const bool testControllers = (mode & kQuerySkipControllers) != kQuerySkipControllers;
    const KvRay ray(origin, direction);
    HitVoxel hitVoxel;
    AheadWatch watch(ahead, *group);
    RayStep retry;
    retry.mRetry = true;
    KvVoxelIterator it = group->IterateSegment(KvRay(start, direction), origin, maxLength);
    // Only the voxels with occupants or portals are read.
    it.StopPrefetching();
    for (; it.Current(); it.Advance()) {
        KvVoxel& voxel = *it.Current();
        if (ahead.mPending && &voxel == ahead.mVoxel) {
            const float low = LowerOf(it.CurrentPoint().z, it.NextPoint().z);
            if (!(low <= ahead.mReach && tree.SurelyListedAt(ahead.mVoxelIndex, ahead.mTriangle)) &&
                !(low <= voxel.mTop && VoxelLists(voxel, ahead.mTriangle)) &&
                !TestedOnTheWay(*group, start, direction, origin, maxLength, &voxel, ahead.mTriangle)) {
                return retry;
            }
            ahead.mPending = false;
        }
        if (group->GetBusy(it.mI, it.mJ, it.mK) != 0) {
            if (testControllers && voxel.mControllers.mLast) {
                if (RayTestVoxelControllers(voxel, ray, maxLength, hit, ignored, &room, mode, ignoreMask,
                                            recordMask, ahead.mPending ? &watch : nullptr)) {
                    step.mFound = true;
                }
                if (watch.mDiffers) {
                    return retry;
                }
                // Nearer than the face: both walks hold the occupant from here on.
                if (hit.mController) {
                    ahead.mPending = false;
                }
            }
            KvVector3 crossing;
            KvSimPortal* portal = voxel.mPortals.GetCount() > 0
                                      ? RayTestVoxelPortals(voxel, ray, room.mPortals, crossing)
                                      : nullptr;
            if (portal && group->VoxelAt(crossing) == &voxel) {
                if (ahead.mPending) {
                    if (!TestedOnTheWay(*group, start, direction, origin, maxLength, &voxel,
                                        ahead.mTriangle)) {
                        return retry;
                    }
                    ahead.mPending = false;
                }
                return LeaveByPortal(room, portal, crossing, origin, direction, hit, mode, step);
            }
            if (portal) {
                portal->mQueryStamp = 0;
            }
        }
        if (EndsHere(hitVoxel, *group, voxel, hit)) {
            step.mFound = true;
            return step;
        }
    }
    if (ahead.mPending &&
        !TestedOnTheWay(*group, start, direction, origin, maxLength, nullptr, ahead.mTriangle)) {
        return retry;
    }
    return step;
}

RayStep WalkRay(KvSimRoom& room, const KvVector3& start, const KvVector3& direction, const KvVector3& origin,
                KvRayHitInfo& hit, float maxLength, const KvVoxelOccupant* ignored, uint32_t mode,
                uint32_t ignoreMask, uint32_t recordMask, bool useTree) {
    KvPartitionGroup* group = room.mPartition.get();
    if (!group || !group->IsBuilt()) {
        return RayStep();
    }
    const KvRoomFaceTree* tree = useTree ? group->GetFaceTree() : nullptr;
    if (tree) {
        group->PrefetchForRay();
    }
    if (!tree) {
        return WalkRayVoxelFaces(room, group, start, direction, origin, hit, maxLength, ignored, mode,
                                 ignoreMask, recordMask);
    }
    const KvVoxelTriangle* const triangles = group->GetTriangles();
    const KvFaceTreeHit nearest =
        tree->Nearest(origin, direction, maxLength, (mode & kQueryTwoSided) != 0, ignoreMask, triangles);
    // Of faces at the same distance the voxels' order picks one.
    if (nearest.mTied) {
        return WalkRayVoxelFaces(room, group, start, direction, origin, hit, maxLength, ignored, mode,
                                 ignoreMask, recordMask);
    }
    FaceAhead ahead;
    // A face no nearer than what the ray holds changes nothing, in either walk.
    if (nearest.mTriangle >= 0 && nearest.mDistance < hit.mDistance) {
        const KvVector3 point = origin + direction * nearest.mDistance;
        int32_t i = 0;
        int32_t j = 0;
        int32_t k = 0;
        const KvVoxel* holder = group->ContainsPoint(point) ? group->VoxelIndicesAt(point, i, j, k) : nullptr;
        if (!holder) {
            return WalkRayVoxelFaces(room, group, start, direction, origin, hit, maxLength, ignored, mode,
                                     ignoreMask, recordMask);
        }
        ahead.mSign[0] = direction.x > 0.0f ? 1 : -1;
        ahead.mSign[1] = direction.y > 0.0f ? 1 : -1;
        ahead.mSign[2] = direction.z > 0.0f ? 1 : -1;
        ahead.mOrder = ahead.OrderOf(i, j, k);
        ahead.mVoxelIndex = static_cast<uint32_t>((i * group->mCount[1] + j) * group->mCount[2] + k);
        // An occupant's hit brought from the room before ends the other walk where its point lies.
        if (hit.mController && group->ContainsPoint(hit.mWorldPoint) &&
            group->VoxelIndicesAt(hit.mWorldPoint, i, j, k) && ahead.OrderOf(i, j, k) < ahead.mOrder) {
            return WalkRayVoxelFaces(room, group, start, direction, origin, hit, maxLength, ignored, mode,
                                     ignoreMask, recordMask);
        }
        const KvVoxelTriangle& triangle = triangles[nearest.mTriangle];
        ahead.mPending = true;
        ahead.mTriangle = static_cast<uint32_t>(nearest.mTriangle);
        ahead.mDistance = nearest.mDistance;
        ahead.mBefore = hit.mDistance;
        ahead.mVoxel = holder;
        ahead.mReach = nearest.mReach;
        tree->PrefetchListing(ahead.mVoxelIndex, ahead.mTriangle);
        hit.mKind = 0;
        hit.mNormal = hit.mWorldNormal = triangle.mNormal;
        hit.mPoint = hit.mWorldPoint = point;
        hit.mDistance = nearest.mDistance;
        hit.mFace = triangle.mFace;
        hit.mRoom = &room;
        hit.mController = nullptr;
        hit.mControllerResult = 0;
    }
    return WalkRayAhead(room, group, *tree, start, direction, origin, hit, maxLength, ignored, mode,
                        ignoreMask, recordMask, ahead);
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
    // Counted and recorded hits come in the order the voxels list the faces, so only the voxels
    // give them.
    const bool useTree = (mode & (kQueryCountHits | kQueryRecordHits)) == 0;
    // What a cast that strikes nothing leaves as the caller had it, put back for a second cast.
    const int32_t listed = hit.mList.GetCount();
    const uint8_t kind = hit.mKind;
    const KvVector3 normal = hit.mNormal;
    const KvVector3 point = hit.mPoint;
    const KvVector3 worldNormal = hit.mWorldNormal;
    const KvVector3 worldPoint = hit.mWorldPoint;
    const uint32_t result = hit.mControllerResult;
    bool found = false;
    if (!CastRayWalk(ray, hit, maxLength, ignored, mode, ignoreMask, recordMask, useTree, found)) {
        hit.mList.SetSize(listed);
        hit.mKind = kind;
        hit.mNormal = normal;
        hit.mPoint = point;
        hit.mWorldNormal = worldNormal;
        hit.mWorldPoint = worldPoint;
        hit.mControllerResult = result;
        CastRayWalk(ray, hit, maxLength, ignored, mode, ignoreMask, recordMask, false, found);
    }
    return found;
}

bool KvSimRoom::CastRayWalk(const KvRay& ray, KvRayHitInfo& hit, float maxLength,
                            const KvVoxelOccupant* ignored, uint32_t mode, uint32_t ignoreMask,
                            uint32_t recordMask, bool useTree, bool& found) {
    gKvVoxelQueryStamps.Next();
    found = false;
    hit.mDistance = maxLength;
    hit.mController = nullptr;
    hit.mFace = nullptr;
    hit.mFirstPortal = nullptr;
    hit.mHitCount = 0;
    hit.mRoom = this;
    if (!QueryFinite(ray.mOrigin) || !QueryFinite(ray.mDirection) || std::isnan(maxLength)) {
        return true;
    }
    KvSimRoom* room = this;
    KvVector3 start = EntryPoint(ray.mOrigin, ray.mDirection);
    // Each portal is crossed at most once a query (its stamp stays), so this ends.
    for (;;) {
        const RayStep step = WalkRay(*room, start, ray.mDirection, ray.mOrigin, hit, maxLength, ignored, mode,
                                     ignoreMask, recordMask, useTree);
        if (step.mRetry) {
            return false;
        }
        found = found || step.mFound;
        if (step.mDone) {
            return true;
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
        mPartition->LinkControllerToVoxel(voxel, controller);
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
