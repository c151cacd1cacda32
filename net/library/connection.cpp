/*
 * Moves packets between callers and one KvDataPort through two rings. Send and SendTo serialise a
 * packet into the outgoing ring, Update shifts what fits into the port and then gathers arrived
 * payloads into the incoming ring, and Receive takes them out again. A ring is a first index plus
 * a count, so a record becomes part of it when the count rises, after the step that fills it has
 * succeeded. Nothing reaches the port or is collected from it unless Update is called repeatedly.
 * Records handed back through Recycle are refilled before new ones are made.
 */
#include "net/library/connection.h"

#include <ostream>

#include "foundation/diagnostics/log_stream.h"
#include "net/library/packet.h"
#include "net/library/tcp_port.h"
#include "net/library/udp_port.h"

KvConnection::KvConnection(uint8_t kind) : mKind(kind), mInputAllowed(kind != kKvPacketNoInput) {}

KvConnection::KvConnection(std::unique_ptr<KvDataPort> port, uint8_t kind) : KvConnection(kind) {
    mPort = std::move(port);
}

KvConnection::KvConnection(const KvAddress& address, uint8_t kind)
    : KvConnection(address, kDefaultBufferSize, kDefaultBufferSize, kind) {}

// Open's result is not kept and mStatus stays kKvConnectionOk here, so HasPort is what tells the
// caller whether the port opened.
KvConnection::KvConnection(const KvAddress& address, uint16_t receiveSize, uint16_t sendSize, uint8_t kind)
    : KvConnection(kind) {
    Open(address, receiveSize, sendSize);
}

KvConnection::~KvConnection() {
    if (IsValid()) {
        Close();
    }
}

// Having no port counts as valid, which lets an empty connection be opened later; the invalid case
// is a port object that reports itself invalid.
bool KvConnection::IsValid() const {
    return !mPort || mPort->IsValid();
}

// Drops the current port before trying the new one, so a failed open leaves no port at all. The
// queues and mStatus are left as they are; OpenKind is the caller that deals with both.
bool KvConnection::Open(const KvAddress& address, uint16_t receiveSize, uint16_t sendSize) {
    if (!IsValid()) {
        return false;
    }
    mPort.reset();
    std::unique_ptr<KvDataPort> port;
    if (address.GetKind() == KvAddress::kTcpIp) {
        port = std::make_unique<KvTcpPort>(address, receiveSize, sendSize);
    } else if (address.GetKind() == KvAddress::kUdp) {
        port = std::make_unique<KvUdpPort>(address, receiveSize, sendSize);
    }
    // A port is adopted once it is valid and open; otherwise the local pointer destroys it and
    // mPort stays null.
    if (port && port->IsValid() && port->IsOpen()) {
        mPort = std::move(port);
    }
    return mPort != nullptr;
}

bool KvConnection::OpenKind(int32_t kind, const KvAddress& address, uint16_t receiveSize, uint16_t sendSize) {
    if (!IsValid()) {
        return false;
    }
    if (address.GetKind() != kind) {
        mStatus = kKvConnectionWrongAddress;
        return false;
    }
    // Close also empties both queues, so packets written for the old peer cannot go out to the new
    // one.
    if (mPort) {
        Close();
    }
    const bool opened = Open(address, receiveSize, sendSize);
    mStatus = opened ? kKvConnectionOk : kKvConnectionOpenFailed;
    return opened;
}

bool KvConnection::OpenTcp(const KvAddress& address, uint16_t receiveSize, uint16_t sendSize) {
    return OpenKind(KvAddress::kTcpIp, address, receiveSize, sendSize);
}

bool KvConnection::OpenUdp(const KvAddress& address, uint16_t receiveSize, uint16_t sendSize) {
    return OpenKind(KvAddress::kUdp, address, receiveSize, sendSize);
}

void KvConnection::SetFilter(const KvAddress& address) {
    mFilterOn = true;
    mFilter = address;
}

bool KvConnection::Send(const KvPacket* packet) {
    return Queue(packet, nullptr);
}

bool KvConnection::SendTo(const KvAddress& to, const KvPacket* packet) {
    return Queue(packet, &to);
}

// Called when the ring is full. Unrolls it so the oldest record lands at index 0: with 16 records
// and the first at 10, old 10 to 15 become 0 to 5 and old 0 to 9 become 6 to 15. Keeping the old
// indices would break the order, since the modulus changes with the size.
void KvConnection::GrowOutgoing() {
    std::vector<Outgoing> grown(mOutgoing.empty() ? kFirstOutgoingRecords : mOutgoing.size() * 2);
    for (size_t i = 0; i < mOutgoingCount; ++i) {
        grown[i] = mOutgoing[(mOutgoingFirst + i) % mOutgoing.size()];
    }
    mOutgoing.swap(grown);
    mOutgoingFirst = 0;
}

