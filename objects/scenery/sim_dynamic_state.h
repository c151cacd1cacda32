#pragma once

#include <cstdint>

#include "framework/objects/game_object_state.h"

class KvBinaryReader;
class KvBinaryWriter;

inline constexpr uint16_t kClassId_SimDynamicState = 73;

// What a piece of breakable scenery tells the other machines: its flag byte, bit 0 while it
// animates. The derived objects keep their own bits above it and their fields after it.
//
// Operations that go by a second name: ApplyUpdate (CaptureFromMessage), AppendTo
// (AppendToMessage), UpdateFrom (ApplyIfChanged).
class SimDynamicState : public KvGameObjectState {
public:
    static constexpr uint8_t kAnimating = 0x01;
    static constexpr size_t kStreamSize = 5;

    static KvObject* CreateObject() { return new SimDynamicState(); }

    SimDynamicState() { Reset(); }

    uint16_t GetClassId() const override { return kClassId_SimDynamicState; }
    // The flag bits the class gives a meaning; a state message with any other bit is refused.
    virtual uint8_t GetFlagMask() const { return kAnimating; }

    // A short record leaves the state as it was; the caller sees the failed reader.
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    bool ApplyUpdate(const KvGameMessage& message, int32_t first) override;
    void AppendTo(KvGameMessage* message) const override;
    bool UpdateFrom(const KvGameObjectState& other) override;

    virtual void Reset() { mFlags = 0; }
    virtual void CopyFrom(const SimDynamicState& other);
    bool IsAnimating() const { return (mFlags & kAnimating) != 0; }
    void SetAnimating(bool on) {
        mFlags = static_cast<uint8_t>(on ? (mFlags | kAnimating) : (mFlags & ~kAnimating));
    }

    // Streamed first by every state class of the scenery; nothing here gives it a meaning.
    uint32_t mBaseWord = 0;
    uint8_t mFlags = 0;

protected:
    // The base's fields of a record, into the caller's values; the derived reads commit together.
    static void ReadBase(KvBinaryReader& in, uint32_t& baseWord, uint8_t& flags);
    // The flags parameter at `first`, within the class's bits; false, with a log line, otherwise.
    bool ReadFlagsParam(const KvGameMessage& message, int32_t first, uint8_t& flags) const;
};
