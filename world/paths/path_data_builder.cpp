/*
 * Turns the walls, floors and transition lines of each level into path points, links, routes and
 * cover points, all stored in the level itself. Each pass works on what the earlier ones left
 * there: points are placed, linked by traces, thinned out and renumbered, and then searched for
 * ways between lines. The search keeps its state in per-point records under a key, which
 * StoreRoute reads back and BuildRoute releases. Cover points are worked out apart from this, from
 * walls, floor heights and rays.
 */
#include "world/paths/path_data_builder.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/intersection_2d.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/ray.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_settings.h"

namespace {

// kFree means no contact was reported, kMoved that the contact was solved by shifting the point,
// and kStuck that there was contact but the point came back within 1e-6 of its place on each axis.
enum class KvPathPushResult { kFree, kMoved, kStuck };

// Moves the point out of walls and cylinders by a circle of the radius.
KvPathPushResult PushPathPointOut(KvSimLevel& level, KvVector3& point, float radius) {
    KvVector3 moved = point;
    uint8_t canopy = 0;
    uint8_t wallResult = 0;
    const KvWallSegment* wall = nullptr;
    // The walk goes from the point to itself, so a change in moved comes from the collision
    // handling and not from any travel. The caller's point is written in the kMoved case alone.
    if (!level.WalkFloorSegment(point, moved, radius, KvSimSettings::Get().mWalkerHeight, true, canopy,
                                wallResult, wall, true, true, true)) {
        return KvPathPushResult::kFree;
    }
    if (std::fabs(moved.x - point.x) > 1e-6f || std::fabs(moved.y - point.y) > 1e-6f ||
        std::fabs(moved.z - point.z) > 1e-6f) {
        point = moved;
        return KvPathPushResult::kMoved;
    }
    return KvPathPushResult::kStuck;
}

// The search starts at FLT_MAX, above any floor, so callers need no height of their own. False
// means the level has no floor at this place.
bool PathFloorHeight(KvSimLevel& level, float x, float y, float& height) {
    const KvFloorTriangle* triangle = nullptr;
    return level.FindFloorBelow(KvVector3(x, y, FLT_MAX), triangle, height);
}

bool PathPointValid(const KvSimLevel* level, int32_t index) {
    return level && index >= 0 && index < level->mPathPoints.GetCount();
}

// The derivation's traces: the probe radius, the walker's height, heights checked, both ways.
bool PathTraceBlocked(const KvVector3& from, const KvVector3& to, KvSimLevel* level, uint8_t& climb) {
    const KvSimSettings& settings = KvSimSettings::Get();
    return TraceLevelPath(from, to, level, settings.mLineProbeStep, settings.mWalkerHeight, climb, 0, nullptr,
                          1);
}

bool CoverRayBlocked(KvSimRoom* room, const KvVector3& origin, const KvVector2& direction, float length,
                     KvSimRoom*& hitRoom) {
    KvRayHitInfo hit;
    const bool blocked = room->CastRay(KvRay(origin, KvVector3(direction.x, direction.y, 0.0f)), hit, length,
                                       nullptr, 0, 0, 0);
    // When the ray reports no room, the starting room is given back, so the caller can start a
    // follow-up ray from hitRoom without a null test.
    hitRoom = hit.mRoom ? hit.mRoom : room;
    return blocked;
}

} // namespace

// The order matters. Pruning needs the links to know which points are isolated, and it renumbers
// the points, so it must come before the routes, which store point indices.
void KvPathDataBuilder::Run() {
    if (!KvSimSettings::Get().mDerivePathData) {
        return;
    }
    PlacePathPoints();
    LinkPathPoints();
    PrunePathPoints();
    BuildRoutes();
    PlaceWallCoverPoints();
}

// A level's line points go in before its wall points, so the wall candidates are tested against
// them and give way. A line between two levels is handled once for each level that lists it,
// giving it a point on both sides.
void KvPathDataBuilder::PlacePathPoints() {
    for (KvSimRoom* room : mRooms) {
        for (KvSimLevel* level : room->mLevels) {
            for (KvTransitionLine* line : level->mTransitionLines) {
                PlaceLinePathPoint(line, level);
            }
            for (uint16_t index : level->mWalls) {
                if (index < room->mObjects.mWalls.GetCount()) {
                    PlaceWallEndPathPoints(room->mObjects.mWalls[index], level);
                }
            }
        }
    }
}

