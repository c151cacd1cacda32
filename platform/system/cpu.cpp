#include "platform/system/cpu.h"

#include "platform/time/time.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

bool PlatCpuid(uint32_t function, PlatCpuidRegisters& out) {
    out = PlatCpuidRegisters{};
#if defined(__x86_64__) || defined(__i386__)
    unsigned int a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(function, 0, a, b, c, d);
    out.eax = a;
    out.ebx = b;
    out.ecx = c;
    out.edx = d;
    return true;
#else
    (void)function;
    return false;
#endif
}

bool PlatCpuSseUsable() {
#if defined(__x86_64__)
    return true;
#elif defined(__i386__)
    return __builtin_cpu_supports("sse");
#else
    return false;
#endif
}

uint32_t PlatCpuClockMHzFromCounts(uint64_t c0, uint64_t c1, uint64_t nanoseconds) {
    if (nanoseconds == 0) {
        return 0;
    }
    const unsigned __int128 scaledTicks = static_cast<unsigned __int128>(c1 - c0) * 1000u;
    const unsigned __int128 mhz = (scaledTicks + nanoseconds / 2) / nanoseconds;
    return mhz > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(mhz);
}

uint32_t PlatMeasureCpuClockMHz() {
    // The cycle counter of every processor this runs on keeps one rate whatever the core does,
    // so a millisecond on the nanosecond counter measures it to a fraction of a megahertz; it is
    // watched rather than slept through, since a sleep costs start-up its full length and more.
    // Each counter is read right after the other both times, so the delay between the two
    // readings cancels out. A clock that stands still ends the wait after a bounded number of
    // readings and gives no rate.
    constexpr int64_t kWindowNs = 1000000;
    constexpr int32_t kMaxReadings = 1000000;
    const int64_t frequency = PlatGetPerfFrequency();
    if (frequency <= 0) {
        return 0;
    }
    const int64_t windowTicks = kWindowNs * frequency / 1000000000;
    const int64_t t0 = PlatGetPerfCounter();
    const uint64_t c0 = PlatReadCycleCounter();
    int64_t t1 = t0;
    for (int32_t i = 0; i < kMaxReadings && t1 - t0 < windowTicks; ++i) {
        t1 = PlatGetPerfCounter();
    }
    const uint64_t c1 = PlatReadCycleCounter();
    if (t1 <= t0) {
        return 0;
    }
    const unsigned __int128 ns =
        static_cast<unsigned __int128>(t1 - t0) * 1000000000u / static_cast<uint64_t>(frequency);
    return PlatCpuClockMHzFromCounts(c0, c1, static_cast<uint64_t>(ns));
}
