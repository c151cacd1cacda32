/*
 * Holds a slot's two texts and position and updates them from game messages, each carrying its
 * value in parameter 0. A message without a usable value is logged and leaves the record
 * unchanged; other message ids are ignored.
 */
#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/class_ids.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "state/records/game_records.h"

void KvSlotRecord::Reset() {
    mSlot = kNoSlot;
    mMachineSlot = 0;
    mLocalIndex = 0;
    mFirstText.Clear();
    mSecondText.Clear();
    SetPosition(0.0f, 0.0f, 0.0f);
}

void KvSlotRecord::SetPosition(float x, float y, float z) {
    mPosition[0] = x;
    mPosition[1] = y;
    mPosition[2] = z;
}

void KvSlotRecord::HandleMessage(KvGameMessage* message) {
    if (!message) {
        return;
    }
    const KvObject* param = message->GetParam(0);
    switch (message->GetId()) {
    case kMsgID_SlotFirstText:
    case kMsgID_SlotSecondText: {
        // A parameter that is no text (or none) leaves the record as it is.
        const char* text = param ? param->GetStr() : nullptr;
        // The class id decides, not the pointer: a text parameter whose characters are null is
        // valid and clears the target, while any other class is refused.
        if (!param || param->GetClassId() != kClassId_KvStr) {
            KvLog("KvSlotRecord::HandleMessage: message ", message->GetId(), " without a text, ignored");
            return;
        }
        KvString& target = message->GetId() == kMsgID_SlotFirstText ? mFirstText : mSecondText;
        if (text) {
            target = text;
        } else {
            target.Clear();
        }
        return;
    }
    case kMsgID_SlotPosition: {
        const float* values = param ? param->GetFloat3() : nullptr;
        // Null covers both a missing parameter and one that yields no three floats.
        if (!values) {
            KvLog("KvSlotRecord::HandleMessage: message 136 without a position, ignored");
            return;
        }
        SetPosition(values[0], values[1], values[2]);
        return;
    }
    default:
        return;
    }
}

void KvSlotRecord::CopyFrom(const KvSlotRecord& other) {
    if (&other == this) {
        return;
    }
    // Only texts and position are copied. The slot, machine slot and local index stay, so the
    // target keeps its own identity.
    mFirstText = other.mFirstText;
    mSecondText = other.mSecondText;
    SetPosition(other.mPosition[0], other.mPosition[1], other.mPosition[2]);
}
