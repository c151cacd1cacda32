#pragma once

#include <cstdint>

#include "foundation/containers/array.h"
#include "foundation/maths/vector.h"
#include "foundation/memory/memory_pool.h"

class KvBinaryReader;
class KvBinaryWriter;

// The state of one path point within one route search.
struct KvPathRouteRecord {
    uint32_t mKey = 0;
    uint32_t mClosed = 0;
    int32_t mPrevious = -1;
    float mCost = 0.0f;
    int32_t mHopCount = 0;
    // Free for the search's own use.
    float mSecondCost = 0.0f;
    KvPathRouteRecord* mNextFree = nullptr;
};

// Searches run many times a frame: their records come from one pool that never shrinks.
KvMemoryPool<KvPathRouteRecord>& KvPathRouteRecordPool();

struct KvPathLink {
    int32_t mNeighbour = 0;
    float mCost = 0.0f;
};

// A point on a level's floor that path finding steps through, with its links to the points of
// the same level it reaches. Its index in the level's list is its identity everywhere.
class KvPathPoint {
public:
    // Bytes of a stored point without links, and of one stored link.
    static constexpr size_t kStoredSize = 16;
    static constexpr size_t kStoredLinkSize = 8;

    // Both lists start without storage and double as they fill: a level holds many points, and
    // storage for a hundred links each up front would cost more than the whole level.
    KvPathPoint() = default;
    explicit KvPathPoint(const KvVector3& position) : KvPathPoint() { mPosition = position; }
    // A copy takes the position and the links; route records belong to one search on one point.
    KvPathPoint(const KvPathPoint& other);
    KvPathPoint& operator=(const KvPathPoint& other);
    KvPathPoint(KvPathPoint&& other) noexcept;
    KvPathPoint& operator=(KvPathPoint&& other) noexcept;
    ~KvPathPoint();

    void AddLink(int32_t neighbour, float cost);
    bool SetLinkTarget(int32_t link, uint32_t neighbour);
    int32_t GetLinkCount() const { return mLinks.GetCount(); }

    // The key's record, made fresh (cost FLT_MAX, previous -1) when the point has none; null
    // only when the point's list cannot grow.
    KvPathRouteRecord* GetRouteRecord(uint32_t key);
    // The key's record without making one; null when the point has none.
    const KvPathRouteRecord* FindRouteRecord(uint32_t key) const;
    void ReleaseRouteRecord(uint32_t key);
    int32_t GetRouteRecordCount() const { return mRouteRecords.GetCount(); }

    // Position, link count, then each link's neighbour and cost.
    void Write(KvBinaryWriter& out) const;
    // Appends nothing on failure: a link count over the bytes left, or a neighbour outside
    // [0, pointCount), fails the reader and leaves the point without links.
    bool Read(KvBinaryReader& in, int32_t pointCount);

    KvVector3 mPosition;
    KvArray<KvPathLink> mLinks;

private:
    void ReleaseAllRouteRecords();

    KvArray<KvPathRouteRecord*> mRouteRecords;
};
