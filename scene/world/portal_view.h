#pragma once

#include <cstdint>

#include "foundation/containers/array.h"
#include "foundation/maths/matrix33.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/vector.h"
#include "scene/world/world_portal.h"

class KvWorldObject;
class KvWorldRoom;

// One visible room of a view: the screen area it is seen through, how many portals lie between
// it and the eye, and the world objects to draw in it.
class KvPortalViewRecord : public KvScreenRect {
public:
    static constexpr int32_t kObjectStep = 20;

    KvPortalViewRecord() = default;
    KvPortalViewRecord(const KvScreenRect& rect, KvWorldRoom* room, int32_t depth)
        : KvScreenRect(rect), mRoom(room), mDepth(depth) {}
    KvPortalViewRecord(const KvPortalViewRecord& other) = default;
    KvPortalViewRecord& operator=(const KvPortalViewRecord& other) = default;
    ~KvPortalViewRecord() override = default;

    KvWorldRoom* mRoom = nullptr;
    int32_t mDepth = 0;
    KvArray<KvWorldObject*> mObjects{kObjectStep};
    KvWorldRoom* mOwnerRoom = nullptr;
};

// One view of the visibility pass: where the eye is, the room it stands in, its screen area, and
// a record for every room seen from there.
class KvPortalViewList {
public:
    static constexpr int32_t kRecordStep = 50;

    KvPortalViewList() = default;
    virtual ~KvPortalViewList() = default;
    KvPortalViewList(const KvPortalViewList&) = delete;
    KvPortalViewList& operator=(const KvPortalViewList&) = delete;

    // Stores a copy and points the room at it by index, which survives the list growing. -1,
    // logged, when the list cannot grow: the room then keeps no record.
    int32_t AddRecord(KvWorldRoom* room, const KvPortalViewRecord& record);
    // The record at the index, the list grown to hold it; null for a negative index or when the
    // list cannot grow.
    KvPortalViewRecord* RecordAt(int32_t index);
    // A negative count empties the list. False, and the list as it was, when it cannot grow.
    bool SetRecordCount(int32_t count);
    int32_t GetRecordCount() const { return mRecords.GetCount(); }
    KvPortalViewRecord& GetRecord(int32_t index) { return mRecords[index]; }
    const KvPortalViewRecord& GetRecord(int32_t index) const { return mRecords[index]; }
    // The room's record in this list, or null when the room has none here.
    KvPortalViewRecord* RecordOf(const KvWorldRoom& room);

    KvArray<KvPortalViewRecord> mRecords{kRecordStep};
    KvVector3 mEyePosition;
    KvQuaternion mEyeOrientation;
    // The same orientation as the camera had it, so moving the camera back loses no bits.
    KvMatrix33 mEyeRotation;
    KvWorldRoom* mStartRoom = nullptr;
    KvScreenRect mViewRect;
};
