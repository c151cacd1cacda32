/*
 * Moves framed messages between a pair of buffers and one TCP socket, and ends the connection when
 * it fails or falls silent. A port either starts connecting in its constructor and polls from
 * Update until that completes, or starts connected around an accepted socket. Send only queues;
 * Update flushes, then reads, then runs CheckLiveness, which judges silence by the times OnSent
 * and OnReceived stamp.
 */
#include "net/library/tcp_port.h"

#include "foundation/diagnostics/log_stream.h"
#include "platform/time/time.h"

void KvStreamPortBase::SetOpen() {
    KvDataPort::SetOpen();
    mUpdateCounter = 0;
    mCheckTime = PlatGetWallSeconds();
    // Both times start at the opening moment, so the keep-alive delay and the silence limit count
    // from there and not from zero.
    mSendTime = mCheckTime;
    mReceiveTime = mCheckTime;
}

void KvStreamPortBase::OnSent(uint16_t count) {
    // Stamps the last clock reading instead of reading the clock again, so the time can lag by up
    // to 30 updates.
    mSendTime = mCheckTime;
    KvDataPort::OnSent(count);
}

uint16_t KvStreamPortBase::OnReceived(uint16_t count) {
    mReceiveTime = mCheckTime;
    return KvDataPort::OnReceived(count);
}

void KvStreamPortBase::CheckLiveness() {
    if (!mValid || !mOpen) {
        return;
    }
    bool readClock = false;
    bool jumped = false;
    if (mUpdateCounter < kClockReadInterval) {
        ++mUpdateCounter;
    } else {
        mUpdateCounter = 0;
        readClock = true;
        const int64_t now = PlatGetWallSeconds();
        // With mCheckTime at 1000, a reading of 1010 is an ordinary step, while 1011 or 999 counts
        // as a jump. Quiet time gathered before a jump is dropped, because both times move to now.
        if (now > mCheckTime + kJumpSeconds || now < mCheckTime) {
            jumped = true;
            mSendTime = now;
            mReceiveTime = now;
        }
        mCheckTime = now;
        // One quiet direction is enough to close. With the last receive at 1000, a reading of 1300
        // keeps the port and 1301 closes it, even if keep-alives are still being sent.
        if (mCheckTime > mSendTime + kSilenceSeconds || mCheckTime > mReceiveTime + kSilenceSeconds) {
            Close();
            return;
        }
    }
    // A stream that can no longer be read is closed at once, not at the next clock reading.
    if (mReceive->HasError()) {
        KvString from;
        GetMessageSource().ToString(from);
        KvLog("Pontil: the stream from ", from.Chars() ? from.Chars() : "", " does not frame, closed");
        Close();
        return;
    }
    // Queued data will refresh the send time itself, so a keep-alive is added only to an empty
    // send buffer. After a jump one is queued at once, since mSendTime was just moved to now and
    // would otherwise put it off.
    if (readClock && (jumped || mCheckTime > mSendTime + kKeepAliveSeconds) && mOpen && mSend->IsEmpty() &&
        (mState == kKvPortConnected || mState == kKvPortReady) && mSend->CanQueue(kKvFrameKeepAlive, 0)) {
        Send(kKvFrameKeepAlive, 0, nullptr);
    }
    // On every update, so a data message behind a keep-alive is read in the next frame rather than
    // up to 30 updates later.
    while (mReceive->MessageKind() == kKvMessageKeepAlive) {
        mReceive->PopMessage();
    }
}

KvTcpPort::KvTcpPort(const KvAddress& peer, uint16_t receiveSize, uint16_t sendSize)
    : KvStreamPortBase(std::make_unique<KvTcpReceiveBuffer>(receiveSize),
                       std::make_unique<KvSendBuffer>(sendSize)),
      mPeer(peer) {
    // The tests run in order, so no socket is opened for an unusable peer or bad buffers. A port
    // that returns here keeps mValid false, which makes Update, Send and Close do nothing.
    if (mPeer.GetKind() != KvAddress::kTcpIp || mPeer.GetPort() == 0 || !BuffersValid() || !Open()) {
        return;
    }
    mValid = true;
    mState = kKvPortConnecting;
    // Must come before Connect, which clears the open flag when the first attempt fails; the other
    // order would open a failed port again.
    SetOpen();
    Connect();
}

KvTcpPort::KvTcpPort(PlatTcpSocket&& accepted, uint16_t receiveSize, uint16_t sendSize)
    : KvStreamPortBase(std::make_unique<KvTcpReceiveBuffer>(receiveSize),
                       std::make_unique<KvSendBuffer>(sendSize)) {
    // Moving into a local empties the caller's socket even when the checks below reject the
    // connection, so the socket ends with this constructor.
    PlatTcpSocket socket(std::move(accepted));
    const PlatInetAddress peer = socket.GetPeerAddress();
    if (!BuffersValid() || !socket.IsOpen() || peer.mPort == 0) {
        return;
    }
    mSocket = std::move(socket);
    mLocal.SetFromSockAddr(KvAddress::kTcpIp, mSocket.GetLocalAddress());
    mPeer.SetFromSockAddr(KvAddress::kTcpIp, peer);
    mValid = true;
    mState = kKvPortConnected;
    SetOpen();
}

