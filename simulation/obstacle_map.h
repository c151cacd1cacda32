#pragma once

#include <cstdint>

// The obstacle map, a debug view drawn in a corner of the screen. Stand-in: its size, place and
// mouse capture.
class OruObstacleMap {
public:
    OruObstacleMap(int32_t width, int32_t height, int32_t x, int32_t y)
        : mWidth(width), mHeight(height), mX(x), mY(y) {}

    void RegisterHandlers() {}
    void UnregisterHandlers() {}
    void SetCapture(bool on) { mCapturing = on; }
    bool IsCapturing() const { return mCapturing; }
    void Update() { ++mUpdateCount; }

    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    int32_t GetX() const { return mX; }
    int32_t GetY() const { return mY; }
    int32_t GetUpdateCount() const { return mUpdateCount; }

private:
    int32_t mWidth;
    int32_t mHeight;
    int32_t mX;
    int32_t mY;
    bool mCapturing = false;
    int32_t mUpdateCount = 0;
};
