/*
 * Answers questions about cover and free passage on the levels of a room. A query starts on one
 * level, works through the cells of that level's grid, and goes on to neighbouring levels through
 * the transition lines it crosses or comes near. Walls and cells are marked with the query's
 * stamp, so one that turns up again within the same query is skipped; each query therefore needs a
 * stamp of its own. The trace functions return true for blocked, while the cover searches return
 * true when they found something and otherwise leave their outputs alone.
 */
#include "world/paths/path_queries.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "foundation/maths/intersection_2d.h"
#include "foundation/maths/maths.h"
#include "world/rooms/sim_level.h"
#include "world/scene/sim_settings.h"

namespace {

// A trace gains at least 0.01 along its segment with every line it crosses; this many legs
// means the level data loop, and the trace gives up as blocked.
constexpr int32_t kMaxPathLegs = 4096;

float PathDistanceSquared3(const KvVector3& a, const KvVector3& b) {
    return (a - b).LengthSquared();
}

float PathDistanceSquared2(const KvVector2& a, const KvVector2& b) {
    return (a - b).LengthSquared();
}

// A zero vector stays zero, which spares the callers a division by zero when two points coincide.
KvVector2 PathUnit2(const KvVector2& v) {
    const float squared = v.LengthSquared();
    return squared > 0.0f ? v * FastInvSqrt(squared) : KvVector2();
}

// The cells under the square of half-size radius around the position.
bool PathCellBox(const KvLevelGrid& grid, const KvVector2& min, const KvVector2& max, int32_t& i0,
                 int32_t& j0, int32_t& i1, int32_t& j1) {
    // Fails when either corner has no cell; the callers then treat the level as having nothing to
    // offer there.
    if (!grid.CellOf(min, i0, j0) || !grid.CellOf(max, i1, j1)) {
        return false;
    }
    // The corners may come in any order. The search between a position and a threat passes the two
    // points as they are, and its loops need the lower index first.
    if (i0 > i1) {
        std::swap(i0, i1);
    }
    if (j0 > j1) {
        std::swap(j0, j1);
    }
    return true;
}

// Looks down from FLT_MAX, so no floor at this place is too high to be considered.
bool PathFloorBelow(KvSimLevel& level, const KvVector2& p, float& height) {
    const KvFloorTriangle* triangle = nullptr;
    return level.FindFloorBelow(KvVector3(p.x, p.y, FLT_MAX), triangle, height);
}

// The floor under `missing`, looked up on the level across the first line crossed from the
// side that has a floor; false when that is the same level or it has no floor there.
bool PathFloorAcross(KvSimLevel& level, const KvVector2& from, const KvVector2& missing, float& height) {
    KvTransitionLine* line = nullptr;
    KvSimLevel* across = level.FindLineCrossed(from, missing, line);
    // The height is written by the floor lookup alone, so callers may use it only after true.
    return across && across != &level && PathFloorBelow(*across, missing, height);
}

// Tells whether the wall blocks the leg. A wall the leg doesn't cross blocks it when one of the
// wall's ends is nearer than the radius, whatever its height. A crossed wall is judged by its
// height against the floors on both sides, unless heightCheck is off, in which case crossing it is
// enough.
bool TestLegAgainstWall(const KvVector2& a, const KvVector2& b, const KvVector2& u, const KvWallSegment& wall,
                        float radius, float height, KvSimLevel& level, uint8_t& climb, uint8_t heightCheck) {
    KvVector2 crossing;
    float t = 0.0f;
    if (IntersectSegments2D(a, b, wall.mFootprint.mA, wall.mFootprint.mB, crossing, t) != 1) {
        // Squared distances are compared, which saves the root. With a radius of 0 this can't be
        // true, so only crossings count.
        const float r2 = radius * radius;
        return DistanceSquaredPointSegment2D(wall.mFootprint.mA, a, b) < r2 ||
               DistanceSquaredPointSegment2D(wall.mFootprint.mB, a, b) < r2;
    }
    if (!heightCheck) {
        return true;
    }
    // The floors are sampled 2 units before and after the crossing, not at the wall itself. They
    // can differ, and the wall has to be passable from both.
    const KvVector2 ahead = crossing + u * 2.0f;
    const KvVector2 behind = crossing - u * 2.0f;
    float hA = 0.0f;
    float hB = 0.0f;
    const bool floorAhead = PathFloorBelow(level, ahead, hA);
    const bool floorBehind = PathFloorBelow(level, behind, hB);
    // Without a floor on either side there is no height to compare with, so the wall blocks.
    if (!floorAhead && !floorBehind) {
        return true;
    }
    // A wall may stand close to the edge of its level, with the sample already on the next one.
    // The search for the missing floor starts from the side that has one.
    if (!floorAhead && !PathFloorAcross(level, behind, ahead, hA)) {
        return true;
    }
    if (!floorBehind && !PathFloorAcross(level, ahead, behind, hB)) {
        return true;
    }
    const float bottom = wall.Bottom();
    const float top = wall.Top();
    // The walker passes underneath if its head stays below the wall on both sides. With height 2,
    // a wall bottom at 2.5 and floors at 0 and 0.3, the heads are at 2 and 2.3 and it fits; with
    // the second floor at 0.6 the head is at 2.6, and the top decides instead.
    if (hA + height < bottom && hB + height < bottom) {
        return false;
    }
    const KvSimSettings& settings = KvSimSettings::Get();
    // The wall is measured from both floors and the lower one decides, since it makes the wall
    // look higher.
    if (top - hA > settings.mClimbHeight || top - hB > settings.mClimbHeight) {
        return true;
    }
    if (top - hA > settings.mStepHeight || top - hB > settings.mStepHeight) {
        // Set here and not cleared, so a single climbed wall marks the whole trace.
        climb = 1;
    }
    return false;
}

// Tests one leg that stays on one level and returns true at the first wall that blocks it. The
// walls come from the grid cells near the leg, and a level without walls or cells blocks nothing.
bool TraceLevelLeg(const KvVector3& a3, const KvVector3& b3, KvSimLevel& level, float radius, float height,
                   uint8_t& climb, uint8_t oneSided, uint8_t heightCheck) {
    KvRoomObjectLists* objects = level.mObjects;
    const KvLevelGrid& grid = level.mGrid;
    if (!objects || !grid.HasCells()) {
        return false;
    }
    // A long wall is listed in several cells; the stamp lets it be tested once per leg.
    const uint32_t stamp = objects->NextStamp();
    const KvVector2 a = XY(a3);
    const KvVector2 b = XY(b3);
    KvVector2 u = b - a;
    if (std::fabs(u.x) > 1e-6f || std::fabs(u.y) > 1e-6f) {
        u = PathUnit2(u);
    }
    // The distance below is measured from one corner of the cell, and no place in the cell is
    // farther from that corner than the diagonal. A cell beyond diagonal plus radius can't hold
    // anything the walker touches. For cells of 3 by 4 and a radius of 0.4 the limit is 5 + 0.4.
    const float reach =
        FastSqrt(grid.mCellWidth * grid.mCellWidth + grid.mCellHeight * grid.mCellHeight) + radius;
    const float t2 = reach * reach;
    // Widened by the radius on each side, because a wall beside the leg can block without being
    // crossed.
    const KvVector2 min(std::min(a.x, b.x) - radius, std::min(a.y, b.y) - radius);
    const KvVector2 max(std::max(a.x, b.x) + radius, std::max(a.y, b.y) + radius);
    int32_t i0 = 0, j0 = 0, i1 = 0, j1 = 0;
    if (!PathCellBox(grid, min, max, i0, j0, i1, j1)) {
        return false;
    }
    for (int32_t i = i0; i <= i1; ++i) {
        for (int32_t j = j0; j <= j1; ++j) {
            const KvLevelGridCell* cell = grid.GetCell(i, j);
            // The box around a slanted leg holds many cells far from it; this drops them before
            // their walls are looked at.
            if (!cell || DistanceSquaredPointSegment2D(grid.CellMax(i, j), a, b) > t2) {
                continue;
            }
            for (uint16_t index : cell->mWalls()) {
                if (index >= objects->mWalls.GetCount()) {
                    continue;
                }
                KvWallSegment& wall = objects->mWalls[index];
                if (wall.mQueryStamp == stamp) {
                    continue;
                }
                wall.mQueryStamp = stamp;
                // With oneSided, a wall is ignored when the leg starts on its negative side, so it
                // can be left from behind but not entered from the front. The test uses the start
                // of this leg, not of the whole path. Low walls don't block here at all.
                if ((oneSided && wall.SignedDistance(a) < 0.0f) || (wall.mFlags & kWallFlagLow)) {
                    continue;
                }
                if (TestLegAgainstWall(a, b, u, wall, radius, height, level, climb, heightCheck)) {
                    return true;
                }
            }
        }
    }
    return false;
}

// Finds the wall that the line from c to end meets first on this level. It walks the grid cell by
// cell along the line instead of looking at the whole box around it, and keeps the nearest
// crossing. hitPoint changes when a wall is taken and distance at the end, so both mean something
// only with a non-null result.
const KvWallSegment* FindNearestWallInLevel(const KvVector3& c, const KvVector3& end, KvSimLevel& level,
                                            float height, KvVector2& hitPoint, float& distance) {
    // Without a length there is no direction to walk in.
    if (std::fabs(c.x - end.x) <= 1e-6f && std::fabs(c.y - end.y) <= 1e-6f &&
        std::fabs(c.z - end.z) <= 1e-6f) {
        return nullptr;
    }
    KvRoomObjectLists* objects = level.mObjects;
    const KvLevelGrid& grid = level.mGrid;
    if (!objects || !grid.HasCells()) {
        return nullptr;
    }
    const KvVector2 from = XY(c);
    const KvVector2 to = XY(end);
    const float length = FastSqrt((to - from).LengthSquared());
    const KvVector2 d = PathUnit2(to - from);
    const float stepHeight = KvSimSettings::Get().mStepHeight;
    float best = FLT_MAX;
    const KvWallSegment* result = nullptr;
    const uint32_t stamp = objects->NextStamp();
    int32_t i = 0, j = 0, iEnd = 0, jEnd = 0;
    if (!grid.CellOf(from, i, j) || !grid.CellOf(to, iEnd, jEnd)) {
        return nullptr;
    }
    KvVector2 p = from;
    // A walk from one cell to another passes each column and row once.
    for (int32_t steps = 0; steps <= grid.mColumns + grid.mRows; ++steps) {
        const KvLevelGridCell* cell = grid.GetCell(i, j);
        if (!cell) {
            break;
        }
        for (uint16_t index : cell->mWalls()) {
            if (index >= objects->mWalls.GetCount()) {
                continue;
            }
            KvWallSegment& wall = objects->mWalls[index];
            if (wall.mQueryStamp == stamp) {
                continue;
            }
            wall.mQueryStamp = stamp;
            const bool low = (wall.mFlags & kWallFlagLow) != 0;
            // A wall doesn't count if it starts more than height above c or ends less than a step
            // above it. Low walls are exempt from this and are tested in any case.
            if (!low && ((wall.Bottom() - c.z) > height || (wall.Top() - c.z) < stepHeight)) {
                continue;
            }
            KvVector2 crossing;
            float t = 0.0f;
            if (IntersectSegments2D(from, to, wall.mFootprint.mA, wall.mFootprint.mB, crossing, t) != 1) {
                continue;
            }
            // The crossing's parameter t runs from 0 to 1 over the whole line, so times the length
            // it is the distance from c, comparable between cells.
            const float along = t * length;
            // When a low wall and another wall are met at the same place, the low one is taken.
            // The first hit always goes to the other branch, as best is still FLT_MAX.
            const bool take = std::fabs(along - best) < 1e-5f ? low : along < best;
            if (take) {
                best = along;
                hitPoint = crossing;
                result = &wall;
            }
        }
        // The walk goes on to the end's cell even after a hit: a wall listed in this cell may be
        // crossed much farther on, and a nearer one can still follow.
        if (i == iEnd && j == jEnd) {
            break;
        }
        const KvVector2 cellMin = grid.CellMin(i, j);
        const KvVector2 cellMax = grid.CellMax(i, j);
        // The distance along the line to the next column border on the side it is heading for. A
        // line that hardly moves in x gets FLT_MAX, which keeps it from stepping sideways and from
        // dividing by almost nothing.
        const float tx =
            std::fabs(d.x) <= 0.0001f ? FLT_MAX : ((d.x >= 0.0f ? cellMax.x : cellMin.x) - p.x) / d.x;
        const float ty =
            std::fabs(d.y) <= 0.0001f ? FLT_MAX : ((d.y >= 0.0f ? cellMax.y : cellMin.y) - p.y) / d.y;
        // The nearer border is crossed first. With cells of 5 from the origin, p at (1, 1) and
        // direction (0.8, 0.6), the column border is 4 / 0.8 = 5 away and the row border 4 / 0.6 =
        // 6.67, so the walk enters the next column at (5, 4).
        if (tx >= ty) {
            j += d.y >= 0.0f ? 1 : -1;
            p = p + d * ty;
        } else {
            i += d.x >= 0.0f ? 1 : -1;
            p = p + d * tx;
        }
        if (i < 0 || i >= grid.mColumns || j < 0 || j >= grid.mRows) {
            break;
        }
    }
    if (result) {
        distance = best;
    }
    return result;
}

} // namespace

