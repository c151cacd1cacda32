#pragma once

#include <cstdint>

// One stopwatch on the processor's cycle counter. Callers read the fields directly.
struct KvPerfTimer {
    uint64_t mStartTicks;
    uint64_t mEndTicks;
    int32_t mSamples; // stops since the last reset
    double mTotalMilliseconds;
    uint64_t mTotalTicks;
    double mLastMilliseconds;
    uint64_t mLastTicks;
};

// Growable array of timers. It grows in whole steps; elements it adds are zeroed, but a timer
// only reached through growth has no meaningful totals until it is reset.
class KvPerfTimerArray {
public:
    KvPerfTimerArray();
    virtual ~KvPerfTimerArray();
    KvPerfTimerArray(const KvPerfTimerArray&) = delete;
    KvPerfTimerArray& operator=(const KvPerfTimerArray&) = delete;

    // Element `index`, growing the array first when the index lies beyond it.
    KvPerfTimer& GetAt(uint32_t index);
    // Sets the count, reallocating to the capacity `n` needs (larger or smaller); false with
    // the array unchanged when the memory cannot be had.
    bool SetSize(int32_t n);

    int32_t GetCount() const { return mCount; }
    int32_t GetCapacity() const { return mCapacity; }
    int32_t GetGrowStep() const { return mGrowStep; }

private:
    bool Reallocate(int32_t capacity, int32_t keep);

    KvPerfTimer* mData;
    int32_t mCapacity;
    int32_t mCount;
    int32_t mGrowStep;
};

// An indexed set of stopwatches with totals and sample counts. Any index may be started,
// stopped or reset: the set grows to hold it.
class KvPerfTimerSet {
public:
    KvPerfTimerSet() = default;
    ~KvPerfTimerSet() = default;

    // Measures the counter's rate and read overhead once, then sizes the set to n reset timers.
    void Initialize(int32_t n);
    // Clears samples, totals and the last interval; start and end stay.
    void Reset(uint32_t index);
    void Start(uint32_t index);
    // Records the end and adds the interval, less the cost of reading the counter.
    void Stop(uint32_t index);

    KvPerfTimer& GetTimer(uint32_t index) { return mTimers.GetAt(index); }
    const KvPerfTimerArray& GetTimers() const { return mTimers; }
    bool IsInitialised() const { return mInitialised; }
    uint64_t GetReadOverhead() const { return mReadOverhead; }
    double GetTicksPerSecond() const { return mTicksPerSecond; }

private:
    bool mInitialised = false;
    uint64_t mReadOverhead = 0;
    double mTicksPerSecond = 0.0;
    KvPerfTimerArray mTimers;
};

// The cycle counter's rate in ticks per second, measured against the performance counter over
// at least 250,000 of its counts.
double MeasureTicksPerSecond();
