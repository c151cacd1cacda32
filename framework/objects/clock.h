#pragma once

#include <cstdint>

#include "framework/managers/manager.h"

// What time it is in the game. Once a frame it reads the millisecond counter and advances the
// real time, which always runs, and the game time, which stops while paused and runs at the
// time scale. No frame moves either by more than 100 ms (unless the game runs fast on purpose),
// so a stall (loading, a breakpoint, a dragged window) does not make the simulation jump.
class KvClock : public KvManager {
public:
    static constexpr uint32_t kMaxFrameMs = 100;
    // At or above this scale the game time is not clamped: it is meant to run fast.
    static constexpr float kUnclampedScale = 1.01f;
    // A stored scale outside [0, kMaxTimeScale] is damage, not a setting.
    static constexpr float kMaxTimeScale = 16.0f;
    // The unpaused time counts the 32-bit millisecond counter, so it cannot pass 2^32 ms.
    static constexpr float kMaxUnpausedTime = 4294967.5f;
    static constexpr size_t kStateSize = 49;

    KvClock();

    // Every value restarts from the current millisecond counter.
    void Reset();
    void Reset(uint8_t flag) override;
    int32_t Initialize() override;
    void Update() override;
    // Pausing stops the game time only; neither changes the run state.
    void Pause() override;
    void Resume() override;

    uint16_t GetClassId() const override { return kClassId_KvClock; }
    const char* GetClassName() const override { return "Clock"; }
    // The 49-byte saved state; reading rebases it on the current counter.
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;

    float GetGameTime() const { return mGameTime; }
    float GetGameFrameTime() const { return mGameFrameTime; }
    float GetRealTime() const { return mRealTime; }
    float GetRealFrameTime() const { return mRealFrameTime; }
    float GetUnpausedTime() const { return mUnpausedTime; }
    uint32_t GetNow() const { return mNow; }
    uint32_t GetRealMs() const { return mRealMs; }
    uint32_t GetGameMs() const { return mGameMs; }
    uint32_t GetGameFrameMs() const { return mGameFrameMs; }
    uint32_t GetRealFrameMs() const { return mRealFrameMs; }
    uint32_t GetPausedTotal() const { return mPausedTotal; }
    float GetTimeScale() const { return mTimeScale; }
    bool IsClockPaused() const { return mPaused != 0; }
    uint32_t GetTimerPeriod() const { return mTimerPeriod; }

private:
    uint32_t ReadTimer() const;

    uint32_t mLastTime = 0;
    uint32_t mGameFrameMs = 0;
    uint32_t mGameMs = 0;
    uint32_t mRealMs = 0;
    uint32_t mRealFrameMs = 0;
    uint32_t mNow = 0;
    uint32_t mPauseStart = 0;
    uint32_t mPausedTotal = 0;
    float mGameFrameTime = 0.0f;
    float mGameTime = 0.0f;
    float mRealTime = 0.0f;
    float mRealFrameTime = 0.0f;
    float mUnpausedTime = 0.0f;
    float mTimeScale = 1.0f;
    uint8_t mPaused = 0;
    uint32_t mTimerPeriod = 1;
};

extern KvClock* gKvClock;

// The integer part of a float, truncated toward zero, from its bit pattern. Magnitudes of 2^31
// and above (and NaN) saturate instead of shifting out of range.
int32_t FastFloatToInt(float value);
