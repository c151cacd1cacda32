/*
 * Keeps a path point's links and the records that route searches attach to it, and stores and
 * reads back the position and links. Records are borrowed from one shared pool: a search asks for
 * one under its key, gets the same one back while it lasts, and releases it when done. A point
 * gives back what it still holds when it is destroyed or assigned to, so each record has exactly
 * one owner. Records are working state and are not part of the stored form.
 */
#include "world/paths/path_point.h"

#include <cfloat>
#include <utility>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

namespace {

// No level holds more points than its 16-bit object indices allow, so no point links more.
constexpr uint32_t kMaxStoredPathLinks = 65536;

} // namespace

// A local static, so the pool is built on first use and doesn't depend on the order in which other
// files' globals are set up.
KvMemoryPool<KvPathRouteRecord>& KvPathRouteRecordPool() {
    static KvMemoryPool<KvPathRouteRecord> pool("Path Finding Data", 15, 100, 1);
    return pool;
}

// The record list stays empty on purpose. Copied pointers would have two owners, and both
// destructors would give the same record back to the pool.
KvPathPoint::KvPathPoint(const KvPathPoint& other) : mPosition(other.mPosition), mLinks(other.mLinks) {}

KvPathPoint& KvPathPoint::operator=(const KvPathPoint& other) {
    if (this != &other) {
        ReleaseAllRouteRecords();
        mPosition = other.mPosition;
        mLinks = other.mLinks;
    }
    return *this;
}

// A move hands the records over with the links, so pointers a search holds to them stay good when
// a list of points moves its elements.
KvPathPoint::KvPathPoint(KvPathPoint&& other) noexcept
    : mPosition(other.mPosition), mLinks(std::move(other.mLinks)),
      mRouteRecords(std::move(other.mRouteRecords)) {}

KvPathPoint& KvPathPoint::operator=(KvPathPoint&& other) noexcept {
    if (this != &other) {
        // The old records have to go back first; overwriting the list would lose the pointers, and
        // the pool would never see them again.
        ReleaseAllRouteRecords();
        mPosition = other.mPosition;
        mLinks = std::move(other.mLinks);
        mRouteRecords = std::move(other.mRouteRecords);
    }
    return *this;
}

KvPathPoint::~KvPathPoint() {
    ReleaseAllRouteRecords();
}

void KvPathPoint::ReleaseAllRouteRecords() {
    for (KvPathRouteRecord* record : mRouteRecords) {
        KvPathRouteRecordPool().GiveBack(record);
    }
    // Emptying the list right after keeps a later release or the destructor from giving the same
    // records back again.
    mRouteRecords.SetSize(0);
}

void KvPathPoint::AddLink(int32_t neighbour, float cost) {
    mLinks.Add(KvPathLink{neighbour, cost});
}

// Checks the link's index but not the neighbour, which the caller has to keep within the level's
// point list.
bool KvPathPoint::SetLinkTarget(int32_t link, uint32_t neighbour) {
    if (link < 0 || link >= mLinks.GetCount()) {
        return false;
    }
    mLinks[link].mNeighbour = static_cast<int32_t>(neighbour);
    return true;
}

const KvPathRouteRecord* KvPathPoint::FindRouteRecord(uint32_t key) const {
    for (const KvPathRouteRecord* record : mRouteRecords) {
        if (record->mKey == key) {
            return record;
        }
    }
    return nullptr;
}

KvPathRouteRecord* KvPathPoint::GetRouteRecord(uint32_t key) {
    for (KvPathRouteRecord* record : mRouteRecords) {
        if (record->mKey == key) {
            return record;
        }
    }
    KvPathRouteRecord* record = KvPathRouteRecordPool().Get();
    // The pool may hand out a record that an earlier search has used, so each field a search reads
    // is set here. The cost of FLT_MAX lets any real cost count as an improvement.
    record->mKey = key;
    record->mClosed = 0;
    record->mPrevious = -1;
    record->mCost = FLT_MAX;
    record->mHopCount = 0;
    record->mSecondCost = FLT_MAX;
    // A record that isn't in the list would have no owner to release it, so it goes straight back.
    if (mRouteRecords.Add(record) < 0) {
        KvPathRouteRecordPool().GiveBack(record);
        return nullptr;
    }
    return record;
}

void KvPathPoint::ReleaseRouteRecord(uint32_t key) {
    const int32_t count = mRouteRecords.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        if (mRouteRecords[i]->mKey == key) {
            KvPathRouteRecordPool().GiveBack(mRouteRecords[i]);
            // The last record fills the gap, so the order of records changes. That is harmless
            // because they are looked up by key, and a key occurs once.
            mRouteRecords[i] = mRouteRecords[count - 1];
            mRouteRecords.SetSize(count - 1);
            return;
        }
    }
}

void KvPathPoint::Write(KvBinaryWriter& out) const {
    out.WriteF32(mPosition.x);
    out.WriteF32(mPosition.y);
    out.WriteF32(mPosition.z);
    out.WriteU32(static_cast<uint32_t>(mLinks.GetCount()));
    for (const KvPathLink& link : mLinks) {
        out.WriteI32(link.mNeighbour);
        out.WriteF32(link.mCost);
    }
}

bool KvPathPoint::Read(KvBinaryReader& in, int32_t pointCount) {
    mPosition.x = in.ReadF32();
    mPosition.y = in.ReadF32();
    mPosition.z = in.ReadF32();
    const uint32_t count = in.ReadU32();
    // Read where they stay: a fresh list for every point made each level's read allocate twice.
    if (!in.CheckCount(count, kStoredLinkSize, kMaxStoredPathLinks) ||
        !mLinks.SetSize(static_cast<int32_t>(count))) {
        in.SetFailed();
        mLinks.SetSize(0);
        return false;
    }
    for (KvPathLink& link : mLinks) {
        link.mNeighbour = in.ReadI32();
        link.mCost = in.ReadF32();
        if (link.mNeighbour < 0 || link.mNeighbour >= pointCount) {
            // The loop runs on after a bad neighbour; the test of the reader below catches it
            // together with bytes that ran out.
            in.SetFailed();
        }
    }
    if (!in.Ok()) {
        mLinks.SetSize(0);
        return false;
    }
    // Records from before describe the old links. On failure they are kept, and the position may
    // already have been overwritten.
    ReleaseAllRouteRecords();
    return true;
}
