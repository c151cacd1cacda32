/*
 * Splits a room's plan into columns and rows of cells, where a cell holds the indices of objects
 * that may reach it, and answers movement and overlap tests from the few cells a query's box
 * covers. Bounds and cell counts come first, then Build, then the Add methods; Read instead
 * restores a finished grid from a stream that Write produced. Queries take an index from a cell,
 * look the object up in mObjects and mark it with the query's stamp, so one listed in several
 * cells is tested once. Restored cells borrow their index runs from one shared block until
 * something is added to them.
 */
#include "world/rooms/level_grid.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

#include "foundation/maths/intersection_2d.h"
#include "foundation/streams/binary_reader.h"
#include "world/scene/sim_settings.h"

namespace {

bool IsFinite(const KvVector2& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Edges count as inside, so a point on the line between two cells belongs to both.
bool Inside(const KvVector2& p, const KvVector2& min, const KvVector2& max) {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
}

// Boxes that merely touch overlap too, so an object ending exactly on a cell edge is offered to
// the cells on both sides.
bool Overlaps(const KvVector2& aMin, const KvVector2& aMax, const KvVector2& bMin, const KvVector2& bMax) {
    return aMin.x <= bMax.x && bMin.x <= aMax.x && aMin.y <= bMax.y && bMin.y <= aMax.y;
}

bool Lists(KvLevelGridIndices list, int32_t index) {
    for (uint16_t entry : list) {
        if (entry == index) {
            return true;
        }
    }
    return false;
}

// Tells whether an object spanning bottom to top matters to a body standing at z. Its top must
// rise above the step height and its bottom must lie below the body's head. With a step height of
// 0.5, z 0 and height 2, a wall from 0 to 0.4 is passed over, as is one starting at 2.
bool InHeightBand(float bottom, float top, float z, float height) {
    return bottom < z + height && z + KvSimSettings::Get().mStepHeight < top;
}

// Marks an object as seen by this query; false when it was already.
template <typename T> bool Stamp(T& object, uint32_t stamp) {
    // Two queries in a row must not share a stamp: the second would take what the first has marked
    // as done and pass over it.
    if (object.mQueryStamp == stamp) {
        return false;
    }
    object.mQueryStamp = stamp;
    return true;
}

// Turns a distance from the grid's edge into a cell number within 0 to count - 1. With cells 4
// wide, offset 9 gives floor(9 * 0.25) = 2, or 1 when there are just two cells.
int32_t ClampedIndex(float offset, float inverse, int32_t count) {
    const float f = std::floor(offset * inverse);
    // Written as a negation so that NaN lands here as well as negative offsets.
    if (!(f > 0.0f)) {
        return 0;
    }
    // Compared as a float before the cast, because converting a float too large for int32_t is
    // undefined.
    if (f >= static_cast<float>(count - 1)) {
        return count - 1;
    }
    return static_cast<int32_t>(f);
}

// A 4-byte count followed by 2 bytes an index, the layout GridMeasureStoredCells steps over.
void WriteIndices(KvBinaryWriter& out, KvLevelGridIndices list) {
    out.WriteU32(static_cast<uint32_t>(list.GetCount()));
    for (uint16_t index : list) {
        out.WriteU16(index);
    }
}

constexpr int kGridCellLists = KvLevelGridCell::kListCount;
// How far ahead of the cell being measured the stored bytes are asked for.
constexpr size_t kGridReadAhead = 512;

// Copies count stored indices to out and returns the highest. Damage is rare, so the reader
// tests the highest once per list instead of branching on every index.
uint16_t GridCopyIndices(const uint8_t* stored, uint32_t count, uint16_t* out) {
    // An empty list would also yield 0, the same as a list holding index 0, so Read calls this for
    // non-zero counts alone.
    uint16_t highest = 0;
    for (uint32_t n = 0; n < count; ++n) {
        const uint16_t index = KvLoadLE<uint16_t>(stored + 2 * n);
        out[n] = index;
        highest = std::max(highest, index);
    }
    return highest;
}

// The bytes of the stored cells that follow and the indices they hold, counted ahead so that
// the cells are read from one view and one block holds every list; false when a count passes
// its cap or the cells do not fit the bytes left.
bool GridMeasureStoredCells(KvBinaryReader in, size_t cells, size_t& bytes, size_t& indices) {
    // The reader is taken by value: viewing all that remains moves this copy, and the caller still
    // stands at the first cell.
    const size_t size = in.Remaining();
    const uint8_t* const start = in.ReadView(size);
    if (!start) {
        return false;
    }
    // A list that runs past the end leaves `at` beyond size, which the next test finds: the
    // capped counts keep `at` far from overflowing.
    size_t at = 0;
    for (size_t c = 0; c < cells; ++c) {
        // Each count gives the place of the next, so without reading ahead every cache line
        // would be waited for in turn.
        __builtin_prefetch(start + at + kGridReadAhead);
        // Unrolled, the six lists cost a few instructions each instead of a loop's round.
#pragma GCC unroll 6
        for (int list = 0; list < kGridCellLists; ++list) {
            // Tested before the load, so a count is never read from beyond the view, even when the
            // previous list claimed more indices than there are bytes.
            if (at + 4 > size) {
                return false;
            }
            const uint32_t count = KvLoadLE<uint32_t>(start + at);
            at += 4;
            // Most lists are empty: branching on that lets the next count be read before this
            // one has arrived.
            if (count != 0) {
                if (count > kMaxRoomObjects) {
                    return false;
                }
                at += size_t{count} * 2;
            }
        }
        if (at + 16 > size) {
            return false;
        }
        at += 16;
    }
    // For one cell whose lists hold 2, 0, 0, 1, 0 and 0 indices, at is 24 bytes of counts + 6 of
    // indices + 16 of rectangle = 46, and the indices come to (46 - 40) / 2 = 3.
    bytes = at;
    // What is not a count or a rectangle is an index.
    indices = (at - cells * (kGridCellLists * 4 + 16)) / 2;
    return true;
}

} // namespace

// Tests a circle moving from start to end against an upright cylinder in plan. Whether they meet
// is first judged at end; the sweep then finds where along the way contact began. On contact end
// is moved, so callers that need the original must pass a copy.
bool CylinderTest(const KvStaticCylinder& cylinder, const KvVector2& start, KvVector2& end, float radius,
                  bool slide, uint8_t& canopy) {
    canopy = 0;
    const KvVector2 base = XY(cylinder.mBase);
    float d2 = (end - base).LengthSquared();
    // The canopy only raises the flag and does not stop the circle. The flag stays set even when
    // the cylinder itself is missed and the result is false.
    if (cylinder.mCanopyRadius != 0.0f) {
        const float reach = radius + cylinder.mCanopyRadius;
        if (d2 > reach * reach) {
            return false;
        }
        canopy = 1;
    }
    const float contact = radius + cylinder.mRadius;
    if (d2 > contact * contact) {
        return false;
    }
    // A start whose centre is already within the cylinder's own radius has no first contact to
    // find, so the sweep is skipped and end is kept for the push below.
    if ((start - base).LengthSquared() > cylinder.mRadius * cylinder.mRadius) {
        float t0 = 0.0f;
        float t1 = 0.0f;
        if (!SweptCircleCircle2D(cylinder.mRadius, base, radius, start, end, t0, t1) || t0 < 0.0f ||
            t0 > 1.0f) {
            return false;
        }
        // Pulls end back to the first contact. With the cylinder at (5, 0), both radii 1, start
        // (0, 0) and end (4, 0), the circles touch at x = 3, so t0 is 0.75 and end becomes (3, 0).
        end = start + (end - start) * t0;
        d2 = (end - base).LengthSquared();
    }
    // Moves end out along the line from the base to just past contact. Continuing the example, the
    // distance is 2 and contact is 2, so end moves by 0.005 to about (2.995, 0). The gap keeps the
    // next test from starting in contact.
    if (slide) {
        KvVector2 n = end - base;
        // On the axis there is no outward direction and normalising would divide by zero, so a
        // fixed one is used.
        if (IsNearZero(n.x) && IsNearZero(n.y)) {
            n.Set(0.0f, 1.0f);
        } else {
            n = n * FastInvSqrt(n.LengthSquared());
        }
        end = end + n * (contact - FastSqrt(d2) + 0.005f);
    }
    return true;
}

// Ownership of the run passes over with mCapacity. The source is left with no run, no capacity and
// empty lists, so its destructor frees nothing.
KvLevelGridCell::KvLevelGridCell(KvLevelGridCell&& other) noexcept
    : mStamp(other.mStamp), mIndices(other.mIndices), mCapacity(other.mCapacity) {
    std::copy(std::begin(other.mEnds), std::end(other.mEnds), mEnds);
    other.mIndices = nullptr;
    other.mCapacity = 0;
    std::fill(std::begin(other.mEnds), std::end(other.mEnds), 0u);
}

KvLevelGridCell& KvLevelGridCell::operator=(KvLevelGridCell&& other) noexcept {
    // Without this test, assigning a cell to itself would free the run it is about to take.
    if (this != &other) {
        Release();
        mStamp = other.mStamp;
        mIndices = other.mIndices;
        mCapacity = other.mCapacity;
        std::copy(std::begin(other.mEnds), std::end(other.mEnds), mEnds);
        other.mIndices = nullptr;
        other.mCapacity = 0;
        std::fill(std::begin(other.mEnds), std::end(other.mEnds), 0u);
    }
    return *this;
}

KvLevelGridCell::~KvLevelGridCell() {
    Release();
}

// A capacity of 0 means the run is lent or absent, and only a run of the cell's own is deleted.
// mEnds is left as it is, which Add relies on when it swaps in a larger run.
void KvLevelGridCell::Release() {
    if (mCapacity > 0) {
        delete[] mIndices;
    }
    mIndices = nullptr;
    mCapacity = 0;
}

// The lists lie end to end in one run, and mEnds[n] is where list n stops and the next begins.
// Adding to list 1 with ends 2, 3, 3, 3, 3, 4 moves the entry in slot 3 to slot 4, writes slot 3
// and leaves ends 2, 4, 4, 4, 4, 5.
bool KvLevelGridCell::Add(List list, uint16_t index) {
    const uint32_t begin = list == kWalls ? 0 : mEnds[list - 1];
    // The same cap that measuring applies to stored counts, so a list filled here can be read back
    // after Write.
    if (mEnds[list] - begin >= static_cast<uint32_t>(kMaxRoomObjects)) {
        return false;
    }
    const uint32_t size = mEnds[kSixth];
    // Capacity 0 is tested apart from a full run because a lent run always reports it, whatever
    // its size. An empty cell starts with room for 4, and a lent run of 5 becomes an owned one of
    // 10.
    if (size == mCapacity || mCapacity == 0) {
        // A lent run is never written: the cell takes a copy of its own first.
        const uint32_t capacity = std::max<uint32_t>(4, size * 2);
        // Nothing has been changed yet, so when memory runs out the cell keeps its lists and still
        // works.
        uint16_t* grown = new (std::nothrow) uint16_t[capacity];
        if (!grown) {
            return false;
        }
        std::copy(mIndices, mIndices + size, grown);
        Release();
        mIndices = grown;
        mCapacity = capacity;
    }
    uint16_t* const at = mIndices + mEnds[list];
    // Source and target overlap with the target one higher, so the copy has to run from the back
    // or it would overwrite entries not yet moved.
    std::copy_backward(at, mIndices + size, mIndices + size + 1);
    *at = index;
    // The lists after this one have moved up by a slot too, so their ends grow along with it.
    for (int n = list; n < kListCount; ++n) {
        ++mEnds[n];
    }
    return true;
}

// The margin gives even a room with equal corners some extent, about 0.1 a side near the origin.
// Cells already made are not touched; the new bounds reach them through Build. Refused bounds
// leave the earlier ones standing.
bool KvLevelGrid::SetBounds(const KvVector2& min, const KvVector2& max) {
    if (!IsFinite(min) || !IsFinite(max)) {
        return false;
    }
    mMin.Set(min.x - 0.05f, min.y - 0.05f);
    mMax.Set(max.x + 0.05f, max.y + 0.05f);
    mBoundsSet = true;
    return true;
}

// Needs the bounds, mColumns and mRows set beforehand. It starts from empty cells, so objects have
// to be added again afterwards, and a failed build leaves a grid without cells, on which queries
// find nothing.
bool KvLevelGrid::Build() {
    mCells.clear();
    if (!mBoundsSet || mColumns < 1 || mColumns > kMaxCellsPerAxis || mRows < 1 || mRows > kMaxCellsPerAxis) {
        return false;
    }
    mCellWidth = (mMax.x - mMin.x) / static_cast<float>(mColumns);
    mCellHeight = (mMax.y - mMin.y) / static_cast<float>(mRows);
    // Swapped bounds give a negative size and an overflowing extent an infinite one. The negated
    // comparison also catches NaN.
    if (!(mCellWidth > 0.0f) || !(mCellHeight > 0.0f) || !std::isfinite(mCellWidth) ||
        !std::isfinite(mCellHeight)) {
        return false;
    }
    mInverseCellWidth = 1.0f / mCellWidth;
    mInverseCellHeight = 1.0f / mCellHeight;
    MakeCells();
    return true;
}

void KvLevelGrid::MakeCells() {
    mCells.clear();
    mCells.resize(static_cast<size_t>(mColumns * mRows));
    // Only now: the old cells may have listed their indices in it.
    mIndexBlock.reset();
    // Runs to mColumns inclusive, since there is one more edge than columns. Each edge is worked
    // out from mMin rather than from the edge before, so rounding errors do not add up across the
    // grid.
    for (int32_t k = 0; k <= mColumns; ++k) {
        mColumnEdges[k] = mMin.x + static_cast<float>(k) * mCellWidth;
    }
    for (int32_t k = 0; k <= mRows; ++k) {
        mRowEdges[k] = mMin.y + static_cast<float>(k) * mCellHeight;
    }
}

// A point outside the grid gets the nearest border cell, not a failure. False means no cells or a
// point that is not finite, and i and j are then not set.
bool KvLevelGrid::CellOf(const KvVector2& p, int32_t& i, int32_t& j) const {
    if (mCells.empty() || !IsFinite(p)) {
        return false;
    }
    i = ClampedIndex(p.x - mMin.x, mInverseCellWidth, mColumns);
    j = ClampedIndex(p.y - mMin.y, mInverseCellHeight, mRows);
    return true;
}

// Both ends are inclusive. A box wholly outside still yields border cells, so finding a range does
// not mean that the box meets the grid.
bool KvLevelGrid::CellRange(const KvVector2& min, const KvVector2& max, int32_t& i0, int32_t& j0, int32_t& i1,
                            int32_t& j1) const {
    return CellOf(min, i0, j0) && CellOf(max, i1, j1);
}

// True when at least one cell lists the wall, including from an earlier call, so adding it again
// does no harm. A cell that is full or out of memory goes without it while others may still take
// it.
bool KvLevelGrid::AddWall(int32_t index, const KvWallSegment& wall) {
    if (index < 0 || index >= kMaxRoomObjects) {
        return false;
    }
    const KvVector2& a = wall.mFootprint.mA;
    const KvVector2& b = wall.mFootprint.mB;
    bool taken = false;
    // Without cells the counts may still be set.
    const int32_t columns = HasCells() ? mColumns : 0;
    // The cells lie column by column, as the loops walk them.
    KvLevelGridCell* next = mCells.data();
    for (int32_t i = 0; i < columns; ++i) {
        for (int32_t j = 0; j < mRows; ++j) {
            KvLevelGridCell& cell = *next++;
            if (Lists(cell.mWalls(), index)) {
                taken = true;
                continue;
            }
            const KvVector2 min = CellMin(i, j);
            const KvVector2 max = CellMax(i, j);
            const KvVector2 topLeft(min.x, max.y);
            const KvVector2 bottomRight(max.x, min.y);
            // The right edge needs no test: a wall passing through with both ends outside crosses
            // the outline twice, so if it leaves by the right it came in by one of the other
            // three.
            const bool touches = Inside(a, min, max) || Inside(b, min, max) ||
                                 SegmentsIntersect2D(a, b, min, bottomRight) == 1 ||
                                 SegmentsIntersect2D(a, b, min, topLeft) == 1 ||
                                 SegmentsIntersect2D(a, b, topLeft, max) == 1;
            if (touches && cell.Add(KvLevelGridCell::kWalls, static_cast<uint16_t>(index))) {
                taken = true;
            }
        }
    }
    return taken;
}

namespace {

// Shared by floors and water. Corners come from the source face, so a triangle without one, or
// with a missing vertex, is refused. The box test discards most distant cells before the exact
// tests, which run from cheapest on and stop at the first success.
bool AddTriangleToCells(KvLevelGrid& grid, KvLevelGridCell::List list, int32_t index,
                        const KvFloorTriangle& triangle, bool allCorners) {
    const KvCollisionFace* face = triangle.mSourceFace;
    if (index < 0 || index >= kMaxRoomObjects || !face || !face->mVertices[0] || !face->mVertices[1] ||
        !face->mVertices[2]) {
        return false;
    }
    const KvVector2 v[3] = {XY(*face->mVertices[0]), XY(*face->mVertices[1]), XY(*face->mVertices[2])};
    const KvVector2 boxMin(std::min({v[0].x, v[1].x, v[2].x}), std::min({v[0].y, v[1].y, v[2].y}));
    const KvVector2 boxMax(std::max({v[0].x, v[1].x, v[2].x}), std::max({v[0].y, v[1].y, v[2].y}));
    bool taken = false;
    const int32_t columns = grid.HasCells() ? grid.mColumns : 0;
    for (int32_t i = 0; i < columns; ++i) {
        for (int32_t j = 0; j < grid.mRows; ++j) {
            const KvVector2 min = grid.CellMin(i, j);
            const KvVector2 max = grid.CellMax(i, j);
            if (!Overlaps(min, max, boxMin, boxMax)) {
                continue;
            }
            KvLevelGridCell& cell = *grid.GetCell(i, j);
            if (Lists(cell.Indices(list), index)) {
                taken = true;
                continue;
            }
            // Listed around the cell, so corners 0 and 2 form one diagonal and 1 and 3 the other.
            const KvVector2 corners[4] = {min, {max.x, min.y}, max, {min.x, max.y}};
            bool touches = false;
            for (int k = 0; k < 3 && !touches; ++k) {
                touches = Inside(v[k], min, max);
            }
            // By now no vertex lies in the cell, so an edge that enters must also leave by another
            // side, and any such path crosses a diagonal. Two diagonals therefore do the work of
            // four sides.
            for (int k = 0; k < 3 && !touches; ++k) {
                const KvVector2& e0 = v[k];
                const KvVector2& e1 = v[(k + 1) % 3];
                touches = SegmentsIntersect2D(e0, e1, corners[0], corners[2]) != 0 ||
                          SegmentsIntersect2D(e0, e1, corners[1], corners[3]) != 0;
            }
            // With no vertex inside and no edge passing through, the cell lies wholly within the
            // triangle or wholly outside it, so in exact geometry one corner settles it. Water
            // tries the first corner and floors try all four.
            for (int k = 0; k < (allCorners ? 4 : 1) && !touches; ++k) {
                touches = triangle.ContainsPoint2D(corners[k]);
            }
            if (touches && cell.Add(list, static_cast<uint16_t>(index))) {
                taken = true;
            }
        }
    }
    return taken;
}

} // namespace

bool KvLevelGrid::AddFloorTriangle(int32_t index, const KvFloorTriangle& triangle) {
    return AddTriangleToCells(*this, KvLevelGridCell::kFloors, index, triangle, true);
}

bool KvLevelGrid::AddWaterTriangle(int32_t index, const KvFloorTriangle& triangle) {
    return AddTriangleToCells(*this, KvLevelGridCell::kWater, index, triangle, false);
}

// A point has no extent, so it goes into a single cell, the nearest border one if it lies outside.
// Repeats are not looked for: adding an index twice lists it twice.
void KvLevelGrid::AddCoverPoint(int32_t index, const KvVector3& position) {
    int32_t i = 0;
    int32_t j = 0;
    if (index < 0 || index >= kMaxRoomObjects || !CellOf(XY(position), i, j)) {
        return;
    }
    GetCell(i, j)->Add(KvLevelGridCell::kCoverPoints, static_cast<uint16_t>(index));
}

bool KvLevelGrid::AddStaticCylinder(int32_t index, const KvStaticCylinder& cylinder) {
    if (index < 0 || index >= kMaxRoomObjects) {
        return false;
    }
    // The canopy's radius decides the cells where there is one, so that queries under the canopy
    // but away from the cylinder still meet it and can report it.
    const float r = cylinder.mCanopyRadius > 0.0f ? cylinder.mCanopyRadius : cylinder.mRadius;
    const KvVector2 boxMin(cylinder.mBase.x - r, cylinder.mBase.y - r);
    const KvVector2 boxMax(cylinder.mBase.x + r, cylinder.mBase.y + r);
    bool taken = false;
    const int32_t columns = HasCells() ? mColumns : 0;
    KvLevelGridCell* next = mCells.data();
    for (int32_t i = 0; i < columns; ++i) {
        for (int32_t j = 0; j < mRows; ++j, ++next) {
            // The cylinder's square box stands in for its circle, so a cell near a corner of the
            // box may list a cylinder that does not reach it. Queries measure the true distance
            // themselves.
            if (Overlaps(CellMin(i, j), CellMax(i, j), boxMin, boxMax) &&
                next->Add(KvLevelGridCell::kCylinders, static_cast<uint16_t>(index))) {
                taken = true;
            }
        }
    }
    return taken;
}

// Moves a circle through the cells between start and end. When sliding, every contact shifts the
// working end and later objects are tested against the shifted one, so the order of the lists can
// affect the result, and wall is the last one struck. Without sliding the first contact returns at
// once and end keeps its value. Read wall only when wallResult is 1.
bool KvLevelGrid::SweepCircle(const KvVector3& start, KvVector3& end, float radius, float height, bool slide,
                              uint32_t stamp, uint8_t& canopy, uint8_t& wallResult,
                              const KvWallSegment*& wall, bool includeFlagged, bool testCylinders,
                              bool oneSided) {
    canopy = 0;
    wallResult = 0;
    bool hit = false;
    const KvVector2 from = XY(start);
    KvVector2 working = XY(end);
    const KvVector2 boxMin(std::min(from.x, working.x) - radius, std::min(from.y, working.y) - radius);
    const KvVector2 boxMax(std::max(from.x, working.x) + radius, std::max(from.y, working.y) + radius);
    int32_t i0 = 0, j0 = 0, i1 = 0, j1 = 0;
    if (!mObjects || !IsFinite(from) || !CellRange(boxMin, boxMax, i0, j0, i1, j1)) {
        return false;
    }
    for (int32_t i = i0; i <= i1; ++i) {
        for (int32_t j = j0; j <= j1; ++j) {
            KvLevelGridCell& cell = *GetCell(i, j);
            for (uint16_t index : cell.mWalls()) {
                // Lists may name indices up to the room cap, while the object arrays can be
                // shorter.
                if (index >= mObjects->mWalls.GetCount()) {
                    continue;
                }
                KvWallSegment& candidate = mObjects->mWalls[index];
                // The order matters because Stamp marks as it tests: a wall passed over for its
                // flag stays unmarked, whereas one outside the height band is marked and not
                // looked at again in neighbouring cells.
                if (((candidate.mFlags & kWallFlagSkipped) && !includeFlagged) || !Stamp(candidate, stamp) ||
                    !InHeightBand(candidate.Bottom(), candidate.Top(), end.z, height)) {
                    continue;
                }
                if (candidate.PushCircle(from, working, radius, slide ? 1 : 0, oneSided ? 1 : 0)) {
                    wallResult = 1;
                    wall = &candidate;
                    if (!slide) {
                        return true;
                    }
                    hit = true;
                }
            }
            if (!testCylinders) {
                continue;
            }
            for (uint16_t index : cell.mCylinders()) {
                if (index >= mObjects->mCylinders.GetCount()) {
                    continue;
                }
                KvStaticCylinder& cylinder = mObjects->mCylinders[index];
                if (!Stamp(cylinder, stamp) ||
                    !InHeightBand(cylinder.mBase.z, cylinder.mBase.z + cylinder.mHeight, end.z, height)) {
                    continue;
                }
                uint8_t touched = 0;
                const bool contact = CylinderTest(cylinder, from, working, radius, slide, touched);
                // Recorded before contact is looked at, since being under a canopy does not depend
                // on touching the cylinder.
                if (touched) {
                    canopy = 1;
                }
                if (contact) {
                    if (!slide) {
                        return true;
                    }
                    hit = true;
                }
            }
        }
    }
    // Only the plan position is corrected; the height stays as the caller gave it.
    if (hit) {
        end.x = working.x;
        end.y = working.y;
    }
    return hit;
}

// Tests a disc standing still, enlarged by margin, against walls and cylinders. Heights and the
// walls' skipped flag play no part here, unlike in SweepCircle.
bool KvLevelGrid::DiscOverlaps(const KvVector3& centre, float radius, float margin, uint32_t stamp,
                               const KvStaticCylinder* own) {
    const float r = radius + margin;
    const KvVector2 c = XY(centre);
    int32_t i0 = 0, j0 = 0, i1 = 0, j1 = 0;
    if (!mObjects || !CellRange({c.x - r, c.y - r}, {c.x + r, c.y + r}, i0, j0, i1, j1)) {
        return false;
    }
    for (int32_t i = i0; i <= i1; ++i) {
        for (int32_t j = j0; j <= j1; ++j) {
            KvLevelGridCell& cell = *GetCell(i, j);
            for (uint16_t index : cell.mWalls()) {
                if (index < mObjects->mWalls.GetCount() && Stamp(mObjects->mWalls[index], stamp)) {
                    // A fresh copy for each object, as the tests may move the position they are
                    // given.
                    KvVector2 probe = c;
                    if (mObjects->mWalls[index].PushCircle(c, probe, r, 0, 1)) {
                        return true;
                    }
                }
            }
            for (uint16_t index : cell.mCylinders()) {
                // The excluded cylinder is recognised by its address, so own has to point into
                // mObjects->mCylinders to have an effect.
                if (index >= mObjects->mCylinders.GetCount() || &mObjects->mCylinders[index] == own ||
                    !Stamp(mObjects->mCylinders[index], stamp)) {
                    continue;
                }
                KvVector2 probe = c;
                uint8_t touched = 0;
                if (CylinderTest(mObjects->mCylinders[index], c, probe, r, false, touched)) {
                    return true;
                }
            }
        }
    }
    return false;
}

// Returns the first cylinder met in cell order, which need not be the nearest one. Heights are
// ignored, and base and cylinderRadius are written only on success.
bool KvLevelGrid::FindCylinderNearSegment(const KvVector2& a, const KvVector2& b, float radius,
                                          uint32_t stamp, KvVector3& base, float& cylinderRadius) {
    const KvVector2 boxMin(std::min(a.x, b.x) - radius, std::min(a.y, b.y) - radius);
    const KvVector2 boxMax(std::max(a.x, b.x) + radius, std::max(a.y, b.y) + radius);
    int32_t i0 = 0, j0 = 0, i1 = 0, j1 = 0;
    if (!mObjects || !CellRange(boxMin, boxMax, i0, j0, i1, j1)) {
        return false;
    }
    for (int32_t i = i0; i <= i1; ++i) {
        for (int32_t j = j0; j <= j1; ++j) {
            for (uint16_t index : GetCell(i, j)->mCylinders()) {
                if (index >= mObjects->mCylinders.GetCount()) {
                    continue;
                }
                KvStaticCylinder& cylinder = mObjects->mCylinders[index];
                if (!Stamp(cylinder, stamp)) {
                    continue;
                }
                const float reach = cylinder.mRadius + radius;
                // Squared lengths avoid a root. With radii 1 and 0.5, a distance of 1.4 is a hit,
                // as 1.96 < 2.25; exactly 1.5 is not.
                if (DistanceSquaredPointSegment2D(XY(cylinder.mBase), a, b) < reach * reach) {
                    base = cylinder.mBase;
                    cylinderRadius = cylinder.mRadius;
                    return true;
                }
            }
        }
    }
    return false;
}

// Turns walls and cylinders into the rectangle's own frame, where its sides follow the axes and
// the tests are simple. Only the heading is used for that, so it fits bodies turned about the
// vertical. An early return leaves canopy telling of the cylinders met up to then.
bool KvLevelGrid::RectangleOverlaps(const KvVector3& position, const KvQuaternion& orientation,
                                    const KvVector2& rectMin, const KvVector2& rectMax, float height,
                                    uint32_t stamp, uint8_t& canopy, bool includeFlagged,
                                    bool testCylinders) {
    canopy = 0;
    KvVector3 forward;
    orientation.RotateVector(forward, KvSimSettings::Get().mXAxis);
    // Rounding can push a unit vector's component slightly past 1, for which acos gives NaN, hence
    // the clamp. acos covers half a turn only, so the sign of y picks the side: forward (0, -1)
    // gives a quarter turn, then negated.
    float heading = std::acos(std::clamp(forward.x, -1.0f, 1.0f));
    if (forward.y < 0.0f) {
        heading = -heading;
    }
    const KvVector2 local[4] = {rectMin, {rectMax.x, rectMin.y}, rectMax, {rectMin.x, rectMax.y}};
    // Starts inside out so that the first corner replaces both bounds.
    KvVector2 boxMin(FLT_MAX, FLT_MAX);
    KvVector2 boxMax(-FLT_MAX, -FLT_MAX);
    for (const KvVector2& corner : local) {
        KvVector3 turned;
        orientation.RotateVector(turned, KvVector3(corner.x, corner.y, 0.0f));
        boxMin.Set(std::min(boxMin.x, turned.x), std::min(boxMin.y, turned.y));
        boxMax.Set(std::max(boxMax.x, turned.x), std::max(boxMax.y, turned.y));
    }
    boxMin = boxMin + XY(position);
    boxMax = boxMax + XY(position);
    int32_t i0 = 0, j0 = 0, i1 = 0, j1 = 0;
    if (!mObjects || !CellRange(boxMin, boxMax, i0, j0, i1, j1)) {
        return false;
    }
    const float cosine = std::cos(-heading);
    const float sine = std::sin(-heading);
    // Undoes position and heading. For a body at the origin with a heading of 90 degrees, cosine
    // is 0 and sine -1, so the point (0, 2) becomes (2, 0), straight ahead.
    auto toFrame = [&](const KvVector2& p) {
        const KvVector2 d = p - XY(position);
        return KvVector2(d.x * cosine - d.y * sine, d.x * sine + d.y * cosine);
    };
    for (int32_t i = i0; i <= i1; ++i) {
        for (int32_t j = j0; j <= j1; ++j) {
            KvLevelGridCell& cell = *GetCell(i, j);
            for (uint16_t index : cell.mWalls()) {
                if (index >= mObjects->mWalls.GetCount()) {
                    continue;
                }
                KvWallSegment& wall = mObjects->mWalls[index];
                if (((wall.mFlags & kWallFlagSkipped) && !includeFlagged) || !Stamp(wall, stamp) ||
                    !InHeightBand(wall.Bottom(), wall.Top(), position.z, height)) {
                    continue;
                }
                KvVector2 a = toFrame(wall.mFootprint.mA);
                KvVector2 b = toFrame(wall.mFootprint.mB);
                if (SegmentIntersectsRect2D(a, b, rectMin, rectMax)) {
                    return true;
                }
            }
            if (!testCylinders) {
                continue;
            }
            for (uint16_t index : cell.mCylinders()) {
                if (index >= mObjects->mCylinders.GetCount()) {
                    continue;
                }
                KvStaticCylinder& cylinder = mObjects->mCylinders[index];
                if (!Stamp(cylinder, stamp) ||
                    !InHeightBand(cylinder.mBase.z, cylinder.mBase.z + cylinder.mHeight, position.z,
                                  height)) {
                    continue;
                }
                const KvVector2 base = toFrame(XY(cylinder.mBase));
                // Does not end the search, as a canopy overlap alone is no collision.
                if (cylinder.mCanopyRadius != 0.0f &&
                    CircleIntersectsRect2D(base, cylinder.mCanopyRadius, rectMin, rectMax)) {
                    canopy = 1;
                }
                if (CircleIntersectsRect2D(base, cylinder.mRadius, rectMin, rectMax)) {
                    return true;
                }
            }
        }
    }
    return false;
}

namespace {

// The point lies in one cell, so that cell's list is enough. Of the triangles over or under the
// point the highest is kept. With surfaces at 0, 3 and 6 and a point at z 4, limitByZ gives 3 and
// without it the answer is 6. When none is found height is -FLT_MAX and triangle is left alone.
bool HighestBelow(KvLevelGrid& grid, KvLevelGridCell::List list, KvArray<KvFloorTriangle>& triangles,
                  const KvVector3& point, uint32_t stamp, bool limitByZ, float& height,
                  const KvFloorTriangle*& triangle) {
    height = -FLT_MAX;
    int32_t i = 0;
    int32_t j = 0;
    if (!grid.CellOf(XY(point), i, j)) {
        return false;
    }
    bool found = false;
    for (uint16_t index : grid.GetCell(i, j)->Indices(list)) {
        if (index >= triangles.GetCount()) {
            continue;
        }
        KvFloorTriangle& candidate = triangles[index];
        if (!Stamp(candidate, stamp) || !candidate.ContainsPoint2D(XY(point))) {
            continue;
        }
        const float h = candidate.HeightAt(point.x, point.y);
        // The small tolerance lets a surface at the point's own height count as below it.
        if (h > height && (!limitByZ || h - point.z < 1.1920929e-7f)) {
            height = h;
            triangle = &candidate;
            found = true;
        }
    }
    return found;
}

} // namespace

bool KvLevelGrid::FindFloorBelow(const KvVector3& point, uint32_t stamp, float& height,
                                 const KvFloorTriangle*& triangle) {
    // Set here as well, because without mObjects the search that would set it does not run.
    height = -FLT_MAX;
    return mObjects && HighestBelow(*this, KvLevelGridCell::kFloors, mObjects->mFloors, point, stamp, true,
                                    height, triangle);
}

// The point's height sets no limit, so a body under water still finds the surface above it.
bool KvLevelGrid::FindWaterBelow(const KvVector3& point, uint32_t stamp, float& height,
                                 const KvFloorTriangle*& triangle) {
    height = -FLT_MAX;
    return mObjects && HighestBelow(*this, KvLevelGridCell::kWater, mObjects->mWater, point, stamp, false,
                                    height, triangle);
}

// Field order, cell order (column by column) and the order of lists within a cell must match Read,
// as nothing in the data labels them.
void KvLevelGrid::Write(KvBinaryWriter& out) const {
    WriteVector2(out, mMin);
    WriteVector2(out, mMax);
    out.WriteF32(mCellWidth);
    out.WriteF32(mCellHeight);
    // A grid whose build failed has no cells and is stored as none.
    const int32_t columns = HasCells() ? mColumns : 0;
    const int32_t rows = HasCells() ? mRows : 0;
    out.WriteU32(static_cast<uint32_t>(columns));
    out.WriteU32(static_cast<uint32_t>(rows));
    out.WriteU8(mBoundsSet ? 1 : 0);
    for (int32_t i = 0; i < columns; ++i) {
        for (int32_t j = 0; j < rows; ++j) {
            const KvLevelGridCell* cell = GetCell(i, j);
            if (!cell) {
                continue;
            }
            for (int list = 0; list < kGridCellLists; ++list) {
                WriteIndices(out, cell->Indices(static_cast<KvLevelGridCell::List>(list)));
            }
            WriteVector2(out, CellMin(i, j));
            WriteVector2(out, CellMax(i, j));
        }
    }
}

// Replaces the grid with a stored one. On success the cells are ready for queries without Build;
// on failure none are left. An index has to be below the limit for its kind, so limits must carry
// the counts of the objects that go with this grid.
bool KvLevelGrid::Read(KvBinaryReader& in, const KvLevelGridLimits& limits) {
    mStoredCoverCeiling = 0;
    mCells.clear();
    ReadVector2(in, mMin);
    ReadVector2(in, mMax);
    mCellWidth = in.ReadF32();
    mCellHeight = in.ReadF32();
    const uint32_t columns = in.ReadU32();
    const uint32_t rows = in.ReadU32();
    mBoundsSet = in.ReadU8() != 0;
    if (!in.Ok()) {
        return false;
    }
    if (columns == 0 && rows == 0) {
        // A level too small for a grid keeps none.
        mColumns = mRows = 0;
        return true;
    }
    // Checked before MakeCells, so a damaged count cannot ask for a huge grid. One count of zero
    // beside a non-zero one fails here, since a grid stored as none has both at zero.
    const bool sane = IsFinite(mMin) && IsFinite(mMax) && std::isfinite(mCellWidth) &&
                      std::isfinite(mCellHeight) && mCellWidth > 0.0f && mCellHeight > 0.0f && columns >= 1 &&
                      columns <= kMaxCellsPerAxis && rows >= 1 && rows <= kMaxCellsPerAxis;
    if (!sane) {
        in.SetFailed();
        mColumns = mRows = 0;
        return false;
    }
    mColumns = static_cast<int32_t>(columns);
    mRows = static_cast<int32_t>(rows);
    mInverseCellWidth = 1.0f / mCellWidth;
    mInverseCellHeight = 1.0f / mCellHeight;
    MakeCells();
    size_t bytes = 0;
    size_t total = 0;
    const uint8_t* view = nullptr;
    if (!GridMeasureStoredCells(in, mCells.size(), bytes, total) || !(view = in.ReadView(bytes))) {
        in.SetFailed();
        mCells.clear();
        return false;
    }
    // With no indices at all the block stays null and every list is empty, so nothing reads
    // through it.
    if (total > 0) {
        mIndexBlock.reset(new (std::nothrow) uint16_t[total]);
        if (!mIndexBlock) {
            in.SetFailed();
            mCells.clear();
            return false;
        }
    }
    // A negative count becomes 0 and refuses every index; cast as it is, it would turn into a huge
    // limit that lets all through.
    auto limit = [](int32_t count) { return static_cast<uint32_t>(std::max(count, 0)); };
    // Ordered as the lists are stored. The last list has no count of its own to go by and gets the
    // general cap.
    const uint32_t listLimits[kGridCellLists] = {limit(limits.mWalls),     limit(limits.mFloors),
                                                 limit(limits.mWater),     limit(limits.mCoverPoints),
                                                 limit(limits.mCylinders), limit(kMaxRoomObjects)};
    uint16_t* next = mIndexBlock.get();
    bool bad = false;
    int32_t coverCeiling = 0;
    // Every count and length was checked by the measuring; what is left are the indices.
    for (KvLevelGridCell& cell : mCells) {
        // Lent, not owned: mCapacity stays 0, so the cell does not free the run and Add copies it
        // before writing. The block must therefore outlive the cells.
        cell.mIndices = next;
        uint32_t end = 0;
#pragma GCC unroll 6
        for (int list = 0; list < kGridCellLists; ++list) {
            const uint32_t count = KvLoadLE<uint32_t>(view);
            view += 4;
            if (count != 0) {
                const uint16_t highest = GridCopyIndices(view, count, next + end);
                // Only noted here and judged after the loop. With a limit of 10, a highest index
                // of 9 passes and 10 does not.
                bad |= highest >= listLimits[list];
                if (list == KvLevelGridCell::kCoverPoints) {
                    // One past the highest index, so the number of cover points the lists call
                    // for: a highest index of 7 gives 8.
                    coverCeiling = std::max(coverCeiling, int32_t{highest} + 1);
                }
                view += size_t{count} * 2;
                end += count;
            }
            // Ends run on through the cell: counts 2, 0, 1, 0, 0, 3 become 2, 2, 3, 3, 3, 6, and
            // the next cell's run starts 6 further on.
            cell.mEnds[list] = end;
        }
        next += end;
        // The rectangle is skipped: the cell's place in the grid gives it, as it gave the stored one.
        view += 16;
    }
    if (bad) {
        in.SetFailed();
        mCells.clear();
        return false;
    }
    // Set only once the indices have passed, so after a failed read it remains 0.
    mStoredCoverCeiling = coverCeiling;
    return true;
}
