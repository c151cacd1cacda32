#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/containers/array.h"
#include "foundation/maths/quaternion.h"
#include "world/rooms/room_object_lists.h"

// One cell of a level grid: which of the room's objects touch it, by index.
struct KvLevelGridCell {
    KvLevelGridCell() : mWalls(1), mFloors(1), mWater(1), mCylinders(1), mCoverPoints(1), mSixth(1) {}

    KvVector2 mMin;
    KvVector2 mMax;
    KvArray<uint16_t> mWalls;
    KvArray<uint16_t> mFloors;
    KvArray<uint16_t> mWater;
    KvArray<uint16_t> mCylinders;
    KvArray<uint16_t> mCoverPoints;
    // Stored and read with the cell; nothing fills or reads it yet.
    KvArray<uint16_t> mSixth;
    uint32_t mStamp = 0;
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
    KvLevelGridCell* GetCell(int32_t i, int32_t j);
    const KvLevelGridCell* GetCell(int32_t i, int32_t j) const;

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

private:
    // Cells under a 2D box; false when there are none.
    bool CellRange(const KvVector2& min, const KvVector2& max, int32_t& i0, int32_t& j0, int32_t& i1,
                   int32_t& j1) const;
    // Empty cells; `laid` gives them their bounds, which a read takes from the stream instead.
    void MakeCells(bool laid = true);

    // Column by column.
    std::vector<KvLevelGridCell> mCells;
    // The cells' index lists as read from the cache, lent to them in one block.
    std::unique_ptr<uint16_t[]> mIndexBlock;
};

// The core and canopy contact of a walker's circle moving from start to end. With slide the
// end point is pushed out of the core.
bool CylinderTest(const KvStaticCylinder& cylinder, const KvVector2& start, KvVector2& end, float radius,
                  bool slide, uint8_t& canopy);
