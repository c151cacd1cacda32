/*
 * Streams, copies and exchanges the state of a scenery object, a word and a flag byte. The record
 * carries both, while a message carries the flags alone. Input goes into local values first, so a
 * short record or a refused flags parameter leaves the stored fields unchanged.
 */
#include "objects/scenery/sim_dynamic_state.h"

#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/class_ids.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"

void SimDynamicState::ReadBase(KvBinaryReader& in, uint32_t& baseWord, uint8_t& flags) {
    baseWord = in.ReadU32();
    flags = in.ReadU8();
}

void SimDynamicState::Read(KvBinaryReader& in) {
    uint32_t word = 0;
    uint8_t flags = 0;
    ReadBase(in, word, flags);
    if (!in.Ok()) {
        return;
    }
    mBaseWord = word;
    mFlags = flags;
}

void SimDynamicState::Write(KvBinaryWriter& out) const {
    out.WriteU32(mBaseWord);
    out.WriteU8(mFlags);
}

// Unlike UpdateFrom, this has no due check and also takes the word and the snapshot bookkeeping.
void SimDynamicState::CopyFrom(const SimDynamicState& other) {
    SetSnapshotId(other.GetSnapshotId());
    SetUpdateSet(other.GetUpdateSet());
    SetNotDue(other.GetNotDue());
    mBaseWord = other.mBaseWord;
    mFlags = other.mFlags;
}

bool SimDynamicState::UpdateFrom(const KvGameObjectState& other) {
    const auto* state = dynamic_cast<const SimDynamicState*>(&other);
    // Only a due update carries the flags: every change of them makes the update due.
    if (!state || GetNotDue() != 0) {
        return false;
    }
    mFlags = state->mFlags;
    return true;
}

void SimDynamicState::AppendTo(KvGameMessage* message) const {
    message->SetId(kMsgID_DynamicState);
    message->AddUChar(mFlags);
}

bool SimDynamicState::ReadFlagsParam(const KvGameMessage& message, int32_t first, uint8_t& flags) const {
    const KvObject* param = first >= 0 ? message.GetParam(first) : nullptr;
    if (!param || param->GetTypedClassId() != kClassId_KvUChar) {
        return false;
    }
    // Written before the mask check, so it may hold refused bits when the result is false. Callers
    // must go by the result.
    flags = param->GetUChar();
    // GetFlagMask is virtual, so a derived class accepts more bits by overriding it. With mask
    // 0x01, a value of 0x81 leaves 0x80 and is refused.
    if ((flags & ~GetFlagMask()) != 0) {
        KvLog("SimDynamicState: flags ", static_cast<int32_t>(flags), " of class ",
              static_cast<int32_t>(GetClassId()), " hold bits it does not have, refused");
        return false;
    }
    return true;
}

bool SimDynamicState::ApplyUpdate(const KvGameMessage& message, int32_t first) {
    uint8_t flags = 0;
    if (!ReadFlagsParam(message, first, flags)) {
        return false;
    }
    mFlags = flags;
    return KvGameObjectState::ApplyUpdate(message, first);
}
