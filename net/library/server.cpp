/*
 * Turns accepted streams into numbered client slots and moves packets between them and the
 * handlers. Start has to come before StartListening, which does nothing on a server not yet
 * started. From then on Update drives the work: Accept seats one waiting stream or hands one new
 * one to TakeStream, LookForInput marks the ports that have bytes, and DispatchIncoming runs over
 * the slots in use. IsOpen rests on the client count, so code that empties a slot must keep the
 * two in step.
 */
#include "net/library/server.h"

#include <algorithm>
#include <sstream>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/diagnostics/peer_log.h"
#include "net/library/control_packets.h"
#include "platform/time/time.h"

KvServer::KvServer(const KvNetProtocol& protocol, uint32_t owner) : KvEndPoint(protocol, owner) {
    if (mValid && UsesUnreliable()) {
        KvDatagramAnnouncePacket::Register(*this);
    }
}

KvServer::~KvServer() = default;

// GetMaxClients is virtual and an override may answer more than the array holds, so the smaller
// bound wins: 60 gives 48, 10 gives 10.
int32_t KvServer::SlotLimit() const {
    const int32_t limit = GetMaxClients();
    return limit < kMaxSlots ? limit : kMaxSlots;
}

KvServer::Slot* KvServer::ConnectedSlot(int8_t id) {
    return const_cast<Slot*>(static_cast<const KvServer*>(this)->ConnectedSlot(id));
}

const KvServer::Slot* KvServer::ConnectedSlot(int8_t id) const {
    // Ids start at 1 and indices at 0, so id 48 reads index 47. Zero and negative ids stop here,
    // before the cast to size_t would make them huge.
    if (id < 1 || id > SlotLimit()) {
        return nullptr;
    }
    const Slot& slot = mClients[static_cast<size_t>(id - 1)];
    if (!slot.mInUse || !slot.mConnection || !slot.mConnection->HasOpenPort() ||
        slot.mConnection->GetPort()->GetState() != kKvPortConnected) {
        return nullptr;
    }
    return &slot;
}

bool KvServer::Start(const KvAddress& address) {
    // A second Start is refused until Close or a move clears mStarted, and so is an address whose
    // IsValid does not answer this protocol's id.
    if (!mValid || mStarted || address.IsValid() != Protocol().GetProtocolId()) {
        return false;
    }
    mAddress = address;
    if (UsesUnreliable()) {
        const KvAddress datagrams = *Protocol().MakeUdpAddressAndPortOf(address);
        // Any free port: the stream listens on the one the datagrams took, since a client sends
        // its datagrams to its stream's port. A free datagram port can be a stream port another
        // socket holds, so the stream port is tried at once and another pair taken if it is held.
        constexpr int kFreePortAttempts = 8;
        for (int attempt = 0; attempt < kFreePortAttempts; ++attempt) {
            mUnreliable = std::make_unique<KvConnection>(kKvPacketDatagram);
            if (!mUnreliable->OpenUdp(datagrams, ReceiveSize(), SendSize()) || !mUnreliable->IsValid()) {
                mUnreliable.reset();
                return false;
            }
            if (address.GetPort() != 0) {
                break;
            }
            const char* host = address.GetHostText();
            // Host and kind stay, the port is the one the datagrams got: asked for 0 and given
            // 5000, the stream address carries 5000.
            mAddress.Set(address.GetKind(), host ? host : "",
                         mUnreliable->GetPort()->GetLocalAddress().GetPort());
            // This listen port lives only for the test; StartListening later builds the lasting
            // one from the same mAddress.
            if (KvTcpListenPort(mAddress).IsValid()) {
                break;
            }
        }
    }
    mStarted = true;
    return true;
}

void KvServer::StartListening() {
    if (!mValid || !mStarted || mListenPort) {
        return;
    }
    mListenPort = std::make_unique<KvTcpListenPort>(mAddress);
    if (!mListenPort->IsValid()) {
        mListenPort.reset();
    }
}

void KvServer::StopListening() {
    mListenPort.reset();
    mWaiting.clear();
}

KvAddress KvServer::GetListenAddress() const {
    return mListenPort ? mListenPort->GetLocalAddress() : KvAddress();
}

// Calls no hook, so callers that owe OnDisconnected call it first. Clearing twice does no harm:
// the second time mInUse is false and the count stays.
void KvServer::ClearSlot(Slot& slot) {
    // Every slot in use leaves the count as it is cleared, whatever became of its port: the
    // count is what IsOpen trusts.
    if (slot.mInUse && mClientCount > 0) {
        --mClientCount;
    }
    slot.mConnection.reset();
    slot.mDatagramAddress.Clear();
    slot.mInUse = false;
    slot.mHasDatagramAddress = false;
}

