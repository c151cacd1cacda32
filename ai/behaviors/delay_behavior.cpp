/*
 * Holds a unit for a set stretch of game time: the fire team, vehicle and soldier updates share
 * one timer step, which keeps its start in the behavior and reports when to set done.
 */
#include "ai/behaviors/delay_behavior.h"

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/objects/clock.h"

bool AIWaitElapsed(float& startTime, float duration) {
    const float now = gKvClock ? gKvClock->GetGameTime() : 0.0f;
    // A negative start means the wait has not begun, so it runs from the first update, not from
    // when the behavior was made.
    if (startTime < 0.0f) {
        startTime = now;
        return false;
    }
    return now - startTime > duration;
}

void DelayBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mDuration = in.ReadF32();
    // The start is stored, not the time left, so a load keeps the original start.
    mStartTime = in.ReadF32();
    EndRead(in);
}

void DelayBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteF32(mDuration);
    out.WriteF32(mStartTime);
}

void DelayBehavior::UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) {
    (void)team, (void)push;
    if (AIWaitElapsed(mStartTime, mDuration)) {
        *done = 1;
    }
}

void DelayBehavior::UpdateVehicle(AIVehicle* vehicle, uint8_t* done, AIBehavior** push) {
    (void)vehicle, (void)push;
    if (AIWaitElapsed(mStartTime, mDuration)) {
        *done = 1;
    }
}

void DelayBehavior::UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) {
    (void)soldier, (void)push;
    if (AIWaitElapsed(mStartTime, mDuration)) {
        *done = 1;
    }
}
