#pragma once

#include <cstdint>

#include "world/sound/room_graph.h"

// Awareness of enemies and the room graph it owns. Stand-in: it counts its frames and resets.
class AwarenessMgr {
public:
    void Update() { ++mUpdateCount; }
    void Reset() { ++mResetCount; }

    int32_t GetUpdateCount() const { return mUpdateCount; }
    int32_t GetResetCount() const { return mResetCount; }

    // How sound travels between the rooms of the loaded map.
    KvRoomGraph& GetRoomGraph() { return mRoomGraph; }

private:
    int32_t mUpdateCount = 0;
    int32_t mResetCount = 0;
    KvRoomGraph mRoomGraph;
};
