/*
 * Stands in for a socket by moving bytes between the port's own buffers and vectors the test can
 * reach. Arrive and ArriveRaw copy into the receive buffer and commit with OnReceived; Send and
 * SendTo queue into the send buffer, which Update drains into mSent for TakeSent. On a datagram
 * port mSources runs beside the received messages: an address goes in when a datagram is accepted
 * and comes out when its message is taken, so the front belongs to the message being read.
 */
#include "testsupport/net/fake_data_port.h"

#include <cstring>
#include <memory>

#include "net/library/datagram_buffers.h"
#include "net/library/framing.h"

namespace {

// Takes the mode as a parameter because the base class needs its buffers before mDatagram is
// initialised.
std::unique_ptr<KvReceiveBuffer> FakeReceiveBuffer(bool datagram, uint16_t size) {
    if (datagram) {
        return std::make_unique<KvDatagramReceiveBuffer>(size);
    }
    return std::make_unique<KvTcpReceiveBuffer>(size);
}

std::unique_ptr<KvSendBuffer> FakeSendBuffer(bool datagram, uint16_t size) {
    if (datagram) {
        return std::make_unique<KvDatagramSendBuffer>(size);
    }
    return std::make_unique<KvSendBuffer>(size);
}

} // namespace

TsFakeDataPort::TsFakeDataPort(bool datagram, const KvAddress& peer, uint16_t receiveSize, uint16_t sendSize)
    : KvDataPort(FakeReceiveBuffer(datagram, receiveSize), FakeSendBuffer(datagram, sendSize)),
      mDatagram(datagram), mPeer(peer) {
    // If the buffers could not be set up, the port stays invalid: Update and Close then do nothing
    // and CanSend refuses.
    mValid = BuffersValid();
    mState = datagram ? kKvPortReady : kKvPortConnected;
    SetOpen();
}

bool TsFakeDataPort::Arrive(const std::vector<uint8_t>& payload, const KvAddress& from) {
    // The payload is framed by a real send buffer, so the receive side parses what a sender would
    // produce. The 8 extra bytes leave room for the framing.
    KvSendBuffer framed(static_cast<uint16_t>(payload.size() + 8));
    if (mDatagram) {
        KvDatagramSendBuffer datagram(static_cast<uint16_t>(payload.size() + 8));
        datagram.Queue(kKvFrameDataFlags, payload.data(), static_cast<uint16_t>(payload.size()));
        // Checked before the copy, so a message that does not fit leaves the receive buffer
        // untouched.
        if (datagram.PendingCount() > mReceive->FreeSpace()) {
            return false;
        }
        std::memcpy(mReceive->WritePointer(), datagram.ReadPointer(), datagram.PendingCount());
        // The source is stored only when OnReceived reports 1, which keeps mSources level with the
        // messages. The return value is true either way: it says that the bytes fitted, not that
        // they were accepted.
        if (OnReceived(datagram.PendingCount()) == 1) {
            mSources.push_back(from);
        }
        return true;
    }
    framed.Queue(kKvFrameDataFlags, payload.data(), static_cast<uint16_t>(payload.size()));
    if (framed.PendingCount() > mReceive->FreeSpace()) {
        return false;
    }
    std::memcpy(mReceive->WritePointer(), framed.ReadPointer(), framed.PendingCount());
    OnReceived(framed.PendingCount());
    return true;
}

bool TsFakeDataPort::ArriveRaw(const std::vector<uint8_t>& datagram, const KvAddress& from) {
    if (datagram.size() > mReceive->FreeSpace()) {
        return false;
    }
    if (!mDatagram) {
        // An empty piece of a stream is no event at all, whereas an empty datagram further down is
        // still committed with length 0.
        if (!datagram.empty()) {
            std::memcpy(mReceive->WritePointer(), datagram.data(), datagram.size());
            OnReceived(static_cast<uint16_t>(datagram.size()));
        }
        return true;
    }
    // An empty vector's data() may be null, which memcpy must not be given.
    if (!datagram.empty()) {
        std::memcpy(mReceive->WritePointer(), datagram.data(), datagram.size());
    }
    if (OnReceived(static_cast<uint16_t>(datagram.size())) == 1) {
        mSources.push_back(from);
    }
    return true;
}