// Walks from the position to itself, so that any movement comes from the level pushing the walker
// to where it fits. True means the position was moved, or that the walk returned false and the
// position was left as it was. False means it already fits, or that there is no level.
bool AdjustPointToLevel(KvVector3& position, KvSimLevel* level) {
    if (!level) {
        return false;
    }
    const KvSimSettings& settings = KvSimSettings::Get();
    KvVector3 moved = position;
    uint8_t canopy = 0;
    uint8_t wallResult = 0;
    const KvWallSegment* wall = nullptr;
    if (!level->WalkFloorSegment(position, moved, settings.mWalkerRadius, settings.mWalkerHeight, true,
                                 canopy, wallResult, wall, true, true, true)) {
        return true;
    }
    if (std::fabs(moved.x - position.x) > 1e-6f || std::fabs(moved.y - position.y) > 1e-6f ||
        std::fabs(moved.z - position.z) > 1e-6f) {
        position = moved;
        return true;
    }
    return false;
}

// Picks the cell's nearest cover to the position and leaves cover untouched when none qualifies.
// One candidate per cell comes out, so whatever the caller tests afterwards is tested on that one.
bool BestCoverPointInCell(const KvLevelGridCell& cell, const KvSimLevel& level, const KvVector3& position,
                          const KvVector3* threat, const KvCoverPoint*& cover) {
    const KvCoverPoint* best = nullptr;
    float bestDistance = FLT_MAX;
    for (uint16_t index : cell.mCoverPoints()) {
        const KvCoverPoint* candidate = level.GetCoverPoint(index);
        if (!candidate || candidate->mExcluded == 1) {
            continue;
        }
        // Given a threat, the cover has to protect against it and lie more than 1.5 from it, 2.25
        // being the square. Without a threat both conditions fall away.
        if (threat && (!candidate->Protects(XY(*threat)) ||
                       PathDistanceSquared3(*threat, candidate->mPosition) <= 2.25f)) {
            continue;
        }
        const float d = PathDistanceSquared3(candidate->mPosition, position);
        if (!best || d < bestDistance) {
            best = candidate;
            bestDistance = d;
        }
    }
    if (!best) {
        return false;
    }
    cover = best;
    return true;
}