void KvServer::DisconnectClient(int8_t id) {
    if (id < 1 || id > GetMaxClients() || id > kMaxSlots) {
        return;
    }
    Slot& slot = mClients[static_cast<size_t>(id - 1)];
    // The hook runs while the slot is still filled, so a handler can look at it before ClearSlot
    // empties it.
    if (IsOpen() && ConnectedSlot(id)) {
        slot.mConnection->Close();
        OnDisconnected(id);
    }
    ClearSlot(slot);
}

int8_t KvServer::AcceptPort(std::unique_ptr<KvDataPort> port) {
    if (!port) {
        return 0;
    }
    int32_t free = -1;
    for (int32_t i = 0; i < SlotLimit(); ++i) {
        if (!mClients[static_cast<size_t>(i)].mInUse) {
            free = i;
            break;
        }
    }
    if (free < 0) {
        port->Close();
        return 0;
    }
    const auto id = static_cast<int8_t>(free + 1);
    auto connection = std::make_unique<KvConnection>(std::move(port), static_cast<uint8_t>(id));
    if (!connection->IsValid()) {
        return 0;
    }
    Slot& slot = mClients[static_cast<size_t>(free)];
    slot.mConnection = std::move(connection);
    slot.mDatagramAddress.Clear();
    slot.mInUse = true;
    slot.mHasDatagramAddress = false;
    // Sent before OnConnected, so that what a handler sends to the new client follows the packet
    // that tells it its id.
    const KvWelcomePacket welcome(id, UsesUnreliable());
    slot.mConnection->Send(&welcome);
    ++mClientCount;
    OnConnected(id);
    return id;
}

bool KvServer::MayTakeFrom(const std::string&) const {
    return true;
}

void KvServer::TakeStream(std::unique_ptr<KvDataPort> port) {
    if (!port) {
        return;
    }
    KvAddress peer;
    port->GetPeerAddress(&peer);
    std::string host = KvPeerHost(peer);
    const KvPeerLogScope lines(host);
    if (MayTakeFrom(host)) {
        AcceptPort(std::move(port));
        return;
    }
    const auto own = static_cast<size_t>(
        std::count_if(mWaiting.begin(), mWaiting.end(), [&](const Waiting& w) { return w.mHost == host; }));
    // With 4 of its own in line a host gets no fifth, and with 16 in all nobody gets in, so one
    // host alone cannot fill the line.
    if (mWaiting.size() >= kMaxWaiting || own >= kMaxWaitingPerHost) {
        KvLog("KvServer: ", host, " already has ", own, " streams waiting among ", mWaiting.size(),
              "; its new stream is closed");
        port->Close();
        return;
    }
    // Added at the end with the current time, which keeps the line in order of age; ExpireWaiting
    // relies on that.
    mWaiting.push_back({std::move(port), std::move(host), PlatGetMilliseconds()});
}

bool KvServer::TakeWaiting() {
    for (auto it = mWaiting.begin(); it != mWaiting.end(); ++it) {
        if (MayTakeFrom(it->mHost)) {
            std::unique_ptr<KvDataPort> port = std::move(it->mPort);
            const KvPeerLogScope lines(it->mHost);
            // The port was moved out because erase destroys the entry, and the entry goes before
            // AcceptPort because its OnConnected hook might change the line and leave the iterator
            // stale.
            mWaiting.erase(it);
            AcceptPort(std::move(port));
            return true;
        }
    }
    return false;
}

void KvServer::ExpireWaiting() {
    const uint32_t now = PlatGetMilliseconds();
    // The oldest stands in front, so the loop can stop at the first that is young enough. Unsigned
    // subtraction survives the wrap of the counter: in line since 4294967000, now 704, gives 1000
    // ms. Exactly 20000 ms still waits.
    while (!mWaiting.empty() && now - mWaiting.front().mSinceMs > kMaxWaitMs) {
        const KvPeerLogScope lines(mWaiting.front().mHost);
        KvLog("KvServer: a stream from ", mWaiting.front().mHost, " waited ", kMaxWaitMs / 1000,
              " s for its turn and is closed");
        mWaiting.front().mPort->Close();
        mWaiting.pop_front();
    }
}

void KvServer::Accept() {
    // Ahead of the pause test, so that streams in line run out of time even while accepting is
    // paused.
    ExpireWaiting();
    if (mAcceptPaused || !mValid || !mStarted || !mListenPort || !mListenPort->IsValid()) {
        return;
    }
    // One stream per update: a waiting one whose turn came before a new one.
    if (TakeWaiting() || !mListenPort->IsPending()) {
        return;
    }
    std::unique_ptr<KvTcpPort> port;
    const uint16_t size = mUseBufferSizes && mBufferSize > 0 ? mBufferSize : KvConnection::kDefaultBufferSize;
    if (!mListenPort->Accept(&port, size, size)) {
        return;
    }
    TakeStream(std::move(port));
}

