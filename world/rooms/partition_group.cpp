/*
 * Cuts a room's box into a grid of voxels and answers which voxels a box, a sphere or a segment
 * may touch. Setup refuses a bad box or sizes the grid, after which faces, portals and controllers
 * are entered in the voxels they reach. A face is listed in several voxels but has one entry in a
 * triangle table shared by the group, found through a slot kept beside each listing. The iterators
 * only read the grid, while adding or removing faces announces the change so that the face tree is
 * made again when next asked for. Indoor grids have layers and test faces in 3D; outdoor grids are
 * single columns tested from above.
 */
#include "world/rooms/partition_group.h"

#include <cfloat>
#include <cmath>
#include <type_traits>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/intersection.h"
#include "foundation/maths/intersection_2d.h"
#include "foundation/maths/maths.h"
#include "foundation/memory/memory_pool.h"
#include "world/primitives/collision_face.h"
#include "world/rooms/face_tree.h"
#include "world/rooms/map_room_geometry.h"
#include "world/rooms/sim_portal.h"

namespace {

// Caps on the counts, not on the room: a room too large for them gets bigger voxels. An indoor
// grid so has at most 12 * 12 * 6 = 864 voxels.
constexpr int32_t kMaxIndoorColumns = 12;
constexpr int32_t kMaxIndoorLayers = 6;
// Added on every side of the box before it is cut, so geometry on the room's own border lies
// inside the grid. GetSetupBounds takes the same amount off again, so the two must agree.
constexpr float kVoxelGrowth = 0.05f;
// Serves two ends: it widens the boxes of faces and portals, so one lying on a voxel border
// reaches both neighbours, and it pulls a clamped query box just inside the grid.
constexpr float kBoxInset = 0.001f;

bool PartitionFinite(const KvVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

float Axis(const KvVector3& v, int axis) {
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

float& Axis(KvVector3& v, int axis) {
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

// ceil(extent / side) kept in [1, cap] while still a float, so no extent turns into an
// arbitrary count.
int32_t CountFor(float extent, float side, int32_t cap) {
    // An extent of 10 with a side of 4 gives ceil(2.5) = 3 voxels, each then narrower than the
    // side asked for.
    const float count = std::ceil(extent / side);
    // Written as a negation so that NaN lands here too, along with the 0 of a flat extent. The
    // count is later a divisor and must not be 0.
    if (!(count >= 1.0f)) {
        return 1;
    }
    return count >= static_cast<float>(cap) ? cap : static_cast<int32_t>(count);
}

KvMemoryPool<KvVoxelControllerLink>& LinkPool() {
    static KvMemoryPool<KvVoxelControllerLink> pool("KvVoxelControllerLink", 1, 200, 1);
    return pool;
}

} // namespace

// Read when a group is set up, so a change reaches only groups set up afterwards.
float gKvIndoorVoxelSize = kKvDefaultIndoorVoxelSize;
float gKvOutdoorVoxelSize = kKvDefaultOutdoorVoxelSize;

// Reading a big map's cache makes tens of thousands of voxels at once.
static_assert(sizeof(KvVoxel) <= 64, "a voxel stays small and cheap to make");
// Filled when made: the triangle table grows by copying.
static_assert(std::is_trivially_copyable_v<KvVoxelTriangle>);

KvVoxel::~KvVoxel() {
    // The slots follow the faces' storage: the group's block when lent, the voxel's own else.
    if (mFaces.mCapacity > 0) {
        delete[] mSlots;
    }
}

// mSlots runs parallel to the face list: entry n of both speaks of the same face. Grow is handed
// the slots so that both arrays move together; when it fails the voxel stays as it was.
void KvVoxel::AddFace(KvCollisionFace* face, uint32_t slot) {
    if (mFaces.mCount >= mFaces.mCapacity && !mFaces.Grow(&mSlots)) {
        return;
    }
    mSlots[mFaces.mCount] = slot;
    mFaces.mData[mFaces.mCount++] = face;
}

// Fills the gap with the last entry, so the order of faces is not kept and a loop that goes on
// after a removal must look at the same index again. The index must be valid, which also means the
// list is not empty.
void KvVoxel::RemoveFaceAt(int32_t index) {
    const int32_t last = mFaces.GetCount() - 1;
    mFaces[index] = mFaces[last];
    mSlots[index] = mSlots[last];
    mFaces.mCount = static_cast<uint16_t>(last);
}

KvVoxelOccupant::~KvVoxelOccupant() {
    // The voxels outlive the occupant, and their lists would otherwise still lead to it.
    KvPartitionGroup::UnlinkAllOfController(mVoxelLinks);
}

// ---- iterator --------------------------------------------------------------------------------

void KvVoxelIterator::Advance() {
    if (!mVoxel) {
        return;
    }
    switch (mKind) {
    case Kind::kBox3D:
    case Kind::kBox2D:
        // Counts like an odometer, x fastest, then y, then z. From (0, 0) to (1, 1) the order is
        // (0,0), (1,0), (0,1), (1,1).
        if (++mI > mHi[0]) {
            mI = mLo[0];
            if (++mJ > mHi[1]) {
                mJ = mLo[1];
                // A flat box ends when y runs out; the short circuit leaves mK untouched, so it
                // stays on its one layer.
                if (mKind == Kind::kBox2D || ++mK > mHi[2]) {
                    mVoxel = nullptr;
                    return;
                }
            }
        }
        mVoxel = &mGroup->GetVoxel(mI, mJ, mK);
        return;
    case Kind::kSegment3D:
    case Kind::kSegment2D: {
        // Takes the step that PrepareSegmentStep worked out while the previous voxel was current.
        mPoint = mNextPoint;
        mI = mNext[0];
        mJ = mNext[1];
        mK = mNext[2];
        const bool outside = mI < 0 || mI >= mGroup->mCount[0] || mJ < 0 || mJ >= mGroup->mCount[1] ||
                             mK < 0 || mK >= mGroup->mCount[2];
        // mTravelled is already the parameter at which the next voxel is entered, so this asks
        // whether that voxel begins beyond the limit. A voxel entered exactly at the limit is
        // still visited in 3D but not in 2D.
        const bool done = mKind == Kind::kSegment3D ? mTravelled > mLimit : mTravelled >= mLimit;
        if (outside || done) {
            mVoxel = nullptr;
            return;
        }
        mVoxel = &mGroup->GetVoxel(mI, mJ, mK);
        PrepareSegmentStep();
        return;
    }
    case Kind::kAll:
        if (++mCount >= mTotal) {
            mVoxel = nullptr;
            return;
        }
        mVoxel = &mGroup->GetVoxelInOrder(mCount);
        return;
    case Kind::kEmpty:
        mVoxel = nullptr;
        return;
    }
}

namespace {

// The voxel's face ahead on one axis, from its index as its box was made, so the walk need not
// read the voxel.
float SegmentStepParameter(float component, float inverse, float point, float lo, float size, int32_t index) {
    // The walk hardly moves on this axis, so its border is put out of reach and another axis wins
    // the comparison. This also keeps the 0 stored as the inverse of a zero component from being
    // used.
    if (std::fabs(component) <= 0.0001f) {
        return FLT_MAX;
    }
    // Going up, the border ahead is the voxel's upper side, going down its lower one. With lo 0,
    // size 4, index 1 and point 5, a component of 2 gives (8 - 5) * 0.5 = 1.5, and a component of
    // -2 gives (4 - 5) * -0.5 = 0.5.
    const float cell = static_cast<float>(index) + (component >= 0.0f ? 1.0f : 0.0f);
    return (lo + cell * size - point) * inverse;
}

} // namespace

// Finds the border the walk meets first and records the voxel behind it without moving there;
// Advance makes the move. mI, mJ, mK and mPoint must already describe the current voxel.
void KvVoxelIterator::PrepareSegmentStep() {
    const KvVector3& lo = mGroup->mBounds.mMin;
    const KvVector3& size = mGroup->mVoxelSize;
    const float tx = SegmentStepParameter(mDirection.x, mInverse[0], mPoint.x, lo.x, size.x, mI);
    const float ty = SegmentStepParameter(mDirection.y, mInverse[1], mPoint.y, lo.y, size.y, mJ);
    mNext[0] = mI;
    mNext[1] = mJ;
    mNext[2] = mK;
    int axis = 0;
    float parameter = 0.0f;
    if (mKind == Kind::kSegment2D) {
        // A vertical ray stays in one column. The index -1 makes the next Advance see the walk as
        // outside the grid, so it ends after this voxel even with an infinite limit.
        if (mDirection.x == 0.0f && mDirection.y == 0.0f) {
            mNextPoint = mPoint + mDirection * 100000.0f;
            mTravelled = FLT_MAX;
            mNext[0] = -1;
            return;
        }
        // On a tie y steps first; x then follows with a parameter of about 0, so a walk through a
        // corner passes by way of a side neighbour.
        axis = tx >= ty ? 1 : 0;
        parameter = axis == 1 ? ty : tx;
    } else {
        const float tz = SegmentStepParameter(mDirection.z, mInverse[2], mPoint.z, lo.z, size.z, mK);
        // Ties go to the later axis here as well: y before x, and z before both.
        if (tx >= ty) {
            axis = ty < tz ? 1 : 2;
        } else {
            axis = tx < tz ? 0 : 2;
        }
        parameter = axis == 0 ? tx : (axis == 1 ? ty : tz);
    }
    mNextPoint = mPoint + mDirection * parameter;
    // Sums parameters, not distances, in the same unit as mLimit.
    mTravelled += parameter;
    mNext[axis] += mStep[axis];
    // A ray walk waits on each voxel's line; asking for the next one now overlaps that wait with
    // the tests of this one.
    if (mNext[axis] >= 0 && mNext[axis] < mGroup->mCount[axis]) {
        __builtin_prefetch(&mGroup->GetVoxel(mNext[0], mNext[1], mNext[2]));
    }
}

// ---- group -----------------------------------------------------------------------------------

KvPartitionGroup::~KvPartitionGroup() {
    // Must run while the voxels still exist: controllers may outlive the group, and their links
    // point at its voxels and counters.
    ClearControllerLinks();
}

// Drops what is kept for the faces and marks the tree stale. A voxel's lists may be lent from
// these blocks, so both callers let go of the old voxels first.
void KvPartitionGroup::ReleaseBlocks() {
    mFaceTree.Clear();
    mFaceTreeReady = false;
    mFaceTreeStale = true;
    mFaceBlock.reset();
    mSlotBlock.reset();
    mPortalBlock.reset();
    mTriangles.reset();
    mTriangleCount = 0;
    mTriangleCapacity = 0;
}

KvVoxelTriangle KvVoxelTriangle::Of(KvCollisionFace& face, const KvVector3& a, const KvVector3& b,
                                    const KvVector3& c) {
    // Keeps one corner and the two edges leaving it. The normal is copied only when the face has a
    // plane, and mHasPlane tells whether it may be read. The face is held by pointer and must
    // outlive the entry.
    KvVoxelTriangle triangle;
    triangle.mV0 = a;
    triangle.mE1 = b - a;
    triangle.mE2 = c - a;
    if (face.mPlane) {
        triangle.mNormal = face.mPlane->Normal();
        triangle.mHasPlane = 1;
    }
    triangle.mFace = &face;
    return triangle;
}

namespace {

bool FacingInRange(const KvVector3& v) {
    // A NaN fails these comparisons, so it counts as out of range.
    return std::fabs(v.x) <= kVoxelFacingLimit && std::fabs(v.y) <= kVoxelFacingLimit &&
           std::fabs(v.z) <= kVoxelFacingLimit;
}

} // namespace

// Tells which way a triangle lying flat across an axis faces, so that a ray's direction on that
// axis alone can settle the sign of the determinant. 0 means no such shortcut: no plane, edges out
// of range, no flat axis, or a sign too uncertain to rely on.
uint32_t KvVoxelTriangle::FacingCode() const {
    if (!mHasPlane || !FacingInRange(mE1) || !FacingInRange(mE2)) {
        return 0;
    }
    const float e1[3] = {mE1.x, mE1.y, mE1.z};
    const float e2[3] = {mE2.x, mE2.y, mE2.z};
    for (int axis = 0; axis < 3; ++axis) {
        if (e1[axis] != 0.0f || e2[axis] != 0.0f) {
            continue;
        }
        // With both edges flat on this axis the ray test's determinant rounds to
        // d[axis] * (e2 x e1)[axis] in sign, as long as the two products making that component
        // are far enough apart that their rounding cannot swap them.
        const int u = (axis + 1) % 3;
        const int v = (axis + 2) % 3;
        const double first = static_cast<double>(e2[u]) * static_cast<double>(e1[v]);
        const double second = static_cast<double>(e2[v]) * static_cast<double>(e1[u]);
        const double component = first - second;
        // The margin is relative to the size of the products, and the negation also refuses a
        // triangle without area, where 0 > 0 is false, and NaN.
        if (!(std::fabs(component) > (std::fabs(first) + std::fabs(second)) * 0x1p-20)) {
            return 0;
        }
        // Codes 1 and 2 stand for x, 3 and 4 for y, 5 and 6 for z, the even one for a negative
        // component. Edges (1,0,0) and (0,1,0) are flat on z with first = 0 and second = 1, so the
        // component is -1 and the code 1 + 4 + 1 = 6.
        return 1u + 2u * static_cast<uint32_t>(axis) + (component < 0.0 ? 1u : 0u);
    }
    return 0;
}

// Builds on demand, so a run of face changes costs one build at the next request. Null means there
// is no tree and the caller has to go through the voxels.
const KvRoomFaceTree* KvPartitionGroup::GetFaceTree() {
    if (mFaceTreeStale) {
        BuildFaceTree();
    }
    return mFaceTreeReady ? &mFaceTree : nullptr;
}

void KvPartitionGroup::BuildFaceTree() {
    // Cleared before the attempt, so a build that fails is not tried and logged again on every
    // request, but only after the faces change.
    mFaceTreeStale = false;
    mFaceTreeReady = false;
    if (!mVoxels) {
        return;
    }
    if (!mFaceTree.Build(*this)) {
        // The voxels still answer every ray, only slower.
        KvLog("KvPartitionGroup::BuildFaceTree: could not make the face tree of ", mTriangleCount,
              " faces; rays test the voxels' faces");
        return;
    }
    mFaceTreeReady = true;
}

// Copies the triangle to the end of the table and packs its index and facing code into one slot.
// On false neither the table nor the slot has changed.
bool KvPartitionGroup::AddTriangleSlot(const KvVoxelTriangle& triangle, uint32_t& slot) {
    if (mTriangleCount == mTriangleCapacity) {
        // Refuses to double once that could pass the index mask; a larger index would run into the
        // facing bits of the slot.
        if (mTriangleCapacity > static_cast<int32_t>(kVoxelSlotIndexMask / 2)) {
            return false;
        }
        // Goes 64, 128, 256 and so on, so the copying stays cheap per face added.
        const int32_t capacity = mTriangleCapacity < 32 ? 64 : mTriangleCapacity * 2;
        std::unique_ptr<KvVoxelTriangle[]> grown(new (std::nothrow)
                                                     KvVoxelTriangle[static_cast<size_t>(capacity)]);
        if (!grown) {
            return false;
        }
        for (int32_t n = 0; n < mTriangleCount; ++n) {
            grown[static_cast<size_t>(n)] = mTriangles[static_cast<size_t>(n)];
        }
        mTriangles = std::move(grown);
        mTriangleCapacity = capacity;
    }
    const auto index = static_cast<uint32_t>(mTriangleCount++);
    mTriangles[index] = triangle;
    slot = index | triangle.FacingCode() << kVoxelSlotFacingShift;
    return true;
}

// The links go first: unlinking reads the voxels, their link counts and the grid's counts, all of
// which are cleared below.
void KvPartitionGroup::Reset() {
    ClearControllerLinks();
    mVoxels.reset();
    mLinkCounts.reset();
    ReleaseBlocks();
    mCount[0] = mCount[1] = mCount[2] = 0;
    mVoxelSize = KvVector3();
    mBounds.Reset();
    mRayGrid = RayGrid();
    mBuilt = false;
}

// Expects mCount and the bounds without growth to be set. The bounds are widened in place, so they
// have to be set afresh before another call.
void KvPartitionGroup::AllocateVoxels() {
    const int32_t total = GetVoxelCount();
    mVoxels = std::make_unique<KvVoxel[]>(static_cast<size_t>(total));
    mLinkCounts = std::make_unique<uint16_t[]>(static_cast<size_t>(total));
    ReleaseBlocks();
    mBounds.mMin = mBounds.mMin - KvVector3(kVoxelGrowth, kVoxelGrowth, kVoxelGrowth);
    mBounds.mMax = mBounds.mMax + KvVector3(kVoxelGrowth, kVoxelGrowth, kVoxelGrowth);
    SizeVoxels();
}

KvBoundingBox KvPartitionGroup::GetSetupBounds() const {
    if (!mSetupBounds.IsEmpty()) {
        return mSetupBounds;
    }
    // Read from a cache: the voxels' bounds less their growth.
    KvBoundingBox box;
    if (mVoxels) {
        const KvVector3 growth(kVoxelGrowth, kVoxelGrowth, kVoxelGrowth);
        box.ExtendByPoint(mBounds.mMin + growth);
        box.ExtendByPoint(mBounds.mMax - growth);
    }
    return box;
}

// Every count must be at least 1, as it is divided by. Thanks to the growth a room flat on an axis
// still gets a size of about 0.1 there, which keeps the inverse finite. mRayGrid repeats the same
// numbers and has to be refreshed together with them.
void KvPartitionGroup::SizeVoxels() {
    for (int axis = 0; axis < 3; ++axis) {
        Axis(mVoxelSize, axis) =
            (Axis(mBounds.mMax, axis) - Axis(mBounds.mMin, axis)) / static_cast<float>(mCount[axis]);
        mRayGrid.mLo[axis] = Axis(mBounds.mMin, axis);
        mRayGrid.mSize[axis] = Axis(mVoxelSize, axis);
        mRayGrid.mInverse[axis] = 1.0f / Axis(mVoxelSize, axis);
        mRayGrid.mCount[axis] = static_cast<float>(mCount[axis]);
    }
}

KvBoundingBox KvPartitionGroup::GetVoxelBox(int32_t i, int32_t j, int32_t k) const {
    KvBoundingBox box;
    const float index[3] = {static_cast<float>(i), static_cast<float>(j), static_cast<float>(k)};
    for (int axis = 0; axis < 3; ++axis) {
        const float lo = Axis(mBounds.mMin, axis);
        const float size = Axis(mVoxelSize, axis);
        Axis(box.mMin, axis) = lo + index[axis] * size;
        // Uses the same sum as the lower side of the next voxel, so neighbouring boxes meet
        // without a gap.
        Axis(box.mMax, axis) = lo + (index[axis] + 1.0f) * size;
    }
    if (IsOutdoor()) {
        // A column has no height of its own, so its z range is left inverted, as an empty one;
        // only x and y of this box may be used as limits.
        box.mMin.z = FLT_MAX;
        box.mMax.z = -FLT_MAX;
    }
    return box;
}

// Clamps to the grid: with min 0, size 4 and 3 voxels, -3 gives 0, 5 gives 1 and 50 gives 2. Both
// limits are compared as floats before the cast, because converting a float too large for the
// integer is undefined.
int32_t KvPartitionGroup::IndexOnAxis(float value, int axis) const {
    const float cell = (value - Axis(mBounds.mMin, axis)) / Axis(mVoxelSize, axis);
    const int32_t last = mCount[axis] - 1;
    if (!(cell >= 1.0f)) {
        return 0;
    }
    return cell >= static_cast<float>(last) ? last : static_cast<int32_t>(cell);
}

// A point outside the grid gets the nearest border voxel, so a result is no proof that the point
// lies inside; ContainsPoint answers that. Null comes back when there are no voxels or the point
// is not finite.
KvVoxel* KvPartitionGroup::VoxelAt(const KvVector3& point) const {
    int32_t i = 0;
    int32_t j = 0;
    int32_t k = 0;
    return VoxelIndicesAt(point, i, j, k);
}

// Returns 1 on success and 0 for a box that is not finite or is inverted. The old grid and its
// links are gone in either case, since the reset comes first.
int32_t KvPartitionGroup::SetupGrid(const KvVector3& min, const KvVector3& max, float side,
                                    int32_t maxColumns, int32_t maxLayers) {
    Reset();
    if (!PartitionFinite(min) || !PartitionFinite(max) || min.x > max.x || min.y > max.y || min.z > max.z) {
        return 0;
    }
    mCount[0] = CountFor(max.x - min.x, side, maxColumns);
    mCount[1] = CountFor(max.y - min.y, side, maxColumns);
    mCount[2] = CountFor(max.z - min.z, side, maxLayers);
    mBounds.mMin = min;
    mBounds.mMax = max;
    // Kept before AllocateVoxels widens mBounds.
    mSetupBounds = mBounds;
    AllocateVoxels();
    mBuilt = true;
    return 1;
}

// Looks through the same widened box that PartitionAddFace used, so the face's corners must not
// have moved since it was added. Its entry in the triangle table stays, which keeps the slots of
// all other faces valid.
void KvPartitionGroup::RemoveTriangle(KvCollisionFace* face) {
    if (!face || !face->mVertices[0] || !face->mVertices[1] || !face->mVertices[2]) {
        return;
    }
    KvBoundingBox box;
    for (const KvVector3* vertex : face->mVertices) {
        box.ExtendByPoint(*vertex);
    }
    box.Inflate(KvVector3(kBoxInset, kBoxInset, kBoxInset));
    FacesChanged();
    for (KvVoxelIterator it = IterateBox(box.mMin, box.mMax); it.Current(); it.Advance()) {
        KvVoxel& voxel = *it.Current();
        for (int32_t n = 0; n < voxel.mFaces.GetCount(); ++n) {
            if (voxel.mFaces[n] == face) {
                voxel.RemoveFaceAt(n);
                // Adding lists a face once per voxel, so there is no second entry to look for.
                break;
            }
        }
    }
}

// Walks the box around the cylinder, whose base is its lowest point. Voxels at the corners may not
// touch the cylinder itself, so the result is a set of candidates.
KvVoxelIterator KvPartitionGroup::IterateCylinder(const KvVector3& base, float height, float radius) const {
    return IterateBox(KvVector3(base.x - radius, base.y - radius, base.z),
                      KvVector3(base.x + radius, base.y + radius, base.z + height));
}

KvVoxelIterator KvPartitionGroup::IterateSphere(const KvVector3& centre, float radius) const {
    return IterateBox(centre - KvVector3(radius, radius, radius), centre + KvVector3(radius, radius, radius));
}

KvVoxelIterator KvPartitionGroup::IterateAll() const {
    KvVoxelIterator it;
    it.mGroup = this;
    it.mKind = KvVoxelIterator::Kind::kAll;
    it.mTotal = mVoxels ? GetVoxelCount() : 0;
    it.mVoxel = it.mTotal > 0 ? &mVoxels[0] : nullptr;
    return it;
}

// Clamps the box to the grid and starts at its lowest voxel. The iterator is left without a voxel,
// and so already at its end, when there is no grid, the box is not finite or the two do not
// overlap.
void KvPartitionGroup::SetupBox(KvVoxelIterator& it, KvVector3 lo, KvVector3 hi, bool flat) const {
    it.mGroup = this;
    it.mKind = flat ? KvVoxelIterator::Kind::kBox2D : KvVoxelIterator::Kind::kBox3D;
    if (!mVoxels || !PartitionFinite(lo) || !PartitionFinite(hi)) {
        return;
    }
    for (int axis = 0; axis < (flat ? 2 : 3); ++axis) {
        float& low = Axis(lo, axis);
        float& high = Axis(hi, axis);
        if (low <= Axis(mBounds.mMin, axis)) {
            // The other end of the box bounds the clamp, so a box wholly outside stays outside.
            // With bounds 0 to 10, a box from -5 to 3 becomes 0.001 to 3, while one from -5 to -2
            // collapses to -2.
            low = std::fmin(Axis(mBounds.mMin, axis) + kBoxInset, high);
        }
        if (high >= Axis(mBounds.mMax, axis)) {
            high = std::fmax(Axis(mBounds.mMax, axis) - kBoxInset, low);
        }
    }
    // Testing the low corner is enough, since after the clamping a box that misses the grid on
    // some axis has its low end outside there.
    if (!ContainsPoint(lo)) {
        return;
    }
    VoxelIndicesAt(lo, it.mLo[0], it.mLo[1], it.mLo[2]);
    VoxelIndicesAt(hi, it.mHi[0], it.mHi[1], it.mHi[2]);
    it.mI = it.mLo[0];
    it.mJ = it.mLo[1];
    it.mK = it.mLo[2];
    it.mVoxel = &GetVoxel(it.mI, it.mJ, it.mK);
}

// The walk begins at the ray's origin, but the limit is measured from start, which may lie further
// back. An origin outside the grid begins in the nearest border voxel.
void KvPartitionGroup::SetupSegment(KvVoxelIterator& it, const KvRay& ray, const KvVector3& start,
                                    float limit, bool flat) const {
    it.mGroup = this;
    it.mKind = flat ? KvVoxelIterator::Kind::kSegment2D : KvVoxelIterator::Kind::kSegment3D;
    const KvVector3& origin = ray.mOrigin;
    const KvVector3& d = ray.mDirection;
    // An infinite limit is accepted and lets the walk run to the edge of the grid; NaN is refused,
    // as no comparison with it would ever end the walk.
    if (!mVoxels || !PartitionFinite(origin) || !PartitionFinite(d) || !PartitionFinite(start) ||
        std::isnan(limit)) {
        return;
    }
    for (int axis = 0; axis < 3; ++axis) {
        const float component = Axis(d, axis);
        it.mStep[axis] = component > 0.0f ? 1 : -1;
        it.mInverse[axis] = component != 0.0f ? 1.0f / component : 0.0f;
    }
    const KvVector3 gone = origin - start;
    const bool same = std::fabs(gone.x) <= 1e-6f && std::fabs(gone.y) <= 1e-6f && std::fabs(gone.z) <= 1e-6f;
    // Parameters along the walk count in units of the direction, so the distance already
    // travelled does too.
    const float length = d.Length();
    // With start at 0, the origin at x = 6 and a direction of (2, 0, 0), the walk begins with 6 /
    // 2 = 3 already travelled.
    it.mTravelled = same || length == 0.0f ? 0.0f : gone.Length() / length;
    it.mLimit = limit;
    it.mDirection = d;
    it.mPoint = origin;
    it.mVoxel = VoxelIndicesAt(origin, it.mI, it.mJ, it.mK);
    // Comes last because it reads the indices, point, steps and inverses set above.
    it.PrepareSegmentStep();
}

// Stops at the first face that no voxel takes and returns false; the faces entered before it stay
// in the grid.
bool KvPartitionGroup::AddMapGeometry(KvMapRoomGeometry& mapRoom) {
    for (KvCollisionMesh& mesh : mapRoom.mMeshes) {
        if (mesh.mFlags & kMeshFlagOutOfBoundsB) {
            continue;
        }
        for (KvCollisionFace& face : mesh.mFaces) {
            // A face whose links failed has no corners to place.
            if (!face.mVertices[0] || !face.mVertices[1] || !face.mVertices[2]) {
                continue;
            }
            if (AddTriangle(*face.mVertices[0], *face.mVertices[1], *face.mVertices[2], &face) == 0) {
                return false;
            }
        }
    }
    return true;
}

// Records the contact on both sides: the voxel lists the portal's index, and the portal is told
// the room and the cell. False means the portal touches no voxel of this grid.
bool KvPartitionGroup::AddPortal(KvSimPortal* portal, uint16_t index, const KvSimRoom* room) {
    KvBoundingBox box;
    portal->ExtendBox(box);
    box.Inflate(KvVector3(kBoxInset, kBoxInset, kBoxInset));
    bool visited = false;
    for (KvVoxelIterator it = IterateBox(box.mMin, box.mMax); it.Current(); it.Advance()) {
        it.Current()->mPortals.Add(index);
        portal->AddCell(room, it.mI, it.mJ, it.mK);
        visited = true;
    }
    return visited;
}

void KvPartitionGroup::ClearControllerLinks() {
    if (!mVoxels) {
        return;
    }
    const int32_t total = GetVoxelCount();
    for (int32_t n = 0; n < total; ++n) {
        UnlinkAllOfVoxel(mVoxels[static_cast<size_t>(n)]);
    }
}

// Appends the link to the controller's list and to the voxel's, so it can later be taken out of
// both without a search. It does not look for an existing link; linking the same pair twice makes
// two.
KvVoxelControllerLink* KvPartitionGroup::LinkControllerToVoxel(KvVoxel& voxel, KvVoxelOccupant* controller) {
    KvVoxelControllerLink* link = LinkPool().Get();
    link->mVoxel = &voxel;
    // The voxel's place in the array is its index, so it must belong to this group.
    link->mCount = &mLinkCounts[static_cast<size_t>(&voxel - mVoxels.get())];
    // The count sticks once it is full. Unlinking leaves a full count alone too, because the true
    // number is no longer known and counting down could reach 0 with links still present.
    if (*link->mCount != kVoxelLinksFull) {
        ++*link->mCount;
    }
    link->mTotal = &mLinkTotal;
    ++mLinkTotal;
    link->mController = controller;
    KvVoxelLinkList& own = controller->mVoxelLinks;
    link->mPreviousOfController = own.mLast;
    link->mNextOfController = nullptr;
    (own.mLast ? own.mLast->mNextOfController : own.mFirst) = link;
    own.mLast = link;
    KvVoxelLinkList& cell = voxel.mControllers;
    link->mPreviousOfVoxel = cell.mLast;
    link->mNextOfVoxel = nullptr;
    (cell.mLast ? cell.mLast->mNextOfVoxel : cell.mFirst) = link;
    cell.mLast = link;
    return link;
}

// Joins the neighbours in both lists, moving a list's first or last pointer where there is no
// neighbour. The link carries pointers to its group's counters, so no group is needed here. The
// pointer must not be used afterwards, since the link goes back to the pool.
void KvPartitionGroup::UnlinkFromVoxel(KvVoxelControllerLink* link) {
    KvVoxelLinkList& own = link->mController->mVoxelLinks;
    (link->mPreviousOfController ? link->mPreviousOfController->mNextOfController : own.mFirst) =
        link->mNextOfController;
    (link->mNextOfController ? link->mNextOfController->mPreviousOfController : own.mLast) =
        link->mPreviousOfController;
    KvVoxelLinkList& cell = link->mVoxel->mControllers;
    (link->mPreviousOfVoxel ? link->mPreviousOfVoxel->mNextOfVoxel : cell.mFirst) = link->mNextOfVoxel;
    (link->mNextOfVoxel ? link->mNextOfVoxel->mPreviousOfVoxel : cell.mLast) = link->mPreviousOfVoxel;
    if (link->mCount && *link->mCount != kVoxelLinksFull) {
        --*link->mCount;
    }
    if (link->mTotal) {
        --*link->mTotal;
    }
    *link = KvVoxelControllerLink();
    LinkPool().GiveBack(link);
}

void KvPartitionGroup::UnlinkAllOfController(KvVoxelLinkList& list) {
    // Each call takes the last link off this very list, so the loop ends when it is empty.
    while (list.mLast) {
        UnlinkFromVoxel(list.mLast);
    }
}

void KvPartitionGroup::UnlinkAllOfVoxel(KvVoxel& voxel) {
    while (voxel.mControllers.mLast) {
        UnlinkFromVoxel(voxel.mControllers.mLast);
    }
}

namespace {

// Lists the face in each voxel of its box that the test takes; a voxel that already lists it
// counts as taken. The count of voxels that hold it.
// The face's slot in the voxel, or -1 when the voxel does not list it.
int64_t PartitionListedSlot(const KvVoxel& voxel, const KvCollisionFace* face) {
    for (int32_t n = 0; n < voxel.mFaces.GetCount(); ++n) {
        if (voxel.mFaces[n] == face) {
            return voxel.mSlots[n];
        }
    }
    // The wider signed result leaves room for -1 beside every 32-bit slot.
    return -1;
}

// Looks first for a slot the face already has, then walks the box again and lists the face where
// takes accepts the voxel's box. A triangle entry is made only when the first voxel accepts, so a
// face that touches none leaves no entry. A null face gets no slot and yields 0.
template <typename TakesFace>
int32_t PartitionAddFace(KvPartitionGroup& group, const KvVector3& a, const KvVector3& b, const KvVector3& c,
                         KvCollisionFace* face, TakesFace takes) {
    group.FacesChanged();
    KvBoundingBox box;
    box.ExtendByPoint(a);
    box.ExtendByPoint(b);
    box.ExtendByPoint(c);
    box.Inflate(KvVector3(kBoxInset, kBoxInset, kBoxInset));
    // A face listed once already keeps its triangle, so its voxels still share one stamp.
    int64_t listed = -1;
    for (KvVoxelIterator it = group.IterateBox(box.mMin, box.mMax); it.Current() && listed < 0;
         it.Advance()) {
        listed = PartitionListedSlot(*it.Current(), face);
    }
    int32_t taken = 0;
    for (KvVoxelIterator it = group.IterateBox(box.mMin, box.mMax); it.Current(); it.Advance()) {
        KvVoxel& voxel = *it.Current();
        if (PartitionListedSlot(voxel, face) >= 0) {
            ++taken;
            continue;
        }
        if (!takes(group.GetVoxelBox(it.mI, it.mJ, it.mK))) {
            continue;
        }
        if (listed < 0) {
            uint32_t slot = 0;
            if (!face || !group.AddTriangleSlot(KvVoxelTriangle::Of(*face, a, b, c), slot)) {
                continue;
            }
            listed = slot;
        }
        // Uses the highest corner of the whole face, even if that corner lies over another voxel,
        // and removing a face does not lower it. It is an upper bound, not the exact top.
        voxel.mTop = std::fmax(voxel.mTop, std::fmax(a.z, std::fmax(b.z, c.z)));
        voxel.AddFace(face, static_cast<uint32_t>(listed));
        ++taken;
    }
    return taken;
}

} // namespace

// ---- indoor ----------------------------------------------------------------------------------

int32_t KvIndoorPartitionGroup::Setup(const KvVector3& min, const KvVector3& max) {
    return SetupGrid(min, max, gKvIndoorVoxelSize, kMaxIndoorColumns, kMaxIndoorLayers);
}

int32_t KvIndoorPartitionGroup::AddTriangle(const KvVector3& a, const KvVector3& b, const KvVector3& c,
                                            KvCollisionFace* face) {
    return PartitionAddFace(*this, a, b, c, face, [&](const KvBoundingBox& cell) {
        // Moves the corners to where the voxel is a cube of side 1 around the origin. In a voxel
        // from 0 to 4, a corner at 4 becomes (4 - 2) / 4 = 0.5, right on the side.
        const KvVector3 centre = (cell.mMin + cell.mMax) * 0.5f;
        const KvVector3 size = cell.mMax - cell.mMin;
        KvVector3 local[3] = {a - centre, b - centre, c - centre};
        for (KvVector3& v : local) {
            for (int axis = 0; axis < 3; ++axis) {
                float& value = Axis(v, axis);
                value /= Axis(size, axis);
                // A face lying on the cube's side within rounding still belongs to it.
                if (value > 0.5f && value < 0.5f + 1e-5f) {
                    // A value of 0.500005 becomes 0.49999, just inside; one of 0.51 is left as it
                    // is.
                    value = 0.5f - 1e-5f;
                } else if (value > -0.5f - 1e-5f && value < -0.5f) {
                    value = -(0.5f - 1e-5f);
                }
            }
        }
        // A result of 0 is the one that counts as touching.
        return TriangleIntersectsUnitCube(local[0], local[1], local[2]) == 0;
    });
}

KvVoxel* KvIndoorPartitionGroup::VoxelIndicesAt(const KvVector3& point, int32_t& i, int32_t& j,
                                                int32_t& k) const {
    if (!mVoxels || !PartitionFinite(point)) {
        return nullptr;
    }
    i = IndexOnAxis(point.x, 0);
    j = IndexOnAxis(point.y, 1);
    k = IndexOnAxis(point.z, 2);
    return &GetVoxel(i, j, k);
}

bool KvIndoorPartitionGroup::ContainsPoint(const KvVector3& point) const {
    return mBounds.ContainsPoint(point);
}

// Tests the box around the sphere against the widened bounds; a sphere that just touches them
// still counts as inside.
bool KvIndoorPartitionGroup::ContainsSphere(const KvVector3& centre, float radius) const {
    const KvVector3 r(radius, radius, radius);
    const KvVector3 lo = centre - r;
    const KvVector3 hi = centre + r;
    return lo.x >= mBounds.mMin.x && lo.y >= mBounds.mMin.y && lo.z >= mBounds.mMin.z &&
           hi.x <= mBounds.mMax.x && hi.y <= mBounds.mMax.y && hi.z <= mBounds.mMax.z;
}

KvVoxelIterator KvIndoorPartitionGroup::IterateBox(const KvVector3& min, const KvVector3& max) const {
    KvVoxelIterator it;
    SetupBox(it, min, max, false);
    return it;
}

KvVoxelIterator KvIndoorPartitionGroup::IterateSegment(const KvRay& ray, const KvVector3& start,
                                                       float limit) const {
    KvVoxelIterator it;
    SetupSegment(it, ray, start, limit, false);
    return it;
}

// ---- outdoor ---------------------------------------------------------------------------------

int32_t KvOutdoorPartitionGroup::Setup(const KvVector3& min, const KvVector3& max) {
    // One layer: a voxel is a whole column.
    return SetupGrid(min, max, gKvOutdoorVoxelSize, kMaxOutdoorColumns, 1);
}

// Works on the outline seen from above and tries the cheap tests first: a corner in the cell, then
// an edge crossing its border, then the centroid in the cell, then the cell's centre in the
// triangle.
int32_t KvOutdoorPartitionGroup::AddTriangle(const KvVector3& a, const KvVector3& b, const KvVector3& c,
                                             KvCollisionFace* face) {
    const KvVector2 corner[3] = {XY(a), XY(b), XY(c)};
    const KvVector2 centroid((a.x + b.x + c.x) / 3.0f, (a.y + b.y + c.y) / 3.0f);
    float normalZ = 0.0f;
    if (face && face->mPlane) {
        normalZ = face->mPlane->Normal().z;
    } else {
        const KvVector3 n = KvVector3::Cross(b - a, c - a);
        const float length = n.Length();
        // A face without area gets 0 and so skips the last test below.
        normalZ = length > 0.0f ? n.z / length : 0.0f;
    }
    return PartitionAddFace(*this, a, b, c, face, [&](const KvBoundingBox& cell) {
        const KvVector2 lo = XY(cell.mMin);
        const KvVector2 hi = XY(cell.mMax);
        auto inside = [&](const KvVector2& p) {
            return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y;
        };
        bool touches = inside(corner[0]) || inside(corner[1]) || inside(corner[2]);
        if (!touches) {
            const KvVector2 rect[4] = {lo, KvVector2(hi.x, lo.y), hi, KvVector2(lo.x, hi.y)};
            for (int e = 0; e < 3 && !touches; ++e) {
                for (int r = 0; r < 4 && !touches; ++r) {
                    touches =
                        SegmentsIntersect2D(corner[e], corner[(e + 1) % 3], rect[r], rect[(r + 1) % 4]) != 0;
                }
            }
        }
        if (!touches) {
            touches = inside(centroid);
        }
        // Catches a face that covers the cell with no corner or edge in it, such as (-10,-10),
        // (30,-10), (-10,30) over the cell from 4 to 8, whose centre (6, 6) lies inside. A nearly
        // vertical face is a mere line from above and has no inside to test.
        if (!touches && std::fabs(normalZ) > 0.0001f) {
            touches = PointInTriangle2D((lo + hi) * 0.5f, corner[0], corner[1], corner[2]);
        }
        return touches;
    });
}

// The height is ignored, even one that is not finite, and k is set to 0, the only layer.
KvVoxel* KvOutdoorPartitionGroup::VoxelIndicesAt(const KvVector3& point, int32_t& i, int32_t& j,
                                                 int32_t& k) const {
    if (!mVoxels || !std::isfinite(point.x) || !std::isfinite(point.y)) {
        return nullptr;
    }
    i = IndexOnAxis(point.x, 0);
    j = IndexOnAxis(point.y, 1);
    k = 0;
    return &GetVoxel(i, j, 0);
}

bool KvOutdoorPartitionGroup::ContainsPoint(const KvVector3& point) const {
    return mBounds.ContainsPointXY(point);
}

bool KvOutdoorPartitionGroup::ContainsSphere(const KvVector3& centre, float radius) const {
    return centre.x - radius >= mBounds.mMin.x && centre.y - radius >= mBounds.mMin.y &&
           centre.x + radius <= mBounds.mMax.x && centre.y + radius <= mBounds.mMax.y;
}

KvVoxelIterator KvOutdoorPartitionGroup::IterateBox(const KvVector3& min, const KvVector3& max) const {
    KvVoxelIterator it;
    KvVector3 lo = min;
    KvVector3 hi = max;
    // Columns have no height: only x and y choose them.
    lo.z = hi.z = 0.0f;
    // With z at 0 the check for finite corners depends on x and y alone, so a box of unlimited
    // height is accepted.
    SetupBox(it, lo, hi, true);
    return it;
}

// Only x and y choose the columns, yet the parameters still run along the full 3D direction, so
// the limit has the same meaning as indoors.
KvVoxelIterator KvOutdoorPartitionGroup::IterateSegment(const KvRay& ray, const KvVector3& start,
                                                        float limit) const {
    KvVoxelIterator it;
    SetupSegment(it, ray, start, limit, true);
    return it;
}