bool KvTcpPort::Open() {
    using Step = PlatSocketFailure::Step;
    const PlatSocketFailure failure = mSocket.OpenBound(PlatInetAddress{0, 0});
    switch (failure.mStep) {
    case Step::None:
        return true;
    case Step::Create:
        KvLog("Pontil: TCP/IP socket() call fails with error ", failure.mError);
        break;
    case Step::Option:
        KvLog("Pontil: TCP/IP setsockopt() error ", failure.mError);
        break;
    case Step::NonBlocking:
        KvLog("Pontil: TCP/IP ioctlsocket() error ", failure.mError);
        break;
    case Step::Bind:
    case Step::Listen:
        KvLog("Pontil: TCP/IP bind() error ", failure.mError);
        break;
    }
    return false;
}

void KvTcpPort::Connect() {
    PlatInetAddress to;
    // Starts as an error so that a peer address that cannot be converted takes the failure branch
    // below.
    PlatTcpResult result = PlatTcpResult::Error;
    if (mPeer.ToSockAddrCaching(to)) {
        // The first call starts the attempt and later ones only check on it, so one socket never
        // starts two connects.
        result = mConnectStarted ? mSocket.CheckConnect(0) : mSocket.StartConnect(to);
        mConnectStarted = true;
    }
    if (result == PlatTcpResult::Connected) {
        mLocal.SetFromSockAddr(KvAddress::kTcpIp, mSocket.GetLocalAddress());
        mState = kKvPortConnected;
    } else if (result != PlatTcpResult::InProgress) {
        ClearOpen();
        mSocket.Close();
        mState = kKvPortFailed;
    }
}

void KvTcpPort::Update() {
    if (!mValid || !mOpen) {
        return;
    }
    if (mState == kKvPortConnecting) {
        // The update that completes the connection moves no data; flushing and reading begin with
        // the next one.
        Connect();
    } else if (mState == kKvPortConnected) {
        if (mSend->PendingCount() > 0) {
            Flush();
        }
        // Flush may have closed the port, so mOpen is tested again. With a full receive buffer,
        // incoming bytes wait in the socket until messages are taken.
        if (mOpen && mReceive->FreeSpace() > 0 && !mNothingToRead) {
            Receive();
        }
    }
    // The hint holds for one update only; left set, it would stop all later reads.
    mNothingToRead = false;
    // Runs while connecting too, so an attempt that stays in progress past the silence limit is
    // closed.
    CheckLiveness();
}

const PlatTcpSocket* KvTcpPort::GetStreamSocket() const {
    return mValid && mOpen && mState == kKvPortConnected ? &mSocket : nullptr;
}

void KvTcpPort::Flush() {
    const PlatTcpTransfer sent = mSocket.Send(mSend->ReadPointer(), mSend->PendingCount());
    if (sent.mResult == PlatTcpResult::Done) {
        if (sent.mBytes > 0) {
            // The socket may take fewer bytes than were offered, so only the number it took is
            // reported.
            OnSent(static_cast<uint16_t>(sent.mBytes));
        }
    } else if (sent.mResult != PlatTcpResult::WouldBlock) {
        Close();
    }
}

void KvTcpPort::Receive() {
    const PlatTcpTransfer got = mSocket.Receive(mReceive->WritePointer(), mReceive->FreeSpace(), 0);
    // Done with zero bytes means the peer has ended its stream, and that falls through to Close.
    if (got.mResult == PlatTcpResult::Done && got.mBytes > 0) {
        OnReceived(static_cast<uint16_t>(got.mBytes));
    } else if (got.mResult != PlatTcpResult::WouldBlock) {
        Close();
    }
}

void KvTcpPort::Close() {
    if (!mValid) {
        return;
    }
    if (mOpen) {
        ClearOpen();
    }
    // Messages still queued are dropped here, not flushed first.
    mSend->Reset();
    mReceive->Reset();
    mSocket.Close();
    mState = kKvPortClosed;
}

bool KvTcpPort::Send(uint8_t flags, uint16_t count, const uint8_t* bytes) {
    if (!mValid || !mOpen || (mState != kKvPortConnected && mState != kKvPortReady) ||
        !mSend->CanQueue(flags, count)) {
        mStatus = kKvPortCannotSend;
        return false;
    }
    if (!mSend->Queue(flags, bytes, count)) {
        mStatus = kKvPortNotQueued;
        return false;
    }
    mStatus = kKvPortOk;
    return true;
}

bool KvTcpPort::GetPeerAddress(KvAddress* out) const {
    if (!mValid || !out) {
        return false;
    }
    *out = mPeer;
    return true;
}
