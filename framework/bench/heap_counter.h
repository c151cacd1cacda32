#pragma once

#include <cstdint>

// Heap allocations made by the whole benchmark process so far: the benchmarks show with it that
// a per-frame path allocates nothing once the pools have grown.
uint64_t BenchHeapAllocations();
