/*
 * Forwards the framework's state questions to the object in gKvGameStateView; while that is null,
 * each function answers with a neutral default.
 */
#include "framework/managers/game_state_view.h"

IKvGameStateView* gKvGameStateView = nullptr;

uint32_t KvCurrentGameState() {
    return gKvGameStateView ? gKvGameStateView->GetGameState() : 0;
}

bool KvIsInMission() {
    return gKvGameStateView && gKvGameStateView->IsInMission();
}

bool KvHasCommandLineFlag(uint32_t mask) {
    return gKvGameStateView && gKvGameStateView->HasCommandLineFlag(mask);
}

int32_t KvModeValue() {
    return gKvGameStateView ? gKvGameStateView->GetModeValue() : 0;
}

int32_t KvControlledObjectId() {
    // The default is -1 and not 0, because -1 is the answer for no soldier.
    return gKvGameStateView ? gKvGameStateView->GetControlledObjectId() : -1;
}

bool KvIsHoldInput() {
    return gKvGameStateView && gKvGameStateView->IsHoldInput();
}
