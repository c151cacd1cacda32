/*
 * Copies a message's changeable fields and packet bytes at the moment of recording. A record owns
 * at most one reference to its message: the constructor takes it, a move hands it over, and the
 * destructor gives it back.
 */
#include "testsupport/framework/recorded_message.h"

#include <utility>

#include "foundation/streams/binary_writer.h"

TsRecordedMessage::TsRecordedMessage(std::string op, KvGameMessage* m, uint8_t f)
    : operation(std::move(op)), message(m), flush(f) {
    if (!message) {
        return;
    }
    // Without a reference the pointer is dropped, so the destructor releases nothing it does not
    // own. The id, sender, mask and packet then keep their defaults.
    if (!message->AddRef()) {
        message = nullptr;
        return;
    }
    id = message->GetId();
    sender = message->GetSender();
    recipients = message->GetRecipients();
    fromNetwork = message->IsFromNetwork();
    KvBinaryWriter out;
    message->WritePacket(out);
    packet = out.Take();
}

TsRecordedMessage::TsRecordedMessage(TsRecordedMessage&& other) noexcept
    : operation(std::move(other.operation)), message(std::exchange(other.message, nullptr)), id(other.id),
      sender(other.sender), recipients(other.recipients), fromNetwork(other.fromNetwork), flush(other.flush),
      packet(std::move(other.packet)) {}

TsRecordedMessage& TsRecordedMessage::operator=(TsRecordedMessage&& other) noexcept {
    if (this != &other) {
        // The old message's reference is given back before the pointer is overwritten, or it would
        // be lost.
        if (message) {
            message->RemoveRef();
        }
        operation = std::move(other.operation);
        message = std::exchange(other.message, nullptr);
        id = other.id;
        sender = other.sender;
        recipients = other.recipients;
        fromNetwork = other.fromNetwork;
        flush = other.flush;
        packet = std::move(other.packet);
    }
    return *this;
}

TsRecordedMessage::~TsRecordedMessage() {
    if (message) {
        message->RemoveRef();
    }
}