// Looks at the cells under the square around the position that this query hasn't visited and keeps
// the nearest candidate inside the circle. The comparison is strict, so a radius of 0 finds
// nothing.
bool FindNearestCoverPointInLevel(const KvVector3& position, const KvVector3* threat, KvSimLevel* level,
                                  float radius, uint32_t stamp, const KvCoverPoint*& cover) {
    if (!level) {
        return false;
    }
    KvLevelGrid& grid = level->mGrid;
    int32_t i0 = 0, j0 = 0, i1 = 0, j1 = 0;
    if (!PathCellBox(grid, {position.x - radius, position.y - radius},
                     {position.x + radius, position.y + radius}, i0, j0, i1, j1)) {
        return false;
    }
    float best = radius * radius;
    bool found = false;
    for (int32_t i = i0; i <= i1; ++i) {
        for (int32_t j = j0; j <= j1; ++j) {
            KvLevelGridCell* cell = grid.GetCell(i, j);
            if (!cell || cell->mStamp == stamp) {
                continue;
            }
            // The mark holds for the whole query and not just for this call: a later call with the
            // same stamp passes over the cell.
            cell->mStamp = stamp;
            const KvCoverPoint* candidate = nullptr;
            if (!BestCoverPointInCell(*cell, *level, position, threat, candidate)) {
                continue;
            }
            const float d = PathDistanceSquared3(candidate->mPosition, position);
            if (d < best) {
                best = d;
                cover = candidate;
                found = true;
            }
        }
    }
    return found;
}

