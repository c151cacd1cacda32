#pragma once

#include <cstdint>

// The engine's clocks. All of them read one time source, which a test may replace so that
// time moves only when the test says so.

// Milliseconds of the monotonic clock; wraps every 2^32 ms (about 49.7 days), so callers
// take differences in unsigned 32-bit arithmetic.
uint32_t PlatGetMilliseconds();

// The high-resolution counter and its rate in counts per second.
int64_t PlatGetPerfCounter();
int64_t PlatGetPerfFrequency();

// The processor's cycle counter (rdtsc on x86); elsewhere a 1 GHz stand-in on the monotonic
// clock.
uint64_t PlatReadCycleCounter();

// The wall clock in whole seconds since 1970. It may jump either way when the system's time is
// set, so callers treat a large step as a jump, not as time gone by.
int64_t PlatGetWallSeconds();

void PlatSleep(uint32_t milliseconds);

// Timer-resolution requests. Linux timers already have millisecond resolution, so these accept
// any period and change nothing; the minimum period is always 1 ms.
bool PlatGetTimerMinPeriod(uint32_t* milliseconds);
void PlatTimerBeginPeriod(uint32_t milliseconds);
void PlatTimerEndPeriod(uint32_t milliseconds);

// A replacement time source. Null members fall back to the real clock for that reading.
struct PlatTimeSource {
    uint64_t (*nanoseconds)(void* context) = nullptr; // monotonic; drives ms and perf counter
    uint64_t (*cycles)(void* context) = nullptr;      // the cycle counter
    void (*sleep)(uint32_t milliseconds, void* context) = nullptr;
    void* context = nullptr;
    int64_t (*wallSeconds)(void* context) = nullptr; // the wall clock
};

// Installs `source` (a default-constructed one restores the real clocks); returns the previous.
PlatTimeSource PlatSetTimeSource(const PlatTimeSource& source);