void KvPathDataBuilder::PlaceLinePathPoint(KvTransitionLine* line, KvSimLevel* level) {
    if (!line || !level || (line->mFirstLevel == level && line->mSecondLevel == level)) {
        return;
    }
    float side = 0.0f;
    if (line->mFirstLevel == level) {
        side = 1.0f;
    } else if (line->mSecondLevel == level) {
        side = -1.0f;
    } else {
        return;
    }
    const KvSimSettings& settings = KvSimSettings::Get();
    // The normal points toward the line's first level, so the side flips for the second. A line
    // from (0, 0) to (2, 0) with normal (0, 1) and an inset of 0.5 gives (1, 0.5) in the first
    // level and (1, -0.5) in the second.
    const KvVector2 p = (line->mA + line->mB) * 0.5f + line->mNormal * (side * settings.mLinePointInset);
    float height = 0.0f;
    if (!PathFloorHeight(*level, p.x, p.y, height)) {
        return;
    }
    KvVector3 q(p.x, p.y, height);
    // The circle is 5% wider than the one PathTraceBlocked uses, so a point set down here keeps a
    // little room in later traces. A shifted point is accepted, unlike at wall ends, where any
    // contact rules the place out.
    if (PushPathPointOut(*level, q, 1.05f * settings.mLineProbeStep) == KvPathPushResult::kStuck) {
        return;
    }
    for (const KvPathPoint& existing : level->mPathPoints) {
        // 0.01 is a squared distance, so this reports points closer than 0.1. It only logs; the
        // point is still added.
        if ((existing.mPosition - q).LengthSquared() < 0.01f) {
            KvLog("Transition Line ", line->mName, " may be duplicated.");
        }
    }
    const int32_t before = level->mPathPoints.GetCount();
    // Growth of the array shows whether the point was taken, and the old count is then its index:
    // with 7 points before and 8 after, the line gets index 7.
    level->AddPathPoint(q);
    if (level->mPathPoints.GetCount() > before) {
        line->SetPathPoint(level, before);
    }
}

void KvPathDataBuilder::PlaceWallEndPathPoints(const KvWallSegment& wall, KvSimLevel* level) {
    const KvSimSettings& settings = KvSimSettings::Get();
    KvVector2 ends[2];
    wall.OffsetEnds(ends[0], ends[1], settings.mWallEndOffset);
    // Stepping back against the normal by 1.5 clearances must not cross a wall of the level. A
    // wall that carries on behind the offset end is met by this step and rules the point out.
    const KvVector2 back = wall.mNormal * (settings.mWallClearance * 1.5f);
    for (const KvVector2& end : ends) {
        float height = 0.0f;
        if (!PathFloorHeight(*level, end.x, end.y, height)) {
            continue;
        }
        const KvVector3 q(end.x, end.y, height);
        if (IsPathPointPlaceClear(level, q) && !SegmentCrossesLevelWalls(end, end - back, *level)) {
            level->AddPathPoint(q);
        }
    }
}

// Accepts a place that touches nothing, is not right at a transition line and is not already
// served by a nearby point. The push works on a copy, so the caller's point stays as it was.
bool KvPathDataBuilder::IsPathPointPlaceClear(KvSimLevel* level, const KvVector3& point) {
    const KvSimSettings& settings = KvSimSettings::Get();
    KvVector3 q = point;
    if (PushPathPointOut(*level, q, 1.05f * settings.mLineProbeStep) != KvPathPushResult::kFree) {
        return false;
    }
    const KvVector2 p = XY(point);
    for (const KvTransitionLine* line : level->mTransitionLines) {
        // With a walker radius of 0.3, the place is refused if a step of 0.6 along the line's
        // normal crosses the line.
        if (SegmentsIntersect2D(p, p + line->mNormal * (2.0f * settings.mWalkerRadius), line->mA, line->mB) ==
            1) {
            return false;
        }
    }
    const float margin2 = settings.mClearanceMargin * settings.mClearanceMargin;
    for (int32_t i = 0; i < level->mPathPoints.GetCount(); ++i) {
        const KvVector3 existing = level->mPathPoints[i].mPosition;
        uint8_t climb = 0;
        // A close point counts only if it can be reached directly; one behind a wall does not make
        // this place redundant. The cheap distance test comes first, so the trace runs for near
        // points alone.
        if ((existing - point).LengthSquared() < margin2 &&
            !PathTraceBlocked(existing, point, level, climb)) {
            return false;
        }
    }
    return true;
}