// Shared by Send and SendTo; a null destination means a stream. Each early return leaves
// mOutgoingCount unchanged, so a refused packet leaves no trace except in the status and sometimes
// a log line.
bool KvConnection::Queue(const KvPacket* packet, const KvAddress* destination) {
    if (!IsValid()) {
        mStatus = kKvConnectionNoPort;
        return false;
    }
    if (!mOutputAllowed) {
        mStatus = kKvConnectionNotOffered;
        return false;
    }
    if (!packet) {
        mStatus = kKvConnectionNoPacket;
        return false;
    }
    if (!mPort) {
        mStatus = kKvConnectionNoPort;
        return false;
    }
    if (mPort->IsDatagram() != (destination != nullptr)) {
        mStatus = kKvConnectionNotOffered;
        return false;
    }
    // Must come before the index below is computed: the ring starts with no records, and the
    // modulo would then divide by zero.
    if (mOutgoingCount == mOutgoing.size()) {
        GrowOutgoing();
    }
    // Written straight into the ring's next record, which is only counted in once it passed.
    Outgoing& next = mOutgoing[(mOutgoingFirst + mOutgoingCount) % mOutgoing.size()];
    if (!packet->Write(next.mBytes)) {
        KvLog("KvConnection::Send: Unable to convert message to KvCommBuffer");
        mStatus = kKvConnectionNoPacket;
        return false;
    }
    const uint16_t length = next.mBytes.Length();
    // It would wait at the head of the queue for ever, and everything behind it with it.
    if (!mPort->GetSendBuffer().CouldHold(mPort->GetMessageFlags(), length)) {
        KvLog("KvConnection::Send: packet of type ", packet->GetType(), " is ", length,
              " bytes, more than the port's send buffer holds");
        mStatus = kKvConnectionNoPacket;
        return false;
    }
    // The cap covers payload bytes waiting here, not those already in the port's send buffer. With
    // 262,000 bytes waiting, a packet of 145 passes the cap of 262,144 and the connection closes.
    if (mOutgoingBytes + length > kMaxOutgoingBytes) {
        KvLog("KvConnection (", static_cast<int>(static_cast<int8_t>(mKind)),
              "): closed, the peer has not taken the ", mOutgoingBytes, " bytes queued for it");
        Close();
        mStatus = kKvConnectionNoPort;
        return false;
    }
    if (destination) {
        next.mDestination = *destination;
    }
    ++mOutgoingCount;
    mOutgoingBytes += length;
    mStatus = kKvConnectionOk;
    return true;
}

void KvConnection::Update() {
    if (!IsValid() || !HasOpenPort()) {
        return;
    }
    // Runs before the port's own update, so a packet queued since the last pass can be in the send
    // buffer when the port does its work.
    SendOutgoing();
    mPort->Update();
    // The port may have closed during its update, so its state is read again before collecting.
    if (IsValid() && HasOpenPort()) {
        Collect();
    }
}

void KvConnection::SendOutgoing() {
    if (!mOutputAllowed) {
        return;
    }
    while (mOutgoingCount > 0 && mPort) {
        Outgoing& oldest = mOutgoing[mOutgoingFirst];
        const uint8_t flags = mPort->GetMessageFlags();
        const int32_t state = mPort->GetState();
        const uint16_t length = oldest.mBytes.Length();
        // Stops at the first packet that does not fit, even if a smaller one behind it would,
        // because overtaking would change the order. While the port is still connecting the
        // packets simply stay queued.
        if (!mPort->IsValid() || !mPort->IsOpen() || (state != kKvPortConnected && state != kKvPortReady) ||
            !mPort->GetSendBuffer().CanQueue(flags, length)) {
            return;
        }
        if (mPort->IsDatagram()) {
            mPort->SendTo(oldest.mDestination, flags, length, oldest.mBytes.Data());
        } else {
            mPort->Send(flags, length, oldest.mBytes.Data());
        }
        mOutgoingBytes -= length;
        mOutgoingFirst = (mOutgoingFirst + 1) % mOutgoing.size();
        --mOutgoingCount;
    }
}

