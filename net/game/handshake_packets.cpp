/*
 * Carries the join handshake between client and server: each packet class reads and writes its
 * content, and its Handle moves a peer to the next connect state through the network manager. On a
 * server, client info leads to the password wait or straight to the entry wait, an accepted
 * password to the entry wait, and a readable player record to connected. On a client, a fitting
 * version leads to the info wait, and a granted slot to connected, with a password request in
 * between where one is needed. Apart from the disconnect packet, a handler first checks that its
 * packet is due in the peer's present state.
 */
#include "net/game/handshake_packets.h"

#include <algorithm>
#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/object.h"
#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/objects/object_factory.h"
#include "net/game/client_connection.h"
#include "net/game/compact_packets.h"
#include "net/game/game_packet.h"
#include "net/game/network_mgr.h"
#include "net/game/server_connection.h"
#include "net/library/comm_buffer.h"
#include "net/library/packet_dispatcher.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/game_rules_mgr.h"
#include "state/state_class_ids.h"

namespace {

// Peer -1 stands for the server, as seen from a client. Any other kind is already the client's
// slot number, so kind 4 is peer 4.
int8_t PeerOf(uint8_t kind) {
    return kind == kKvPacketServer ? int8_t{-1} : static_cast<int8_t>(kind);
}

// True also means that the network manager exists, so handlers use the pointer untested once this
// has passed. A packet that comes out of turn is logged, dropped and counted against the peer;
// without a manager it is dropped silently.
bool PeerInState(uint8_t kind, uint16_t state, const char* name) {
    const int8_t peer = PeerOf(kind);
    if (!gKvNetworkMgr) {
        return false;
    }
    const uint16_t actual = gKvNetworkMgr->GetState(peer);
    if (actual == state) {
        return true;
    }
    KvLog(name, ": peer ", static_cast<int32_t>(peer), " in connect state ", static_cast<uint32_t>(actual),
          ", not ", static_cast<uint32_t>(state), ", dropped");
    gKvNetworkMgr->CountOffence(peer);
    return false;
}

// A KvInt parameter for a state change; released once the connection took what it keeps.
void SetStateWithInt(int8_t id, uint16_t state, int32_t value) {
    KvInt* parameter = KvInt::CreateWith(value);
    // The manager is not tested here, so call this only after a state check has passed.
    gKvNetworkMgr->SetConnectionState(id, state, parameter);
    parameter->RemoveRef();
}

} // namespace

int8_t KvHandshakePacket::PeerId() const {
    return PeerOf(mKind);
}

bool KvHandshakePacket::InState(uint16_t state, const char* name) const {
    return PeerInState(mKind, state, name);
}

// ---- 3003 ----

KvClientInfoPacket::KvClientInfoPacket(uint8_t gameId, const KvVersion& version)
    : KvHandshakePacket(kPacketType_ClientInfo, kKvPacketLocal), mGameId(gameId), mVersion(version) {}

KvClientInfoPacket::KvClientInfoPacket(uint8_t kind, KvCommBuffer* content)
    : KvHandshakePacket(kind, content) {
    uint8_t letter = 0;
    // The chain stops at the first read that fails and leaves the packet invalid. The fields must
    // be read in the order Write sends them.
    mValid = mValid && content->ReadU8(&mGameId) && content->ReadU8(&mVersion.mMajor) &&
             content->ReadU8(&mVersion.mMinor) && content->ReadU8(&letter);
    // The byte is read unsigned and taken back to signed, so 0xFF becomes -1.
    mVersion.mLetter = static_cast<int8_t>(letter);
}

bool KvClientInfoPacket::Write(KvCommBuffer& out) const {
    return KvPacket::Write(out) && out.WriteU8(mGameId) && mVersion.Write(out);
}

std::unique_ptr<KvPacket> KvClientInfoPacket::Clone() const {
    return std::make_unique<KvClientInfoPacket>(*this);
}

