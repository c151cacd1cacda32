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

uint32_t PlatCpuClockMHzFromCounts(uint64_t c0, uint64_t c1, uint32_t microseconds) {
    if (microseconds == 0) {
        return 0;
    }
    uint64_t ticks = c1 - c0;
    uint64_t mhz = (ticks + microseconds / 2) / microseconds;
    return mhz > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(mhz);
}

uint32_t PlatMeasureCpuClockMHz() {
    // Start on a fresh millisecond edge so the measured span is not cut short by a partial tick.
    uint32_t t0 = PlatGetMilliseconds();
    uint32_t t1 = t0;
    while (static_cast<uint32_t>(t1 - t0) <= 1) {
        t1 = PlatGetMilliseconds();
    }
    uint64_t c0 = PlatReadCycleCounter();
    uint32_t t2 = t1;
    while (static_cast<uint32_t>(t2 - t1) <= 1000) {
        t2 = PlatGetMilliseconds();
    }
    uint32_t us = static_cast<uint32_t>(t2 - t1) * 1000u;
    uint64_t c1 = PlatReadCycleCounter();
    return PlatCpuClockMHzFromCounts(c0, c1, us);
}
