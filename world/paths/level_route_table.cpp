/*
 * Keeps a level's routes as heap objects behind raw pointers that the table owns, with the array
 * index as the handle. AddRoute makes an empty route, SetRouteLength gives it its points once, and
 * the other setters fill it; setters and getters alike go through Route for the index test. Write
 * and Read share one field order, and Read builds its routes aside and hands them to the table
 * after the whole input has passed.
 */
#include "world/paths/level_route_table.h"

#include <new>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

namespace {

// Routes join pairs of a level's transition lines and run through its path points; no real
// level comes near these.
constexpr uint32_t kMaxStoredRoutes = 1u << 20;
constexpr uint32_t kMaxStoredRoutePoints = 65536;
// Point count, cost and the two ends.
constexpr size_t kStoredRouteSize = 16;

} // namespace

KvLevelRouteTable::~KvLevelRouteTable() {
    Clear();
}

// The array holds raw pointers, so the routes are deleted before it is emptied. Indices handed out
// earlier mean nothing afterwards.
void KvLevelRouteTable::Clear() {
    for (KvLevelRoute* route : mRoutes) {
        delete route;
    }
    mRoutes.SetSizeExact(0);
}

const KvLevelRoute* KvLevelRouteTable::Route(int32_t route) const {
    return route >= 0 && route < mRoutes.GetCount() ? mRoutes[route] : nullptr;
}

int32_t KvLevelRouteTable::AddRoute() {
    auto* route = new (std::nothrow) KvLevelRoute();
    if (!route) {
        return -1;
    }
    // The table owns the route only if Add gave an index; on a negative one nothing else holds it,
    // so it is deleted here.
    const int32_t index = mRoutes.Add(route);
    if (index < 0) {
        delete route;
    }
    return index;
}

// The points start at 0, and the count is written after the allocation has succeeded. A count
// above 0 therefore means the array is there, which SetRoutePoint, GetRoutePoint and Write rely
// on.
bool KvLevelRouteTable::SetRouteLength(int32_t route, int32_t count) {
    auto* r = const_cast<KvLevelRoute*>(Route(route));
    if (!r || count < 1 || r->mPoints) {
        return false;
    }
    r->mPoints.reset(new (std::nothrow) int32_t[static_cast<size_t>(count)]());
    if (!r->mPoints) {
        return false;
    }
    r->mPointCount = count;
    return true;
}

bool KvLevelRouteTable::SetRoutePoint(int32_t route, int32_t position, int32_t pathPoint) {
    auto* r = const_cast<KvLevelRoute*>(Route(route));
    // A route without a length has a count of 0, so each position is refused before the missing
    // array is touched. The table does not know the level's path points, so the upper limit of
    // pathPoint is up to the caller.
    if (!r || position < 0 || position >= r->mPointCount || pathPoint < 0) {
        return false;
    }
    r->mPoints[static_cast<size_t>(position)] = pathPoint;
    return true;
}

bool KvLevelRouteTable::SetRouteCost(int32_t route, float cost) {
    auto* r = const_cast<KvLevelRoute*>(Route(route));
    if (!r) {
        return false;
    }
    r->mCost = cost;
    return true;
}

bool KvLevelRouteTable::SetRouteEnds(int32_t route, int32_t first, int32_t second) {
    auto* r = const_cast<KvLevelRoute*>(Route(route));
    if (!r || first < 0 || second < 0) {
        return false;
    }
    r->mFirstEnd = first;
    r->mSecondEnd = second;
    return true;
}

int32_t KvLevelRouteTable::GetRouteLength(int32_t route) const {
    const KvLevelRoute* r = Route(route);
    return r ? r->mPointCount : -1;
}

bool KvLevelRouteTable::GetRoutePoint(int32_t route, int32_t position, int32_t& pathPoint) const {
    const KvLevelRoute* r = Route(route);
    if (!r || position < 0 || position >= r->mPointCount) {
        return false;
    }
    pathPoint = r->mPoints[static_cast<size_t>(position)];
    return true;
}