// Checks game and version first, then room, then whether a password is needed. A client that fails
// one of the first two is disconnected with the reason for that check, and the later ones are not
// made.
void KvClientInfoPacket::Handle(KvPacketDispatcher*) {
    if (!InState(kUserConnectState_PendingInfo, "KvClientInfoPacket")) {
        return;
    }
    const int8_t peer = PeerId();
    const uint8_t gameId = gKvGameRulesMgr ? gKvGameRulesMgr->GetGameId() : uint8_t{0xFF};
    if (mGameId != gameId || mVersion < gKvNetworkMgr->GetLowestVersion()) {
        gKvNetworkMgr->Disconnect(peer, kDisconnectReason_Version);
        return;
    }
    const OruGameInfo* info = gIOruStateMgr->GetOruGameInfo();
    // Without game info the limit is 0, and every client is turned away as full.
    const uint32_t maxPlayers = info ? info->mMaxPlayers : 0;
    // Players whose slot is not announced yet are in the game all the same.
    int32_t players = 0;
    // Covers slot 0 and the 35 client slots. The joining client is still pending, so it does not
    // count itself.
    for (int8_t slot = 0; slot < 36; ++slot) {
        players += gKvNetworkMgr->IsConnected(slot) ? 1 : 0;
    }
    // The larger of the two counts is used, not their sum, since one player can be both connected
    // and in a filled slot.
    players = std::max(players, gKvNetworkMgr->CountFilledSlots());
    // The added one is the place the joining client would take. With a limit of 8, 7 players give
    // 8 < 8 and the client may go on; 8 players give 8 < 9 and it is refused.
    if (maxPlayers < static_cast<uint32_t>(players) + 1) {
        gKvNetworkMgr->Disconnect(peer, kDisconnectReason_Full);
        return;
    }
    // Without a rules manager no password is asked for, and the client goes straight to the entry
    // wait.
    const bool password = gKvGameRulesMgr && gKvGameRulesMgr->IsPasswordRequired(kPasswordEntry_Join);
    gKvNetworkMgr->SetConnectionState(
        peer, password ? kUserConnectState_PendingPassword : kUserConnectState_PendingEntry, nullptr);
}

void KvClientInfoPacket::Register(KvPacketDispatcher& endPoint) {
    endPoint.Register(kPacketType_ClientInfo, &KvStreamPacketFactory<KvClientInfoPacket>);
}

// ---- 3005 ----

KvEntryPacket::KvEntryPacket(KvObject* record)
    : KvHandshakePacket(kPacketType_Entry, kKvPacketLocal), mRecord(record) {
    // The packet holds a reference of its own, which its destructor drops; the caller keeps the
    // one it had.
    if (mRecord) {
        mRecord->AddRef();
    }
}

KvEntryPacket::KvEntryPacket(uint8_t kind, KvCommBuffer* content) : KvHandshakePacket(kind, content) {
    if (!mValid) {
        return;
    }
    std::optional<KvBinaryReader> in = KvReadBlob(*content, "entry record");
    if (!in) {
        // A blob that cannot be read spoils the whole packet. An intact blob with an unusable
        // record inside leaves the packet valid but without a record, so it still reaches the
        // handler.
        Refuse();
        return;
    }
    // A record that does not read, or of another class, travels as none: the handler lets the
    // client go.
    KvObject* record = gKvObjectFactory ? gKvObjectFactory->ReadObject(*in) : nullptr;
    // The factory can hand back an object although the reader ran out on the way, so the reader is
    // asked as well. A rejected object must be released here, as nothing else holds it.
    if (record && (in->Failed() || record->GetClassId() != kClassId_OruPlayerInfo)) {
        record->RemoveRef();
        record = nullptr;
    }
    // The reference from the factory passes to the packet, so none is added here.
    mRecord = record;
}

KvEntryPacket::KvEntryPacket(const KvEntryPacket& other) : KvHandshakePacket(other), mRecord(other.mRecord) {
    // Copies share one record. Without a reference for each, the destructors of a packet and its
    // clone would both release the same one.
    if (mRecord) {
        mRecord->AddRef();
    }
}

KvEntryPacket::~KvEntryPacket() {
    if (mRecord) {
        mRecord->RemoveRef();
    }
}

bool KvEntryPacket::Write(KvCommBuffer& out) const {
    // The result is kept for the end, so a failed header does not skip the opening and closing of
    // the blob.
    const bool typed = KvPacket::Write(out);
    KvBinaryWriter* body = out.OpenBlob();
    if (!body) {
        return false;
    }
    // Without a factory nothing is written into the blob, but it is still closed and sent along.
    if (gKvObjectFactory) {
        gKvObjectFactory->WriteObject(mRecord, *body);
    }
    // Closing stands first in the condition so that it happens even when the header failed.
    return KvCloseBodyBlob(out) && typed;
}

