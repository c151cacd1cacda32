/*
 * Supplies the clocks and the sleep through one replaceable global source. Each call looks for its
 * own hook there and uses the system when that hook is null, so a source may replace some readings
 * and leave others real. The source is swapped without a lock, so that belongs where no other
 * thread is using the clocks.
 */
#include "platform/time/time.h"

#include <cerrno>
#include <ctime>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace {

PlatTimeSource gTimeSource;

uint64_t RealMonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t CurrentNs() {
    return gTimeSource.nanoseconds ? gTimeSource.nanoseconds(gTimeSource.context) : RealMonotonicNs();
}

} // namespace

uint32_t PlatGetMilliseconds() {
    return static_cast<uint32_t>(CurrentNs() / 1000000ull);
}

int64_t PlatGetPerfCounter() {
    return static_cast<int64_t>(CurrentNs());
}

int64_t PlatGetPerfFrequency() {
    // Must match the unit of PlatGetPerfCounter, which counts nanoseconds.
    return 1000000000;
}

uint64_t PlatReadCycleCounter() {
    if (gTimeSource.cycles) {
        return gTimeSource.cycles(gTimeSource.context);
    }
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return RealMonotonicNs();
#endif
}

int64_t PlatGetWallSeconds() {
    if (gTimeSource.wallSeconds) {
        return gTimeSource.wallSeconds(gTimeSource.context);
    }
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec);
}

void PlatSleep(uint32_t milliseconds) {
    if (gTimeSource.sleep) {
        gTimeSource.sleep(milliseconds, gTimeSource.context);
        return;
    }
    // Split because tv_nsec must stay below one second: 1500 ms becomes 1 s and 500000000 ns.
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal can end nanosleep early; it then stores the remaining time in `left`, and the loop
    // sleeps only that.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

bool PlatGetTimerMinPeriod(uint32_t* milliseconds) {
    if (milliseconds) {
        *milliseconds = 1;
    }
    return true;
}

void PlatTimerBeginPeriod(uint32_t) {}

void PlatTimerEndPeriod(uint32_t) {}

PlatTimeSource PlatSetTimeSource(const PlatTimeSource& source) {
    PlatTimeSource previous = gTimeSource;
    gTimeSource = source;
    return previous;
}
