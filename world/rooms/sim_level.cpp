/*
 * Holds one level of a room: its volumes, plan floor tags, cover points, path points and
 * transition lines, plus lists of indices into the floors, water and walls of the shared mObjects.
 * Floor triangles have to be added before BuildGrid, which sizes the grid from the box they
 * extend; the triangles, walls and cylinders are then entered into that grid. Later queries either
 * go through the grid, with a new stamp from mObjects for a search, or walk the index lists
 * directly.
 */
#include "world/rooms/sim_level.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "foundation/maths/intersection_2d.h"

#include "world/rooms/sim_room.h"
#include "world/scene/sim_level_registry.h"
#include "world/scene/sim_settings.h"

uint16_t gKvSimLevelIdCounter = 0;

namespace {

// Far beyond any real map; a bigger count is damage.
constexpr uint32_t kMaxLevelVolumes = 4096;
constexpr uint32_t kMaxPlanFloorTags = 4096;
// Matrix and box of one volume.
constexpr size_t kStoredVolumeSize = 72;

// Grows the box by the corners of the triangle's source face. A triangle without a face leaves the
// box as it was, and a missing corner is skipped.
void ExtendByFace(KvBoundingBox& box, const KvFloorTriangle& triangle) {
    const KvCollisionFace* face = triangle.mSourceFace;
    if (!face) {
        return;
    }
    for (const KvVector3* vertex : face->mVertices) {
        if (vertex) {
            box.ExtendByPoint(*vertex);
        }
    }
}

} // namespace

KvSimLevel::KvSimLevel() {
    AssignNewId();
}

KvSimLevel::~KvSimLevel() {
    // The registry is given this pointer, so it has to let go of it before the level is gone.
    KvGetSimLevelRegistry().Leave(this);
}

// Leaves the registry under the old id and enters again under the new one, so the id does not
// change while the level is registered.
void KvSimLevel::SetId(uint16_t id) {
    KvSimLevelRegistry& registry = KvGetSimLevelRegistry();
    registry.Leave(this);
    mId = id;
    registry.Enter(this);
}

