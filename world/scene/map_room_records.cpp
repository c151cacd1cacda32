/*
 * Owns the collision records in one table of slots and hands out slot numbers from 1 as handles.
 * Emptied slots stay in place and are refilled by Add, so the other handles keep their meaning.
 */
#include "world/scene/map_room_records.h"

#include <vector>

#include "foundation/diagnostics/log_stream.h"
#include "world/rooms/map_room_geometry.h"

namespace {

std::vector<std::unique_ptr<KvMapRoomGeometry>>& Slots() {
    static std::vector<std::unique_ptr<KvMapRoomGeometry>> slots;
    return slots;
}

} // namespace

uint32_t KvMapRoomRecords::Add(std::unique_ptr<KvMapRoomGeometry> record) {
    if (!record) {
        return 0;
    }
    auto& slots = Slots();
    // The lowest empty slot is taken first: after handle 2 of three is released, the next record
    // gets 2. A handle must not be used after its release, as it may name another record.
    for (size_t i = 0; i < slots.size(); ++i) {
        if (!slots[i]) {
            slots[i] = std::move(record);
            return static_cast<uint32_t>(i + 1);
        }
    }
    if (slots.size() >= kMaxRecords) {
        // The record has not been moved yet, so its name can still be read; it is destroyed on
        // return.
        KvLog("KvMapRoomRecords: ", kMaxRecords, " records are held, the collision of ", record->mName,
              " is not kept");
        return 0;
    }
    slots.push_back(std::move(record));
    return static_cast<uint32_t>(slots.size());
}

KvMapRoomGeometry* KvMapRoomRecords::Find(uint32_t handle) {
    auto& slots = Slots();
    return handle == 0 || handle > slots.size() ? nullptr : slots[handle - 1].get();
}

void KvMapRoomRecords::Release(uint32_t handle) {
    auto& slots = Slots();
    if (handle != 0 && handle <= slots.size()) {
        // Erasing the element instead would shift every later handle.
        slots[handle - 1].reset();
    }
}

uint32_t KvMapRoomRecords::Clone(uint32_t handle) {
    const KvMapRoomGeometry* source = Find(handle);
    if (!source) {
        return 0;
    }
    auto copy = std::make_unique<KvMapRoomGeometry>();
    copy->mName = source->mName;
    copy->mRoomModel = source->mRoomModel;
    copy->mMeshes = source->mMeshes;
    // The faces point into the source's meshes until they are linked to the copy's own.
    copy->LinkFaces();
    return Add(std::move(copy));
}

uint32_t KvMapRoomRecords::GetCount() {
    uint32_t count = 0;
    for (const auto& slot : Slots()) {
        count += slot ? 1 : 0;
    }
    return count;
}