// Searches the position's own level first and then those across its transition lines, with a
// radius that grows by 7.5 each time. It stops at the first level that has cover, so cover on the
// own level wins over nearer cover beyond a line.
bool FindNearestCoverPoint(const KvVector3& position, KvSimLevel* level, const KvVector3* threat,
                           KvPathSearchCounters& counters, KvSimLevel*& foundLevel,
                           const KvCoverPoint*& cover, float maxRadius) {
    // Written as a negated comparison so that a radius that is not a number is refused too.
    if (!(maxRadius > 0.0f) || !level) {
        return false;
    }
    const uint32_t stamp = counters.NextQueryStamp();
    for (float r = 0.0f;; r += 7.5f) {
        // The own level is searched at the full radius at once. On later passes its cells are
        // already stamped, so new finds come from the levels beyond the lines.
        if (FindNearestCoverPointInLevel(position, threat, level, maxRadius, stamp, cover)) {
            foundLevel = level;
            return true;
        }
        for (KvTransitionLine* line : level->mTransitionLines) {
            // A line counts when it lies within the current radius and isn't steep, which leaves
            // out levels that can't be walked to directly from here.
            if (!line->IsNear(XY(position), r) || line->IsSteep()) {
                continue;
            }
            KvSimLevel* across = line->GetOtherLevel(level);
            if (across && FindNearestCoverPointInLevel(position, threat, across, r, stamp, cover)) {
                foundLevel = across;
                return true;
            }
        }
        // Stops before the radius would reach the maximum: with 20 the passes use 0, 7.5 and 15,
        // since 22.5 is no longer below it.
        if (!(r + 7.5f < maxRadius)) {
            return false;
        }
    }
}

