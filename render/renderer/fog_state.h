#pragma once

#include <cstdint>

// The fog of the draws: 0 none, 1 exponential, 2 squared exponential, 3 linear in depth, 4 linear
// in distance (3 where the device has no range fog), with the near and far clip distances of the
// current view. The device derives from it to apply the fog.
class KvFogState {
public:
    virtual ~KvFogState() = default;

    virtual void Set(uint32_t mode, float red, float green, float blue, float start, float end,
                     float density);
    // Each changes one value; the device sends it.
    virtual void SetMode(uint32_t mode);
    virtual void SetRed(float red) { mRed = red; }
    virtual void SetGreen(float green) { mGreen = green; }
    virtual void SetBlue(float blue) { mBlue = blue; }
    virtual void SetDensity(float density) { mDensity = density; }
    virtual bool SupportsRangeFog() const { return false; }

    uint32_t mMode = 0;
    float mRed = 0.0f;
    float mGreen = 0.0f;
    float mBlue = 0.0f;
    float mStart = 0.0f;
    float mEnd = 1.0f;
    float mDensity = 1.0f;
    float mNearClip = 0.0f;
    float mFarClip = 0.0f;
};
