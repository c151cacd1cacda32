/*
 * Turns events on the client's stream into connection states at gKvNetworkMgr, and turns the slot
 * assignment and the end of a connection into game messages for the local player. The base class
 * registers the shared game packets, and the two derived classes add the batched packet or the
 * compact ones on top. Where a manager is missing, the step that needs it is skipped.
 */
#include "net/game/game_client.h"

#include "foundation/diagnostics/peer_log.h"
#include "foundation/memory/typed_values.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "net/game/batch_packet.h"
#include "net/game/compact_packets.h"
#include "net/game/handshake_packets.h"
#include "net/game/network_mgr.h"
#include "net/game/user_connection.h"
#include "net/library/tcp_ip_protocol.h"
#include "state/rules/game_rules_mgr.h"

namespace {

void SetClientClosedWith(int8_t id, int32_t value) {
    if (!gKvNetworkMgr) {
        return;
    }
    // CreateWith gives this function a reference of its own, which it drops once the state is set.
    KvInt* parameter = KvInt::CreateWith(value);
    gKvNetworkMgr->SetConnectionState(id, kUserConnectState_Closed, parameter);
    parameter->RemoveRef();
}

void PostClientEnding(uint16_t id, int16_t value) {
    if (!gKvGameMessageMgr) {
        return;
    }
    KvGameMessage* message = KvGameMessage::Create(id);
    message->AddParam(KvShort::CreateWith(value));
    message->SetRecipient(KvLocalPlayerSlot());
    // The quit resets the whole game at once, inside the server's packet; were its lines charged
    // to the server, a few refusals in a row would leave no room for the next refusal's reason.
    const KvUnchargedLogScope own;
    gKvGameMessageMgr->Post(message, 0);
    message->RemoveRef();
}

} // namespace

KvGameClient::KvGameClient(const KvNetProtocol& protocol) : KvClient(protocol, 0) {
    // An invalid end point gets neither buffer sizes nor packets. The derived constructors repeat
    // the test because their bodies still run after this one has skipped its work.
    if (IsValid()) {
        SetBufferSizes(true, kBufferSize);
        KvRegisterGameClientPackets(*this);
    }
}

void KvGameClient::OnConnected(int8_t id) {
    // A client already past Unconnected keeps its state, so a repeated call can't put it back to
    // PendingVersion.
    if (gKvNetworkMgr && gKvNetworkMgr->GetState(id) == kUserConnectState_Unconnected) {
        gKvNetworkMgr->SetConnectionState(id, kUserConnectState_PendingVersion, nullptr);
    }
}

void KvGameClient::OnDisconnected(int8_t id) {
    SetClientClosedWith(id, 1);
}

bool KvGameClient::OnConnectFailed(int32_t reason) {
    SetClientClosedWith(static_cast<int8_t>(reason), 0);
    return false;
}

void KvGameClient::SetPlayerSlot(int8_t slot, int8_t flag, bool makeLocal) {
    // The slot is made local before KvLocalPlayerSlot() is asked for the recipient of the message
    // below.
    if (makeLocal && gKvGameRulesMgr) {
        gKvGameRulesMgr->SetLocalPlayer(slot);
    }
    if (!gKvGameMessageMgr) {
        return;
    }
    KvGameMessage* joined = KvGameMessage::Create(kMsgID_PlayerJoined);
    joined->AddChar(slot);
    // The flag is sent inverted: 0 goes out as 1, and a nonzero flag such as 5 goes out as 0.
    joined->AddParam(KvShort::CreateWith(static_cast<int16_t>(flag == 0 ? 1 : 0)));
    joined->SetRecipient(KvLocalPlayerSlot());
    gKvGameMessageMgr->Post(joined, 0);
    joined->RemoveRef();
}

void KvGameClient::PostConnectionEnded(int16_t value) {
    PostClientEnding(kMsgID_QuitRequestA, value);
}

void KvGameClient::PostConnectionLost(int16_t value) {
    PostClientEnding(kMsgID_QuitRequestB, value);
}

OruBasicClient::OruBasicClient(const KvNetProtocol& protocol) : KvGameClient(protocol) {
    if (IsValid()) {
        OruBatchPacket::Register(*this);
    }
}

OruBasicClient::~OruBasicClient() {
    Unregister(kPacketType_Batch);
}

std::unique_ptr<KvEndPoint> OruBasicClient::Create(const KvTcpIpProtocol& host) {
    return std::make_unique<OruBasicClient>(host);
}

OruCompactClient::OruCompactClient(const KvNetProtocol& protocol) : KvGameClient(protocol) {
    if (IsValid()) {
        OruRegisterCompactPackets(*this);
    }
}

std::unique_ptr<KvEndPoint> OruCompactClient::Create(const KvTcpIpProtocol& host) {
    return std::make_unique<OruCompactClient>(host);
}
