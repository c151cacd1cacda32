/*
 * Gives an end point its protocol, buffer sizes and default behaviour. The constructor keeps its
 * own clone of the protocol, and a failed clone makes the end point invalid. The send methods here
 * send nothing and return false, and the event methods are empty.
 */
#include "net/library/end_point.h"

#include "net/library/connection.h"

namespace {

// Answers for an end point that has no protocol: every address it makes is empty.
class KvNoProtocol : public KvNetProtocol {
public:
    std::unique_ptr<KvNetProtocol> Clone() const override { return std::make_unique<KvNoProtocol>(); }
    int32_t GetProtocolId() const override { return 0; }
};

} // namespace

KvEndPoint::KvEndPoint(const KvNetProtocol& protocol, uint32_t owner) : KvPacketDispatcher(owner) {
    if (mValid) {
        mProtocol = protocol.Clone();
        mValid = mProtocol != nullptr;
    }
}

KvEndPoint::~KvEndPoint() = default;

KvNetProtocol& KvEndPoint::Protocol() const {
    static KvNoProtocol none;
    if (mValid && mProtocol) {
        return *mProtocol;
    }
    // The fallback object is shared by all end points, so an address that an earlier caller filled
    // in is emptied first.
    none.GetAddress()->Clear();
    return none;
}

uint16_t KvEndPoint::ReceiveSize() const {
    // A size of 0 counts as not set, so SetBufferSizes(true, 0) still gives the default.
    return mUseBufferSizes && mBufferSize > 0 ? mBufferSize : KvConnection::kDefaultBufferSize;
}

uint16_t KvEndPoint::SendSize() const {
    return ReceiveSize();
}

void KvEndPoint::SetClientDatagramAddress(int8_t, const KvAddress&) {}
bool KvEndPoint::SendToSet(const KvPacket*, const KvClientIdSet&) {
    return false;
}
bool KvEndPoint::Send(const KvPacket*, int8_t) {
    return false;
}
bool KvEndPoint::SendToSetUnreliable(const KvPacket*, const KvClientIdSet&) {
    return false;
}
bool KvEndPoint::SendUnreliable(const KvPacket*, int8_t) {
    return false;
}

bool KvEndPoint::UsesUnreliable() const {
    return mValid && mProtocol && mProtocol->GetUserFlag();
}

void KvEndPoint::OnConnected(int8_t) {}
void KvEndPoint::OnDisconnected(int8_t) {}
void KvEndPoint::BeginReceive() {}
void KvEndPoint::EndReceive() {}
void KvEndPoint::OnMovedTo(KvEndPoint*) {}
void KvEndPoint::BeginMove() {}
void KvEndPoint::EndMove() {}

bool KvEndPoint::SendAndRelease(std::unique_ptr<KvPacket> packet, int8_t id) {
    if (!packet) {
        return false;
    }
    // The packet is destroyed on return whether or not Send succeeds, so Send must not keep the
    // pointer.
    return Send(packet.get(), id);
}

void KvEndPoint::CopySettingsTo(KvEndPoint& other) const {
    if (!other.IsValid()) {
        return;
    }
    // Only settings are copied; the other end point keeps its own protocol.
    other.mUseBufferSizes = mUseBufferSizes;
    other.mBufferSize = mBufferSize;
    other.mStop = mStop;
}

void KvEndPoint::SetBufferSizes(bool use, uint16_t size) {
    mUseBufferSizes = use;
    mBufferSize = size;
}
