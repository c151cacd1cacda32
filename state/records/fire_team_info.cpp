/*
 * Keeps a fire team's record current from game messages: one message id fills a single member
 * entry, another replaces the team's text, and whatever else arrives goes on to
 * KvSlotRecord::HandleMessage. Parameters are checked before a value is stored, so a refused
 * message leaves the record as it was. Reset returns the base part, the members and the text to
 * their defaults.
 */
#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/class_ids.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "state/records/mp_organisation.h"

void MPFireTeamInfo::Reset() {
    KvSlotRecord::Reset();
    for (MPFireTeamMember& member : mMembers) {
        member = MPFireTeamMember{};
    }
    mText.Clear();
}

void MPFireTeamInfo::HandleMessage(KvGameMessage* message) {
    if (!message) {
        return;
    }
    switch (message->GetId()) {
    case kMsgID_FireTeamMember: {
        const KvObject* index = message->GetParam(0);
        const KvObject* first = message->GetParam(1);
        const KvObject* third = message->GetParam(2);
        const KvObject* object = message->GetParam(3);
        if (!index || !first || !third || !object || index->GetClassId() != kClassId_KvChar) {
            KvLog("MPFireTeamInfo::HandleMessage: message 377 without its four values, ignored");
            return;
        }
        // The index is signed, so the range check below tests both ends.
        const int8_t i = index->GetChar();
        // Only five members exist; another index would write past them.
        if (i < 0 || i >= kMemberCount) {
            KvLog("MPFireTeamInfo::HandleMessage: member index ", static_cast<int>(i),
                  " out of range, ignored");
            return;
        }
        MPFireTeamMember& member = mMembers[i];
        member.mFirstValue = first->GetUShort();
        member.mThirdValue = third->GetUShort();
        member.mObject = object->GetULong();
        // Occupancy follows from the object value: 0 marks the entry free, though its first and
        // third values are still stored.
        member.mOccupied = member.mObject != 0 ? 1 : 0;
        return;
    }
    case kMsgID_FireTeamText: {
        const KvObject* param = message->GetParam(0);
        if (!param || param->GetClassId() != kClassId_KvStr) {
            KvLog("MPFireTeamInfo::HandleMessage: message 378 without a text, ignored");
            return;
        }
        const char* text = param->GetStr();
        // A text object can hold a null pointer, which counts as an empty text.
        if (text) {
            mText = text;
        } else {
            mText.Clear();
        }
        return;
    }
    default:
        KvSlotRecord::HandleMessage(message);
        return;
    }
}
