/*
 * Replaces the global operator new and delete for the whole program, so that each call to these
 * forms of new adds one to a process-wide counter that BenchHeapAllocations reads. The memory
 * comes from malloc and goes back through free.
 */
#include "framework/bench/heap_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<uint64_t> gBenchHeapAllocations{0};

void* BenchCountedAlloc(std::size_t size) noexcept {
    gBenchHeapAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failed allocation, so a zero size asks
    // for one byte.
    return std::malloc(size ? size : 1);
}
void* BenchCountedAllocOrThrow(std::size_t size) {
    if (void* p = BenchCountedAlloc(size)) {
        return p;
    }
    throw std::bad_alloc();
}
} // namespace

uint64_t BenchHeapAllocations() {
    return gBenchHeapAllocations.load(std::memory_order_relaxed);
}

void* operator new(std::size_t size) {
    return BenchCountedAllocOrThrow(size);
}
void* operator new[](std::size_t size) {
    return BenchCountedAllocOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return BenchCountedAlloc(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return BenchCountedAlloc(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