// Tests each pair of a level's points once, as j starts after i, and links both ends at the same
// cost. The work grows with the square of the point count.
void KvPathDataBuilder::LinkPathPoints() {
    const float penalty = KvSimSettings::Get().mClimbLinkPenalty;
    for (KvSimRoom* room : mRooms) {
        for (KvSimLevel* level : room->mLevels) {
            KvArray<KvPathPoint>& points = level->mPathPoints;
            for (int32_t i = 0; i < points.GetCount(); ++i) {
                for (int32_t j = i + 1; j < points.GetCount(); ++j) {
                    const KvVector3 a = points[i].mPosition;
                    const KvVector3 b = points[j].mPosition;
                    uint8_t climb = 0;
                    if (PathTraceBlocked(a, b, level, climb) ||
                        level->GetLevelAcross(XY(a), XY(b)) != level) {
                        continue;
                    }
                    // The length is measured flat, without the height difference. Points at (0, 0)
                    // and (3, 4) cost about 5, or about 7 if the trace reports a climb and the
                    // penalty is 2.
                    float cost = FastSqrt((XY(b) - XY(a)).LengthSquared());
                    if (climb) {
                        cost += penalty;
                    }
                    points[i].AddLink(j, cost);
                    points[j].AddLink(i, cost);
                }
            }
        }
    }
}

// Closes the gaps in place and keeps the order, while renumbered maps old indices to new ones. If
// points 1 and 3 of five go, the map reads 0, -1, 1, -1, 2 and three points stay. Links and lines
// hold old indices, so both are put through the map before the level is left.
void KvPathDataBuilder::PrunePathPoints() {
    for (KvSimRoom* room : mRooms) {
        for (KvSimLevel* level : room->mLevels) {
            KvArray<KvPathPoint>& points = level->mPathPoints;
            const int32_t oldCount = points.GetCount();
            std::vector<int32_t> renumbered(static_cast<size_t>(oldCount), -1);
            std::vector<bool> linePoint(static_cast<size_t>(oldCount), false);
            for (const KvTransitionLine* line : level->mTransitionLines) {
                int32_t index = -1;
                if (line->GetPathPoint(level, index) && index >= 0 && index < oldCount) {
                    linePoint[static_cast<size_t>(index)] = true;
                }
            }
            int32_t removed = 0;
            for (int32_t old = 0; old < oldCount; ++old) {
                const auto at = static_cast<size_t>(old);
                // A line's point stays even without links, because the line refers to it by index.
                if (points[old].GetLinkCount() > 0 || linePoint[at]) {
                    renumbered[at] = old - removed;
                    if (removed > 0) {
                        // The target slot is lower than the source and has already been dealt
                        // with, so no unread point is overwritten.
                        points[old - removed] = std::move(points[old]);
                    }
                } else {
                    ++removed;
                }
            }
            const int32_t newCount = oldCount - removed;
            for (int32_t tail = newCount; tail < oldCount; ++tail) {
                points[tail] = KvPathPoint();
            }
            points.SetSize(newCount);
            for (KvPathPoint& point : points) {
                for (int32_t link = 0; link < point.GetLinkCount(); ++link) {
                    // LinkPathPoints adds links in pairs, so the target of a link has a link
                    // itself, was kept, and maps to a real index rather than -1.
                    const int32_t target = point.mLinks[link].mNeighbour;
                    if (target >= 0 && target < oldCount) {
                        point.mLinks[link].mNeighbour = renumbered[static_cast<size_t>(target)];
                    }
                }
            }
            for (KvTransitionLine* line : level->mTransitionLines) {
                int32_t index = -1;
                if (line->GetPathPoint(level, index) && index >= 0 && index < oldCount) {
                    line->SetPathPoint(level, renumbered[static_cast<size_t>(index)]);
                }
            }
        }
    }
}

