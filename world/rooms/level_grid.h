#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/containers/array.h"
#include "foundation/maths/quaternion.h"
#include "world/rooms/room_object_lists.h"

// One of a cell's index lists: a view into the cell's run.
class KvLevelGridIndices {
public:
    KvLevelGridIndices() = default;
    KvLevelGridIndices(const uint16_t* first, const uint16_t* last) : mBegin(first), mEnd(last) {}

    const uint16_t* begin() const { return mBegin; }
    const uint16_t* end() const { return mEnd; }
    int32_t GetCount() const { return static_cast<int32_t>(mEnd - mBegin); }
    uint16_t operator[](int32_t n) const { return mBegin[n]; }

private:
    const uint16_t* mBegin = nullptr;
    const uint16_t* mEnd = nullptr;
};

// One cell of a level grid: which of the room's objects touch it, by index. Its rectangle follows
// from its place in the grid (`KvLevelGrid::CellMin`, `CellMax`). The six lists lie back to back
// in one run: a slice of the grid's block after a read, the cell's own once the derivation adds.
class KvLevelGridCell {
public:
    // In the order they are stored.
    enum List : uint8_t { kWalls, kFloors, kWater, kCoverPoints, kCylinders, kSixth, kListCount };

    // Not defaulted: a grid's cells are made by the tens of thousands, and value-initialising a
    // defaulted one would clear it twice.
    KvLevelGridCell() noexcept {}
    KvLevelGridCell(const KvLevelGridCell&) = delete;
    KvLevelGridCell& operator=(const KvLevelGridCell&) = delete;
    KvLevelGridCell(KvLevelGridCell&& other) noexcept;
    KvLevelGridCell& operator=(KvLevelGridCell&& other) noexcept;
    ~KvLevelGridCell();

    KvLevelGridIndices Indices(List list) const {
        return {mIndices + (list == kWalls ? 0 : mEnds[list - 1]), mIndices + mEnds[list]};
    }
    KvLevelGridIndices mWalls() const { return Indices(kWalls); }
    KvLevelGridIndices mFloors() const { return Indices(kFloors); }
    KvLevelGridIndices mWater() const { return Indices(kWater); }
    KvLevelGridIndices mCoverPoints() const { return Indices(kCoverPoints); }
    KvLevelGridIndices mCylinders() const { return Indices(kCylinders); }
    // Stored and read with the cell; nothing fills or reads it yet.
    KvLevelGridIndices mSixth() const { return Indices(kSixth); }

    // Appends to one list, moving the indices of the lists after it; false once the list holds as
    // many indices as a stored list may, or when no memory is left.
    bool Add(List list, uint16_t index);

    uint32_t mStamp = 0;

private:
    friend class KvLevelGrid;

    void Release();

    uint16_t* mIndices = nullptr;
    // Where each list ends in the run; each begins where the one before ends.
    uint32_t mEnds[kListCount] = {};
    // 0 while the run is lent or empty: the cell then owns no storage.
    uint32_t mCapacity = 0;
};

// How many of each object a grid's indices may name; a stored grid naming more is damaged.
struct KvLevelGridLimits {
    int32_t mWalls = 0;
    int32_t mFloors = 0;
    int32_t mWater = 0;
    int32_t mCylinders = 0;
    int32_t mCoverPoints = 0;
};

// A uniform grid over a level's area; every movement, floor and cover query of the level walks
// only the cells under its 2D box, testing each object once by the query's stamp.
class KvLevelGrid {
public:
    static constexpr int32_t kMaxCellsPerAxis = 16;

    // Grows the rectangle by 0.05 on each side. Non-finite corners are refused.
    bool SetBounds(const KvVector2& min, const KvVector2& max);
    // Column and row counts, chosen by the level; each in [1, 16].
    void SetCounts(int32_t nx, int32_t ny) {
        mColumns = nx;
        mRows = ny;
    }
    // Fresh empty cells; false without bounds or with counts outside [1, 16].
    bool Build();
    bool HasCells() const { return !mCells.empty(); }