std::unique_ptr<KvPacket> KvEntryPacket::Clone() const {
    return std::make_unique<KvEntryPacket>(*this);
}

void KvEntryPacket::Handle(KvPacketDispatcher*) {
    if (!InState(kUserConnectState_PendingEntry, "KvEntryPacket")) {
        return;
    }
    const int8_t peer = PeerId();
    // The class is tested again because the sending constructor accepts any object, and the cast
    // below is valid only for an OruPlayerInfo.
    if (!mRecord || mRecord->GetClassId() != kClassId_OruPlayerInfo) {
        KvLog("KvEntryPacket: client ", static_cast<int32_t>(peer), " sent no readable player record");
        gKvNetworkMgr->Disconnect(peer, kDisconnectReason_Record);
        return;
    }
    // The slot is the one the server gave, whatever the client wrote.
    static_cast<OruPlayerInfo*>(mRecord)->mSystemId = peer;
    // The record goes along with the state change, while the packet keeps its own reference until
    // it is destroyed.
    gKvNetworkMgr->SetConnectionState(peer, kUserConnectState_Connected, mRecord);
}

void KvEntryPacket::Register(KvPacketDispatcher& endPoint) {
    endPoint.Register(kPacketType_Entry, &KvStreamPacketFactory<KvEntryPacket>);
}

// ---- 3006 ----

KvEntryGrantedPacket::KvEntryGrantedPacket(int8_t slot)
    : KvHandshakePacket(kPacketType_EntryGranted, kKvPacketLocal), mSlot(slot) {}

KvEntryGrantedPacket::KvEntryGrantedPacket(uint8_t kind, KvCommBuffer* content)
    : KvHandshakePacket(kind, content) {
    mValid = mValid && content->ReadS8(&mSlot);
}

bool KvEntryGrantedPacket::Write(KvCommBuffer& out) const {
    return KvPacket::Write(out) && out.WriteU8(static_cast<uint8_t>(mSlot));
}

std::unique_ptr<KvPacket> KvEntryGrantedPacket::Clone() const {
    return std::make_unique<KvEntryGrantedPacket>(*this);
}

// Runs on the client, where the entry wait ends either with this packet or with a password
// request; both are due in the same state.
void KvEntryGrantedPacket::Handle(KvPacketDispatcher*) {
    if (!InState(kUserConnectState_PendingEntry, "KvEntryGrantedPacket")) {
        return;
    }
    // The host's slot, or one past the clients', would have this machine play as someone else.
    if (mSlot < KvClientConnection::kFirstClientSlot || mSlot > KvClientConnection::kLastClientSlot) {
        KvLog("KvEntryGrantedPacket: the server gave slot ", static_cast<int32_t>(mSlot),
              ", not a client's; disconnecting");
        gKvNetworkMgr->Disconnect(PeerId(), kDisconnectReason_Record);
        return;
    }
    // The state belongs to peer -1, the server, and the granted slot travels as its parameter.
    SetStateWithInt(-1, kUserConnectState_Connected, mSlot);
}

void KvEntryGrantedPacket::Register(KvPacketDispatcher& endPoint) {
    endPoint.Register(kPacketType_EntryGranted, &KvStreamPacketFactory<KvEntryGrantedPacket>);
}

// ---- 3007 ----

KvDisconnectPacket::KvDisconnectPacket(uint16_t reason)
    : KvHandshakePacket(kPacketType_Disconnect, kKvPacketLocal), mReason(reason) {}

KvDisconnectPacket::KvDisconnectPacket(uint8_t kind, KvCommBuffer* content)
    : KvHandshakePacket(kind, content) {
    int8_t reason = 0;
    mValid = mValid && content->ReadS8(&reason);
    // The byte is widened with its sign: 5 stays 5, while 0xFF is read as -1 and becomes 65535.
    mReason = static_cast<uint16_t>(static_cast<int16_t>(reason));
}

bool KvDisconnectPacket::Write(KvCommBuffer& out) const {
    // Only the low byte is sent, and the reader extends its sign. Reasons from 0 to 127 and from
    // 65408 to 65535 therefore arrive unchanged, and others do not.
    return KvPacket::Write(out) && out.WriteU8(static_cast<uint8_t>(mReason & 0xFF));
}

