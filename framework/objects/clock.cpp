#include "framework/objects/clock.h"

#include <cmath>
#include <cstring>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "platform/time/time.h"

KvClock* gKvClock = nullptr;

int32_t FastFloatToInt(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF);
    const bool negative = (bits >> 31) != 0;
    if (exponent == 0xFF) {
        return negative ? INT32_MIN : (bits & 0x7FFFFF ? 0 : INT32_MAX);
    }
    const int32_t shift = 150 - exponent;
    if (shift > 24) {
        return 0;
    }
    const uint32_t mantissa = (bits & 0x7FFFFF) | 0x800000;
    uint32_t magnitude;
    if (shift >= 0) {
        magnitude = mantissa >> shift;
    } else if (shift > -8) {
        magnitude = mantissa << -shift;
    } else {
        return negative ? INT32_MIN : INT32_MAX;
    }
    if (magnitude > static_cast<uint32_t>(INT32_MAX)) {
        return negative ? INT32_MIN : INT32_MAX;
    }
    const int32_t result = static_cast<int32_t>(magnitude);
    return negative ? -result : result;
}

KvClock::KvClock() {
    uint32_t period = 0;
    if (PlatGetTimerMinPeriod(&period) && period > 0) {
        mTimerPeriod = period;
    } else {
        KvLog("KvClock: Failed to get the timer capabilities, setting defaults");
        mTimerPeriod = 1;
    }
    Reset();
}

uint32_t KvClock::ReadTimer() const {
    PlatTimerBeginPeriod(mTimerPeriod);
    const uint32_t t = PlatGetMilliseconds();
    PlatTimerEndPeriod(mTimerPeriod);
    return t;
}

void KvClock::Reset() {
    const uint32_t t = ReadTimer();
    mLastTime = mNow = t;
    mGameFrameMs = mGameMs = mRealMs = mRealFrameMs = 0;
    mPauseStart = mPausedTotal = 0;
    mGameFrameTime = mGameTime = mRealTime = mRealFrameTime = mUnpausedTime = 0.0f;
    mTimeScale = 1.0f;
    mPaused = 0;
}

void KvClock::Reset(uint8_t) {
    Reset();
}

int32_t KvClock::Initialize() {
    Reset();
    SetInitialized(true);
    return 0;
}

void KvClock::Update() {
    mNow = ReadTimer();
    const uint32_t elapsed = mNow - mLastTime;

    if (mPaused) {
        mGameFrameMs = 0;
    } else {
        const float scaled = static_cast<float>(elapsed) * mTimeScale + 0.5f;
        mGameFrameMs = static_cast<uint32_t>(FastFloatToInt(scaled));
        mUnpausedTime = static_cast<float>(mNow - mPausedTotal) * 0.001f;
    }
    // A scale that is not a number must not slip past the clamp: compare so that NaN clamps.
    if (mGameFrameMs > kMaxFrameMs && !(mTimeScale >= kUnclampedScale)) {
        mGameFrameMs = kMaxFrameMs;
    }
    mGameMs += mGameFrameMs;
    float t = static_cast<float>(mGameMs) * 0.001f;
    mGameFrameTime = t - mGameTime;
    mGameTime = t;

    mRealFrameMs = static_cast<uint32_t>(FastFloatToInt(static_cast<float>(elapsed) + 0.5f));
    if (mRealFrameMs > kMaxFrameMs) {
        mRealFrameMs = kMaxFrameMs;
    }
    mRealMs += mRealFrameMs;
    t = static_cast<float>(mRealMs) * 0.001f;
    mRealFrameTime = t - mRealTime;
    mRealTime = t;

    mLastTime = mNow;
}

void KvClock::Pause() {
    if (!mPaused) {
        mPaused = 1;
        mPauseStart = mNow;
    }
}

void KvClock::Resume() {
    if (mPaused) {
        mPausedTotal += mNow - mPauseStart;
        mPaused = 0;
    }
}

void KvClock::Write(KvBinaryWriter& out) const {
    out.WriteU32(mGameFrameMs);
    out.WriteU32(mGameMs);
    out.WriteU32(mRealMs);
    out.WriteU32(mRealFrameMs);
    out.WriteU32(mNow);
    out.WriteU32(mPauseStart);
    out.WriteF32(mGameFrameTime);
    out.WriteF32(mGameTime);
    out.WriteF32(mRealTime);
    out.WriteF32(mRealFrameTime);
    out.WriteF32(mUnpausedTime);
    out.WriteF32(mTimeScale);
    out.WriteU8(mPaused);
}

void KvClock::Read(KvBinaryReader& in) {
    const uint32_t gameFrameMs = in.ReadU32();
    const uint32_t gameMs = in.ReadU32();
    const uint32_t realMs = in.ReadU32();
    const uint32_t realFrameMs = in.ReadU32();
    in.ReadU32(); // the counter at the save means nothing after the rebase
    const uint32_t pauseStart = in.ReadU32();
    const float gameFrameTime = in.ReadF32();
    const float gameTime = in.ReadF32();
    const float realTime = in.ReadF32();
    const float realFrameTime = in.ReadF32();
    float unpausedTime = in.ReadF32();
    float timeScale = in.ReadF32();
    const uint8_t paused = in.ReadU8();
    if (!in.Ok()) {
        in.ReportDamage("KvClock");
        return;
    }
    // A damaged scale would disable the frame clamp or run the game wild: keep the game sane.
    if (!(timeScale >= 0.0f && timeScale <= kMaxTimeScale)) {
        KvLog("KvClock::Read: time scale ", timeScale, " out of range, using 1.0");
        timeScale = 1.0f;
    }
    if (!(unpausedTime >= 0.0f && unpausedTime <= kMaxUnpausedTime)) {
        KvLog("KvClock::Read: unpaused time ", unpausedTime, " out of range, using 0");
        unpausedTime = 0.0f;
    }
    mGameFrameMs = gameFrameMs;
    mGameMs = gameMs;
    mRealMs = realMs;
    mRealFrameMs = realFrameMs;
    mPauseStart = pauseStart;
    mGameFrameTime = gameFrameTime;
    mGameTime = gameTime;
    mRealTime = realTime;
    mRealFrameTime = realFrameTime;
    mUnpausedTime = unpausedTime;
    mTimeScale = timeScale;
    mPaused = paused ? 1 : 0;

    const uint32_t t = PlatGetMilliseconds();
    mLastTime = mNow = t;
    // Both terms stay within 2^32, so the truncated difference fits and wraps like the counter.
    const double pausedTotal =
        std::trunc(static_cast<double>(t) - static_cast<double>(unpausedTime) * 1000.0);
    mPausedTotal = static_cast<uint32_t>(static_cast<int64_t>(pausedTotal));
    // A paused clock's unpaused time stands at the pause's start, so the rebase above has already
    // absorbed the pause so far: the pause restarts now. Moving the start forward by the time
    // since the save instead would count that stretch twice and set the unpaused time back.
    if (mPaused) {
        mPauseStart = t;
    }
}