// Reads the name, the volumes, the plan floor tags and a closing byte, in the order
// KvMapRoomRecordWriter writes them for a level. On a false return the level keeps whatever had
// been read up to then.
bool KvSimLevel::LoadFromMap(KvBinaryReader& in) {
    ReadKvString(in, mName);
    const uint32_t volumeCount = in.ReadU32();
    // Checked before the array is sized, so a damaged count cannot ask for a huge allocation.
    if (!in.CheckCount(volumeCount, kStoredVolumeSize, kMaxLevelVolumes)) {
        return false;
    }
    if (volumeCount != 0 && !mVolumes.SetSize(static_cast<int32_t>(volumeCount))) {
        in.SetFailed();
        return false;
    }
    for (int32_t v = 0; v < static_cast<int32_t>(volumeCount); ++v) {
        KvMatrix43 toWorld;
        ReadMatrix43(in, toWorld);
        Volume& volume = mVolumes[v];
        // The box is read before the matrix is judged, so the stream stays in step for the next
        // volume even when this one takes the early continue below.
        ReadBoundingBox(in, volume.mBox);
        const float determinant = toWorld.Linear().Determinant();
        // A matrix that flattens space has no inverse, and dividing by its determinant would give
        // huge or non-finite elements. Such a volume gets an all-zero transform and loading goes
        // on.
        if (std::fabs(determinant) < 1e-6f || !std::isfinite(determinant)) {
            volume.mTransform.Set(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
            continue;
        }
        // The map stores local to world, but ContainsTriangle needs world to local, so the inverse
        // is kept: the adjoint divided by the determinant. For a uniform scale of 2 the
        // determinant is 8 and the adjoint's diagonal is 4, which gives 4 / 8 = 0.5.
        toWorld.GetAdjoint(volume.mTransform);
        for (float& element : volume.mTransform.m) {
            element /= determinant;
        }
    }
    const uint32_t tagCount = in.ReadU32();
    if (!in.CheckCount(tagCount, 4, kMaxPlanFloorTags)) {
        return false;
    }
    if (tagCount != 0 && !mPlanFloorTags.SetSize(static_cast<int32_t>(tagCount))) {
        in.SetFailed();
        return false;
    }
    for (int32_t t = 0; t < static_cast<int32_t>(tagCount); ++t) {
        mPlanFloorTags[t] = in.ReadF32();
    }
    // The value is not kept, but the byte must be consumed or whatever follows the level would be
    // read one byte off.
    in.ReadU8();
    return in.Ok();
}

// Records the index and widens mFloorBox, which BuildGrid later turns into the grid's bounds. An
// index out of range, or one the list cannot take, changes nothing in the box.
void KvSimLevel::AddFloorTriangle(int32_t index) {
    if (!mObjects || index < 0 || index >= mObjects->mFloors.GetCount() ||
        mFloorTriangles.Add(static_cast<uint16_t>(index)) < 0) {
        return;
    }
    ExtendByFace(mFloorBox, mObjects->mFloors[index]);
}

void KvSimLevel::AddWaterTriangle(int32_t index) {
    if (!mObjects || index < 0 || index >= mObjects->mWater.GetCount() ||
        mWaterTriangles.Add(static_cast<uint16_t>(index)) < 0) {
        return;
    }
    ExtendByFace(mWaterBox, mObjects->mWater[index]);
}

// True when each corner lies in at least one volume. The corners may lie in different volumes, so
// a triangle reaching across two adjoining ones passes. A level without volumes contains nothing,
// and a missing corner counts as outside.
bool KvSimLevel::ContainsTriangle(const KvFloorTriangle& triangle) const {
    const KvCollisionFace* face = triangle.mSourceFace;
    if (!face || mVolumes.GetCount() == 0) {
        return false;
    }
    for (const KvVector3* vertex : face->mVertices) {
        if (!vertex) {
            return false;
        }
        bool inside = false;
        for (const Volume& volume : mVolumes) {
            KvVector3 local;
            volume.mTransform.TransformPoint(local, *vertex);
            if (volume.mBox.ContainsPoint(local)) {
                inside = true;
                break;
            }
        }
        if (!inside) {
            return false;
        }
    }
    return true;
}

// Sizes and builds the grid from mFloorBox, which it first inflates by the walker radius. The box
// itself is changed, so a second call would inflate it again. Water does not widen the grid, as
// mWaterBox is not used here.
bool KvSimLevel::BuildGrid() {
    const float grow = KvSimSettings::Get().mWalkerRadius;
    mFloorBox.Inflate(KvVector3(grow, grow, grow));
    // One cell per unit, rounded up: an extent of 7.3 gives 8 cells. Any positive extent gives at
    // least 1, so the test below turns away zero, negative and non-finite ones.
    const float width = std::ceil((mFloorBox.mMax.x - mFloorBox.mMin.x) / 1.0f);
    const float depth = std::ceil((mFloorBox.mMax.y - mFloorBox.mMin.y) / 1.0f);
    // A box that is not finite would turn into an arbitrary cell count.
    if (!std::isfinite(width) || !std::isfinite(depth) || width < 1.0f || depth < 1.0f) {
        return false;
    }
    mGrid.mObjects = mObjects;
    // At most 16 cells a side, so an extent of 40 still gets 16. The limit is applied while the
    // value is a float, because converting one too large for int32_t is undefined.
    mGrid.SetCounts(static_cast<int32_t>(std::fmin(width, 16.0f)),
                    static_cast<int32_t>(std::fmin(depth, 16.0f)));
    return mGrid.SetBounds(XY(mFloorBox.mMin), XY(mFloorBox.mMax)) && mGrid.Build();
}

void KvSimLevel::AddFloorTrianglesToGrid() {
    for (uint16_t index : mFloorTriangles) {
        // No range check is needed for this lookup, because AddFloorTriangle has checked the index
        // against mObjects.
        mGrid.AddFloorTriangle(index, mObjects->mFloors[index]);
    }
}

void KvSimLevel::AddWaterTrianglesToGrid() {
    for (uint16_t index : mWaterTriangles) {
        mGrid.AddWaterTriangle(index, mObjects->mWater[index]);
    }
}

void KvSimLevel::AddWallsToGrid() {
    for (uint16_t index : mWalls) {
        if (mObjects && index < mObjects->mWalls.GetCount()) {
            mGrid.AddWall(index, mObjects->mWalls[index]);
        }
    }
}

// Enters the cylinder into the grid whatever its size, then adds a cover point at its base if it
// is wide and high enough. The result tells whether a cover point was made, not whether the
// cylinder was added.
bool KvSimLevel::AddStaticCylinder(int32_t index, const KvStaticCylinder& cylinder) {
    mGrid.AddStaticCylinder(index, cylinder);
    const KvSimSettings& settings = KvSimSettings::Get();
    if (cylinder.mRadius < settings.mMinimumCoverRadius || cylinder.mHeight < settings.mMinimumCoverHeight) {
        return false;
    }
    KvCoverPoint point;
    point.mPosition = cylinder.mBase;
    point.mSpread = cylinder.mRadius;
    const int32_t at = mCoverPoints.Add(point);
    if (at < 0) {
        return false;
    }
    mGrid.AddCoverPoint(at, point.mPosition);
    return true;
}

void KvSimLevel::AddCoverPoint(const KvVector3& position, const KvVector2& firstEdge,
                               const KvVector2& secondEdge, uint8_t state, uint8_t directional) {
    KvCoverPoint point;
    point.mPosition = position;
    point.mFirstEdge = firstEdge;
    point.mSecondEdge = secondEdge;
    point.mState = state;
    point.mDirectional = directional;
    // The list comes first because the grid refers to the point by its index there; if the list
    // cannot take it, the grid gets no entry.
    const int32_t at = mCoverPoints.Add(point);
    if (at >= 0) {
        mGrid.AddCoverPoint(at, position);
    }
}

// Takes the first listed triangle that covers the point in x and y, without looking at the point's
// height. Where floors lie above each other, FindFloorNearest is the one that chooses by distance.
// On failure floorPoint is the unchanged point.
bool KvSimLevel::GetFloorPoint(const KvVector3& point, KvVector3& floorPoint) const {
    floorPoint = point;
    if (!mObjects) {
        return false;
    }
    for (uint16_t index : mFloorTriangles) {
        const KvFloorTriangle& triangle = mObjects->mFloors[index];
        if (triangle.ContainsPoint2D(XY(point))) {
            floorPoint.z = triangle.HeightAt(point.x, point.y);
            return true;
        }
    }
    return false;
}

// Tags are matched exactly, as labels and not as measured heights, so a tag of 3.0 does not match
// 3.001.
bool KvSimLevel::HasPlanFloor(float tag) const {
    for (float own : mPlanFloorTags) {
        if (own == tag) {
            return true;
        }
    }
    return false;
}

// The pointer leads into the array, so it should not be held while cover points are being added.
const KvCoverPoint* KvSimLevel::GetCoverPoint(int32_t index) const {
    return index >= 0 && index < mCoverPoints.GetCount() ? &mCoverPoints[index] : nullptr;
}

bool KvSimLevel::FindFloorBelow(const KvVector3& point, const KvFloorTriangle*& triangle, float& height) {
    if (!mObjects || !mGrid.HasCells()) {
        return false;
    }
    return mGrid.FindFloorBelow(point, mObjects->NextStamp(), height, triangle);
}

// Searches the water triangles, through the grid's FindWaterBelow; FindFloorBelow is its
// counterpart for floors.
bool KvSimLevel::FindHighestSecondaryTriangle(const KvVector3& point, const KvFloorTriangle*& triangle,
                                              float& height) {
    if (!mObjects || !mGrid.HasCells()) {
        return false;
    }
    return mGrid.FindWaterBelow(point, mObjects->NextStamp(), height, triangle);
}

bool KvSimLevel::WalkFloorSegment(const KvVector3& start, KvVector3& end, float radius, float height,
                                  bool slide, uint8_t& canopy, uint8_t& wallResult,
                                  const KvWallSegment*& wall, bool includeFlagged, bool testCylinders,
                                  bool oneSided) {
    if (!mObjects) {
        return false;
    }
    return mGrid.SweepCircle(start, end, radius, height, slide, mObjects->NextStamp(), canopy, wallResult,
                             wall, includeFlagged, testCylinders, oneSided);
}

bool KvSimLevel::DiscOverlaps(const KvVector3& centre, float radius, float margin,
                              const KvStaticCylinder* own) {
    return mObjects && mGrid.DiscOverlaps(centre, radius, margin, mObjects->NextStamp(), own);
}

bool KvSimLevel::FindCylinderNearSegment(const KvVector2& a, const KvVector2& b, float radius,
                                         KvVector3& base, float& cylinderRadius) {
    return mObjects &&
           mGrid.FindCylinderNearSegment(a, b, radius, mObjects->NextStamp(), base, cylinderRadius);
}

bool KvSimLevel::RectangleOverlaps(const KvVector3& position, const KvQuaternion& orientation,
                                   const KvVector2& rectMin, const KvVector2& rectMax, float height,
                                   uint8_t& canopy, bool includeFlagged, bool testCylinders) {
    return mObjects && mGrid.RectangleOverlaps(position, orientation, rectMin, rectMax, height,
                                               mObjects->NextStamp(), canopy, includeFlagged, testCylinders);
}

bool KvSimLevel::SharesPlanFloorWith(const KvSimLevel& other) const {
    for (float tag : mPlanFloorTags) {
        if (other.HasPlanFloor(tag)) {
            return true;
        }
    }
    return false;
}

// On entry, triangle may hold the result of an earlier search: if it still covers the point in x
// and y it is reused at once, without comparing heights. Otherwise the nearest floor below the
// point is chosen. On failure, height and triangle keep their old values.
bool KvSimLevel::FindFloorNearest(const KvVector3& point, float& height,
                                  const KvFloorTriangle*& triangle) const {
    const KvVector2 xy = XY(point);
    if (triangle && triangle->ContainsPoint2D(xy)) {
        height = triangle->HeightAt(xy);
        return true;
    }
    if (!mObjects) {
        return false;
    }
    const KvFloorTriangle* best = nullptr;
    // Not FLT_MAX: a point at FLT_MAX over a flat floor is exactly that far above it, and must
    // still find it.
    float bestDistance = std::numeric_limits<float>::infinity();
    for (uint16_t index : mFloorTriangles) {
        const KvFloorTriangle& candidate = mObjects->mFloors[index];
        const KvCollisionFace* face = candidate.mSourceFace;
        if (!face || !face->mPlane || !face->mVertices[0] || !candidate.ContainsPoint2D(xy)) {
            continue;
        }
        // Signed distance from the floor plane along its normal. For flat floors at 0 and 3 and a
        // point at height 2 it is 2 and -1, so the lower floor wins. The slack of 0.05 still
        // accepts a floor slightly above the point.
        const float d = KvVector3::Dot(point - *face->mVertices[0], face->mPlane->Normal());
        if (d >= -0.05f && d < bestDistance) {
            best = &candidate;
            bestDistance = d;
        }
    }
    if (!best) {
        return false;
    }
    height = best->HeightAt(xy);
    triangle = best;
    return true;
}

bool KvSimLevel::HasFloorUnderXY(const KvVector3& point) const {
    float height = 0.0f;
    const KvFloorTriangle* triangle = nullptr;
    // From this height every real floor lies below the point. Starting with a null triangle forces
    // the full search.
    return FindFloorNearest(KvVector3(point.x, point.y, FLT_MAX), height, triangle);
}

// Keeps the stored indices on the same walls when one wall leaves the shared list and later ones
// move down a place: with 5 removed, 9 becomes 8 and 3 stays 3.
void KvSimLevel::RemoveWallIndex(uint16_t removed) {
    for (uint16_t& index : mWalls) {
        if (index > removed) {
            --index;
        }
    }
}

KvSimLevel* KvSimLevel::GetLevelAcross(const KvVector2& a, const KvVector2& b) const {
    KvTransitionLine* line = nullptr;
    return FindLineCrossed(a, b, line);
}

// Returns the level on the other side of the first listed line that a to b crosses. With no
// crossing it returns this level and a null line, so the line is what tells the two cases apart.
KvSimLevel* KvSimLevel::FindLineCrossed(const KvVector2& a, const KvVector2& b,
                                        KvTransitionLine*& line) const {
    line = nullptr;
    for (KvTransitionLine* candidate : mTransitionLines) {
        if (candidate->IsCrossedBy(a, b)) {
            line = candidate;
            return candidate->mFirstLevel == this ? candidate->mSecondLevel : candidate->mFirstLevel;
        }
    }
    return const_cast<KvSimLevel*>(this);
}

bool KvSimLevel::FindTransitionLineNear(const KvVector2& point, float distance,
                                        KvTransitionLine*& line) const {
    for (KvTransitionLine* candidate : mTransitionLines) {
        if (SegmentTouchesCircle2D(candidate->mA, candidate->mB, candidate->mNormal, point, distance)) {
            line = candidate;
            return true;
        }
    }
    return false;
}

// The first near line decides: if it has no level on its other side the result is false, and lines
// after it are not tried.
bool KvSimLevel::FindLevelAcrossNear(const KvVector2& point, float distance, KvSimRoom*& room,
                                     KvSimLevel*& level) const {
    level = nullptr;
    for (KvTransitionLine* candidate : mTransitionLines) {
        if (candidate->IsNear(point, distance)) {
            level = candidate->GetOtherLevel(this);
            room = level ? level->mRoom : nullptr;
            return level != nullptr;
        }
    }
    return false;
}

// Finds the highest floor that crosses the wall's line below its top, then returns it if the
// wall's height range makes it matter to someone on that floor. Once a floor is found, height is
// set and the wall may be flagged, even if the result is null.
const KvFloorTriangle* KvSimLevel::FindFloorUnderWall(KvWallSegment& wall, float& height) const {
    if (!mObjects || !mGrid.HasCells()) {
        return nullptr;
    }
    const KvSimSettings& settings = KvSimSettings::Get();
    const float limit = wall.Top() - 0.02f;
    KvVector2 a;
    KvVector2 b;
    wall.EndsAt(settings.mWalkerRadius, a, b);
    int32_t ia = 0;
    int32_t ja = 0;
    int32_t ib = 0;
    int32_t jb = 0;
    if (!mGrid.CellOf(a, ia, ja) || !mGrid.CellOf(b, ib, jb)) {
        return nullptr;
    }
    const KvFloorTriangle* best = nullptr;
    float bestGap = std::numeric_limits<float>::infinity();
    float bestHeight = 0.0f;
    // Scans the whole block of cells between the two ends. A triangle listed in several cells is
    // met again without harm, as an equal gap does not replace the best one.
    for (int32_t j = std::min(ja, jb); j <= std::max(ja, jb); ++j) {
        for (int32_t i = std::min(ia, ib); i <= std::max(ia, ib); ++i) {
            const KvLevelGridCell* cell = mGrid.GetCell(i, j);
            if (!cell) {
                continue;
            }
            for (uint16_t index : cell->mFloors()) {
                if (index >= mObjects->mFloors.GetCount()) {
                    continue;
                }
                const KvFloorTriangle& triangle = mObjects->mFloors[index];
                KvVector2 crossing;
                if (!triangle.CrossesSegment(a, b, crossing)) {
                    continue;
                }
                const float h = triangle.HeightAt(crossing);
                if (h < limit && limit - h < bestGap) {
                    best = &triangle;
                    bestGap = limit - h;
                    bestHeight = h;
                }
            }
        }
    }
    if (!best) {
        return nullptr;
    }
    height = bestHeight;
    const float bottom = wall.Bottom();
    const float top = wall.Top();
    if (bestHeight <= top && bottom <= bestHeight + 0.002f) {
        wall.mFlags = static_cast<uint16_t>(wall.mFlags | kWallFlagOnFloor);
    }
    const float step = settings.mStepHeight;
    // Either the wall starts no more than 1.8 above the floor and rises at least a step over it,
    // or it starts at least a step below and reaches the floor. With the floor at 0, a wall from 2
    // to 3 fails both.
    if ((bottom <= bestHeight + 1.8f && top >= bestHeight + step) ||
        (top >= bestHeight && bottom <= bestHeight - step)) {
        return best;
    }
    return nullptr;
}

void KvSimLevel::AddPathPoint(const KvVector3& position) {
    // Levels with path points get many: from the first on, the list grows in large steps.
    if (mPathPoints.GetCount() == 0 && mPathPoints.GetGrowthStep() != 100) {
        // Replacing the whole array loses nothing here, because it is known to be empty.
        mPathPoints = KvArray<KvPathPoint>(100);
    }
    mPathPoints.Add(KvPathPoint(position));
}

// Closes the gap and keeps the order: removing 1 of 4 moves 2 to 1 and 3 to 2. Indices held
// elsewhere for later points are then one too high.
bool KvSimLevel::RemovePathPoint(int32_t index) {
    const int32_t count = mPathPoints.GetCount();
    if (index < 0 || index >= count) {
        return false;
    }
    for (int32_t i = index; i + 1 < count; ++i) {
        mPathPoints[i] = mPathPoints[i + 1];
    }
    // Resets the slot left over at the end before the size drops, so it no longer holds a copy of
    // the last point.
    mPathPoints[count - 1] = KvPathPoint();
    mPathPoints.SetSize(count - 1);
    return true;
}

const KvPathPoint* KvSimLevel::GetPathPoint(int32_t index) const {
    return index >= 0 && index < mPathPoints.GetCount() ? &mPathPoints[index] : nullptr;
}

void KvSimLevel::ReleaseRouteRecords(uint32_t key) {
    for (KvPathPoint& point : mPathPoints) {
        point.ReleaseRouteRecord(key);
    }
}
