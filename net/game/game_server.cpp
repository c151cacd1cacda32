/*
 * Turns the opening and closing of client streams into connect state changes on the network
 * manager, and posts the messages that tell players who joined or left.
 * KvGameServer::AnnouncePlayer posts the part common to both phases; the two derived servers call
 * it first and then add a group and an admission value of their own. The managers are reached
 * through global pointers that may be null, so they are tested before use and a missing one means
 * the step is skipped.
 */
#include "net/game/game_server.h"

#include "foundation/memory/object.h"
#include "foundation/memory/typed_values.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "net/game/handshake_packets.h"
#include "net/game/network_mgr.h"
#include "net/game/server_connection.h"
#include "net/game/user_connection.h"
#include "net/library/tcp_ip_protocol.h"
#include "state/game_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/game_rules_mgr.h"

namespace {

// The recipient groups: 0 every player, 1 the server, 3 the relay of chat lines.
constexpr uint8_t kAnnounceGroup_All = 0;
constexpr uint8_t kAnnounceGroup_Server = 1;
constexpr uint8_t kAnnounceGroup_Chat = 3;
// The kinds of membership 137 announces.
constexpr uint8_t kAnnounceMembership_Player = 2;
constexpr uint8_t kAnnounceMembership_Chat = 3;

// Uses up the caller's reference whether or not a manager is there to post to, so a caller must
// not touch the message after this.
void PostAnnouncement(KvGameMessage* message) {
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(message, 0);
    }
    message->RemoveRef();
}

// The slot becomes the first parameter, ahead of whatever the caller adds. The caller holds the
// reference and gives it up through PostAnnouncement.
KvGameMessage* AnnouncementOf(uint16_t id, int8_t slot) {
    KvGameMessage* message = KvGameMessage::Create(id);
    message->AddChar(slot);
    return message;
}

// AddParam keeps the reference it is given, so the record gets one more here and its owner's stays
// intact. A null record adds no parameter at all, and the value added next moves up one place.
void AddAnnouncedRecord(KvGameMessage* message, KvObject* record) {
    if (record) {
        record->AddRef();
        message->AddParam(record);
    }
}

// What the game's own server end points add to an announcement: the player's place in group 0
// for the phase, and its admission value.
void AnnounceForPhase(int8_t slot, bool local, uint8_t group, int32_t admission) {
    KvGameMessage* joined = AnnouncementOf(kMsgID_PlayerJoinedGroup, slot);
    joined->AddUChar(group);
    joined->AddUChar(local ? 2 : 3);
    joined->SetRecipientsMode1(kAnnounceGroup_All);
    PostAnnouncement(joined);

    KvGameMessage* admitted = AnnouncementOf(kMsgID_PlayerAdmitted, slot);
    admitted->AddInt(admission);
    admitted->SetRecipientsMode1(kAnnounceGroup_All);
    PostAnnouncement(admitted);
}

} // namespace

KvGameServer::KvGameServer(const KvNetProtocol& protocol) : KvServer(protocol, 0) {
    if (IsValid()) {
        SetBufferSizes(true, kBufferSize);
        // Packet types are registered only on an end point that came up valid.
        KvRegisterGameServerPackets(*this);
    }
}

// An id past the last player slot is let go before any connect state is touched. A client in the
// middle of its handshake, for instance in PendingInfo, matches neither branch below and stays as
// it is.
void KvGameServer::OnConnected(int8_t id) {
    if (id > kLastPlayerSlot) {
        DisconnectClient(id);
        return;
    }
    if (!gKvNetworkMgr) {
        return;
    }
    const uint16_t state = gKvNetworkMgr->GetState(id);
    if (state == kUserConnectState_Unconnected) {
        gKvNetworkMgr->SetConnectionState(id, kUserConnectState_PendingVersion, nullptr);
    } else if (state == kUserConnectState_Connected || gKvNetworkMgr->IsDisconnecting(id)) {
        OnPlayerReturned(id);
    }
}

void KvGameServer::OnDisconnected(int8_t id) {
    // The same limit as in OnConnected: a client let go there was given no state, so its closing
    // must not set one either.
    if (id > kLastPlayerSlot || !gKvNetworkMgr) {
        return;
    }
    KvInt* closed = KvInt::CreateWith(1);
    gKvNetworkMgr->SetConnectionState(id, kUserConnectState_Closed, closed);
    closed->RemoveRef();
}

bool KvGameServer::MayTakeFrom(const std::string& host) const {
    const auto* connection =
        gKvNetworkMgr ? dynamic_cast<const KvServerConnection*>(gKvNetworkMgr->GetConnection()) : nullptr;
    // The limit applies only while the manager's connection is a KvServerConnection; otherwise any
    // host may connect. Reaching the limit already counts as full.
    return !connection || connection->CountJoiningFrom(host) < KvServerConnection::kMaxJoiningPerAddress;
}

std::string KvGameServer::GetClientText(int8_t id) const {
    if (gKvNetworkMgr && gKvNetworkMgr->IsConnected(id)) {
        const KvPlayerInfo* player = gKvNetworkMgr->FindPlayerInfo(id);
        // A connected slot without a player record or a name gives an empty text, not one of the
        // bracketed ones.
        return player && player->mUserName.Chars() ? player->mUserName.Chars() : "";
    }
    if (gKvNetworkMgr && gKvNetworkMgr->IsConnecting(id)) {
        return "[CONNECTING]";
    }
    return "[DISCONNECTING/UNCONNECTED]";
}

