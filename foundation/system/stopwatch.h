#pragma once

#include <cstdint>

// A millisecond stopwatch on the platform's millisecond clock. The elapsed time of a lap is
// mLastLap - mStart in unsigned 32-bit arithmetic, which stays right across the clock's wrap.
struct KvStopwatch {
    uint32_t mStart = 0;
    uint32_t mLastLap = 0;

    // Sets start and last lap to now; returns now.
    uint32_t Start();
    // Sets the last lap to now; returns now.
    uint32_t Lap();
    uint32_t GetLapMilliseconds() const { return mLastLap - mStart; }
};
