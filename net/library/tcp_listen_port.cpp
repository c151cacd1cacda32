/*
 * Listens on one TCP address and passes accepted connections on one at a time. The constructor
 * opens the listener, Update moves a new connection into mAccepted and sets mPending, and Accept
 * turns that socket into a KvTcpPort and frees the slot. Until Accept has run, Update takes
 * nothing more.
 */
#include "net/library/tcp_listen_port.h"

#include <new>

#include "foundation/diagnostics/log_stream.h"

KvTcpListenPort::KvTcpListenPort(const KvAddress& local) {
    if (Open(local)) {
        mValid = true;
        mState = kKvPortReady;
    }
}

bool KvTcpListenPort::Open(const KvAddress& local) {
    using Step = PlatSocketFailure::Step;
    if (local.GetKind() != KvAddress::kTcpIp) {
        return false;
    }
    PlatInetAddress bind;
    if (!local.ToSockAddr(bind)) {
        KvLog("Pontil: TCP/IP listening port illegal local address");
        return false;
    }
    const PlatSocketFailure failure = mListener.OpenListening(bind, kBacklog);
    switch (failure.mStep) {
    case Step::None:
        // The address is read back from the socket because a request for port 0 gets its real port
        // only when it is bound.
        mLocal.SetFromSockAddr(KvAddress::kTcpIp, mListener.GetLocalAddress());
        return true;
    case Step::Create:
        KvLog("Pontil: TCP/IP listening port socket() call fails with error ", failure.mError);
        break;
    case Step::Option:
    case Step::NonBlocking:
        KvLog("Pontil: TCP/IP listening port ioctlsocket() ", failure.mError);
        break;
    case Step::Bind:
        KvLog("Pontil: TCP/IP listening port bind() error ", failure.mError);
        break;
    case Step::Listen:
        KvLog("Pontil: TCP/IP listening port listen() error ", failure.mError);
        break;
    }
    return false;
}

void KvTcpListenPort::Update() {
    // Accepting again while a connection is held would overwrite mAccepted and lose that
    // connection.
    if (!mValid || mPending) {
        return;
    }
    if (mListener.Accept(mAccepted, 0) == PlatTcpResult::Done) {
        mPending = true;
    }
}

bool KvTcpListenPort::Accept(std::unique_ptr<KvTcpPort>* out, uint16_t receiveSize, uint16_t sendSize) {
    if (!out) {
        mStatus = kKvPortMissingArgument;
        return false;
    }
    if (!mPending || !mAccepted.IsOpen()) {
        mStatus = kKvPortNothingToAccept;
        return false;
    }
    std::unique_ptr<KvTcpPort> port(new (std::nothrow)
                                        KvTcpPort(std::move(mAccepted), receiveSize, sendSize));
    // On a null allocation the constructor has not run, so mAccepted still holds the socket and
    // mPending stays set for another try.
    if (!port) {
        mStatus = kKvPortNoMemory;
        return false;
    }
    mPending = false;
    if (!port->IsValid()) {
        // Its socket went with it; the next update accepts the next connection.
        mStatus = kKvPortAcceptFailed;
        return false;
    }
    *out = std::move(port);
    mStatus = kKvPortOk;
    return true;
}
