/*
 * Carries framed messages as datagrams over one UDP socket that can also broadcast. SendTo stores
 * the destination, queues the message and tries to send it at once; Update retries what is still
 * pending and then reads a limited number of datagrams. The receive buffer and mSources run side
 * by side, one sender for each datagram that OnReceived accepted, so whatever takes a data message
 * must also drop its sender.
 */
#include "net/library/udp_port.h"

#include "foundation/diagnostics/log_stream.h"
#include "net/library/datagram_buffers.h"

KvUdpPort::KvUdpPort(const KvAddress& local, uint16_t receiveSize, uint16_t sendSize)
    : KvDataPort(std::make_unique<KvDatagramReceiveBuffer>(receiveSize),
                 std::make_unique<KvDatagramSendBuffer>(sendSize)) {
    // Set before the checks, so a port that failed to open also reads as ready; mValid tells the
    // two apart.
    mState = kKvPortReady;
    if (BuffersValid() && Open(local)) {
        mValid = true;
        SetOpen();
    }
}

bool KvUdpPort::Open(const KvAddress& local) {
    using Step = PlatSocketFailure::Step;
    if (local.GetKind() != KvAddress::kUdp) {
        return false;
    }
    PlatInetAddress bind;
    if (!local.ToSockAddr(bind)) {
        KvLog("Pontil: UDP illegal local address");
        return false;
    }
    const PlatSocketFailure failure = mSocket.OpenForBroadcast(bind);
    switch (failure.mStep) {
    case Step::None:
        mLocal.SetFromSockAddr(KvAddress::kUdp, mSocket.GetLocalAddress());
        return true;
    case Step::Create:
        KvLog("Pontil: UDP socket() call fails with error ", failure.mError);
        break;
    case Step::Option:
        KvLog("Pontil: UDP setsockopt() error ", failure.mError);
        break;
    case Step::NonBlocking:
        KvLog("Pontil: UDP ioctlsocket() ", failure.mError);
        break;
    case Step::Bind:
    case Step::Listen: {
        KvString where;
        local.ToString(where);
        KvLog("Pontil: UDP bind() error ", failure.mError, " binding to ",
              where.Chars() ? where.Chars() : "");
        break;
    }
    }
    return false;
}

void KvUdpPort::Update() {
    if (!mValid || !mOpen) {
        return;
    }
    if (mSend->PendingCount() > 0) {
        Flush();
    }
    // The limit keeps a busy sender from holding the caller in this loop. Once the buffer is full,
    // further datagrams are left in the socket.
    for (int taken = 0; taken < kMaxDatagramsPerUpdate && mReceive->FreeSpace() > 0; ++taken) {
        PlatInetAddress from;
        const PlatUdpReceive got =
            mSocket.ReceiveFrom(mReceive->WritePointer(), mReceive->FreeSpace(), from, 0);
        // Other results, such as an oversized datagram, do not end the loop but still use up one
        // of its turns.
        if (got.mKind == PlatUdpReceive::Kind::Nothing || got.mKind == PlatUdpReceive::Kind::Error) {
            break;
        }
        // A datagram larger than the free space is lost whole.
        if (got.mKind == PlatUdpReceive::Kind::Datagram && OnReceived(static_cast<uint16_t>(got.mSize)) > 0) {
            // A sender is stored only for a datagram that was accepted. Storing one for a rejected
            // datagram would pair each later message with the sender before its own.
            mSources.push_back(from);
        }
    }
}

void KvUdpPort::Flush() {
    switch (mSocket.TrySendTo(mDestinationSocket, mSend->ReadPointer(), mSend->PendingCount())) {
    case PlatUdpSocket::SendResult::Sent:
        // A datagram leaves whole or not at all, so the full pending count is reported.
        OnSent(mSend->PendingCount());
        break;
    case PlatUdpSocket::SendResult::WouldBlock:
        break;
    case PlatUdpSocket::SendResult::Failed:
        // Drops the pending data but keeps the port open, so one unreachable destination does not
        // end traffic with the others.
        mSend->Reset();
        break;
    }
}

bool KvUdpPort::SendTo(const KvAddress& to, uint8_t flags, uint16_t count, const uint8_t* bytes) {
    if (!mValid || !mOpen || (mState != kKvPortConnected && mState != kKvPortReady) ||
        !mSend->CanQueue(flags, count)) {
        mStatus = kKvPortCannotSend;
        return false;
    }
    if (to.GetKind() != KvAddress::kUdp || to.GetPort() == 0) {
        mStatus = kKvPortNotUdpDestination;
        return false;
    }
    PlatInetAddress destination;
    if (!to.ToSockAddr(destination)) {
        mStatus = kKvPortBadDestination;
        return false;
    }
    mDestination = to;
    // Stored before Flush, which sends to this address both below and on a retry from Update.
    mDestinationSocket = destination;
    if (!mSend->Queue(flags, bytes, count)) {
        mStatus = kKvPortNotQueued;
        return false;
    }
    if (mSend->PendingCount() > 0) {
        Flush();
    }
    // Success means the message was queued; Flush may have left it waiting or dropped it.
    mStatus = kKvPortOk;
    return true;
}

void KvUdpPort::DiscardMessage() {
    if (!mValid || mReceive->MessageKind() != kKvMessageData) {
        return;
    }
    mReceive->PopMessage();
    // Follows the pop so that the front of mSources again belongs to the front message.
    OnMessageTaken();
}

void KvUdpPort::OnMessageTaken() {
    if (!mSources.empty()) {
        mSources.pop_front();
    }
}

const KvAddress& KvUdpPort::GetMessageSource() {
    // Ask before taking the message, as taking it drops the sender. With no data message in front,
    // the previous source is returned unchanged.
    if (mValid && mReceive->MessageKind() == kKvMessageData && !mSources.empty()) {
        mMessageSource.SetFromSockAddr(KvAddress::kUdp, mSources.front());
    }
    return mMessageSource;
}

void KvUdpPort::Close() {
    if (!mValid) {
        return;
    }
    if (mOpen) {
        ClearOpen();
    }
    mSend->Reset();
    mReceive->Reset();
    // Cleared along with the receive buffer, since senders left behind would have no messages to
    // match.
    mSources.clear();
    mSocket.Close();
    mState = kKvPortClosed;
}
