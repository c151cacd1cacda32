#pragma once

#include <cstdint>

#include "platform/time/time.h"

// Replaces the platform clocks for one test: time moves only when the test advances it, when
// code sleeps (the sleep returns at once and moves time on), or by a fixed step after each
// reading of the clock, which lets busy-wait loops finish. The cycle counter runs at a chosen
// rate from a chosen start value. Restores the real clocks when it goes.
class TsFakeTimeSource {
public:
    explicit TsFakeTimeSource(uint64_t startNs = 0, uint64_t cyclesPerSecond = 1000000000ull,
                              uint64_t startCycles = 0);
    ~TsFakeTimeSource();
    TsFakeTimeSource(const TsFakeTimeSource&) = delete;
    TsFakeTimeSource& operator=(const TsFakeTimeSource&) = delete;

    void AdvanceNs(uint64_t ns) { mNs += ns; }
    void AdvanceMs(uint64_t ms) { mNs += ms * 1000000ull; }
    void SetNanoseconds(uint64_t ns) { mNs = ns; }
    // The wall clock reads `seconds` now and moves on with the monotonic clock from here; set it
    // back to show a clock put back.
    void SetWallSeconds(int64_t seconds);
    int64_t WallSeconds() const;
    // The cycle counter reads `cycles` now and keeps its rate from here on.
    void SetCycles(uint64_t cycles);
    void SetCyclesPerSecond(uint64_t cyclesPerSecond);
    // Time added after every reading of the millisecond or performance clock.
    void SetStepPerRead(uint64_t ns) { mStepPerRead = ns; }
    // Cycles added after every reading of the cycle counter: the cost of reading it.
    void SetCycleStepPerRead(uint64_t cycles) { mCycleStepPerRead = cycles; }

    uint64_t Nanoseconds() const { return mNs; }
    uint64_t Cycles() const;
    uint64_t SleptMs() const { return mSleptMs; }

private:
    static uint64_t ReadNs(void* self);
    static uint64_t ReadCycles(void* self);
    static void Sleep(uint32_t ms, void* self);
    static int64_t ReadWallSeconds(void* self);

    uint64_t mNs;
    uint64_t mCycleBase;
    uint64_t mCycleBaseNs;
    uint64_t mCyclesPerSecond;
    uint64_t mStepPerRead = 0;
    uint64_t mCycleStepPerRead = 0;
    uint64_t mSleptMs = 0;
    int64_t mWallBase = 0;
    uint64_t mWallBaseNs = 0;
    PlatTimeSource mPrevious;
};
