/*
 * Stamps a state with the game time each time it copies another state or takes an update, after
 * UpdateFrom has run in Copy; without a clock the stamp is 0.
 */
#include "framework/objects/game_object_state.h"

#include "framework/objects/clock.h"

namespace {
float StateNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}
} // namespace

bool KvGameObjectState::Copy(const KvGameObjectState& other) {
    if (other.GetClassId() != GetClassId()) {
        return false;
    }
    const bool send = UpdateFrom(other);
    mTimeStamp = StateNow();
    return send;
}

bool KvGameObjectState::ApplyUpdate(const KvGameMessage& message, int32_t first) {
    (void)message;
    (void)first;
    mTimeStamp = StateNow();
    return true;
}
