#pragma once

#include <cstdint>

// Spaces the frames of a game nobody watches (a dedicated server, a client without a display):
// after each frame it sleeps what is left of the frame period, so an idle one does not spin a
// core. A game on a screen does not pace at all.
class KvFramePacer {
public:
    static constexpr uint32_t kServerFrameMs = 50;

    // Reads the timer's finest period and takes now as the end of the previous frame.
    explicit KvFramePacer(uint32_t frameMs = kServerFrameMs);

    // Call after each frame. Returns the milliseconds slept.
    uint32_t EndFrame();

    uint32_t GetTimerPeriod() const { return mTimerPeriod; }

private:
    uint32_t mFrameMs;
    uint32_t mTimerPeriod = 1;
    uint32_t mLastFrameMs = 0;
};
