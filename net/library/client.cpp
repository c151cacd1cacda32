/*
 * Runs the client end of a session: a reliable TCP/IP link to the server and, when the server
 * allows it, a datagram link beside it. Connect starts the first link, and repeated calls to
 * Update move packets until KvWelcomePacket reaches OnWelcome. That gives the client its id, tries
 * to open the datagram link if allowed and calls OnConnected; Send refuses before the id is there.
 * When Update or Poll finds the link ended, CloseConnections calls OnDisconnected or
 * OnConnectFailed, depending on how far the session had come.
 */
#include "net/library/client.h"

#include "foundation/diagnostics/log_stream.h"
#include "net/library/control_packets.h"
#include "platform/time/time.h"

KvClient::KvClient(const KvNetProtocol& protocol, uint32_t owner) : KvEndPoint(protocol, owner) {
    if (mValid) {
        KvWelcomePacket::Register(*this);
    }
}

KvClient::~KvClient() = default;

bool KvClient::ReliableConnected() const {
    return mReliable && mReliable->HasPort() && mReliable->GetPort()->GetState() == kKvPortConnected;
}

bool KvClient::Connect(const KvAddress& address) {
    if (!mValid || IsOpen()) {
        return false;
    }
    mReliable.reset();
    if (address.IsValid() != Protocol().GetProtocolId()) {
        return false;
    }
    mReliable = std::make_unique<KvConnection>(kKvPacketServer);
    return mReliable->OpenTcp(address, ReceiveSize(), SendSize());
}

void KvClient::Close() {
    if (!IsOpen()) {
        return;
    }
    mReliable.reset();
    mUnreliable.reset();
    mLocalId = kKvClientNone;
    mUnreliableAllowed = false;
    mLastAnnounce = 0;
    mAnnounceCounter = 0;
}

void KvClient::CloseAndNotify() {
    if (IsOpen()) {
        CloseConnections(ReliableConnected() && mLocalId != kKvClientNone);
    }
}

void KvClient::CloseConnections(bool graceful) {
    // The state is emptied before the callback, so a callback that calls Connect is not refused as
    // still open. Callers must work out graceful beforehand, since the id is gone afterwards.
    mReliable.reset();
    mUnreliable.reset();
    mLocalId = kKvClientNone;
    mUnreliableAllowed = false;
    mLastAnnounce = 0;
    mAnnounceCounter = 0;
    if (graceful) {
        OnDisconnected(kKvClientServer);
    } else {
        OnConnectFailed(-1);
    }
}

bool KvClient::IsOpen() {
    if (!mValid || !mReliable || !mReliable->HasPort()) {
        return false;
    }
    const int32_t state = mReliable->GetPort()->GetState();
    return state == kKvPortConnecting || state == kKvPortConnected;
}

void KvClient::Update() {
    if (!IsOpen()) {
        return;
    }
    // Dispatching can change the port's state, so it is sampled first. A handler may also close
    // the client, hence the test of mReliable afterwards.
    const int32_t before = mReliable->HasPort() ? mReliable->GetPort()->GetState() : kKvPortCreated;
    DispatchIncoming(&mReliable, true);
    if (mReliable) {
        const int32_t now = mReliable->HasPort() ? mReliable->GetPort()->GetState() : kKvPortCreated;
        if (now != before && now == kKvPortClosed) {
            // A link closed before the welcome counts as a failed connection, after it as a
            // disconnection.
            CloseConnections(mLocalId != kKvClientNone);
            return;
        }
        if (now != before && now == kKvPortFailed) {
            CloseConnections(false);
            return;
        }
    }
    if (IsOpen() && ReliableConnected() && mLocalId != kKvClientNone && mUnreliable) {
        // The clock is read once the counter has reached kAnnounceCheckUpdates, not at each
        // update; a repeat then also needs kAnnounceSeconds since the last one.
        if (mAnnounceCounter < kAnnounceCheckUpdates) {
            ++mAnnounceCounter;
        } else {
            const auto seconds = static_cast<uint32_t>(PlatGetWallSeconds());
            // 0 is "none sent yet", whatever the clock says: the first goes at once.
            if (mLastAnnounce == 0 || seconds - mLastAnnounce >= kAnnounceSeconds) {
                SendAnnouncement();
                mLastAnnounce = seconds;
            }
            mAnnounceCounter = 0;
        }
        DispatchIncoming(&mUnreliable, true);
    }
}

