/*
 * Lays a grid of cells over a square area of the floor plan and looks up the scene's rooms and
 * plan floors by index or number. The area comes from FitToScene, or stays at its default, and the
 * cell size and centre are then held to it. SetSize leads to SetCellSize, which leads to SetCentre
 * and UpdateCorners, so one call brings the corners used by both conversions up to date.
 * FitGridToExtent goes round that chain to make the grid slightly larger than the area. The scene
 * and the simulation are read from globals at each call, and without them the counts are 0 and the
 * drops fail.
 */
#include "simulation/world_queries/vask_obstacle_map.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/maths/bounding_box.h"
#include "simulation/simulation_mgr.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

// A squared length, so corners 1,000,000 units or more from the origin are left out.
constexpr float kFarCorner2 = 1e12f;
constexpr float kDropHeight = 10000.0f;
constexpr float kFitGrowth = 1.01f;

// Reads the digits that start the name, so "12field" gives 12. A null room and a name without
// leading digits both give 0, which therefore does not prove that a room has that number.
int32_t VaskRoomNumber(const KvSimRoom* room) {
    const KvString name = room ? room->GetSourceName() : KvString("");
    return name.Chars() ? static_cast<int32_t>(std::strtol(name.Chars(), nullptr, 10)) : 0;
}

float VaskClamp(float value, float centre, float room) {
    // A grid wider than its area stands on the area's centre.
    return room <= 0.0f ? centre : std::clamp(value, centre - room, centre + room);
}

} // namespace

void VaskObstacleMap::SetSize(uint32_t cellsX, uint32_t cellsY) {
    mCellsX = cellsX ? cellsX : 1;
    mCellsY = cellsY ? cellsY : 1;
    // The new counts may call for smaller cells: 4000 cells over 400 units bring 0.2 down to 0.1.
    // Going back to fewer cells does not restore the larger size.
    SetCellSize(mCellSize);
}

void VaskObstacleMap::SetCellSize(float size) {
    // Until SetSize has run the counts are 0, and there is nothing to divide the area by.
    if (mCellsX && mCellsY) {
        size = std::min(
            size, std::min(mExtentX / static_cast<float>(mCellsX), mExtentY / static_cast<float>(mCellsY)));
    }
    // The minimum is applied last and wins over the fit, so a very large count can still make the
    // grid wider than the area. SetCentre then keeps it on the area's centre.
    mCellSize = std::max(size, kMinCellSize);
    mInvCellSize = 1.0f / mCellSize;
    SetCentre(mCentre);
}

void VaskObstacleMap::FitGridToExtent() {
    const float x = mExtentX / static_cast<float>(mCellsX ? mCellsX : 1);
    const float y = mExtentY / static_cast<float>(mCellsY ? mCellsY : 1);
    // With 100 cells over 400 units this gives 4.04 and a grid 404 wide. SetCellSize would cut
    // that back to 4, which is why the fields are set here directly.
    mCellSize = std::max(std::max(x, y) * kFitGrowth, kMinCellSize);
    mInvCellSize = 1.0f / mCellSize;
    mCentre = mExtentCentre;
    UpdateCorners();
}

void VaskObstacleMap::ResetView() {
    mCentre = mExtentCentre;
    SetCellSize(kDefaultCellSize);
}

void VaskObstacleMap::SetCentre(const KvVector3& point) {
    const float halfX = static_cast<float>(mCellsX) * mCellSize * 0.5f;
    const float halfY = static_cast<float>(mCellsY) * mCellSize * 0.5f;
    // SetCellSize passes mCentre itself as the point. Each coordinate is read before it is
    // overwritten, so the result is the same as for a separate vector.
    mCentre = point;
    mCentre.x = VaskClamp(point.x, mExtentCentre.x, mExtentX * 0.5f - halfX);
    mCentre.y = VaskClamp(point.y, mExtentCentre.y, mExtentY * 0.5f - halfY);
    UpdateCorners();
}

void VaskObstacleMap::UpdateCorners() {
    const float halfX = static_cast<float>(mCellsX) * mCellSize * 0.5f;
    const float halfY = static_cast<float>(mCellsY) * mCellSize * 0.5f;
    mMin = KvVector2(mCentre.x - halfX, mCentre.y - halfY);
    mMax = KvVector2(mCentre.x + halfX, mCentre.y + halfY);
}

