#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/messages/game_message.h"

// One message as a test double saw it, with the fields that change later (the mask loses the
// local bit on its way to the network) taken at that moment. Holds a reference to the message
// for as long as the record lives.
struct TsRecordedMessage {
    TsRecordedMessage(std::string operation, KvGameMessage* message, uint8_t flush);
    TsRecordedMessage(TsRecordedMessage&& other) noexcept;
    TsRecordedMessage& operator=(TsRecordedMessage&& other) noexcept;
    TsRecordedMessage(const TsRecordedMessage&) = delete;
    TsRecordedMessage& operator=(const TsRecordedMessage&) = delete;
    ~TsRecordedMessage();

    int32_t ParamCount() const { return message ? message->GetParamCount() : 0; }
    const KvObject* Param(int32_t i) const { return message ? message->GetParam(i) : nullptr; }
    uint16_t ParamClassId(int32_t i) const { return Param(i) ? Param(i)->GetClassId() : 0; }

    std::string operation; // "Post", "Send", "Queue" or "Network"
    KvGameMessage* message = nullptr;
    uint16_t id = 0;
    int8_t sender = 0;
    uint64_t recipients = 0;
    bool fromNetwork = false;
    uint8_t flush = 0;
    // The bytes the network would carry: recipient mask, then the body.
    std::vector<uint8_t> packet;
};