// Appends cover from the cells under the square to the caller's array, starting at count. Apart
// from protection against the threat nothing is tested, so a point can lie somewhat outside the
// radius. The array needs room for maxCount entries.
void CollectCoverPointsInLevel(const KvVector3& position, const KvVector3* threat, KvSimLevel* level,
                               float radius, uint32_t stamp, const KvCoverPoint** out, int32_t& count,
                               int32_t maxCount) {
    if (!level || count >= maxCount) {
        return;
    }
    KvLevelGrid& grid = level->mGrid;
    int32_t i0 = 0, j0 = 0, i1 = 0, j1 = 0;
    if (!PathCellBox(grid, {position.x - radius, position.y - radius},
                     {position.x + radius, position.y + radius}, i0, j0, i1, j1)) {
        return;
    }
    for (int32_t i = i0; i <= i1; ++i) {
        for (int32_t j = j0; j <= j1; ++j) {
            KvLevelGridCell* cell = grid.GetCell(i, j);
            if (!cell || cell->mStamp == stamp) {
                continue;
            }
            // Marked before its points are read, so the same cell adds nothing on a wider pass and
            // no cover is listed twice.
            cell->mStamp = stamp;
            for (uint16_t index : cell->mCoverPoints()) {
                const KvCoverPoint* candidate = level->GetCoverPoint(index);
                if (!candidate || (threat && !candidate->Protects(XY(*threat)))) {
                    continue;
                }
                out[count++] = candidate;
                if (count >= maxCount) {
                    return;
                }
            }
        }
    }
}

// Fills out with cover in widening passes and returns how many were found. The radius starts at 0,
// which takes just the cell under the position, so cells close by come before distant ones and a
// small maxCount is used up on them first.
int32_t CollectCoverPoints(const KvVector3& position, KvSimLevel* level, const KvVector3* threat,
                           KvPathSearchCounters& counters, const KvCoverPoint** out, int32_t maxCount,
                           float maxRadius) {
    const uint32_t stamp = counters.NextQueryStamp();
    int32_t count = 0;
    if (!level || !out) {
        return 0;
    }
    // With a maxRadius of 20 the passes use 0, 7.5 and 15; the maximum itself isn't used.
    for (float r = 0.0f; r < maxRadius && count < maxCount; r += 7.5f) {
        CollectCoverPointsInLevel(position, threat, level, r, stamp, out, count, maxCount);
        for (KvTransitionLine* line : level->mTransitionLines) {
            if (count >= maxCount) {
                break;
            }
            if (line->IsNear(XY(position), r) && !line->IsSteep()) {
                CollectCoverPointsInLevel(position, threat, line->GetOtherLevel(level), r, stamp, out, count,
                                          maxCount);
            }
        }
    }
    return count;
}

