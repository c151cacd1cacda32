/*
 * Plays the machine of a player joining a server: it answers the handshake by itself and keeps a
 * tally of what it hears. Arriving packets are built by the factories registered in the
 * constructor, and their Handle calls back into HeardVersion or Heard. The version is answered
 * with client info, a password request with the password, and the grant of entry with a player
 * record; the grant also sets mSlot, which SendReady needs. All replies leave through
 * SendToServer.
 */
#include "testsupport/net/joining_peer.h"

#include <algorithm>
#include <memory>

#include "foundation/streams/binary_reader.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/object_factory.h"
#include "net/game/batch_packet.h"
#include "net/game/compact_packets.h"
#include "net/game/game_packet.h"
#include "net/game/handshake_packets.h"
#include "net/library/comm_buffer.h"
#include "net/library/control_packets.h"
#include "net/library/tcp_ip_protocol.h"
#include "state/records/game_records.h"
#include "state/rules/game_rules_mgr.h"

namespace {

// Any packet the server sends, as bytes.
class TsRawPacket final : public KvPacket {
public:
    TsRawPacket(uint8_t kind, KvCommBuffer* content) : KvPacket(kind, content) {
        if (content) {
            ReadType(*content);
            // The whole packet is copied and its two type bytes are cut off, so a 5-byte packet
            // leaves a body of 3. The min keeps a shorter packet from being cut past its end.
            mBody.assign(reinterpret_cast<const char*>(content->Data()), content->Length());
            mBody.erase(0, std::min<size_t>(2, mBody.size()));
        }
    }
    std::unique_ptr<KvPacket> Clone() const override { return std::make_unique<TsRawPacket>(*this); }
    void Handle(KvPacketDispatcher* receiver) override {
        // Any other kind of receiver ignores the packet.
        if (auto* peer = dynamic_cast<TsJoiningPeer*>(receiver)) {
            peer->Heard(GetType(), mBody);
        }
    }
    std::string mBody;
};

// Unlike the raw packets, this one is decoded by its base class, because the peer has to send the
// version back.
class TsPeerVersionPacket final : public KvVersionPacket {
public:
    using KvVersionPacket::KvVersionPacket;
    std::unique_ptr<KvPacket> Clone() const override { return std::make_unique<TsPeerVersionPacket>(*this); }
    void Handle(KvPacketDispatcher* receiver) override {
        if (auto* peer = dynamic_cast<TsJoiningPeer*>(receiver)) {
            peer->HeardVersion(mVersion);
        }
    }
};

// The message id of a whole-message body: after the body's length.
uint16_t TsMessageIdOf(const TsHeardPacket& heard) {
    // Two bytes of length and two of id are needed; anything shorter, or of another packet type,
    // yields 0.
    if (heard.mType != kPacketType_GameMessage || heard.mBody.size() < 4) {
        return 0;
    }
    // The low byte comes first: 0x9E then 0x01 give 0x019E, which is 414. Going through uint8_t
    // keeps a byte such as 0x9E from being sign-extended.
    return static_cast<uint16_t>(static_cast<uint8_t>(heard.mBody[2]) | static_cast<uint8_t>(heard.mBody[3])
                                                                            << 8);
}

} // namespace

bool TsJoiningPeer::SendToServer(const KvPacket& packet) {
    // Records and parameters are written through the object factory, which a process without a
    // game of its own lacks.
    KvObjectFactory* const previous = gKvObjectFactory;
    KvObjectFactory writer;
    if (!previous) {
        gKvObjectFactory = &writer;
    }
    const bool sent = Send(&packet, kKvClientServer);
    // Restored even when it was null, so the global never outlives the local factory it was lent.
    gKvObjectFactory = previous;
    return sent;
}

TsJoiningPeer::TsJoiningPeer(const char* name, const char* password, uint8_t gameId)
    : TsScriptedClient(KvTcpIpProtocol("127.0.0.1", true)), mName(name), mPassword(password ? password : ""),
      mGameId(gameId) {
    // Version packets get a decoding class, while the rest arrive as raw bytes. The range loop
    // below includes both of its ends.
    Register(kPacketType_Version, &KvStreamPacketFactory<TsPeerVersionPacket>);
    for (uint16_t type : {kPacketType_EntryGranted, kPacketType_Disconnect, kPacketType_PasswordRequest,
                          kPacketType_GameMessage, kPacketType_RoutedMessage, kPacketType_Batch}) {
        Register(type, &KvStreamPacketFactory<TsRawPacket>);
    }
    for (uint16_t type = kPacketType_Message327; type <= kPacketType_Message410; ++type) {
        Register(type, &KvStreamPacketFactory<TsRawPacket>);
    }
}

