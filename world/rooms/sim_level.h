#pragma once

#include <cstdint>

#include "foundation/containers/array.h"
#include "foundation/maths/matrix43.h"
#include "foundation/strings/string.h"
#include "world/paths/level_route_table.h"
#include "world/paths/path_point.h"
#include "world/primitives/cover_point.h"
#include "world/rooms/level_grid.h"
#include "world/rooms/transition_line.h"

class KvSimRoom;

// The next id a new level takes; the scene build sets it back to 0.
extern uint16_t gKvSimLevelIdCounter;

// One floor region of a room: the floors, water and walls of the room that lie in its volumes,
// indexed by a grid over its area, and the transition lines to the levels beside it. Path
// points and the cache form join this class with the parts of the world that use them.
class KvSimLevel {
public:
    // One oriented box of the level: world to local, and the box in the local frame.
    struct Volume {
        KvMatrix43 mTransform;
        KvBoundingBox mBox;
    };

    KvSimLevel();
    ~KvSimLevel();
    KvSimLevel(const KvSimLevel&) = delete;
    KvSimLevel& operator=(const KvSimLevel&) = delete;

    // Both keep the level registry in step with the id.
    void SetId(uint16_t id);
    void AssignNewId() { SetId(gKvSimLevelIdCounter++); }

    // The level's map record. Counts over the bytes left or over the caps fail the reader.
    bool LoadFromMap(KvBinaryReader& in);

    void AddFloorTriangle(int32_t index);
    void AddWaterTriangle(int32_t index);
    bool ContainsTriangle(const KvFloorTriangle& triangle) const;
    // Grows the floor box by the walker radius and lays a grid of cells at least 1.0 wide over
    // it, at most 16 a side; false when the level is too small or its box is not finite.
    bool BuildGrid();
    void AddFloorTrianglesToGrid();
    void AddWaterTrianglesToGrid();
    void AddWallsToGrid();
    bool AddStaticCylinder(int32_t index, const KvStaticCylinder& cylinder);
    void AddCoverPoint(const KvVector3& position, const KvVector2& firstEdge, const KvVector2& secondEdge,
                       uint8_t state, uint8_t directional);

    bool GetFloorPoint(const KvVector3& point, KvVector3& floorPoint) const;
    bool ContainsPointXY(const KvVector3& point) const { return mFloorBox.ContainsPointXY(point); }
    bool HasPlanFloor(float tag) const;
    bool SharesPlanFloorWith(const KvSimLevel& other) const;
    // The floor nearest above-or-at the point (up to 0.05 below it), trying the given triangle
    // first; no grid, no stamp. False leaves both outputs as they were.
    bool FindFloorNearest(const KvVector3& point, float& height, const KvFloorTriangle*& triangle) const;
    bool HasFloorUnderXY(const KvVector3& point) const;
    // The floor the wall stands on or reaches down to, from the cells between its two ends; a
    // wall standing on it gets the on-floor flag. Null when the wall is no obstacle on it.
    const KvFloorTriangle* FindFloorUnderWall(KvWallSegment& wall, float& height) const;
    // Every wall index above the removed one moves down by one.
    void RemoveWallIndex(uint16_t removed);

    // The level across the first transition line the segment a-b crosses; this level when it
    // crosses none.
    KvSimLevel* GetLevelAcross(const KvVector2& a, const KvVector2& b) const;
    KvSimLevel* FindLineCrossed(const KvVector2& a, const KvVector2& b, KvTransitionLine*& line) const;
    bool FindTransitionLineNear(const KvVector2& point, float distance, KvTransitionLine*& line) const;
    bool FindLevelAcrossNear(const KvVector2& point, float distance, KvSimRoom*& room,
                             KvSimLevel*& level) const;
    const KvCoverPoint* GetCoverPoint(int32_t index) const;

    // Grid queries; each draws a new stamp from the room's object lists.
    bool FindFloorBelow(const KvVector3& point, const KvFloorTriangle*& triangle, float& height);
    bool FindHighestSecondaryTriangle(const KvVector3& point, const KvFloorTriangle*& triangle,
                                      float& height);
    bool WalkFloorSegment(const KvVector3& start, KvVector3& end, float radius, float height, bool slide,
                          uint8_t& canopy, uint8_t& wallResult, const KvWallSegment*& wall,
                          bool includeFlagged, bool testCylinders, bool oneSided);
    bool DiscOverlaps(const KvVector3& centre, float radius, float margin,
                      const KvStaticCylinder* own = nullptr);
    bool FindCylinderNearSegment(const KvVector2& a, const KvVector2& b, float radius, KvVector3& base,
                                 float& cylinderRadius);
    bool RectangleOverlaps(const KvVector3& position, const KvQuaternion& orientation,
                           const KvVector2& rectMin, const KvVector2& rectMax, float height, uint8_t& canopy,
                           bool includeFlagged, bool testCylinders);

    uint16_t mId = 0;
    KvString mName;
    KvBoundingBox mFloorBox;
    KvBoundingBox mWaterBox;
    KvArray<float> mPlanFloorTags;
    KvRoomObjectLists* mObjects = nullptr;
    KvArray<uint16_t> mFloorTriangles;
    KvArray<uint16_t> mWaterTriangles;
    KvArray<uint16_t> mWalls;
    KvArray<KvCoverPoint> mCoverPoints;
    KvLevelGrid mGrid;
    KvSimRoom* mRoom = nullptr;
    KvArray<Volume> mVolumes;
    // Not owned: the scene owns its lines.
    KvArray<KvTransitionLine*> mTransitionLines{2};

    // Path data: the points movement planning steps through, in the order they were added (the
    // index is a point's identity), and the routes between this level's transition lines.
    void AddPathPoint(const KvVector3& position);
    // Later points move down by one; false for an index outside the points.
    bool RemovePathPoint(int32_t index);
    const KvPathPoint* GetPathPoint(int32_t index) const;
    // Ends one route search on every point.
    void ReleaseRouteRecords(uint32_t key);
    KvArray<KvPathPoint> mPathPoints{1};
    KvLevelRouteTable mRouteTable;

    // The scene cache's level record: names, bounds, lists, grid, path and cover points, routes.
    void WriteCache(KvBinaryWriter& out) const;
    // Takes the room's object lists first; the id is the one the level was made with. Every count is held to
    // the bytes left and every index to the list it names; false on the first damage.
    bool ReadCache(KvBinaryReader& in, KvSimRoom* room, KvRoomObjectLists* objects);
    void WriteCacheLinks(KvBinaryWriter& out) const;
    // The level's lines by their scene index; an index outside `lines`, or a route or a line's
    // path point that then names nothing, is damage.
    bool ReadCacheLinks(KvBinaryReader& in, const KvArray<KvTransitionLine*>& lines);
};
