#include "framework/objects/game_object_state.h"

#include "framework/objects/clock.h"

bool KvGameObjectState::BeginCopy(const KvGameObjectState& other) {
    if (other.GetClassId() != GetClassId()) {
        return false;
    }
    mTimeStamp = gKvClock ? gKvClock->GetGameTime() : 0.0f;
    return true;
}

bool KvGameObjectState::Copy(const KvGameObjectState& other) {
    BeginCopy(other);
    return false;
}