std::unique_ptr<KvPacket> KvDisconnectPacket::Clone() const {
    return std::make_unique<KvDisconnectPacket>(*this);
}

// There is no state check, because a peer may end the connection at any stage of the handshake.
void KvDisconnectPacket::Handle(KvPacketDispatcher*) {
    if (gKvNetworkMgr) {
        KvLog("KvDisconnectPacket: peer ", static_cast<int32_t>(PeerId()), " disconnects with reason ",
              static_cast<uint32_t>(mReason));
        gKvNetworkMgr->Disconnect(PeerId(), mReason);
    }
}

void KvDisconnectPacket::Register(KvPacketDispatcher& endPoint) {
    endPoint.Register(kPacketType_Disconnect, &KvStreamPacketFactory<KvDisconnectPacket>);
}

// ---- 3008 ----

KvPasswordPacket::KvPasswordPacket(int8_t kind, const KvString& password)
    : KvHandshakePacket(kPacketType_Password, kKvPacketLocal), mPasswordKind(kind), mPassword(password) {}

KvPasswordPacket::KvPasswordPacket(uint8_t kind, KvCommBuffer* content) : KvHandshakePacket(kind, content) {
    std::string text;
    mValid = mValid && content->ReadS8(&mPasswordKind) && content->ReadString(&text);
    // A NUL inside would let the text before it pass for the whole password.
    if (mValid && text.find('\0') != std::string::npos) {
        Refuse();
    }
    // Tested separately from the reads, so that a text refused just above is not stored.
    if (mValid) {
        mPassword.AssignChars(text.c_str());
    }
}

bool KvPasswordPacket::Write(KvCommBuffer& out) const {
    return KvPacket::Write(out) && out.WriteU8(static_cast<uint8_t>(mPasswordKind)) &&
           out.WriteKvString(mPassword);
}

std::unique_ptr<KvPacket> KvPasswordPacket::Clone() const {
    return std::make_unique<KvPasswordPacket>(*this);
}

// A right password moves the client on to the entry wait. For a refused one the server connection
// decides what follows, if there is one.
void KvPasswordPacket::Handle(KvPacketDispatcher*) {
    if (!InState(kUserConnectState_PendingPassword, "KvPasswordPacket")) {
        return;
    }
    const int8_t peer = PeerId();
    // The server connection counts the tries; without one, one wrong try ends the join.
    auto* server = dynamic_cast<KvServerConnection*>(gKvNetworkMgr->GetConnection());
    // The kind the client names is not trusted: only the joining password is asked for here.
    // While the client's address waits after refused tries, nothing it sends is checked.
    const bool checked = !server || server->MayTryPassword(peer);
    // While the address has to wait, the condition stops at its first part and the password is not
    // compared, so even the right one is refused. A missing rules manager also counts as a
    // refusal.
    if (checked && gKvGameRulesMgr && gKvGameRulesMgr->CheckPassword(kPasswordEntry_Join, mPassword)) {
        if (server) {
            server->PasswordAccepted(peer);
        }
        gKvNetworkMgr->SetConnectionState(peer, kUserConnectState_PendingEntry, nullptr);
    } else if (server) {
        // Passing on whether the try was checked lets the server connection tell a wrong password
        // from one that was not looked at.
        server->PasswordRefused(peer, checked);
    } else {
        gKvNetworkMgr->Disconnect(peer, kDisconnectReason_Password);
    }
}

void KvPasswordPacket::Register(KvPacketDispatcher& endPoint) {
    endPoint.Register(kPacketType_Password, &KvStreamPacketFactory<KvPasswordPacket>);
}

// ---- 3009 ----

KvPasswordRequestPacket::KvPasswordRequestPacket(int8_t passwordKind)
    : KvHandshakePacket(kPacketType_PasswordRequest, kKvPacketLocal), mPasswordKind(passwordKind) {}

KvPasswordRequestPacket::KvPasswordRequestPacket(uint8_t kind, KvCommBuffer* content)
    : KvHandshakePacket(kind, content) {
    mValid = mValid && content->ReadS8(&mPasswordKind);
}

