/*
 * Keeps the records of one view and ties each room to its own by an index. AddRecord writes both
 * halves of that tie, the index in the room and the owner in the record, and RecordOf trusts the
 * index only when both agree.
 */
#include "scene/world/portal_view.h"

#include "foundation/diagnostics/log_stream.h"
#include "scene/world/world_room.h"

int32_t KvPortalViewList::AddRecord(KvWorldRoom* room, const KvPortalViewRecord& record) {
    const int32_t index = mRecords.Add(record);
    if (index < 0) {
        KvLog("KvPortalViewList: the record list could not grow past ", mRecords.GetCount(),
              ", a room is left out of the view");
        if (room) {
            room->mViewRecord = -1;
        }
        return -1;
    }
    mRecords[index].mOwnerRoom = room;
    if (room) {
        room->mViewRecord = index;
    }
    return index;
}

KvPortalViewRecord* KvPortalViewList::RecordAt(int32_t index) {
    if (index < 0) {
        return nullptr;
    }
    if (index >= mRecords.GetCount() && !SetRecordCount(index + 1)) {
        return nullptr;
    }
    return &mRecords[index];
}

bool KvPortalViewList::SetRecordCount(int32_t count) {
    const int32_t old = mRecords.GetCount();
    if (!mRecords.SetSize(count < 0 ? 0 : count)) {
        KvLog("KvPortalViewList: the record list could not grow to ", count, ", it keeps ", old);
        return false;
    }
    // Storage past the old count holds whatever earlier passes left there.
    for (int32_t i = old; i < mRecords.GetCount(); ++i) {
        mRecords[i] = KvPortalViewRecord();
    }
    return true;
}

KvPortalViewRecord* KvPortalViewList::RecordOf(const KvWorldRoom& room) {
    const int32_t index = room.mViewRecord;
    // The room holds a single index, which may have been set by another list or before this one
    // shrank; the bounds and the owner expose such a leftover.
    if (index < 0 || index >= mRecords.GetCount() || mRecords[index].mOwnerRoom != &room) {
        return nullptr;
    }
    return &mRecords[index];
}