// Looks for cover on the way from the position to the threat: inside a band around the segment,
// but not within minDistance of either end. The cells come from the box that has the two points as
// its corners.
bool FindCoverPointNearSegmentInLevel(KvSimLevel* level, const KvVector3& position, const KvVector3& threat,
                                      float bandRadius, float minDistance, uint32_t stamp,
                                      const KvCoverPoint*& cover) {
    if (!level) {
        return false;
    }
    KvLevelGrid& grid = level->mGrid;
    const KvVector2 p = XY(position);
    const KvVector2 t = XY(threat);
    int32_t i0 = 0, j0 = 0, i1 = 0, j1 = 0;
    if (!PathCellBox(grid, p, t, i0, j0, i1, j1)) {
        return false;
    }
    const float min2 = minDistance * minDistance;
    const float band2 = bandRadius * bandRadius;
    float bestScore = FLT_MAX;
    bool found = false;
    for (int32_t i = i0; i <= i1; ++i) {
        for (int32_t j = j0; j <= j1; ++j) {
            KvLevelGridCell* cell = grid.GetCell(i, j);
            if (!cell || cell->mStamp == stamp) {
                continue;
            }
            cell->mStamp = stamp;
            const KvCoverPoint* candidate = nullptr;
            if (!BestCoverPointInCell(*cell, *level, position, &threat, candidate)) {
                continue;
            }
            const KvVector2 c = XY(candidate->mPosition);
            const float toPosition = PathDistanceSquared2(c, p);
            const float toSegment = DistanceSquaredPointSegment2D(c, p, t);
            // Cover exactly at minDistance is still allowed, while cover exactly on the edge of
            // the band is not.
            if (toPosition < min2 || PathDistanceSquared2(c, t) < min2 || !(toSegment < band2)) {
                continue;
            }
            // Both squares are added, so cover near the segment and near the position wins. From
            // (0, 0) to a threat at (10, 0), cover at (4, 2) scores 4 + 20 = 24 and beats cover at
            // (5, 0), which lies on the segment but scores 0 + 25.
            const float score = toSegment + toPosition;
            if (score < bestScore) {
                bestScore = score;
                cover = candidate;
                found = true;
            }
        }
    }
    return found;
}

// Tries the position's own level and then those behind lines that the segment to the threat
// crosses, steep ones left out. The first level with a match ends the search; scores aren't
// compared between levels. foundLevel is set only together with a result.
const KvCoverPoint* FindCoverPointNearSegment(KvPathSearchCounters& counters, const KvVector3& position,
                                              KvSimLevel* level, const KvVector3& threat, float bandRadius,
                                              float minDistance, KvSimLevel*& foundLevel) {
    if (!level) {
        return nullptr;
    }
    const uint32_t stamp = counters.NextQueryStamp();
    const KvCoverPoint* cover = nullptr;
    if (FindCoverPointNearSegmentInLevel(level, position, threat, bandRadius, minDistance, stamp, cover)) {
        foundLevel = level;
        return cover;
    }
    for (KvTransitionLine* line : level->mTransitionLines) {
        if (!line->IsCrossedBy(XY(position), XY(threat)) || line->IsSteep()) {
            continue;
        }
        KvSimLevel* across = line->GetOtherLevel(level);
        if (across && FindCoverPointNearSegmentInLevel(across, position, threat, bandRadius, minDistance,
                                                       stamp, cover)) {
            foundLevel = across;
            return cover;
        }
    }
    return nullptr;
}

// Goes through the level's whole wall list without the grid or stamps, so the level can be const
// and other queries aren't disturbed. Heights play no part: a low or a hanging wall counts like
// any other.
bool SegmentCrossesLevelWalls(const KvVector2& a, const KvVector2& b, const KvSimLevel& level) {
    if (!level.mObjects) {
        return false;
    }
    for (uint16_t index : level.mWalls) {
        if (index >= level.mObjects->mWalls.GetCount()) {
            continue;
        }
        const KvWallSegment& wall = level.mObjects->mWalls[index];
        if (SegmentsIntersect2D(a, b, wall.mFootprint.mA, wall.mFootprint.mB) == 1) {
            return true;
        }
    }
    return false;
}

