#include <cfloat>
#include <cmath>
#include <optional>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/maths/intersection.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/random.h"
#include "foundation/system/perf_timer_set.h"
#include "world/primitives/collision_face.h"
#include "world/render/world_interface.h"
#include "world/rooms/face_tree.h"
#include "world/rooms/sim_portal.h"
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

// ---- the quick cast -----------------------------------------------------------------------------
// The nearest face from the room's face tree, portals through the room's boxes of them, occupants
// from the voxels that have links: a ray reads a voxel's line only where an occupant is linked.
// The answer must be the voxel walk's to the bit, so wherever rounding or the walk's order could
// make the two differ the quick cast gives up and the ray walks the voxels after all.

// How far from a voxel's sides a point must lie for rounding not to move it into a neighbour,
// and how much nearer than a face's top a ray must pass for the walk to test that face.
float QuickMargin(float value) {
    return 1e-3f + std::fabs(value) * 1e-5f;
}

struct alignas(16) VoxelIndex {
    int32_t mIndex[4] = {0, 0, 0, 0};
};

// An indoor group's grid as the quick cast reads it.
struct QuickGrid {
    const KvPartitionGroup::RayGrid& mGrid;
    const int32_t* mCount;

    explicit QuickGrid(const KvPartitionGroup& group) : mGrid(group.GetRayGrid()), mCount(group.mCount) {}

    // The voxel that holds the point by a margin on every side; false for a point outside the
    // grid or near a side, where rounding could put it in a neighbour.
    bool Clear(const KvVector3& point, VoxelIndex& at) const {
#if defined(__SSE2__)
        // Each axis as the scalar form below works it out, operation for operation.
        const __m128 p = _mm_set_ps(0.5f, point.z, point.y, point.x);
        const __m128 lo = _mm_load_ps(mGrid.mLo);
        const __m128 size = _mm_load_ps(mGrid.mSize);
        const __m128 cell = _mm_mul_ps(_mm_sub_ps(p, lo), _mm_load_ps(mGrid.mInverse));
        __m128 ok =
            _mm_and_ps(_mm_cmpge_ps(cell, _mm_setzero_ps()), _mm_cmplt_ps(cell, _mm_load_ps(mGrid.mCount)));
        const __m128i index = _mm_cvttps_epi32(cell);
        const __m128 margin = _mm_add_ps(
            _mm_set1_ps(1e-3f), _mm_mul_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), p), _mm_set1_ps(1e-5f)));
        const __m128 low = _mm_add_ps(lo, _mm_mul_ps(_mm_cvtepi32_ps(index), size));
        const __m128 high =
            _mm_add_ps(lo, _mm_mul_ps(_mm_cvtepi32_ps(_mm_add_epi32(index, _mm_set1_epi32(1))), size));
        ok = _mm_and_ps(ok, _mm_and_ps(_mm_cmpgt_ps(_mm_sub_ps(p, low), margin),
                                       _mm_cmpgt_ps(_mm_sub_ps(high, p), margin)));
        _mm_store_si128(reinterpret_cast<__m128i*>(at.mIndex), index);
        return _mm_movemask_ps(ok) == 0xF;
#else
        const float p[3] = {point.x, point.y, point.z};
        for (int axis = 0; axis < 3; ++axis) {
            const float cell = (p[axis] - mGrid.mLo[axis]) * mGrid.mInverse[axis];
            if (!(cell >= 0.0f) || !(cell < mGrid.mCount[axis])) {
                return false;
            }
            const int32_t index = static_cast<int32_t>(cell);
            const float margin = QuickMargin(p[axis]);
            const float low = mGrid.mLo[axis] + static_cast<float>(index) * mGrid.mSize[axis];
            const float high = mGrid.mLo[axis] + static_cast<float>(index + 1) * mGrid.mSize[axis];
            if (!(p[axis] - low > margin) || !(high - p[axis] > margin)) {
                return false;
            }
            at.mIndex[axis] = index;
        }
        return true;
#endif
    }
    // The per-axis index of a coordinate, clamped to the grid, infinities too.
    int32_t Clamped(float value, int axis) const {
        const float cell = (value - mGrid.mLo[axis]) * mGrid.mInverse[axis];
        const int32_t last = mCount[axis] - 1;
        if (!(cell >= 1.0f)) {
            return 0;
        }
        return cell >= static_cast<float>(last) ? last : static_cast<int32_t>(cell);
    }
};