bool KvLevelRouteTable::GetRouteCost(int32_t route, float& cost) const {
    const KvLevelRoute* r = Route(route);
    if (!r) {
        return false;
    }
    cost = r->mCost;
    return true;
}

bool KvLevelRouteTable::GetRouteEnds(int32_t route, int32_t& first, int32_t& second) const {
    const KvLevelRoute* r = Route(route);
    if (!r) {
        return false;
    }
    first = r->mFirstEnd;
    second = r->mSecondEnd;
    return true;
}

void KvLevelRouteTable::Write(KvBinaryWriter& out) const {
    out.WriteU32(static_cast<uint32_t>(mRoutes.GetCount()));
    for (const KvLevelRoute* route : mRoutes) {
        out.WriteU32(static_cast<uint32_t>(route->mPointCount));
        for (int32_t i = 0; i < route->mPointCount; ++i) {
            out.WriteI32(route->mPoints[static_cast<size_t>(i)]);
        }
        out.WriteF32(route->mCost);
        out.WriteI32(route->mFirstEnd);
        out.WriteI32(route->mSecondEnd);
    }
}

bool KvLevelRouteTable::Read(KvBinaryReader& in, int32_t pointCount, int32_t lineCount) {
    const uint32_t count = in.ReadU32();
    // Tested before the reserve, so a damaged count cannot ask for a huge block. A route without
    // points takes 16 bytes, so 100 bytes left can hold 6 routes at the most.
    if (!in.CheckCount(count, kStoredRouteSize, kMaxStoredRoutes)) {
        return false;
    }
    std::vector<std::unique_ptr<KvLevelRoute>> read;
    read.reserve(count);
    for (uint32_t r = 0; r < count && in.Ok(); ++r) {
        auto route = std::make_unique<KvLevelRoute>();
        const uint32_t points = in.ReadU32();
        if (!in.CheckCount(points, 4, kMaxStoredRoutePoints)) {
            break;
        }
        route->mPointCount = static_cast<int32_t>(points);
        if (points != 0) {
            route->mPoints.reset(new (std::nothrow) int32_t[points]());
            if (!route->mPoints) {
                in.SetFailed();
                break;
            }
        }
        for (uint32_t i = 0; i < points; ++i) {
            const int32_t point = in.ReadI32();
            // A bad point fails the reader, but the route is still read to its end; the outer
            // loop's Ok test then stops before the next one.
            if (point < 0 || point >= pointCount) {
                in.SetFailed();
            }
            route->mPoints[i] = point;
        }
        route->mCost = in.ReadF32();
        route->mFirstEnd = in.ReadI32();
        route->mSecondEnd = in.ReadI32();
        if (route->mFirstEnd < 0 || route->mFirstEnd >= lineCount || route->mSecondEnd < 0 ||
            route->mSecondEnd >= lineCount) {
            in.SetFailed();
        }
        read.push_back(std::move(route));
    }
    if (!in.Ok()) {
        return false;
    }
    // Release comes after a successful Add, so a route the table refuses is still owned by its
    // unique_ptr and freed with the vector.
    for (std::unique_ptr<KvLevelRoute>& route : read) {
        if (mRoutes.Add(route.get()) < 0) {
            in.SetFailed();
            return false;
        }
        route.release();
    }
    return true;
}

// An empty table passes for every line count. A route whose ends were not set still holds -1 in
// both and gives false.
bool KvLevelRouteTable::EndsWithin(int32_t lineCount) const {
    for (const KvLevelRoute* route : mRoutes) {
        if (route->mFirstEnd < 0 || route->mFirstEnd >= lineCount || route->mSecondEnd < 0 ||
            route->mSecondEnd >= lineCount) {
            return false;
        }
    }
    return true;
}
