#pragma once

#include <cstdint>

// The mini map. Stand-in: it counts its frames.
class SimMiniMap {
public:
    void Update() { ++mUpdateCount; }

    int32_t GetUpdateCount() const { return mUpdateCount; }

private:
    int32_t mUpdateCount = 0;
};