// Posts in a fixed order: the newcomer to all, then each player already there to the newcomer
// alone, then the newcomer's player and chat memberships. With slots 0 and 2 filled and a remote
// player entering slot 4, slot 2 is told of before slot 0.
void KvGameServer::AnnouncePlayer(int8_t slot, KvObject* player, bool local) {
    if (local && gKvGameRulesMgr) {
        gKvGameRulesMgr->SetLocalPlayer(slot);
    }
    const auto value = static_cast<int16_t>(local ? 1 : 0);
    const uint8_t role = local ? 2 : 3;
    KvGameMessage* joined = AnnouncementOf(kMsgID_PlayerJoined, slot);
    joined->AddParam(KvShort::CreateWith(value));
    joined->SetRecipientsMode1(kAnnounceGroup_All);
    PostAnnouncement(joined);
    // With the option flag set, the host's own player gets only the first message from here. The
    // derived servers still post their two phase messages after this return.
    if (local && gKvNetworkMgr && gKvNetworkMgr->GetOptionFlag() != 0) {
        return;
    }
    // Every filled slot, not only as many as there are players: the slots need not be dense.
    const int32_t highest = gKvNetworkMgr ? gKvNetworkMgr->GetHighestFilledSlot() : -1;
    // Without a manager the highest slot is -1 and the body does not run, which is why it can use
    // the pointer untested.
    for (int32_t other = highest; other >= 0; --other) {
        // The newcomer's own slot may be filled by now; it is skipped because its membership
        // follows below.
        if (other == slot || !gKvNetworkMgr->IsSlotFilled(other)) {
            continue;
        }
        const auto present = static_cast<int8_t>(other);
        KvGameMessage* there = AnnouncementOf(kMsgID_PlayerJoined, present);
        // This is the newcomer's value, so a remote newcomer hears of the host with 0 as well.
        there->AddParam(KvShort::CreateWith(value));
        there->SetRecipient(slot);
        PostAnnouncement(there);

        KvGameMessage* member = AnnouncementOf(kMsgID_PlayerJoinedGroup, present);
        member->AddUChar(kAnnounceMembership_Player);
        member->AddUChar(kAnnounceMembership_Chat);
        AddAnnouncedRecord(member, gKvNetworkMgr->GetSlotPlayerInfo(other));
        member->AddInt(gKvNetworkMgr->GetSlotValue(other));
        member->SetRecipient(slot);
        PostAnnouncement(member);
    }
    KvGameMessage* member = AnnouncementOf(kMsgID_PlayerJoinedGroup, slot);
    member->AddUChar(kAnnounceMembership_Player);
    member->AddUChar(role);
    AddAnnouncedRecord(member, player);
    // The newcomer starts with the value 0, while those already there are sent with the value
    // their slot holds.
    member->AddInt(0);
    member->SetRecipientsMode1(kAnnounceGroup_All);
    PostAnnouncement(member);

    KvGameMessage* chat = AnnouncementOf(kMsgID_PlayerJoinedGroup, slot);
    chat->AddUChar(kAnnounceGroup_Chat);
    chat->AddUChar(role);
    // Addressed through group 3 in mode 2, so its recipients can differ from those of the messages
    // sent to all.
    chat->SetRecipientsMode2(kAnnounceGroup_Chat);
    PostAnnouncement(chat);
}

void KvGameServer::AnnouncePlayerLeft(int8_t slot) {
    KvGameMessage* left = AnnouncementOf(kMsgID_PlayerLeft, slot);
    left->AddParam(KvShort::CreateWith(0));
    left->SetRecipientsMode1(kAnnounceGroup_All);
    PostAnnouncement(left);
}

void KvGameServer::OnPlayerReturned(int8_t id) {
    (void)id;
}

std::unique_ptr<KvEndPoint> OruBasicServer::Create(const KvTcpIpProtocol& host) {
    return std::make_unique<OruBasicServer>(host);
}

void OruBasicServer::AnnouncePlayer(int8_t slot, KvObject* player, bool local) {
    KvGameServer::AnnouncePlayer(slot, player, local);
    // A dedicated server's own player only watches.
    const bool dedicated = gKvGameStateMgr && gKvGameStateMgr->IsModeFlagSet(kStateFlag_AutoServe);
    const bool own = gKvGameRulesMgr && slot == gKvGameRulesMgr->GetGroupOwner(kAnnounceGroup_Server);
    // The admission value is 5 only if the auto-serve flag is set and the slot owns group 1; a
    // remote player on the same server still gets 1.
    AnnounceForPhase(slot, local, 1, dedicated && own ? 5 : 1);
}

std::unique_ptr<KvEndPoint> OruCompactServer::Create(const KvTcpIpProtocol& host) {
    return std::make_unique<OruCompactServer>(host);
}

void OruCompactServer::AnnouncePlayer(int8_t slot, KvObject* player, bool local) {
    KvGameServer::AnnouncePlayer(slot, player, local);
    // For a remote player in slot 4 this adds 137 with 4, 5, 3 and then 98 with 4, 2.
    AnnounceForPhase(slot, local, 5, 2);
}