void KvClient::SendAnnouncement() {
    KvAddress peer;
    if (!mReliable->GetPort()->GetPeerAddress(&peer)) {
        return;
    }
    // The maker's result can be overwritten by a later call, so it is copied. A TCP/IP peer at
    // port 4000 gives a UDP address at port 4000.
    const KvAddress server = *Protocol().MakeUdpAddressAndPortOf(peer);
    const KvDatagramAnnouncePacket announcement(mLocalId);
    mUnreliable->SendTo(server, &announcement);
}

void KvClient::Poll() {
    if (!IsOpen() || !ReliableConnected()) {
        return;
    }
    DispatchIncoming(&mReliable, false);
    if (mReliable && mReliable->HasPort() && mReliable->GetPort()->GetState() == kKvPortClosed) {
        CloseConnections(mLocalId != kKvClientNone);
    }
}

bool KvClient::Send(const KvPacket* packet, int8_t id) {
    if (!IsOpen() || !ReliableConnected() || mLocalId == kKvClientNone || id != kKvClientServer || !packet) {
        return false;
    }
    return mReliable->Send(packet);
}

bool KvClient::UsesUnreliable() const {
    return mUnreliableAllowed && KvEndPoint::UsesUnreliable();
}

bool KvClient::OnConnectFailed(int32_t) {
    return false;
}

void KvClient::OnWelcome(int8_t id, bool allowed) {
    if (mLocalId != kKvClientNone) {
        KvLog("KvClient: a second welcome from the server is ignored");
        return;
    }
    mLocalId = id;
    mUnreliableAllowed = allowed;
    mLastAnnounce = 0;
    // A full counter and a zero time make the next update with a datagram link announce at once,
    // without the usual wait.
    mAnnounceCounter = kAnnounceCheckUpdates;
    if (UsesUnreliable()) {
        OpenUnreliable();
    }
    OnConnected(kKvClientServer);
}

void KvClient::OpenUnreliable() {
    if (!UsesUnreliable()) {
        return;
    }
    mUnreliable = std::make_unique<KvConnection>(kKvPacketServer);
    bool opened = false;
    if (mReliable && mReliable->IsValid() && mReliable->HasOpenPort()) {
        const KvAddress local = *Protocol().MakeUdpAddressOf(mReliable->GetPort()->GetLocalAddress());
        opened = mUnreliable->OpenUdp(local, ReceiveSize(), SendSize());
    }
    // Having no datagram port does not end the session: the reliable link stays, and OnWelcome
    // still calls OnConnected.
    if (!opened) {
        KvLog("KvClient: Unable to create an unreliable data port, defaulting to reliable mode");
        mUnreliable.reset();
        return;
    }
    KvAddress peer;
    if (mReliable->GetPort()->GetPeerAddress(&peer)) {
        mUnreliable->SetFilter(peer);
    }
}

// Returns the end point that holds the links afterwards: the target, or this one when the move is
// refused.
KvEndPoint* KvClient::MoveTo(KvEndPoint* target) {
    auto* client = dynamic_cast<KvClient*>(target);
    if (!client || client == this || !client->IsValid()) {
        return this;
    }
    BeginMove();
    client->BeginReceive();
    CopySettingsTo(*client);
    client->mReliable = std::move(mReliable);
    client->mUnreliable = std::move(mUnreliable);
    client->mLocalId = mLocalId;
    client->mUnreliableAllowed = mUnreliableAllowed;
    client->mLastAnnounce = mLastAnnounce;
    client->mAnnounceCounter = mAnnounceCounter;
    // Moving empties the two pointers, but the plain fields keep their values and would leave this
    // client looking welcomed.
    mLocalId = kKvClientNone;
    mUnreliableAllowed = false;
    mLastAnnounce = 0;
    mAnnounceCounter = 0;
    OnMovedTo(client);
    // The target did not get the welcome itself, so it is told here. A link still waiting for one
    // gets OnConnected later, through OnWelcome.
    if (client->IsOpen() && client->ReliableConnected() && client->mLocalId != kKvClientNone) {
        client->OnConnected(kKvClientServer);
    }
    client->EndReceive();
    EndMove();
    return client;
}

void KvWelcomePacket::Handle(KvPacketDispatcher* receiver) {
    // The cast is unchecked and needs a KvClient as receiver, so this packet may be registered
    // with clients alone, as the constructor does.
    static_cast<KvClient*>(receiver)->OnWelcome(mClientId, mDatagramsAllowed != 0);
}
