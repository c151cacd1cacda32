/*
 * Times code with the processor's cycle counter, keeping indexed stopwatches in an array that
 * grows on demand. Initialize comes first: it measures the counter's rate and the cost of reading
 * it, which Stop later uses to convert and correct each interval. Start and Stop then work in
 * pairs on one index, and Stop adds the result to that timer's totals.
 */
#include "foundation/system/perf_timer_set.h"

#include <cstddef>
#include <new>

#include "platform/time/time.h"

namespace {
constexpr int64_t kTicksPerSecondWaitCounts = 250000;
}

KvPerfTimerArray::KvPerfTimerArray() : mData(new KvPerfTimer[1]()), mCapacity(1), mCount(0), mGrowStep(1) {}

KvPerfTimerArray::~KvPerfTimerArray() {
    delete[] mData;
}

// The old array is released only after the new one exists, so a failed allocation changes nothing.
// keep must not exceed either capacity. References to elements become invalid.
bool KvPerfTimerArray::Reallocate(int32_t capacity, int32_t keep) {
    KvPerfTimer* data = new (std::nothrow) KvPerfTimer[static_cast<size_t>(capacity)]();
    if (!data) {
        return false;
    }
    for (int32_t i = 0; i < keep; ++i) {
        data[i] = mData[i];
    }
    delete[] mData;
    mData = data;
    mCapacity = capacity;
    return true;
}

// Growing may move the elements, so a returned reference lasts only until the next growth or
// resize. With capacity 1 and step 1, index 5 asks for 1 + 1 * (4 + 1) = 6 elements.
KvPerfTimer& KvPerfTimerArray::GetAt(uint32_t index) {
    uint64_t i = index;
    uint64_t capacity = static_cast<uint64_t>(mCapacity);
    if (i >= capacity) {
        uint64_t step = static_cast<uint64_t>(mGrowStep);
        uint64_t wanted = capacity + step * ((i - capacity) / step + 1);
        if (wanted > 0x7FFFFFFFull || !Reallocate(static_cast<int32_t>(wanted), mCount)) {
            throw std::bad_alloc();
        }
        mCount = static_cast<int32_t>(i + 1);
    } else if (i + 1 > static_cast<uint64_t>(mCount)) {
        mCount = static_cast<int32_t>(i + 1);
    }
    return mData[i];
}

bool KvPerfTimerArray::SetSize(int32_t n) {
    if (n < 0) {
        n = 0;
    }
    // Rounds up to whole steps; a count of 0 still keeps one step allocated.
    int64_t wanted = n > 0 ? int64_t{mGrowStep} * ((n - 1) / mGrowStep + 1) : mGrowStep;
    if (wanted > 0x7FFFFFFF) {
        return false;
    }
    if (wanted != mCapacity && !Reallocate(static_cast<int32_t>(wanted), mCount < n ? mCount : n)) {
        return false;
    }
    mCount = n;
    return true;
}

void KvPerfTimerSet::Initialize(int32_t n) {
    mTicksPerSecond = MeasureTicksPerSecond();
    // Two reads back to back: their difference is the cost of one reading.
    uint64_t first = PlatReadCycleCounter();
    uint64_t second = PlatReadCycleCounter();
    mReadOverhead = second - first;
    mInitialised = true;
    if (mTimers.SetSize(n)) {
        for (int32_t i = 0; i < n; ++i) {
            Reset(static_cast<uint32_t>(i));
        }
    }
}

void KvPerfTimerSet::Reset(uint32_t index) {
    KvPerfTimer& timer = mTimers.GetAt(index);
    timer.mSamples = 0;
    timer.mTotalMilliseconds = 0.0;
    timer.mTotalTicks = 0;
    timer.mLastMilliseconds = 0.0;
    timer.mLastTicks = 0;
}

void KvPerfTimerSet::Start(uint32_t index) {
    mTimers.GetAt(index).mStartTicks = PlatReadCycleCounter();
}

void KvPerfTimerSet::Stop(uint32_t index) {
    KvPerfTimer& timer = mTimers.GetAt(index);
    timer.mEndTicks = PlatReadCycleCounter();
    // 64-bit throughout: at 4 GHz a 32-bit difference would wrap after about a second.
    uint64_t elapsed = timer.mEndTicks - timer.mStartTicks;
    // An interval shorter than the overhead counts as 0, since the unsigned subtraction would
    // otherwise wrap to a huge value.
    timer.mLastTicks = elapsed > mReadOverhead ? elapsed - mReadOverhead : 0;
    timer.mTotalTicks += timer.mLastTicks;
    timer.mLastMilliseconds =
        mTicksPerSecond > 0.0 ? static_cast<double>(timer.mLastTicks) * 1000.0 / mTicksPerSecond : 0.0;
    timer.mTotalMilliseconds += timer.mLastMilliseconds;
    timer.mSamples += 1;
}

// Cycles passed, divided by the seconds passed. At 10,000,000 counts a second, 250,000 counts last
// 25 ms; 120,000,000 cycles in that time give 4.8 billion a second.
double MeasureTicksPerSecond() {
    int64_t frequency = PlatGetPerfFrequency();
    int64_t p0 = PlatGetPerfCounter();
    uint64_t c0 = PlatReadCycleCounter();
    int64_t p1 = p0;
    while (p1 < p0 + kTicksPerSecondWaitCounts) {
        p1 = PlatGetPerfCounter();
    }
    uint64_t c1 = PlatReadCycleCounter();
    // Divide by the counts that really passed: the last read may overshoot the wait.
    return static_cast<double>(c1 - c0) * static_cast<double>(frequency) / static_cast<double>(p1 - p0);
}
