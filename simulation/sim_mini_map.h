#pragma once

#include <cstdint>

class KvBinaryReader;
class KvBinaryWriter;

// The mini map. Stand-in: it counts its frames and keeps its zoom through saved games.
class SimMiniMap {
public:
    static constexpr float kDefaultZoom = 0.2f;

    void Update() { ++mUpdateCount; }

    int32_t GetUpdateCount() const { return mUpdateCount; }
    float GetZoom() const { return mZoom; }
    void SetZoom(float zoom) { mZoom = zoom; }

    // The plan cursor's place (the stand-in has no plan: 0), then the zoom.
    void Write(KvBinaryWriter& out) const;
    void Read(KvBinaryReader& in);

private:
    int32_t mUpdateCount = 0;
    float mZoom = kDefaultZoom;
};