// Calls no OnDisconnected, unlike DisconnectClient. mValid stays as it is, so the server can be
// started again.
void KvServer::Close() {
    if (!mValid) {
        return;
    }
    mListenPort.reset();
    mWaiting.clear();
    mAddress.Clear();
    mStarted = false;
    mUnreliable.reset();
    for (Slot& slot : mClients) {
        if (slot.mInUse) {
            ClearSlot(slot);
        }
    }
    mClientCount = 0;
    mNextSlot = 0;
}

bool KvServer::IsOpen() {
    return mValid && ((mStarted && mListenPort) || mClientCount != 0);
}

void KvServer::Update() {
    if (!IsOpen()) {
        return;
    }
    // One connection per update: a burst of connects cannot hold the frame.
    if (mValid && mStarted && mListenPort) {
        mListenPort->Update();
        Accept();
    }
    LookForInput();
    // Copied, since a handler that closes the server sets mNextSlot to 0 in the middle of the
    // pass.
    const int32_t start = mNextSlot;
    int32_t firstMet = -1;
    for (int32_t step = 0; step < kMaxSlots && IsOpen(); ++step) {
        const int32_t index = (start + step) % kMaxSlots;
        Slot& slot = mClients[static_cast<size_t>(index)];
        if (!slot.mInUse) {
            continue;
        }
        // The first other slot in use met on the way starts the next pass, so the lead goes round.
        // With indices 2 and 6 in use and a start of 0, the following starts are 2, 6, 2.
        if (firstMet < 0 && step != 0) {
            firstMet = index;
        }
        const KvPeerLogScope lines(slot.mConnection ? slot.mConnection->GetPeerHost()
                                                    : std::string("an unknown peer"));
        DispatchIncoming(&slot.mConnection, true);
        // A handler may have disconnected the client or closed the server.
        if (slot.mInUse && (!slot.mConnection || !slot.mConnection->HasOpenPort() ||
                            slot.mConnection->GetPort()->GetState() == kKvPortClosed)) {
            OnDisconnected(static_cast<int8_t>(index + 1));
            ClearSlot(slot);
        }
    }
    if (IsOpen() && firstMet >= 0) {
        mNextSlot = static_cast<uint16_t>(firstMet);
    }
    if (UsesUnreliable()) {
        DispatchIncoming(&mUnreliable, true);
    }
}

// Like Update, but it accepts nothing, passes false to DispatchIncoming and leaves the rotation
// alone, so a Poll in between does not change whose turn comes next.
void KvServer::Poll() {
    if (!IsOpen()) {
        return;
    }
    LookForInput();
    for (int32_t step = 0; step < kMaxSlots; ++step) {
        const int32_t index = (mNextSlot + step) % kMaxSlots;
        Slot& slot = mClients[static_cast<size_t>(index)];
        if (!slot.mInUse) {
            continue;
        }
        const KvPeerLogScope lines(slot.mConnection ? slot.mConnection->GetPeerHost()
                                                    : std::string("an unknown peer"));
        DispatchIncoming(&slot.mConnection, false);
        if (slot.mInUse && (!slot.mConnection || !slot.mConnection->HasOpenPort() ||
                            slot.mConnection->GetPort()->GetState() == kKvPortClosed)) {
            OnDisconnected(static_cast<int8_t>(index + 1));
            ClearSlot(slot);
        }
    }
    if (UsesUnreliable()) {
        DispatchIncoming(&mUnreliable, false);
    }
}

void KvServer::LookForInput() {
    std::array<const PlatTcpSocket*, kMaxSlots> sockets{};
    std::array<KvDataPort*, kMaxSlots> ports{};
    size_t count = 0;
    for (Slot& slot : mClients) {
        // Ports without a stream socket are left out and the rest packed from the front, so socket
        // and port share an index: slots 0 and 5 land at 0 and 1 with a count of 2.
        KvDataPort* port = slot.mInUse && slot.mConnection ? slot.mConnection->GetPort() : nullptr;
        const PlatTcpSocket* socket = port ? port->GetStreamSocket() : nullptr;
        if (socket) {
            sockets[count] = socket;
            ports[count] = port;
            ++count;
        }
    }
    std::array<bool, kMaxSlots> readable{};
    PlatTcpSocket::LookReadable(sockets.data(), count, readable.data());
    for (size_t i = 0; i < count; ++i) {
        ports[i]->SetReadable(readable[i]);
    }
}