    // The cell of a point, clamped to the grid; false without cells or for a non-finite point,
    // which would otherwise turn into an arbitrary index.
    bool CellOf(const KvVector2& p, int32_t& i, int32_t& j) const;
    // Inline: every query asks for each cell it walks.
    KvLevelGridCell* GetCell(int32_t i, int32_t j) {
        if (i < 0 || i >= mColumns || j < 0 || j >= mRows || mCells.empty()) {
            return nullptr;
        }
        return &mCells[static_cast<size_t>(i * mRows + j)];
    }
    const KvLevelGridCell* GetCell(int32_t i, int32_t j) const {
        return const_cast<KvLevelGrid*>(this)->GetCell(i, j);
    }
    // The corners of cell (i, j); only for cells the grid has.
    KvVector2 CellMin(int32_t i, int32_t j) const { return {mColumnEdges[i], mRowEdges[j]}; }
    KvVector2 CellMax(int32_t i, int32_t j) const { return {mColumnEdges[i + 1], mRowEdges[j + 1]}; }

    bool AddWall(int32_t index, const KvWallSegment& wall);
    bool AddFloorTriangle(int32_t index, const KvFloorTriangle& triangle);
    bool AddWaterTriangle(int32_t index, const KvFloorTriangle& triangle);
    void AddCoverPoint(int32_t index, const KvVector3& position);
    bool AddStaticCylinder(int32_t index, const KvStaticCylinder& cylinder);

    // The walker's move from start towards end. Without slide the first contact returns true and
    // end is kept; with slide every wall and core met pushes the end point out and the sweep goes
    // on; the pushed x and y are written back (z never changes).
    bool SweepCircle(const KvVector3& start, KvVector3& end, float radius, float height, bool slide,
                     uint32_t stamp, uint8_t& canopy, uint8_t& wallResult, const KvWallSegment*& wall,
                     bool includeFlagged, bool testCylinders, bool oneSided);
    // A disc against walls and cylinders, whatever their heights; `own` is never tested.
    bool DiscOverlaps(const KvVector3& centre, float radius, float margin, uint32_t stamp,
                      const KvStaticCylinder* own = nullptr);
    bool FindCylinderNearSegment(const KvVector2& a, const KvVector2& b, float radius, uint32_t stamp,
                                 KvVector3& base, float& cylinderRadius);
    // A rectangle [rectMin, rectMax] placed at position and turned by orientation.
    bool RectangleOverlaps(const KvVector3& position, const KvQuaternion& orientation,
                           const KvVector2& rectMin, const KvVector2& rectMax, float height, uint32_t stamp,
                           uint8_t& canopy, bool includeFlagged, bool testCylinders);
    // The highest floor of the point's cell under the point's x and y, at or below its z.
    bool FindFloorBelow(const KvVector3& point, uint32_t stamp, float& height,
                        const KvFloorTriangle*& triangle);
    // The highest water under the point's x and y, whatever its z.
    bool FindWaterBelow(const KvVector3& point, uint32_t stamp, float& height,
                        const KvFloorTriangle*& triangle);

    void Write(KvBinaryWriter& out) const;
    // Fails on bounds that are not finite, counts outside [1, 16], list counts over the bytes
    // left, or indices outside `limits`; the grid is then left without cells.
    bool Read(KvBinaryReader& in, const KvLevelGridLimits& limits);

    KvRoomObjectLists* mObjects = nullptr;
    KvVector2 mMin;
    KvVector2 mMax;
    float mCellWidth = 0.0f;
    float mCellHeight = 0.0f;
    float mInverseCellWidth = 0.0f;
    float mInverseCellHeight = 0.0f;
    int32_t mColumns = 0;
    int32_t mRows = 0;
    bool mBoundsSet = false;

    // One past the highest cover-point index the last read listed (0 for none). The cover
    // points come after the grid in the stream, so their owner checks the indices then.
    int32_t GetStoredCoverCeiling() const { return mStoredCoverCeiling; }

private:
    // Cells under a 2D box; false when there are none.
    bool CellRange(const KvVector2& min, const KvVector2& max, int32_t& i0, int32_t& j0, int32_t& i1,
                   int32_t& j1) const;
    // Empty cells and the edges between them.
    void MakeCells();

    // Column by column.
    std::vector<KvLevelGridCell> mCells;
    // The cells' index lists as read from the cache, lent to them in one block.
    std::unique_ptr<uint16_t[]> mIndexBlock;
    // Where the columns and rows begin and end: min + k x width, laid with the cells so that the
    // walks over every cell load them instead of working them out.
    float mColumnEdges[kMaxCellsPerAxis + 1] = {};
    float mRowEdges[kMaxCellsPerAxis + 1] = {};
    int32_t mStoredCoverCeiling = 0;
};

// The core and canopy contact of a walker's circle moving from start to end. With slide the
// end point is pushed out of the core.
bool CylinderTest(const KvStaticCylinder& cylinder, const KvVector2& start, KvVector2& end, float radius,
                  bool slide, uint8_t& canopy);
