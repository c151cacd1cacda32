/*
 * Derives the cycle counter and the wall clock from one nanosecond count, each as a base value
 * plus the time since that base was set. The constructor hands the platform static functions with
 * this object as their context. The destructor puts the previous source back, so nested fakes must
 * go in reverse order.
 */
#include "testsupport/platform/fake_time_source.h"

TsFakeTimeSource::TsFakeTimeSource(uint64_t startNs, uint64_t cyclesPerSecond, uint64_t startCycles)
    : mNs(startNs), mCycleBase(startCycles), mCycleBaseNs(startNs), mCyclesPerSecond(cyclesPerSecond),
      mWallBaseNs(startNs) {
    PlatTimeSource source;
    source.nanoseconds = &TsFakeTimeSource::ReadNs;
    source.cycles = &TsFakeTimeSource::ReadCycles;
    source.sleep = &TsFakeTimeSource::Sleep;
    source.wallSeconds = &TsFakeTimeSource::ReadWallSeconds;
    source.context = this;
    mPrevious = PlatSetTimeSource(source);
}

TsFakeTimeSource::~TsFakeTimeSource() {
    PlatSetTimeSource(mPrevious);
}

void TsFakeTimeSource::SetCycles(uint64_t cycles) {
    mCycleBase = cycles;
    mCycleBaseNs = mNs;
}

void TsFakeTimeSource::SetCyclesPerSecond(uint64_t cyclesPerSecond) {
    // Rebases at the old rate first; otherwise the time already elapsed would be counted again at
    // the new rate.
    SetCycles(Cycles());
    mCyclesPerSecond = cyclesPerSecond;
}

uint64_t TsFakeTimeSource::Cycles() const {
    // Needs 128 bits: 20 s at 1 GHz is 2e10 * 1e9 = 2e19, beyond the 1.8e19 of 64 bits.
    unsigned __int128 elapsed = mNs - mCycleBaseNs;
    return mCycleBase + static_cast<uint64_t>(elapsed * mCyclesPerSecond / 1000000000ull);
}

uint64_t TsFakeTimeSource::ReadNs(void* self) {
    auto* fake = static_cast<TsFakeTimeSource*>(self);
    // The step comes after the reading, so the first read returns exactly the time that was set.
    uint64_t now = fake->mNs;
    fake->mNs += fake->mStepPerRead;
    return now;
}

uint64_t TsFakeTimeSource::ReadCycles(void* self) {
    auto* fake = static_cast<TsFakeTimeSource*>(self);
    uint64_t now = fake->Cycles();
    fake->mCycleBase += fake->mCycleStepPerRead;
    return now;
}

void TsFakeTimeSource::Sleep(uint32_t ms, void* self) {
    auto* fake = static_cast<TsFakeTimeSource*>(self);
    fake->mSleptMs += ms;
    fake->AdvanceMs(ms);
}

void TsFakeTimeSource::SetWallSeconds(int64_t seconds) {
    mWallBase = seconds;
    mWallBaseNs = mNs;
}

int64_t TsFakeTimeSource::WallSeconds() const {
    const int64_t elapsedNs = static_cast<int64_t>(mNs) - static_cast<int64_t>(mWallBaseNs);
    return mWallBase + elapsedNs / 1000000000;
}

int64_t TsFakeTimeSource::ReadWallSeconds(void* self) {
    return static_cast<TsFakeTimeSource*>(self)->WallSeconds();
}
