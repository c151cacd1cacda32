#pragma once

#include <cstdint>

struct PlatCpuidRegisters {
    uint32_t eax = 0;
    uint32_t ebx = 0;
    uint32_t ecx = 0;
    uint32_t edx = 0;
};

// Runs the processor-identification instruction for `function` (sub-leaf 0). False on a
// processor that has none (any non-x86 build); `out` is then zero.
bool PlatCpuid(uint32_t function, PlatCpuidRegisters& out);

// True when SSE instructions can run: always on x86-64, whose kernel saves the SSE state.
bool PlatCpuSseUsable();

// Counter ticks per microsecond to the nearest integer, from two cycle-counter readings taken
// `nanoseconds` apart. The difference is taken in 64 bits, so rates above 4.29 GHz survive.
uint32_t PlatCpuClockMHzFromCounts(uint64_t c0, uint64_t c1, uint64_t nanoseconds);

// Measures the cycle counter against the performance counter over about a millisecond, without
// sleeping, and returns the rate in whole MHz; 0 when the clock did not move.
uint32_t PlatMeasureCpuClockMHz();