void KvConnection::Collect() {
    while (HasOpenPort() && mPort->GetReceiveBuffer().MessageKind() == kKvMessageData &&
           mIncomingCount < kMaxIncoming) {
        // Discarding takes the message out of the port, so the loop moves on and unread input
        // cannot fill the receive buffer.
        if (!mInputAllowed) {
            mPort->DiscardMessage();
            continue;
        }
        // Only a filter and a datagram's record need the sender: a copy per message of a stream
        // would cost two strings.
        const bool datagram = mKind == kKvPacketDatagram;
        if (mFilterOn || datagram) {
            KvAddress sender;
            if (mPort->IsDatagram()) {
                sender = mPort->GetMessageSource();
            } else {
                mPort->GetPeerAddress(&sender);
            }
            if (mFilterOn && !KvAddress::SameHost(mFilter, sender)) {
                mPort->DiscardMessage();
                continue;
            }
            // If the read fails the count is not raised, so the same record is refilled for the
            // next message.
            if (!mPort->ReadMessage(&NextIncoming()->Refill(mKind, datagram ? &sender : nullptr))) {
                return;
            }
        } else {
            if (!mPort->ReadMessage(&NextIncoming()->Refill(mKind, nullptr))) {
                return;
            }
        }
        ++mIncomingCount;
    }
}

// The fallback text is returned but never stored, so asking before the peer is known does not stop
// a later call from finding it.
const std::string& KvConnection::GetPeerHost() {
    static const std::string unknown("an unknown peer");
    if (mPeerHost.empty() && mPort && !mPort->IsDatagram()) {
        KvAddress peer;
        if (mPort->GetPeerAddress(&peer)) {
            mPeerHost = KvPeerHost(peer);
        }
    }
    return mPeerHost.empty() ? unknown : mPeerHost;
}

// Needs mIncomingCount below kMaxIncoming, or the index would wrap onto the oldest waiting
// message. Does not count the record in; Collect does that after a successful read.
std::unique_ptr<KvIncomingMessage>& KvConnection::NextIncoming() {
    std::unique_ptr<KvIncomingMessage>& slot = mIncoming[(mIncomingFirst + mIncomingCount) % kMaxIncoming];
    if (!slot && !mSpareIncoming.empty()) {
        slot = std::move(mSpareIncoming.back());
        mSpareIncoming.pop_back();
    }
    if (!slot) {
        slot = std::make_unique<KvIncomingMessage>(mKind, KvCommBuffer());
    }
    return slot;
}

// On false, *out is left untouched. On success the slot becomes null, and NextIncoming fills it
// again when the ring comes round.
bool KvConnection::Receive(std::unique_ptr<KvIncomingMessage>* out) {
    if (!IsValid() || mIncomingCount == 0 || !out) {
        return false;
    }
    *out = std::move(mIncoming[mIncomingFirst]);
    mIncomingFirst = (mIncomingFirst + 1) % kMaxIncoming;
    --mIncomingCount;
    return true;
}

// Keeps at most kMaxIncoming spares; a message beyond that is destroyed here.
void KvConnection::Recycle(std::unique_ptr<KvIncomingMessage> message) {
    if (message && mSpareIncoming.size() < kMaxIncoming) {
        mSpareIncoming.push_back(std::move(message));
    }
}

// Packets still queued are dropped, not flushed. mStatus is not changed, so callers that report a
// reason set it themselves.
void KvConnection::Close() {
    if (IsValid() && mPort) {
        mPort->Close();
        mPort.reset();
    }
    ClearOutgoing();
    ClearIncoming();
}

// Resets the indices but keeps the records and their buffers for reuse.
void KvConnection::ClearOutgoing() {
    mOutgoingFirst = 0;
    mOutgoingCount = 0;
    mOutgoingBytes = 0;
}

void KvConnection::ClearIncoming() {
    for (std::unique_ptr<KvIncomingMessage>& message : mIncoming) {
        message.reset();
    }
    mIncomingFirst = 0;
    mIncomingCount = 0;
    mSpareIncoming.clear();
}

std::ostream& operator<<(std::ostream& out, const KvConnection& connection) {
    if (!connection.IsValid()) {
        return out << "Uninitialized KvConnection Object";
    }
    // The kind is printed as a signed byte, so 255 shows as -1 and 253 as -3.
    out << "KvConnection (" << static_cast<int>(static_cast<int8_t>(connection.GetKind())) << ")";
    const KvDataPort* port = connection.GetPort();
    KvAddress peer;
    if (port && port->IsValid() && port->IsOpen() && port->GetState() != kKvPortReady &&
        port->GetPeerAddress(&peer)) {
        out << (port->GetState() == kKvPortConnecting ? ", Connecting to " : ", Connected to ") << peer
            << "\n";
    }
    if (!connection.IsOutputAllowed()) {
        out << ", [No Output Allowed]";
    }
    if (!connection.IsInputAllowed()) {
        out << ", [No Input Allowed]";
    }
    if (connection.IsFiltering()) {
        out << ", Filtering to only allow messages from " << connection.GetFilter();
    }
    if (connection.GetIncomingCount() > 0) {
        out << ", (At least one message pending)";
    }
    return out;
}
