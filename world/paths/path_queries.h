#pragma once

#include <cstdint>

#include "foundation/maths/vector.h"

class KvCoverPoint;
class KvSimLevel;
class KvWallSegment;
class KvLevelGridCell;

// The scene's two counters of path queries: cell stamps of the cover searches and the keys of
// route searches. Each query takes the next value; stamps only compare for equality.
struct KvPathSearchCounters {
    uint32_t NextQueryStamp() { return ++mQueryCounter; }
    uint32_t NextRouteKey() { return ++mRouteSearchCounter; }
    void Reset() {
        mQueryCounter = 0;
        mRouteSearchCounter = 0;
    }

    uint32_t mQueryCounter = 0;
    uint32_t mRouteSearchCounter = 0;
};

// Moves the point out of walls and static cylinders of the level by the walker's circle. True
// when the point is free or was moved free; false in contact and not moved, or without a level.
bool AdjustPointToLevel(KvVector3& position, KvSimLevel* level);

// The cell's cover point nearest the position; with a threat only points that protect from it
// and lie more than 1.5 from it. Excluded points are skipped.
bool BestCoverPointInCell(const KvLevelGridCell& cell, const KvSimLevel& level, const KvVector3& position,
                          const KvVector3* threat, const KvCoverPoint*& cover);
bool FindNearestCoverPointInLevel(const KvVector3& position, const KvVector3* threat, KvSimLevel* level,
                                  float radius, uint32_t stamp, const KvCoverPoint*& cover);
// Searches the level, then the levels across its transition lines within a radius growing by
// 7.5 up to maxRadius; steep lines are not crossed.
bool FindNearestCoverPoint(const KvVector3& position, KvSimLevel* level, const KvVector3* threat,
                           KvPathSearchCounters& counters, KvSimLevel*& foundLevel,
                           const KvCoverPoint*& cover, float maxRadius);
// Appends to `out` (room for maxCount) until count reaches maxCount.
void CollectCoverPointsInLevel(const KvVector3& position, const KvVector3* threat, KvSimLevel* level,
                               float radius, uint32_t stamp, const KvCoverPoint** out, int32_t& count,
                               int32_t maxCount);
int32_t CollectCoverPoints(const KvVector3& position, KvSimLevel* level, const KvVector3* threat,
                           KvPathSearchCounters& counters, const KvCoverPoint** out, int32_t maxCount,
                           float maxRadius);
// Cover near the line of fire from the position to the threat, at least minDistance from both.
bool FindCoverPointNearSegmentInLevel(KvSimLevel* level, const KvVector3& position, const KvVector3& threat,
                                      float bandRadius, float minDistance, uint32_t stamp,
                                      const KvCoverPoint*& cover);
const KvCoverPoint* FindCoverPointNearSegment(KvPathSearchCounters& counters, const KvVector3& position,
                                              KvSimLevel* level, const KvVector3& threat, float bandRadius,
                                              float minDistance, KvSimLevel*& foundLevel);

// The 2D segment crosses one of the level's own walls; collinear overlaps do not count.
bool SegmentCrossesLevelWalls(const KvVector2& a, const KvVector2& b, const KvSimLevel& level);

// Follows start-end from level to level across transition lines and tests each leg against
// the walls; true when blocked. With heightCheck, walls a walker steps over pass and those he
// must climb set `climb`. With a target, a segment that does not end on it is blocked.
bool TraceLevelPath(const KvVector3& start, const KvVector3& end, KvSimLevel* level, float radius,
                    float height, uint8_t& climb, uint8_t oneSided, const KvSimLevel* target,
                    uint8_t heightCheck);
// The first wall met along start-end over the levels it passes; `distance` is measured from
// the start of the leg on which the wall was met.
const KvWallSegment* FindNearestWallAlongPath(const KvVector3& start, const KvVector3& end, KvSimLevel* level,
                                              float height, KvVector2& hitPoint, float& distance,
                                              KvSimLevel*& foundLevel);
