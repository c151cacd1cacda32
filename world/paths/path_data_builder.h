#pragma once

#include <cstdint>

#include "foundation/containers/array.h"
#include "foundation/maths/vector.h"
#include "world/paths/path_queries.h"

class KvSimLevel;
class KvSimRoom;
class KvTransitionLine;
class KvWallSegment;
class KvLevelRouteTable;

// Derives the movement-planning data of a built scene, pass by pass: path points at transition
// lines and wall ends, links between points that reach each other, removal of points nothing
// links, routes between each level's transition lines, and cover points along walls. Rooms,
// levels, lines, walls and points are visited in list order; every index depends on it.
class KvPathDataBuilder {
public:
    // The rooms with their levels, grids, walls and transition lines in place.
    KvPathDataBuilder(const KvArray<KvSimRoom*>& rooms, KvPathSearchCounters& counters)
        : mRooms(rooms), mCounters(counters) {}

    // The five passes in order, when the settings ask for path data.
    void Run();

    void PlacePathPoints();
    void PlaceLinePathPoint(KvTransitionLine* line, KvSimLevel* level);
    void PlaceWallEndPathPoints(const KvWallSegment& wall, KvSimLevel* level);
    bool IsPathPointPlaceClear(KvSimLevel* level, const KvVector3& point);
    void LinkPathPoints();
    void PrunePathPoints();
    void BuildRoutes();
    // A line's points must see each other; false (and both points -1) when walls between them
    // block a walker.
    bool CheckRouteLine(KvTransitionLine* line, KvSimLevel* level);
    bool BuildRoute(int32_t start, int32_t goal, KvSimLevel* level, KvLevelRouteTable* table,
                    int32_t firstLine, int32_t secondLine);
    bool SearchRoute(KvSimLevel* level, uint32_t key, int32_t start, int32_t goal);
    bool StoreRoute(uint32_t key, int32_t goal, KvSimLevel* level, KvLevelRouteTable* table,
                    int32_t firstLine, int32_t secondLine);
    void PlaceWallCoverPoints();
    bool AddWallCoverPoint(KvSimLevel* level, KvSimRoom* room, const KvWallSegment& wall, KvVector3 point);

private:
    const KvArray<KvSimRoom*>& mRooms;
    KvPathSearchCounters& mCounters;
};
