/*
 * Carries a u32 from one end point to another and notes it at the receiver. Both end points
 * register the packet's creator when constructed; an arriving packet is built by Create, and its
 * Handle then appends the value and kind to the receiver's list.
 */
#include "testsupport/net/scripted_client.h"

#include "net/library/comm_buffer.h"

TsValuePacket::TsValuePacket(uint32_t value) : KvPacket(kType, kKvPacketLocal), mValue(value) {}

TsValuePacket::TsValuePacket(uint8_t kind, KvCommBuffer* content) : KvPacket(kind, content) {
    // The value is read after the base's part, and only if that was valid; a body too short for it
    // makes the packet invalid, and Write then refuses it.
    mValid = mValid && content->ReadU32(&mValue);
}

TsValuePacket::TsValuePacket(std::unique_ptr<KvAddress> source, KvCommBuffer* content)
    : KvPacket(std::move(source), content) {
    mValid = mValid && content->ReadU32(&mValue);
}

std::unique_ptr<KvPacket> TsValuePacket::Create(uint8_t kind, std::unique_ptr<KvAddress> source,
                                                KvCommBuffer* content) {
    // A source address moves into the packet, and the kind argument is then not used.
    if (source) {
        return std::make_unique<TsValuePacket>(std::move(source), content);
    }
    return std::make_unique<TsValuePacket>(kind, content);
}

bool TsValuePacket::Write(KvCommBuffer& out) const {
    return mValid && KvPacket::Write(out) && out.WriteU32(mValue);
}

std::unique_ptr<KvPacket> TsValuePacket::Clone() const {
    return std::make_unique<TsValuePacket>(*this);
}

void TsValuePacket::Handle(KvPacketDispatcher* receiver) {
    // A receiver of neither type leaves the value unrecorded.
    if (auto* client = dynamic_cast<TsScriptedClient*>(receiver)) {
        client->mHeard.push_back({mValue, mKind});
    } else if (auto* server = dynamic_cast<TsRecordingServer*>(receiver)) {
        server->mHeard.push_back({mValue, mKind});
    }
}

TsScriptedClient::TsScriptedClient(const KvNetProtocol& protocol) : KvClient(protocol, 0) {
    Register(TsValuePacket::kType, &TsValuePacket::Create);
}

TsRecordingServer::TsRecordingServer(const KvNetProtocol& protocol) : KvServer(protocol, 0) {
    Register(TsValuePacket::kType, &TsValuePacket::Create);
}