void KvPathDataBuilder::BuildRoutes() {
    for (KvSimRoom* room : mRooms) {
        for (KvSimLevel* level : room->mLevels) {
            KvArray<KvTransitionLine*>& lines = level->mTransitionLines;
            // Every line is checked before any route is made: a route must not end at a line
            // whose points a later check takes away.
            std::vector<bool> usable(static_cast<size_t>(lines.GetCount()), false);
            for (int32_t i = 0; i < lines.GetCount(); ++i) {
                usable[static_cast<size_t>(i)] = CheckRouteLine(lines[i], level);
            }
            // With j starting after i, a pair of lines gets one route, running from the lower line
            // index to the higher: three lines give (0, 1), (0, 2) and (1, 2).
            for (int32_t i = 0; i < lines.GetCount(); ++i) {
                int32_t first = -1;
                if (!usable[static_cast<size_t>(i)] || !lines[i]->GetPathPoint(level, first) ||
                    !PathPointValid(level, first)) {
                    continue;
                }
                for (int32_t j = i + 1; j < lines.GetCount(); ++j) {
                    int32_t second = -1;
                    if (lines[j]->GetPathPoint(level, second) && PathPointValid(level, second)) {
                        BuildRoute(first, second, level, &level->mRouteTable, i, j);
                    }
                }
            }
        }
    }
}

bool KvPathDataBuilder::CheckRouteLine(KvTransitionLine* line, KvSimLevel* level) {
    KvSimLevel* other = line->GetOtherLevel(level);
    int32_t a = -1;
    int32_t b = -1;
    if (!other || !line->GetPathPoint(level, a) || !line->GetPathPoint(other, b) ||
        !PathPointValid(level, a) || !PathPointValid(other, b)) {
        return false;
    }
    const KvVector3 p = level->mPathPoints[a].mPosition;
    const KvVector3 q = other->mPathPoints[b].mPosition;
    uint8_t climb = 0;
    bool blocked = false;
    // The first trace tests the way out in this level, the second the way back in the other level,
    // so the walls of both sides count. A ladder skips the first trace and is judged by the second
    // alone.
    if (!line->mLadder) {
        blocked = PathTraceBlocked(p, q, level, climb);
    }
    if (!blocked) {
        blocked = PathTraceBlocked(q, p, other, climb);
    }
    if (!blocked) {
        return true;
    }
    // Blocked only by low walls on both sides: the walker gets over them.
    const float height = KvSimSettings::Get().mWalkerHeight;
    KvVector2 hit;
    float distance = 0.0f;
    KvSimLevel* found = nullptr;
    // Both lookups must find a wall and both walls must be low; a wall on one side only does not
    // pass. The hit, distance and level they return are not used.
    const KvWallSegment* near = FindNearestWallAlongPath(q, p, level, height, hit, distance, found);
    const KvWallSegment* far = FindNearestWallAlongPath(p, q, other, height, hit, distance, found);
    if (near && far && (near->mFlags & kWallFlagLow) && (far->mFlags & kWallFlagLow)) {
        return true;
    }
    // PathPointValid refuses -1, so neither level will start or end a route at this line.
    line->SetPathPoint(level, -1);
    line->SetPathPoint(other, -1);
    return false;
}

// The key sets this search's records apart from those of others. StoreRoute still reads them, so
// they are released last, and also when the search or the storing failed.
bool KvPathDataBuilder::BuildRoute(int32_t start, int32_t goal, KvSimLevel* level, KvLevelRouteTable* table,
                                   int32_t firstLine, int32_t secondLine) {
    const uint32_t key = mCounters.NextRouteKey();
    bool stored = false;
    if (SearchRoute(level, key, start, goal)) {
        stored = StoreRoute(key, goal, level, table, firstLine, secondLine);
    }
    level->ReleaseRouteRecords(key);
    return stored;
}