void KvServer::SetClientDatagramAddress(int8_t id, const KvAddress& address) {
    Slot* slot = IsOpen() ? ConnectedSlot(id) : nullptr;
    if (!slot || !UsesUnreliable() || address.IsValid() != Protocol().GetProtocolId()) {
        return;
    }
    KvAddress peer;
    // The packet names its own client id, so its source counts only when it shares a host with the
    // peer of that client's stream. Otherwise a mistaken id could redirect another client's
    // datagrams.
    if (!slot->mConnection->GetPort()->GetPeerAddress(&peer) || !KvAddress::SameHost(peer, address)) {
        return;
    }
    slot->mDatagramAddress = address;
    slot->mHasDatagramAddress = true;
}

bool KvServer::SendTo(const KvPacket* packet, int8_t id, bool unreliable) {
    if (!packet) {
        return false;
    }
    Slot* slot = IsOpen() ? ConnectedSlot(id) : nullptr;
    if (!slot) {
        return id == kKvClientHost;
    }
    // Until the client has announced its address the packet goes over its stream, so callers need
    // not ask which way is open.
    if (unreliable && UsesUnreliable() && slot->mHasDatagramAddress && mUnreliable) {
        return mUnreliable->SendTo(slot->mDatagramAddress, packet);
    }
    return slot->mConnection->Send(packet);
}

bool KvServer::Send(const KvPacket* packet, int8_t id) {
    return SendTo(packet, id, false);
}

bool KvServer::SendUnreliable(const KvPacket* packet, int8_t id) {
    return SendTo(packet, id, true);
}

bool KvServer::SendToSet(const KvPacket* packet, const KvClientIdSet& ids) {
    if (!IsOpen() || !packet) {
        return false;
    }
    bool all = true;
    for (auto it = ids.Begin(); !it.IsNull(); ++it) {
        // Send stands left of the && so that it runs after a failure as well; the other way round
        // the first failure would skip the rest.
        all = Send(packet, *it) && all;
    }
    return all;
}

bool KvServer::SendToSetUnreliable(const KvPacket* packet, const KvClientIdSet& ids) {
    if (!IsOpen() || !packet) {
        return false;
    }
    bool all = true;
    for (auto it = ids.Begin(); !it.IsNull(); ++it) {
        all = SendUnreliable(packet, *it) && all;
    }
    return all;
}

std::string KvServer::GetClientText(int8_t id) const {
    // IsOpen is not const, so its test is written out here.
    const Slot* slot =
        mValid && ((mStarted && mListenPort) || mClientCount != 0) ? ConnectedSlot(id) : nullptr;
    if (!slot) {
        return "Non-Client ID";
    }
    std::ostringstream text;
    text << *slot->mConnection;
    return text.str();
}

KvEndPoint* KvServer::MoveTo(KvEndPoint* target) {
    auto* server = dynamic_cast<KvServer*>(target);
    if (!server || server == this || !server->IsValid()) {
        return this;
    }
    BeginMove();
    server->BeginReceive();
    CopySettingsTo(*server);
    server->mAddress = mAddress;
    mAddress.Clear();
    server->mListenPort = std::move(mListenPort);
    server->mWaiting = std::move(mWaiting);
    mWaiting.clear();
    server->mStarted = mStarted;
    mStarted = false;
    server->mUnreliable = std::move(mUnreliable);
    OnMovedTo(server);
    // Counted afresh as slots arrive. Indices do not change, so a client keeps its id, and each is
    // counted before its OnConnected runs on the target.
    server->mClientCount = 0;
    server->mNextSlot = mNextSlot;
    for (int32_t i = 0; i < kMaxSlots; ++i) {
        Slot& from = mClients[static_cast<size_t>(i)];
        Slot& to = server->mClients[static_cast<size_t>(i)];
        to.mInUse = from.mInUse;
        to.mConnection = std::move(from.mConnection);
        to.mDatagramAddress = from.mDatagramAddress;
        to.mHasDatagramAddress = from.mHasDatagramAddress;
        const bool inUse = from.mInUse;
        from.mInUse = false;
        from.mDatagramAddress.Clear();
        from.mHasDatagramAddress = false;
        if (inUse) {
            ++server->mClientCount;
            server->OnConnected(static_cast<int8_t>(i + 1));
        }
    }
    mClientCount = 0;
    server->EndReceive();
    EndMove();
    return server;
}

void KvDatagramAnnouncePacket::Handle(KvPacketDispatcher* receiver) {
    // The cast is unchecked, so the dispatcher must be an end point, as it is when KvServer
    // registers the packet with itself.
    if (mSource) {
        static_cast<KvEndPoint*>(receiver)->SetClientDatagramAddress(mClientId, *mSource);
    }
}