bool VaskObstacleMap::CellToWorld(float cellX, float cellY, KvVector3& world) const {
    // Written as a negated range test so that a NaN coordinate is refused too.
    if (!(cellX >= 0.0f && cellX < static_cast<float>(mCellsX) && cellY >= 0.0f &&
          cellY < static_cast<float>(mCellsY))) {
        return false;
    }
    world.x = (cellX + 0.5f) / mInvCellSize + mMin.x;
    // Rows count down from the top while y grows upwards, hence the subtraction. The 0.5 picks the
    // cell's middle, and z is left as the caller had it.
    world.y = (static_cast<float>(mCellsY) - cellY - 0.5f) / mInvCellSize + mMin.y;
    return true;
}

void VaskObstacleMap::WorldToCell(const KvVector3& world, KvVector2& cell) const {
    // Gives fractional cells without rounding or a range check: the middle of cell 0 comes back as
    // 0.5, and a point outside the grid gives values outside it.
    cell.x = (world.x - mMin.x) * mInvCellSize;
    cell.y = static_cast<float>(mCellsY) - (world.y - mMin.y) * mInvCellSize;
}

int32_t VaskObstacleMap::GetPartitionCount() const {
    return gKvSimScene ? gKvSimScene->mElevations.GetCount() : 0;
}

bool VaskObstacleMap::DropToPartition(KvVector3& point, int32_t partition) const {
    if (!gOruSimulationMgr) {
        return false;
    }
    if (partition >= 0 && partition < GetPartitionCount()) {
        return gOruSimulationMgr->DropToPlanFloor(point, gKvSimScene->mElevations[partition]);
    }
    // An index outside the list, such as -1, names no plan floor, so the drop starts from high up.
    // The caller's z is lost even when the drop fails.
    point.z = kDropHeight;
    return gOruSimulationMgr->DropToFloor(point);
}

bool VaskObstacleMap::PlaceOnPartition(KvVector3& point, int32_t partition) const {
    // Unlike DropToPartition, an index outside the list falls back to 0 here.
    const int32_t index = partition >= 0 && partition < GetPartitionCount() ? partition : 0;
    return gOruSimulationMgr && gOruSimulationMgr->AdjustToWater(point, index);
}

int32_t VaskObstacleMap::GetRoomCount() const {
    return gKvSimScene ? gKvSimScene->mRooms.GetCount() : 0;
}

int32_t VaskObstacleMap::GetRoomNumber(int32_t index) const {
    return index >= 0 && index < GetRoomCount() ? VaskRoomNumber(gKvSimScene->mRooms[index]) : 0;
}

bool VaskObstacleMap::GetRoomCentre(int32_t roomNumber, KvVector3& centre, int32_t& partition) const {
    for (int32_t r = 0; r < GetRoomCount(); ++r) {
        const KvSimRoom* room = gKvSimScene->mRooms[r];
        // Null rooms are skipped first, as their number would read as 0 and match a search for 0.
        // When several rooms share a number, the first in the list is taken.
        if (!room || VaskRoomNumber(room) != roomNumber) {
            continue;
        }
        centre = (room->mBounds.mMin + room->mBounds.mMax) * 0.5f;
        const int32_t count = GetPartitionCount();
        auto carries = [&](int32_t index) {
            for (const KvSimLevel* level : room->mLevels) {
                if (level && level->HasPlanFloor(gKvSimScene->mElevations[index])) {
                    return true;
                }
            }
            return false;
        };
        // The range is tested before carries, which indexes the elevations with it. A partition
        // that fails here is replaced by the lowest one carried, or by 0 if there is none.
        if (partition >= 0 && partition < count && carries(partition)) {
            return true;
        }
        partition = 0;
        for (int32_t index = 0; index < count; ++index) {
            if (carries(index)) {
                partition = index;
                break;
            }
        }
        return true;
    }
    return false;
}

void VaskObstacleMap::FitToScene() {
    KvBoundingBox box;
    box.Reset();
    bool any = false;
    for (int32_t r = 0; r < GetRoomCount(); ++r) {
        const KvSimRoom* room = gKvSimScene->mRooms[r];
        if (!room) {
            continue;
        }
        for (const KvSimLevel* level : room->mLevels) {
            for (const KvVector3& corner : {level->mFloorBox.mMin, level->mFloorBox.mMax}) {
                // An empty level's box stands at the float limits.
                if (corner.LengthSquared() < kFarCorner2) {
                    box.ExtendByPoint(corner);
                    any = true;
                }
            }
        }
    }
    // With no usable corner the earlier area stays as it was.
    if (!any) {
        return;
    }
    mExtentCentre = (box.mMin + box.mMax) * 0.5f;
    const KvVector3 size = box.mMax - box.mMin;
    // The longer side sets both extents: 500 gives 540, while 100 gives 140 and is raised to 400.
    // The grid itself stays put until a later call such as ResetView or FitGridToExtent.
    mExtentX = mExtentY = std::max(std::max(size.x, size.y) + kFitMargin, kDefaultExtent);
}