// Follows a walker of the given radius and height from start to end, cut into legs at the
// transition lines, and returns true if something blocks it. With a target, a path that ends on a
// different level counts as blocked too. climb tells whether a wall on the way had to be climbed.
bool TraceLevelPath(const KvVector3& start, const KvVector3& end, KvSimLevel* level, float radius,
                    float height, uint8_t& climb, uint8_t oneSided, const KvSimLevel* target,
                    uint8_t heightCheck) {
    // Cleared once for the whole path, because the legs below only ever set it.
    climb = 0;
    if ((std::fabs(end.x - start.x) <= 1e-6f && std::fabs(end.y - start.y) <= 1e-6f) || !level) {
        return false;
    }
    const KvVector2 d = PathUnit2(XY(end) - XY(start));
    KvVector3 c = start;
    KvSimLevel* current = level;
    for (int32_t leg = 0; leg < kMaxPathLegs; ++leg) {
        const KvVector3 legStart = c;
        KvTransitionLine* line = nullptr;
        KvSimLevel* across = current->FindLineCrossed(XY(c), XY(end), line);
        KvVector3 legEnd = end;
        if (line) {
            const float sc = line->mLine[0] * c.x + line->mLine[1] * c.y + line->mLine[2];
            const float se = line->mLine[0] * end.x + line->mLine[1] * end.y + line->mLine[2];
            // The line's equation gives a value for each end, and where it passes zero the path
            // crosses. For a line at x 5, a path from x 3 to x 8 has -2 and 3, so t is -2 / -5 =
            // 0.4 and the crossing is at 3 + 0.4 * 5 = 5. Equal values would divide by zero, so
            // they give t 0.
            const float t = sc == se ? 0.0f : sc / (sc - se);
            // The extra 0.01 puts the next leg's start beyond the line, in the example at 5.01
            // when moving straight across. Starting on the line itself, the search could find the
            // same line again.
            const KvVector2 crossing = XY(c) + (XY(end) - XY(c)) * t + d * 0.01f;
            legEnd = KvVector3(crossing.x, crossing.y, start.z);
            c = legEnd;
        } else if (target && current != target) {
            return true;
        }
        if (TraceLevelLeg(legStart, legEnd, *current, radius, height, climb, oneSided, heightCheck)) {
            return true;
        }
        // Without a line the leg has already reached the end, and no wall stopped it.
        if (!line || !across) {
            return false;
        }
        current = across;
    }
    return true;
}

// Looks for a wall on the way from start to end across levels, following the transition lines. The
// outputs, foundLevel among them, are written when a wall is taken and stay as they were if the
// result is null.
const KvWallSegment* FindNearestWallAlongPath(const KvVector3& start, const KvVector3& end, KvSimLevel* level,
                                              float height, KvVector2& hitPoint, float& distance,
                                              KvSimLevel*& foundLevel) {
    if (!level) {
        return nullptr;
    }
    const KvVector2 d = PathUnit2(XY(end) - XY(start));
    KvVector3 c = start;
    float best = FLT_MAX;
    const KvWallSegment* result = nullptr;
    KvSimLevel* current = level;
    for (int32_t leg = 0; leg < kMaxPathLegs; ++leg) {
        KvVector2 point;
        float along = 0.0f;
        // The search runs from c to the end of the path, not just to the next line; the lines are
        // followed afterwards.
        const KvWallSegment* wall = FindNearestWallInLevel(c, end, *current, height, point, along);
        if (wall && along < best) {
            best = along;
            result = wall;
            hitPoint = point;
            distance = along;
            foundLevel = current;
        }
        KvTransitionLine* line = nullptr;
        KvSimLevel* across = current->FindLineCrossed(XY(c), XY(end), line);
        if (!line || !across) {
            break;
        }
        // The added 0.01 makes sure each leg moves ahead even when c lies right on the line.
        const float step = std::fabs(line->SignedDistance(XY(c))) + 0.01f;
        c = KvVector3(c.x + d.x * step, c.y + d.y * step, c.z);
        current = across;
    }
    // Reaching the limit of legs returns the best wall so far, whereas TraceLevelPath reports such
    // a path as blocked.
    return result;
}
