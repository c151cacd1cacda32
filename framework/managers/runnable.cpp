#include "framework/managers/runnable.h"

void KvRunnable::Start() {
    if (!IsTerminated()) {
        SetState(static_cast<uint16_t>((mState & 15) | kPhaseRunning));
    }
}

// A terminated runnable may still be stopped: the frame loop stops everything on its way out.
void KvRunnable::Stop() {
    SetState(static_cast<uint16_t>((mState & 15) | kPhaseStopped));
}

void KvRunnable::SetFlag1() {
    if (!IsTerminated()) {
        SetState(static_cast<uint16_t>(mState | kFlag1Bit));
    }
}

void KvRunnable::ClearFlag1() {
    SetState(static_cast<uint16_t>(mState & ~kFlag1Bit));
}

void KvRunnable::Pause() {
    if (!IsTerminated()) {
        SetState(static_cast<uint16_t>(mState | kPausedBit));
    }
}

void KvRunnable::Resume() {
    SetState(static_cast<uint16_t>(mState & ~kPausedBit));
}

void KvRunnable::Reset(uint8_t) {}

void KvRunnable::Terminate() {
    SetState(kTerminated);
}
