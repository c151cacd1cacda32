#pragma once

#include <cstdint>

#include "foundation/maths/vector.h"

// The AI's view of the scene as a square grid over the floor plan: grid cells to world points and
// back, and the scene's rooms and plan floors ("partitions", each named by its float tag) by
// index. Its drawing for the debug view is left out: nothing shows that view.
class IVaskObstacleMap {
public:
    virtual ~IVaskObstacleMap() = default;
    // 0 cells count as 1.
    virtual void SetSize(uint32_t cellsX, uint32_t cellsY) = 0;
    virtual float GetCellSize() const = 0;
    // Kept between 0.01 and what lets the grid fit the area.
    virtual void SetCellSize(float size) = 0;
    virtual void FitGridToExtent() = 0;
    virtual void ResetView() = 0;
    virtual void GetBounds(KvVector2& min, KvVector2& max) const = 0;
    virtual KvVector3 GetCentre() const = 0;
    // The grid stays inside the area.
    virtual void SetCentre(const KvVector3& point) = 0;
    // False for a cell outside the grid.
    virtual bool CellToWorld(float cellX, float cellY, KvVector3& world) const = 0;
    virtual void WorldToCell(const KvVector3& world, KvVector2& cell) const = 0;
    virtual int32_t GetPartitionCount() const = 0;
    virtual bool DropToPartition(KvVector3& point, int32_t partition) const = 0;
    virtual bool PlaceOnPartition(KvVector3& point, int32_t partition) const = 0;
    virtual int32_t GetRoomCount() const = 0;
    // The decimal number that starts the room's map name.
    virtual int32_t GetRoomNumber(int32_t index) const = 0;
    // The centre of the room of that number, and the partition one of its levels is on (the given
    // one when a level carries it); false when no room has the number.
    virtual bool GetRoomCentre(int32_t roomNumber, KvVector3& centre, int32_t& partition) const = 0;
    // The area becomes the scene's levels with a margin, at least the default.
    virtual void FitToScene() = 0;
};

class VaskObstacleMap final : public IVaskObstacleMap {
public:
    static constexpr float kDefaultExtent = 400.0f;
    static constexpr float kDefaultCellSize = 0.2f;
    static constexpr float kMinCellSize = 0.01f;
    static constexpr float kFitMargin = 40.0f;

    void SetSize(uint32_t cellsX, uint32_t cellsY) override;
    float GetCellSize() const override { return mCellSize; }
    void SetCellSize(float size) override;
    void FitGridToExtent() override;
    void ResetView() override;
    void GetBounds(KvVector2& min, KvVector2& max) const override {
        min = mMin;
        max = mMax;
    }
    KvVector3 GetCentre() const override { return mCentre; }
    void SetCentre(const KvVector3& point) override;
    bool CellToWorld(float cellX, float cellY, KvVector3& world) const override;
    void WorldToCell(const KvVector3& world, KvVector2& cell) const override;
    int32_t GetPartitionCount() const override;
    bool DropToPartition(KvVector3& point, int32_t partition) const override;
    bool PlaceOnPartition(KvVector3& point, int32_t partition) const override;
    int32_t GetRoomCount() const override;
    int32_t GetRoomNumber(int32_t index) const override;
    bool GetRoomCentre(int32_t roomNumber, KvVector3& centre, int32_t& partition) const override;
    void FitToScene() override;

    uint32_t GetCellsX() const { return mCellsX; }
    uint32_t GetCellsY() const { return mCellsY; }
    float GetExtentX() const { return mExtentX; }
    float GetExtentY() const { return mExtentY; }
    KvVector3 GetExtentCentre() const { return mExtentCentre; }

private:
    void UpdateCorners();

    uint32_t mCellsX = 0;
    uint32_t mCellsY = 0;
    float mExtentX = kDefaultExtent;
    float mExtentY = kDefaultExtent;
    float mCellSize = kDefaultCellSize;
    float mInvCellSize = 1.0f / kDefaultCellSize;
    KvVector2 mMin;
    KvVector2 mMax;
    KvVector3 mCentre;
    KvVector3 mExtentCentre;
};
