#include "game/frame_pacer.h"

#include "platform/time/time.h"

KvFramePacer::KvFramePacer(uint32_t frameMs) : mFrameMs(frameMs) {
    uint32_t period = 0;
    mTimerPeriod = PlatGetTimerMinPeriod(&period) && period > 0 ? period : 1;
    mLastFrameMs = PlatGetMilliseconds();
}

uint32_t KvFramePacer::EndFrame() {
    // Fine resolution only around the reading, so the rest of the system keeps its own.
    PlatTimerBeginPeriod(mTimerPeriod);
    uint32_t now = PlatGetMilliseconds();
    PlatTimerEndPeriod(mTimerPeriod);
    uint32_t elapsed = now - mLastFrameMs; // unsigned: survives the clock's wrap
    uint32_t slept = 0;
    if (elapsed < mFrameMs) {
        slept = mFrameMs - elapsed;
        PlatSleep(slept);
    }
    mLastFrameMs = PlatGetMilliseconds();
    return slept;
}
