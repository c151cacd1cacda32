#pragma once

#include <cstdint>

#include "framework/objects/game_object_state.h"

inline constexpr uint16_t kClassId_SimDynamicState = 73;

// What a piece of breakable scenery tells the other machines: its flag byte, bit 0 while it
// animates. The derived objects keep their own bits above it.
class SimDynamicState : public KvGameObjectState {
public:
    static constexpr uint8_t kAnimating = 0x01;

    static KvObject* CreateObject() { return new SimDynamicState(); }

    uint16_t GetClassId() const override { return kClassId_SimDynamicState; }

    void Reset() { mFlags = 0; }
    void CopyFrom(const SimDynamicState& other) {
        mBaseWord = other.mBaseWord;
        mFlags = other.mFlags;
    }
    bool IsAnimating() const { return (mFlags & kAnimating) != 0; }
    void SetAnimating(bool on) {
        mFlags = static_cast<uint8_t>(on ? (mFlags | kAnimating) : (mFlags & ~kAnimating));
    }

    // Streamed first by every state class of the scenery; nothing here gives it a meaning.
    uint32_t mBaseWord = 0;
    uint8_t mFlags = 0;
};