void TsJoiningPeer::Heard(uint16_t type, const std::string& body) {
    // The 2 stands for the type bytes removed from the body, so a 10-byte body counts as 12.
    mHeardBytes += 2 + body.size();
    ++mHeardTypes[type];
    // Reading the request creates its parameters as objects, so this needs a factory in the
    // process already; the one SendToServer lends exists only during a send.
    if (mAnswerSynchs && gKvObjectFactory && TsMessageIdOf({type, body}) == kMsgID_SyncRequest) {
        AnswerSynch(body);
    }
    if (mKeepHeard) {
        mHeard.push_back({type, body});
    }
    if (type == kPacketType_PasswordRequest) {
        const KvPasswordPacket reply(kPasswordEntry_Join, KvString(mPassword.c_str()));
        SendToServer(reply);
    } else if (type == kPacketType_EntryGranted && !body.empty()) {
        // The first byte of the grant is the slot the server assigned.
        mSlot = static_cast<int8_t>(body[0]);
        auto* record = new OruPlayerInfo();
        record->mUserName = KvString(mName.c_str());
        const KvEntryPacket entry(record);
        // Drops only the creator's reference; the entry packet, sent next, relies on its own.
        record->RemoveRef();
        SendToServer(entry);
    } else if (type == kPacketType_Disconnect) {
        // Set by any disconnect, including one that comes after entry was granted.
        mRefused = true;
    }
}

void TsJoiningPeer::AnswerSynch(const std::string& body) {
    // The body is the message's blob: its length, then the message.
    KvBinaryReader in(body.data() + 2, body.size() - 2, "synch request");
    KvGameMessage* request = KvGameMessage::Alloc();
    request->Read(in);
    const KvObject* group = request->GetParam(0);
    const KvObject* code = request->GetParam(1);
    // A request that fails to read or lacks either parameter gets no reply, but is still released
    // below.
    if (!in.Failed() && group && code) {
        KvGameMessage* reply = KvGameMessage::Create(kMsgID_SyncReply);
        reply->AddInt(group->GetInt());
        reply->AddULong(code->GetULong());
        reply->SetRecipient(0);
        KvGameMessagePacket packet;
        packet.SetMessage(reply);
        reply->RemoveRef();
        // Only replies that were actually sent are counted.
        mSynchsAnswered += SendToServer(packet) ? 1 : 0;
    }
    request->RemoveRef();
}

void TsJoiningPeer::HeardVersion(const KvVersion& version) {
    // The server's own version is echoed, so the peer matches whatever version it joins.
    const KvClientInfoPacket info(mGameId, version);
    SendToServer(info);
}

int32_t TsJoiningPeer::CountMessages(uint16_t id, const std::string& text) const {
    int32_t count = 0;
    for (const TsHeardPacket& heard : mHeard) {
        // Searches the raw bodies kept in mHeard, so mKeepHeard must be on before the messages
        // arrive. An empty `text` matches every message with the id.
        count += TsMessageIdOf(heard) == id && heard.mBody.find(text) != std::string::npos ? 1 : 0;
    }
    return count;
}

void TsJoiningPeer::SendReady() {
    KvGameMessage* ready = KvGameMessage::Create(kMsgID_PlayerReadyRequest);
    // mSlot comes from the grant of entry, so this belongs after the handshake.
    ready->AddChar(mSlot);
    ready->AddBool(true);
    ready->SetRecipient(0);
    KvGameMessagePacket packet;
    packet.SetMessage(ready);
    ready->RemoveRef();
    SendToServer(packet);
}

void TsJoiningPeer::SendCompact(int32_t value) {
    KvGameMessage* message = KvGameMessage::Create(414);
    message->AddLong(value);
    message->SetRecipient(0);
    // This message travels in its own packet class, not in the whole-message packet that SendReady
    // uses.
    OruMessage414Packet packet;
    packet.SetMessage(message);
    message->RemoveRef();
    SendToServer(packet);
}