std::vector<uint8_t> TsFakeDataPort::TakeSent() {
    std::vector<uint8_t> sent;
    // The swap hands over the bytes and leaves mSent empty, so no byte is returned twice.
    sent.swap(mSent);
    return sent;
}

void TsFakeDataPort::Update() {
    const uint16_t pending = mSend->PendingCount();
    // While blocked, the bytes stay queued and use up the send buffer until CanQueue refuses more.
    if (!mValid || !mOpen || mBlocked || pending == 0) {
        return;
    }
    mSent.insert(mSent.end(), mSend->ReadPointer(), mSend->ReadPointer() + pending);
    OnSent(pending);
}

void TsFakeDataPort::Close() {
    if (!mValid) {
        return;
    }
    ClearOpen();
    // Unsent and unread bytes are dropped, but mSent and mDestinations survive, so a test can
    // still inspect what went out before the close.
    mSend->Reset();
    mReceive->Reset();
    mSources.clear();
    mState = kKvPortClosed;
}

bool TsFakeDataPort::CanSend(uint8_t flags, uint16_t count) {
    if (!mValid || !mOpen || (mState != kKvPortConnected && mState != kKvPortReady) ||
        !mSend->CanQueue(flags, count)) {
        // Only a refusal sets the status here; on success the caller sets it from the result of
        // Queue.
        mStatus = kKvPortCannotSend;
        return false;
    }
    return true;
}

bool TsFakeDataPort::Send(uint8_t flags, uint16_t count, const uint8_t* bytes) {
    // A datagram needs a destination, so Send without one is left to the base class, as SendTo is
    // on a stream port.
    if (mDatagram) {
        return KvDataPort::Send(flags, count, bytes);
    }
    if (!CanSend(flags, count)) {
        return false;
    }
    mStatus = mSend->Queue(flags, bytes, count) ? kKvPortOk : kKvPortNotQueued;
    return mStatus == kKvPortOk;
}

bool TsFakeDataPort::SendTo(const KvAddress& to, uint8_t flags, uint16_t count, const uint8_t* bytes) {
    if (!mDatagram) {
        return KvDataPort::SendTo(to, flags, count, bytes);
    }
    if (!CanSend(flags, count)) {
        return false;
    }
    mStatus = mSend->Queue(flags, bytes, count) ? kKvPortOk : kKvPortNotQueued;
    if (mStatus == kKvPortOk) {
        // Recorded when the datagram is queued, so a destination is listed before Update has moved
        // its bytes to mSent.
        mDestinations.push_back(to);
    }
    return mStatus == kKvPortOk;
}

void TsFakeDataPort::DiscardMessage() {
    if (!mValid || mReceive->MessageKind() != kKvMessageData) {
        return;
    }
    // Popping the message and then its source together keeps the next message paired with its own
    // sender.
    mReceive->PopMessage();
    OnMessageTaken();
}

void TsFakeDataPort::OnMessageTaken() {
    if (mDatagram && !mSources.empty()) {
        mSources.pop_front();
    }
}

const KvAddress& TsFakeDataPort::GetMessageSource() {
    if (!mDatagram) {
        return mPeer;
    }
    if (!mSources.empty()) {
        // Copied into a member so that the returned reference outlives the pop in OnMessageTaken.
        // With no source waiting, the last one read is returned again; a later call may overwrite
        // it.
        mSource = mSources.front();
    }
    return mSource;
}

bool TsFakeDataPort::GetPeerAddress(KvAddress* out) const {
    if (mDatagram || !mValid || !out) {
        return false;
    }
    *out = mPeer;
    return true;
}
