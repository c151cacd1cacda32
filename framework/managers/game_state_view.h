#pragma once

#include <cstdint>

#include "foundation/strings/string.h"
#include "framework/managers/state_flags.h"

// What the framework asks of the state manager. The composition root's wiring fills
// gKvGameStateView; without one the game is in no mission, nobody is controlled and input flows.
class IKvGameStateView {
public:
    // The 32-bit game-state word, main state in the top byte.
    virtual uint32_t GetGameState() const = 0;
    // True while a mission is played (main state 6).
    virtual bool IsInMission() const = 0;
    // True when any bit of the mask is set in the command-line flags (0x20: dedicated server).
    virtual bool HasCommandLineFlag(uint32_t mask) const = 0;
    virtual int32_t GetModeValue() const = 0;
    // The soldier the local player controls; -1 for none.
    virtual int32_t GetControlledObjectId() const = 0;
    virtual bool IsHoldInput() const = 0;
    virtual KvString GetLocalPlayerName() const = 0;

protected:
    ~IKvGameStateView() = default;
};

extern IKvGameStateView* gKvGameStateView;

inline constexpr uint8_t kKvMainStateInMission = 6;

uint32_t KvCurrentGameState();
bool KvIsInMission();
bool KvHasCommandLineFlag(uint32_t mask);
int32_t KvModeValue();
int32_t KvControlledObjectId();
bool KvIsHoldInput();
