#pragma once

#include <cstdint>

// Anything driven once a frame that can be started, stopped, paused and terminated. The run
// state packs the phase in its high bits and two flags in its low bits, so a paused manager is
// still "running" as far as the frame loop is concerned.
class KvRunnable {
public:
    static constexpr uint16_t kPhaseIdle = 0;
    static constexpr uint16_t kPhaseRunning = 32;
    static constexpr uint16_t kPhaseStopped = 48;
    static constexpr uint16_t kTerminated = 64;
    static constexpr uint16_t kPausedBit = 0x1;
    static constexpr uint16_t kFlag1Bit = 0x2;

    KvRunnable() = default;
    KvRunnable(const KvRunnable&) = delete;
    KvRunnable& operator=(const KvRunnable&) = delete;
    virtual ~KvRunnable() = default;

    virtual void Update() = 0;
    virtual void Start();
    virtual void Stop();
    virtual bool IsRunning() const { return (mState & 0xFFF0) == kPhaseRunning; }
    virtual void SetFlag1();
    virtual void ClearFlag1();
    virtual bool IsFlag1() const { return (mState & kFlag1Bit) != 0; }
    virtual void Pause();
    virtual void Resume();
    virtual bool IsPaused() const { return (mState & kPausedBit) != 0; }
    virtual void Reset(uint8_t flag);
    virtual void Terminate();
    virtual bool IsTerminated() const { return mState == kTerminated; }
    virtual uint16_t GetState() const { return mState; }
    virtual const char* GetClassName() const { return "KvRunnable"; }

    uint16_t GetPreviousState() const { return mPreviousState; }
    double GetLastUpdateMs() const { return mLastUpdateMs; }
    // Only the game manager's timed update measures its children.
    void SetLastUpdateMs(double ms) { mLastUpdateMs = ms; }

protected:
    void SetState(uint16_t state) {
        mPreviousState = mState;
        mState = state;
    }

private:
    double mLastUpdateMs = 0.0;
    uint16_t mState = kPhaseIdle;
    uint16_t mPreviousState = kPhaseIdle;
};