// A search in the manner of Dijkstra's: the cheapest open point is closed and its neighbours are
// updated until the goal is closed. The way is left in the records, to be followed back from the
// goal through mPrevious. If start and goal are the same point the result is false, since the
// start is closed at once and cannot be chosen.
bool KvPathDataBuilder::SearchRoute(KvSimLevel* level, uint32_t key, int32_t start, int32_t goal) {
    if (!PathPointValid(level, start) || !PathPointValid(level, goal)) {
        return false;
    }
    KvArray<KvPathPoint>& points = level->mPathPoints;
    const int32_t count = points.GetCount();
    std::vector<KvPathRouteRecord*> records(static_cast<size_t>(count), nullptr);
    for (int32_t i = 0; i < count; ++i) {
        KvPathRouteRecord* record = points[i].GetRouteRecord(key);
        if (!record) {
            return false;
        }
        record->mClosed = 0;
        record->mPrevious = -1;
        record->mCost = FLT_MAX;
        records[static_cast<size_t>(i)] = record;
    }
    // The start's neighbours get the bare link cost, without the distance to the goal that later
    // steps add.
    for (const KvPathLink& link : points[start].mLinks) {
        if (link.mNeighbour >= 0 && link.mNeighbour < count) {
            records[static_cast<size_t>(link.mNeighbour)]->mPrevious = start;
            records[static_cast<size_t>(link.mNeighbour)]->mCost = link.mCost;
        }
    }
    KvPathRouteRecord* first = records[static_cast<size_t>(start)];
    first->mClosed = 1;
    first->mCost = 0.0f;
    // Hops count points, not links: a way from the start over one point to the goal gives 1, 2 and
    // 3, and StoreRoute uses the 3 as the route's length.
    first->mHopCount = 1;
    const KvVector3 target = points[goal].mPosition;
    for (;;) {
        int32_t chosen = -1;
        float best = FLT_MAX;
        for (int32_t i = 0; i < count; ++i) {
            const KvPathRouteRecord* record = records[static_cast<size_t>(i)];
            // The strict comparison leaves out points still at FLT_MAX, which nothing has reached,
            // and gives ties to the lower index. When nothing is chosen, the goal cannot be
            // reached.
            if (!record->mClosed && record->mCost < best) {
                best = record->mCost;
                chosen = i;
            }
        }
        if (chosen < 0) {
            return false;
        }
        KvPathRouteRecord* current = records[static_cast<size_t>(chosen)];
        current->mClosed = 1;
        const int32_t previous = current->mPrevious;
        // The previous point was closed before this one, so its hop count is already final.
        current->mHopCount =
            (previous >= 0 && previous < count ? records[static_cast<size_t>(previous)]->mHopCount : 0) + 1;
        // The goal is tested when it is closed and not when it is first reached, so a cheaper way
        // found in between still replaces the first.
        if (chosen == goal) {
            return true;
        }
        if (points[chosen].GetLinkCount() == 0) {
            return false;
        }
        for (const KvPathLink& link : points[chosen].mLinks) {
            if (link.mNeighbour < 0 || link.mNeighbour >= count) {
                continue;
            }
            KvPathRouteRecord* next = records[static_cast<size_t>(link.mNeighbour)];
            if (next->mClosed) {
                continue;
            }
            // The distance to the goal is added at every step and stays in the stored costs.
            const float candidate = current->mCost + link.mCost +
                                    FastSqrt((points[link.mNeighbour].mPosition - target).LengthSquared());
            // A point closed at 4 with a link of 3 to a neighbour 5 away from the goal offers 4 +
            // 3 + 5 = 12. If that neighbour then links to the goal at 5, the goal gets 12 + 5 + 0
            // = 17.
            if (candidate < next->mCost) {
                next->mCost = candidate;
                next->mPrevious = chosen;
            }
        }
    }
}