// A ray's place in the walk's order of voxels: each step of the walk adds one.
struct WalkOrder {
    int32_t mSign[3] = {1, 1, 1};

    explicit WalkOrder(const KvVector3& direction) {
        mSign[0] = direction.x > 0.0f ? 1 : -1;
        mSign[1] = direction.y > 0.0f ? 1 : -1;
        mSign[2] = direction.z > 0.0f ? 1 : -1;
    }
    int32_t Of(const VoxelIndex& at) const {
        return mSign[0] * at.mIndex[0] + mSign[1] * at.mIndex[1] + mSign[2] * at.mIndex[2];
    }
};

// Which of the block's four boxes the ray meets at some 0 <= t <= limit, one bit each.
// `inverse` is the direction's, with a huge value of the component's sign where the component is
// tiny or none: a box side that near the origin is farther than the margins from the portal in it.
uint32_t RayMeetsBoxes(const float origin[3], const float inverse[3], const KvSimRoom::PortalRayBoxes& boxes,
                       float limit) {
#if defined(__SSE2__)
    __m128 near = _mm_setzero_ps();
    __m128 far = _mm_set1_ps(limit);
    for (int axis = 0; axis < 3; ++axis) {
        const __m128 from = _mm_set1_ps(origin[axis]);
        const __m128 scale = _mm_set1_ps(inverse[axis]);
        const __m128 t0 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(boxes.mLo[axis]), from), scale);
        const __m128 t1 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(boxes.mHi[axis]), from), scale);
        near = _mm_max_ps(near, _mm_min_ps(t0, t1));
        far = _mm_min_ps(far, _mm_max_ps(t0, t1));
    }
    return static_cast<uint32_t>(_mm_movemask_ps(_mm_cmple_ps(near, far)));
#else
    uint32_t mask = 0;
    for (int n = 0; n < 4; ++n) {
        float near = 0.0f;
        float far = limit;
        for (int axis = 0; axis < 3; ++axis) {
            const float t0 = (boxes.mLo[axis][n] - origin[axis]) * inverse[axis];
            const float t1 = (boxes.mHi[axis][n] - origin[axis]) * inverse[axis];
            near = LowerOf(t0, t1) > near ? LowerOf(t0, t1) : near;
            far = (t0 < t1 ? t1 : t0) < far ? (t0 < t1 ? t1 : t0) : far;
        }
        mask |= (near <= far ? 1u : 0u) << n;
    }
    return mask;
#endif
}

// Whether the walk tests the face in the voxel that clearly holds `point` on it. The voxel lists
// every face that passes through it, and tests them where the ray passes no higher than the top
// of what it lists somewhere inside it: surely so when the ray is lower than the face's top.
bool WalkTestsFaceAt(const QuickGrid& grid, const VoxelIndex& at, const KvVector3& point, float reach,
                     const float origin[3], const float inverse[3], const KvVector3& direction,
                     float startT) {
    const float margin = QuickMargin(reach);
    if (point.z < reach - margin) {
        return true;
    }
    if (direction.z == 0.0f) {
        return false;
    }
    // The lower end of the ray's passage through the voxel: where it leaves going down, where it
    // enters going up.
    float enter = startT;
    float leave = FLT_MAX;
    for (int axis = 0; axis < 3; ++axis) {
        if (inverse[axis] == 0.0f) {
            continue;
        }
        const float lo = grid.mGrid.mLo[axis] + static_cast<float>(at.mIndex[axis]) * grid.mGrid.mSize[axis];
        const float hi =
            grid.mGrid.mLo[axis] + static_cast<float>(at.mIndex[axis] + 1) * grid.mGrid.mSize[axis];
        const float t0 = (lo - origin[axis]) * inverse[axis];
        const float t1 = (hi - origin[axis]) * inverse[axis];
        const float first = LowerOf(t0, t1);
        const float last = t0 < t1 ? t1 : t0;
        enter = first > enter ? first : enter;
        leave = last < leave ? last : leave;
    }
    const float low = origin[2] + direction.z * (direction.z < 0.0f ? leave : enter);
    return low < reach - margin;
}

enum class QuickStep { kDone, kNext, kGiveUp };

