#pragma once

#include <cstdint>
#include <memory>

class KvMapRoomGeometry;

// The collision geometry the simulation reads from the extension of every model the render side
// loads, kept by the handle the render geometry holds: the render geometry's release gives the
// record back, its copy copies it. A handle is a slot number from 1, never a pointer; 0 is none.
class KvMapRoomRecords {
public:
    static constexpr uint32_t kMaxRecords = 1u << 20;

    // The new record's handle; 0, logged, when the table is full.
    static uint32_t Add(std::unique_ptr<KvMapRoomGeometry> record);
    // Null for 0 and for a handle that names no record.
    static KvMapRoomGeometry* Find(uint32_t handle);
    static void Release(uint32_t handle);
    // A record of the same geometry under a new handle; 0 for a handle that names none.
    static uint32_t Clone(uint32_t handle);
    static uint32_t GetCount();
};