// Turns the records of a finished search into a table route. It must run with the search's key and
// before the records are released.
bool KvPathDataBuilder::StoreRoute(uint32_t key, int32_t goal, KvSimLevel* level, KvLevelRouteTable* table,
                                   int32_t firstLine, int32_t secondLine) {
    if (!PathPointValid(level, goal) || !table) {
        return false;
    }
    const int32_t route = table->AddRoute();
    if (route < 0) {
        return false;
    }
    table->SetRouteEnds(route, firstLine, secondLine);
    KvArray<KvPathPoint>& points = level->mPathPoints;
    const KvPathRouteRecord* record = points[goal].GetRouteRecord(key);
    if (!record || !table->SetRouteLength(route, record->mHopCount)) {
        return false;
    }
    table->SetRoutePoint(route, record->mHopCount - 1, goal);
    float total = 0.0f;
    int32_t current = goal;
    // The records lead backwards, so the slots are filled from the end. With 4 hops the goal is in
    // slot 3, and the loop fills 2, 1 and 0, the last with the start.
    for (int32_t position = record->mHopCount - 2; position >= 0; --position) {
        const KvPathRouteRecord* at = points[current].GetRouteRecord(key);
        if (!at || !PathPointValid(level, at->mPrevious)) {
            return false;
        }
        // This sums costs that are already running totals, so the result is not a length: records
        // of 4, 12 and 17 along the way give 33.
        total += at->mCost;
        table->SetRoutePoint(route, position, at->mPrevious);
        current = at->mPrevious;
    }
    table->SetRouteCost(route, total);
    return true;
}

void KvPathDataBuilder::PlaceWallCoverPoints() {
    const KvSimSettings& settings = KvSimSettings::Get();
    const float minLength2 = settings.mCoverMinimumWallLength * settings.mCoverMinimumWallLength;
    const float pairLength2 = settings.mCoverPairLength * settings.mCoverPairLength;
    for (KvSimRoom* room : mRooms) {
        for (KvSimLevel* level : room->mLevels) {
            for (uint16_t index : level->mWalls) {
                if (index >= room->mObjects.mWalls.GetCount()) {
                    continue;
                }
                const KvWallSegment& wall = room->mObjects.mWalls[index];
                const KvVector2 a = wall.mFootprint.mA;
                const KvVector2 b = wall.mFootprint.mB;
                const KvVector2 d = b - a;
                const float length2 = d.LengthSquared();
                // With a minimum length above 0 this also keeps a wall of no length away from the
                // inverse square root below.
                if (length2 < minLength2 || wall.Top() - wall.Bottom() < settings.mMinimumCoverHeight) {
                    continue;
                }
                const KvVector2 e = d * FastInvSqrt(length2);
                const KvVector2 out = wall.mNormal * settings.mWallClearance;
                // A long wall gets a point near each end, a shorter one a single point at its
                // middle. For a wall from (0, 0) to (4, 0) with normal (0, 1), inset 0.5 and
                // clearance 0.3, the points are (0.5, 0.3) and (3.5, 0.3).
                if (length2 >= pairLength2) {
                    const KvVector2 first = a + e * settings.mCoverInset + out;
                    const KvVector2 second = b - e * settings.mCoverInset + out;
                    AddWallCoverPoint(level, room, wall, KvVector3(first.x, first.y, FLT_MAX));
                    AddWallCoverPoint(level, room, wall, KvVector3(second.x, second.y, FLT_MAX));
                } else {
                    const KvVector2 middle = (a + b) * 0.5f + out;
                    AddWallCoverPoint(level, room, wall, KvVector3(middle.x, middle.y, FLT_MAX));
                }
            }
        }
    }
}