// An occupant the ray strikes, as the voxel test reports it.
struct OccupantHit {
    KvVoxelOccupant* mController = nullptr;
    KvVector3 mPoint;
    KvVector3 mWorldPoint;
    KvVector3 mNormal;
    KvVector3 mWorldNormal;
    float mDistance = FLT_MAX;
    uint8_t mPolygon = 0;
    const KvCollisionFace* mFace = nullptr;
    uint32_t mCode = 0;
};

// More occupants struck in one room than this and the ray walks the voxels.
constexpr int32_t kQuickOccupants = 8;

bool LinkedAt(const KvVoxelOccupant& controller, const KvVoxel* voxel) {
    for (const KvVoxelControllerLink* link = controller.mVoxelLinks.mFirst; link;
         link = link->mNextOfController) {
        if (link->mVoxel == voxel) {
            return true;
        }
    }
    return false;
}

struct QuickRay {
    KvVector3 mOrigin;
    KvVector3 mDirection;
    float mMaxLength = 0.0f;
    const KvVoxelOccupant* mIgnored = nullptr;
    uint32_t mMode = 0;
    uint32_t mIgnoreMask = 0;
    uint32_t mTestMask = 0;
    float mOrigins[3] = {0.0f, 0.0f, 0.0f};
    // The direction's inverse, 0 on an axis it does not move along.
    alignas(16) float mInverse[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // As the face tree's box tests take it, for tests of many boxes at once.
    float mBoxInverse[3] = {0.0f, 0.0f, 0.0f};

    QuickRay(const KvVector3& origin, const KvVector3& direction, float maxLength,
             const KvVoxelOccupant* ignored, uint32_t mode, uint32_t ignoreMask, uint32_t testMask)
        : mOrigin(origin), mDirection(direction), mMaxLength(maxLength), mIgnored(ignored), mMode(mode),
          mIgnoreMask(ignoreMask), mTestMask(testMask), mOrigins{origin.x, origin.y, origin.z} {
#if defined(__SSE2__)
        const __m128 d = _mm_set_ps(0.0f, direction.z, direction.y, direction.x);
        const __m128 inverse = _mm_div_ps(_mm_set1_ps(1.0f), d);
        _mm_store_ps(mInverse, _mm_and_ps(inverse, _mm_cmpneq_ps(d, _mm_setzero_ps())));
#else
        const float d[3] = {direction.x, direction.y, direction.z};
        for (int axis = 0; axis < 3; ++axis) {
            mInverse[axis] = d[axis] != 0.0f ? 1.0f / d[axis] : 0.0f;
        }
#endif
        KvRoomFaceTree::BoxInverse(direction, mBoxInverse);
    }
};

// The occupants struck in one room: the nearest in full, every one by where it was struck.
struct OccupantsStruck {
    OccupantHit mNearest;
    float mDistance[kQuickOccupants];
    KvVector3 mWorldPoint[kQuickOccupants];
    int32_t mCount = 0;
};

// The occupants linked in the voxels from `start` to `end`: a box of voxels that holds every one
// the walk could test them in. False when more were struck than the list holds.
bool StrikeOccupants(KvPartitionGroup& group, const QuickGrid& grid, const QuickRay& q,
                     const KvVector3& start, const KvVector3& end, OccupantsStruck& struck) {
    const float from[3] = {start.x, start.y, start.z};
    const float to[3] = {end.x, end.y, end.z};
    int32_t lo[3];
    int32_t hi[3];
    for (int axis = 0; axis < 3; ++axis) {
        const int32_t a = grid.Clamped(from[axis], axis);
        const int32_t b = grid.Clamped(to[axis], axis);
        lo[axis] = a < b ? a : b;
        hi[axis] = a < b ? b : a;
    }
    const uint32_t stamp = gKvVoxelQueryStamps.mControllers;
    const KvRay ray(q.mOrigin, q.mDirection);
    for (int32_t i = lo[0]; i <= hi[0]; ++i) {
        for (int32_t j = lo[1]; j <= hi[1]; ++j) {
            for (int32_t k = lo[2]; k <= hi[2]; ++k) {
                if (group.GetLinkCount(i, j, k) == 0) {
                    continue;
                }
                const KvVoxel& voxel = group.GetVoxel(i, j, k);
                for (KvVoxelControllerLink* link = voxel.mControllers.mLast; link;
                     link = link->mPreviousOfVoxel) {
                    KvVoxelOccupant* controller = link->mController;
                    if (controller == q.mIgnored || controller->mQueryStamp == stamp ||
                        (controller->mCollisionTypeBits & q.mIgnoreMask) != 0) {
                        continue;
                    }
                    controller->mQueryStamp = stamp;
                    OccupantHit hit;
                    hit.mController = controller;
                    if (!controller->TestRay(ray, q.mOrigin, q.mMode, q.mTestMask, hit.mPoint,
                                             hit.mWorldPoint, hit.mNormal, hit.mWorldNormal, hit.mDistance,
                                             hit.mPolygon, hit.mFace, hit.mCode) ||
                        !(hit.mDistance < q.mMaxLength)) {
                        continue;
                    }
                    if (struck.mCount == kQuickOccupants) {
                        return false;
                    }
                    struck.mDistance[struck.mCount] = hit.mDistance;
                    struck.mWorldPoint[struck.mCount] = hit.mWorldPoint;
                    ++struck.mCount;
                    if (hit.mDistance < struck.mNearest.mDistance) {
                        struck.mNearest = hit;
                    }
                }
            }
        }
    }
    return true;
}

// One room of a quick cast from `start`, `startT` along the ray. The hit holds nothing from the
// rooms before: the quick cast gives up rather than carry a farther hit through a portal.
QuickStep QuickRoom(KvSimRoom& room, const QuickRay& q, const KvVector3& start, float startT,
                    KvRayHitInfo& hit, bool& found, KvSimRoom*& next, KvVector3& leftAt) {
    KvPartitionGroup* group = room.mPartition.get();
    if (!group || !group->IsBuilt()) {
        return QuickStep::kDone;
    }
    if (group->IsOutdoor() || room.mPortalRayBoxCount != room.mPortals.GetCount()) {
        return QuickStep::kGiveUp;
    }
    const KvRoomFaceTree* tree = group->GetFaceTree();
    if (!tree) {
        return QuickStep::kGiveUp;
    }
    group->PrefetchForRay();
    if (room.mPortalRayBoxes.GetCount() > 0) {
        __builtin_prefetch(&room.mPortalRayBoxes[0]);
        __builtin_prefetch(reinterpret_cast<const char*>(&room.mPortalRayBoxes[0]) + 64);
    }
    const QuickGrid grid(*group);
    const KvVector3& origin = q.mOrigin;
    const KvVector3& direction = q.mDirection;
    const WalkOrder order(direction);
    const KvFaceTreeHit face = tree->Nearest(origin, direction, q.mBoxInverse, q.mMaxLength,
                                             (q.mMode & kQueryTwoSided) != 0, q.mIgnoreMask);
    if (face.mTied) {
        return QuickStep::kGiveUp;
    }
    const bool hasFace = face.mTriangle >= 0;
    KvVector3 facePoint;
    VoxelIndex faceVoxel;
    if (hasFace) {
        // A face struck about where the ray came in may lie before the walk's first voxel.
        facePoint = origin + direction * face.mDistance;
        if (!(face.mDistance > startT + QuickMargin(face.mDistance)) || !grid.Clear(facePoint, faceVoxel) ||
            !WalkTestsFaceAt(grid, faceVoxel, facePoint, face.mReach, q.mOrigins, q.mInverse, direction,
                             startT)) {
            return QuickStep::kGiveUp;
        }
    }
    // The nearest portal crossed before the face.
    const float faceT = hasFace ? face.mDistance : q.mMaxLength;
    const uint32_t portalStamp = gKvVoxelQueryStamps.mPortals;
    KvSimPortal* portal = nullptr;
    KvVector3 crossing;
    float crossingT = FLT_MAX;
    const float portalLimit = faceT + QuickMargin(faceT);
    for (int32_t block = 0; block < room.mPortalRayBoxes.GetCount(); ++block) {
        for (uint32_t met =
                 RayMeetsBoxes(q.mOrigins, q.mBoxInverse, room.mPortalRayBoxes[block], portalLimit);
             met != 0; met &= met - 1) {
            const int32_t n = 4 * block + __builtin_ctz(met);
            // The last block's spare lanes hold no portal; a ray through their empty boxes meets none.
            if (n >= room.mPortals.GetCount()) {
                continue;
            }
            KvSimPortal* candidate = room.mPortals[n];
            if (candidate->mQueryStamp == portalStamp) {
                continue;
            }
            candidate->mQueryStamp = portalStamp;
            KvVector3 at;
            float t = 0.0f;
            if (!GetWorldInterface().PortalRayTest(candidate->mRenderPortal, KvRay(origin, direction), at,
                                                   t)) {
                continue;
            }
            if (t == crossingT) {
                return QuickStep::kGiveUp;
            }
            // The one that loses is tested again by a later room, as the walk would.
            if (t > crossingT) {
                candidate->mQueryStamp = 0;
                continue;
            }
            if (portal) {
                portal->mQueryStamp = 0;
            }
            portal = candidate;
            crossingT = t;
            crossing = at;
        }
    }
    VoxelIndex crossingVoxel;
    if (portal && (crossingT == faceT || !grid.Clear(crossing, crossingVoxel))) {
        return QuickStep::kGiveUp;
    }
    const bool leaves = portal && crossingT < faceT;
    const float eventT = leaves ? crossingT : faceT;
    // Most rooms have no occupant: nothing to make ready for them.
    std::optional<OccupantsStruck> struck;
    if ((q.mMode & kQuerySkipControllers) != kQuerySkipControllers && group->GetLinkTotal() > 0) {
        struck.emplace();
        if (!StrikeOccupants(*group, grid, q, start, origin + direction * eventT, *struck)) {
            return QuickStep::kGiveUp;
        }
    }
    const int32_t struckCount = struck ? struck->mCount : 0;
    if (leaves) {
        // The walk may have tested a face or occupant beyond the portal and would carry it on.
        if (hasFace || struckCount > 0) {
            return QuickStep::kGiveUp;
        }
        if (DistanceSquaredVector3(crossing, origin) >
            q.mMaxLength * q.mMaxLength * direction.LengthSquared()) {
            return QuickStep::kDone;
        }
        if (!hit.mFirstPortal) {
            hit.mFirstPortal = portal;
        }
        if (q.mMode & kQueryRecordPortals) {
            hit.mList.Add(KvHitListEntry{KvVector3(), crossing, 0.0f, nullptr, 0, portal});
        }
        next = OtherRoom(portal, &room);
        leftAt = crossing;
        return next ? QuickStep::kNext : QuickStep::kDone;
    }
    // What ends the walk here: the nearest occupant before the face, or the face.
    const OccupantHit* winner =
        struckCount > 0 && struck->mNearest.mDistance < eventT ? &struck->mNearest : nullptr;
    int32_t winnerAt = -1;
    for (int32_t n = 0; n < struckCount; ++n) {
        if (struck->mDistance[n] == eventT) {
            return QuickStep::kGiveUp;
        }
        if (winner && struck->mDistance[n] == winner->mDistance) {
            if (winnerAt >= 0) {
                return QuickStep::kGiveUp;
            }
            winnerAt = n;
        }
    }
    if (!winner && !hasFace) {
        return QuickStep::kDone;
    }
    VoxelIndex winVoxel = faceVoxel;
    if (winner && (!grid.Clear(winner->mWorldPoint, winVoxel) ||
                   !LinkedAt(*winner->mController,
                             &group->GetVoxel(winVoxel.mIndex[0], winVoxel.mIndex[1], winVoxel.mIndex[2])))) {
        return QuickStep::kGiveUp;
    }
    // An occupant the walk meets on the way and keeps until the winner replaces it must not have
    // its point in a voxel before the winner's, where the walk would stop.
    for (int32_t n = 0; n < struckCount; ++n) {
        VoxelIndex at;
        if (n != winnerAt && (!grid.Clear(struck->mWorldPoint[n], at) || order.Of(at) < order.Of(winVoxel))) {
            return QuickStep::kGiveUp;
        }
    }
    const float winT = winner ? winner->mDistance : face.mDistance;
    if (portal) {
        // A portal beyond the hit: the walk stops first only if it meets the crossing's voxel no
        // sooner, and in the same voxel only if the crossing is farther by its own measure.
        const int32_t portalOrder = order.Of(crossingVoxel);
        if (portalOrder < order.Of(winVoxel) ||
            (portalOrder == order.Of(winVoxel) &&
             !(DistanceSquaredVector3(crossing, origin) > winT * winT * direction.LengthSquared()))) {
            return QuickStep::kGiveUp;
        }
    }
    if (winner) {
        hit.mKind = winner->mPolygon;
        hit.mNormal = winner->mNormal;
        hit.mPoint = winner->mPoint;
        hit.mWorldNormal = winner->mWorldNormal;
        hit.mWorldPoint = winner->mWorldPoint;
        hit.mDistance = winner->mDistance;
        hit.mController = winner->mController;
        hit.mFace = winner->mFace;
        hit.mControllerResult = winner->mCode;
    } else {
        hit.mKind = 0;
        hit.mNormal = hit.mWorldNormal = face.mNormal;
        hit.mPoint = hit.mWorldPoint = facePoint;
        hit.mDistance = face.mDistance;
        hit.mFace = face.mFace;
        hit.mController = nullptr;
        hit.mControllerResult = 0;
    }
    hit.mRoom = &room;
    found = true;
    return QuickStep::kDone;
}

// A whole quick cast from inside `room`; false when it gave up, leaving the hit's fields and list
// to be set again.
bool CastRayQuick(KvSimRoom& room, const QuickRay& q, KvRayHitInfo& hit, bool& found) {
    KvSimRoom* current = &room;
    KvVector3 start = q.mOrigin;
    float startT = 0.0f;
    // Each portal is crossed at most once a query (its stamp stays), so this ends.
    for (;;) {
        KvSimRoom* next = nullptr;
        KvVector3 crossing;
        switch (QuickRoom(*current, q, start, startT, hit, found, next, crossing)) {
        case QuickStep::kDone:
            return true;
        case QuickStep::kGiveUp:
            return false;
        case QuickStep::kNext:
            break;
        }
        start = crossing + q.mDirection * kPortalStepPast;
        startT = FastSqrt(DistanceSquaredVector3(start, q.mOrigin)) / q.mDirection.Length();
        current = next;
    }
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
    // Counted and recorded hits keep the walk's order, so they always walk; so does a ray from
    // outside the room.
    if ((mode & (kQueryCountHits | kQueryRecordHits)) == 0 && maxLength > 0.0f &&
        ray.mDirection.LengthSquared() > 0.0f && mBounds.ContainsPoint(ray.mOrigin)) {
        const int32_t listed = hit.mList.GetCount();
        const QuickRay quick{ray.mOrigin, ray.mDirection, maxLength, ignored, mode, ignoreMask, recordMask};
        if (CastRayQuick(*this, quick, hit, found)) {
            return found;
        }
        gKvVoxelQueryStamps.Next();
        hit.mFirstPortal = nullptr;
        hit.mList.SetSize(listed);
        found = false;
    }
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

void KvSimRoom::PrepareRays() {
    if (mPartition) {
        mPartition->BuildFaceTree();
    }
    mPortalRayBoxCount = 0;
    mPortalRayBoxes.SetSize(0);
    if (!mPortalRayBoxes.SetSize((mPortals.GetCount() + 3) / 4)) {
        mPortalRayBoxes.SetSize(0);
        return;
    }
    for (int32_t n = 0; n < 4 * mPortalRayBoxes.GetCount(); ++n) {
        PortalRayBoxes& block = mPortalRayBoxes[n / 4];
        KvBoundingBox box;
        if (n < mPortals.GetCount()) {
            mPortals[n]->ExtendBox(box);
            // Wide enough for a portal test that takes a point a little outside the outline.
            const float size = std::fmax(std::fmax(std::fabs(box.mMin.x), std::fabs(box.mMax.x)),
                                         std::fmax(std::fmax(std::fabs(box.mMin.y), std::fabs(box.mMax.y)),
                                                   std::fmax(std::fabs(box.mMin.z), std::fabs(box.mMax.z))));
            const float grow = 0.05f + size * 1e-5f;
            box.Inflate(KvVector3(grow, grow, grow));
        } else {
            // No ray meets a box this far out, and none of its tests gives a NaN.
            box.mMin = box.mMax = KvVector3(FLT_MAX, FLT_MAX, FLT_MAX);
        }
        const float lo[3] = {box.mMin.x, box.mMin.y, box.mMin.z};
        const float hi[3] = {box.mMax.x, box.mMax.y, box.mMax.z};
        for (int axis = 0; axis < 3; ++axis) {
            block.mLo[axis][n % 4] = lo[axis];
            block.mHi[axis][n % 4] = hi[axis];
        }
    }
    mPortalRayBoxCount = mPortals.GetCount();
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
