/*
 * Guards message handlers against malformed input: each check returns false and logs one line, so
 * the handler can drop the message before reading its values.
 */
#include "framework/messages/message_params.h"

#include "foundation/diagnostics/log_stream.h"
#include "framework/messages/game_message.h"

bool KvHasParams(const KvGameMessage* message, std::initializer_list<uint16_t> classIds, const char* origin) {
    if (!message) {
        // A null message has no id to report, so it fails without a log line.
        return false;
    }
    int32_t index = 0;
    for (uint16_t classId : classIds) {
        const KvObject* param = message->GetParam(index++);
        // Parameter i is matched with class id i; parameters beyond the list are not looked at.
        if (!param || param->GetClassId() != classId) {
            KvLog(origin, ": message ", message->GetId(), " lacks its parameters, dropped");
            return false;
        }
    }
    return true;
}

bool KvIsValidSlotParam(const KvGameMessage* message, int32_t slot, const char* origin) {
    if (slot >= 0 && slot < 64) {
        return true;
    }
    KvLog(origin, ": message ", message ? message->GetId() : 0, " names the bad player slot ", slot,
          ", dropped");
    return false;
}
