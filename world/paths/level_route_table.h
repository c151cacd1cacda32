#pragma once

#include <cfloat>
#include <cstdint>
#include <memory>

#include "foundation/containers/array.h"

class KvBinaryReader;
class KvBinaryWriter;

// A precomputed route through a level's path points between two of its transition lines.
struct KvLevelRoute {
    int32_t mPointCount = 0;
    std::unique_ptr<int32_t[]> mPoints;
    float mCost = FLT_MAX;
    // Indices into the level's transition lines.
    int32_t mFirstEnd = -1;
    int32_t mSecondEnd = -1;
};

// The routes of one level. Every index is range-tested: a failed test gives false, or -1 for a
// count, and changes nothing.
class KvLevelRouteTable {
public:
    KvLevelRouteTable() : mRoutes(1) {}
    KvLevelRouteTable(const KvLevelRouteTable&) = delete;
    KvLevelRouteTable& operator=(const KvLevelRouteTable&) = delete;
    ~KvLevelRouteTable();

    // The new route's index; -1 when the table cannot grow.
    int32_t AddRoute();
    int32_t GetRouteCount() const { return mRoutes.GetCount(); }
    // Only once per route: a route that has points keeps them.
    bool SetRouteLength(int32_t route, int32_t count);
    bool SetRoutePoint(int32_t route, int32_t position, int32_t pathPoint);
    bool SetRouteCost(int32_t route, float cost);
    bool SetRouteEnds(int32_t route, int32_t first, int32_t second);
    int32_t GetRouteLength(int32_t route) const;
    bool GetRoutePoint(int32_t route, int32_t position, int32_t& pathPoint) const;
    bool GetRouteCost(int32_t route, float& cost) const;
    bool GetRouteEnds(int32_t route, int32_t& first, int32_t& second) const;
    void Clear();

    // Route count, then per route its point count, points, cost and two ends.
    void Write(KvBinaryWriter& out) const;
    // Appends the stored routes. A count over the bytes left, a point outside [0, pointCount)
    // or an end outside [0, lineCount) fails the reader and appends nothing.
    // A reader that meets the routes before the level's lines passes INT32_MAX as the line
    // count and checks the ends with EndsWithin once the lines are known.
    bool Read(KvBinaryReader& in, int32_t pointCount, int32_t lineCount);
    bool EndsWithin(int32_t lineCount) const;

private:
    const KvLevelRoute* Route(int32_t route) const;

    KvArray<KvLevelRoute*> mRoutes;
};