// Takes a candidate in front of a wall through a chain of tests, cheapest in effort first: floor,
// contact, spacing, then rays to the sides and at the wall. The z passed in does not matter, as
// the floor height replaces it.
bool KvPathDataBuilder::AddWallCoverPoint(KvSimLevel* level, KvSimRoom* room, const KvWallSegment& wall,
                                          KvVector3 point) {
    const KvSimSettings& settings = KvSimSettings::Get();
    if (!PathFloorHeight(*level, point.x, point.y, point.z)) {
        return false;
    }
    KvVector3 pushed = point;
    // Only the verdict of the push is used. A shifted point would no longer stand at the chosen
    // distance from the wall, so any contact refuses it.
    if (PushPathPointOut(*level, pushed, 1.05f * settings.mLineProbeStep) != KvPathPushResult::kFree) {
        return false;
    }
    const float spacing2 = settings.mWalkerRadius * settings.mWalkerRadius;
    for (const KvCoverPoint& existing : level->mCoverPoints) {
        if ((existing.mPosition - point).LengthSquared() < spacing2) {
            return false;
        }
    }
    const KvVector2 p = XY(point);
    const KvVector2 a = wall.mFootprint.mA;
    const KvVector2 b = wall.mFootprint.mB;
    KvVector2 e1 = a - p;
    e1 = e1 * FastInvSqrt(e1.LengthSquared());
    KvVector2 e2 = b - p;
    e2 = e2 * FastInvSqrt(e2.LengthSquared());
    KvVector2 u = b - a;
    u = u * FastInvSqrt(u.LengthSquared());
    // e1 and e2 point from the candidate to the wall's two ends. The swap puts them in the same
    // turning order whichever way the wall was drawn, and u is turned with them so that it still
    // runs from e1's end to e2's.
    if (e1.CrossSign((a + b) * 0.5f - p) >= 0) {
        std::swap(e1, e2);
        u = -u;
    }

    // Side rays: a candidate with the wall (or another) running on past it on both sides is in
    // a corridor, not at cover.
    const KvVector3 high(point.x, point.y, point.z + settings.mCoverHighRayHeight);
    // For a point set in by mCoverInset from a wall's end, the ray along the wall reaches 0.4 past
    // that end.
    const float reach = settings.mCoverInset + 0.4f;
    KvVector2 towardWall(wall.mPlane.a, wall.mPlane.b);
    towardWall = -(towardWall * FastInvSqrt(towardWall.LengthSquared()));
    KvSimRoom* leftRoom = room;
    KvSimRoom* rightRoom = room;
    const bool leftBlocked = CoverRayBlocked(room, high, -u, reach, leftRoom);
    const bool rightBlocked = CoverRayBlocked(room, high, u, reach, rightRoom);
    if (leftBlocked && rightBlocked) {
        return false;
    }
    KvSimRoom* probeRoom = nullptr;
    // From where the free side ray ended, and in the room it ended in, a second ray looks toward
    // the wall. A hit means that side is closed too; with both sides closed there is no edge to
    // look around. A blocked side skips this ray, which would start beyond the obstacle.
    const bool leftClosed = leftBlocked || CoverRayBlocked(leftRoom, high - KvVector3(u.x, u.y, 0.0f) * reach,
                                                           towardWall, settings.mCoverRayLength, probeRoom);
    const bool rightClosed =
        rightBlocked || CoverRayBlocked(rightRoom, high + KvVector3(u.x, u.y, 0.0f) * reach, towardWall,
                                        settings.mCoverRayLength, probeRoom);
    if (leftClosed && rightClosed) {
        return false;
    }

    // The sum of the two unit vectors halves the angle between the wall's ends, so the last two
    // rays go through the middle of the view the wall covers.
    KvVector2 toward = e1 + e2;
    toward = toward * FastInvSqrt(toward.LengthSquared());
    const KvVector3 low(point.x, point.y, point.z + settings.mCoverLowRayHeight);
    const bool lowBlocked = CoverRayBlocked(room, low, toward, settings.mCoverRayLength, probeRoom);
    const bool highBlocked = CoverRayBlocked(room, high, toward, settings.mCoverRayLength, probeRoom);
    if (!lowBlocked && !highBlocked) {
        return false;
    }
    // The flag is 0 when the wall stops both the low and the high ray, and 1 when it stops just
    // one of them.
    level->AddCoverPoint(point, e1, e2, lowBlocked && highBlocked ? 0 : 1, 0);
    return true;
}