bool KvPasswordRequestPacket::Write(KvCommBuffer& out) const {
    return KvPacket::Write(out) && out.WriteU8(static_cast<uint8_t>(mPasswordKind));
}

std::unique_ptr<KvPacket> KvPasswordRequestPacket::Clone() const {
    return std::make_unique<KvPasswordRequestPacket>(*this);
}

// Takes the client from the entry wait back to a password wait, as the server wants a password
// before it grants a slot.
void KvPasswordRequestPacket::Handle(KvPacketDispatcher*) {
    if (!InState(kUserConnectState_PendingEntry, "KvPasswordRequestPacket")) {
        return;
    }
    // Any other kind would have the player type, say, a server-access password for the host.
    if (mPasswordKind != kPasswordEntry_Join) {
        KvLog("KvPasswordRequestPacket: the server asked for password kind ",
              static_cast<int32_t>(mPasswordKind), ", not answered");
        // Counted against the server, yet the client stays in its present state and the connection
        // goes on.
        gKvNetworkMgr->CountOffence(PeerId());
        return;
    }
    // The kind goes along as the parameter of the state change on the server peer.
    SetStateWithInt(-1, kUserConnectState_PendingPassword, mPasswordKind);
}

void KvPasswordRequestPacket::Register(KvPacketDispatcher& endPoint) {
    endPoint.Register(kPacketType_PasswordRequest, &KvStreamPacketFactory<KvPasswordRequestPacket>);
}

// ---- 1008 ----

std::unique_ptr<KvPacket> KvGameVersionPacket::Clone() const {
    return std::make_unique<KvGameVersionPacket>(*this);
}

// Both sides have a say: the peer's version must reach the lowest accepted here, and the own
// version must reach the lowest the peer accepts. If 1.4 runs here and accepts 1.2 and up, a peer
// at 1.3 that accepts 1.1 fits, while one that accepts only 1.5 and up does not.
void KvGameVersionPacket::Handle(KvPacketDispatcher*) {
    if (!PeerInState(mKind, kUserConnectState_PendingVersion, "KvGameVersionPacket")) {
        return;
    }
    const KvVersion own = gKvNetworkMgr->GetVersion();
    const KvVersion lowest = gKvNetworkMgr->GetLowestVersion();
    const int8_t peer = PeerOf(mKind);
    if (mVersion >= lowest && !(own < mLowest)) {
        // Set for -1, the server, since of the two lists below only the client's registers this
        // packet.
        gKvNetworkMgr->SetConnectionState(-1, kUserConnectState_PendingInfo, nullptr);
        return;
    }
    // If both checks fail, the reason given is that the own version is too old for the peer.
    const uint16_t reason = own < mLowest ? kDisconnectReason_Version : kDisconnectReason_PeerVersion;
    KvLog("KvGameVersionPacket: the versions of peer ", static_cast<int32_t>(peer),
          " do not fit, disconnecting with reason ", static_cast<uint32_t>(reason));
    gKvNetworkMgr->Disconnect(peer, reason);
}

void KvGameVersionPacket::Register(KvPacketDispatcher& endPoint) {
    endPoint.Register(kPacketType_Version, &KvStreamPacketFactory<KvGameVersionPacket>);
}

// Lists what a server end point takes from its clients. The handshake packets here are the ones
// whose handlers move a client's slot forward.
void KvRegisterGameServerPackets(KvPacketDispatcher& endPoint) {
    KvGameMessagePacket::Register(endPoint);
    KvRoutedMessagePacket::Register(endPoint);
    KvClientInfoPacket::Register(endPoint);
    KvPasswordPacket::Register(endPoint);
    KvEntryPacket::Register(endPoint);
    OruRegisterCompactPackets(endPoint);
}

// The counterpart for a client end point. A new handshake packet belongs in the list of the side
// that receives it, not the side that sends it; the two message packets go both ways and stand in
// both.
void KvRegisterGameClientPackets(KvPacketDispatcher& endPoint) {
    KvGameMessagePacket::Register(endPoint);
    KvRoutedMessagePacket::Register(endPoint);
    KvGameVersionPacket::Register(endPoint);
    KvDisconnectPacket::Register(endPoint);
    KvEntryGrantedPacket::Register(endPoint);
    KvPasswordRequestPacket::Register(endPoint);
}
