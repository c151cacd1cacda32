/*
 * Gives data ports their shared behaviour over one receive and one send buffer. Sending is refused
 * here, so a port offers only the kinds it overrides. The open flag and buffer updates take effect
 * only on a valid port, and reading also needs the port open.
 */
#include "net/library/port.h"

#include "net/library/comm_buffer.h"

KvDataPort::KvDataPort(std::unique_ptr<KvReceiveBuffer> receive, std::unique_ptr<KvSendBuffer> send)
    : mReceive(std::move(receive)), mSend(std::move(send)) {}

bool KvDataPort::Send(uint8_t, uint16_t, const uint8_t*) {
    mStatus = kKvPortNotOffered;
    return false;
}

bool KvDataPort::SendTo(const KvAddress&, uint8_t, uint16_t, const uint8_t*) {
    mStatus = kKvPortNotOffered;
    return false;
}

void KvDataPort::DiscardMessage() {
    if (mValid) {
        mReceive->PopMessage();
    }
}

void KvDataPort::SetOpen() {
    if (mValid) {
        mOpen = true;
    }
}

void KvDataPort::ClearOpen() {
    if (mValid) {
        mOpen = false;
    }
}

void KvDataPort::OnSent(uint16_t count) {
    if (mValid) {
        mSend->Consume(count);
    }
}

uint16_t KvDataPort::OnReceived(uint16_t count) {
    return mValid ? mReceive->Commit(count) : 0;
}

bool KvDataPort::ReadMessage(KvCommBuffer* out) {
    // The tests run left to right and the take comes last, so a refused read leaves the oldest
    // message in place. A keep-alive at the head also reads as no message.
    if (!out || !mValid || !mOpen || mReceive->MessageKind() != kKvMessageData ||
        !mReceive->TakeMessage([out](uint8_t flags, const uint8_t* payload, uint16_t length) {
            out->SetData(length, payload, (flags & kKvFrameTagged) != 0);
        })) {
        mStatus = kKvPortNoMessage;
        return false;
    }
    OnMessageTaken();
    mStatus = kKvPortOk;
    return true;
}
