/*
 * Walks the joining side of a connection through its handshake and back out again. A requested
 * state goes through ChangeState, and once that accepts it EnterState does the work of the new
 * state: sending a packet, posting a message, closing the client or asking the network manager for
 * the next state. Such follow-up requests run inside the first one, so a single call may pass
 * through several states before it returns. Disconnect and SendPasswordReply ask the manager too,
 * while Reset overwrites the state directly. Update runs the time-out check.
 */
#include "net/game/client_connection.h"

#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/typed_values.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "net/game/game_client.h"
#include "net/game/handshake_packets.h"
#include "net/game/network_mgr.h"
#include "state/game_state_mgr.h"
#include "state/rules/game_rules_mgr.h"

KvClientConnection::KvClientConnection(const char* hostName, uint8_t behindFirewall)
    : KvUserConnection(hostName, behindFirewall) {}

// Null when there is no end point or it is of another type, so callers test the result.
KvGameClient* KvClientConnection::GetGameClient() const {
    return dynamic_cast<KvGameClient*>(GetEndPoint());
}

float KvClientConnection::GetStateTime(int8_t) const {
    return static_cast<float>(mState.mSinceMs) / 1000.0f;
}

uint16_t KvClientConnection::GetState(int8_t) const {
    return mState.mState;
}

void KvClientConnection::SendToServer(const KvPacket& packet) {
    // With no end point, or while suspended, the packet is dropped and the caller is not told.
    if (KvEndPoint* end = GetEndPoint(); end && !IsSuspended()) {
        end->Send(&packet, kKvClientServer);
    }
}

void KvClientConnection::SetState(int8_t slot, uint16_t state, KvObject* reason) {
    // Read before ChangeState works on mState: the Closed case needs to know which state was left.
    const uint16_t old = mState.mState;
    if (ChangeState(Side::kClient, slot, mState, state)) {
        EnterState(slot, old, state, reason);
    }
}

void KvClientConnection::EnterState(int8_t slot, uint16_t old, uint16_t state, KvObject* reason) {
    KvGameClient* client = GetGameClient();
    switch (state) {
    case kUserConnectState_Unconnected:
        SetStarted(false);
        mDisconnectReason = 1;
        break;
    case kUserConnectState_PendingVersion:
        if (client) {
            client->SetPlayerSlot(0, 0, false);
        }
        break;
    case kUserConnectState_PendingInfo:
        if (gKvNetworkMgr) {
            const uint8_t gameId = gKvGameRulesMgr ? gKvGameRulesMgr->GetGameId() : uint8_t{0xFF};
            // Sent before the state moves on, because EnterState has no work for PendingEntry; the
            // server's answer is awaited there.
            SendToServer(KvClientInfoPacket(gameId, gKvNetworkMgr->GetVersion()));
            gKvNetworkMgr->SetConnectionState(slot, kUserConnectState_PendingEntry, nullptr);
        }
        break;
    case kUserConnectState_PendingPassword:
        if (gKvGameMessageMgr) {
            KvGameMessage* query = KvGameMessage::Create(kMsgID_PasswordQuery);
            query->AddChar(static_cast<int8_t>(ValueOf(reason)));
            query->SetRecipient(KvLocalPlayerSlot());
            gKvGameMessageMgr->Post(query, 0);
            query->RemoveRef();
        }
        break;
    case kUserConnectState_Connected:
        if (client) {
            client->SetPlayerSlot(static_cast<int8_t>(ValueOf(reason)), 0, true);
        }
        // The slot is set first, so the client already holds it when the entry packet goes out.
        SendToServer(KvEntryPacket(gKvGameStateMgr ? gKvGameStateMgr->GetLocalPlayerInfo() : nullptr));
        break;
    case kUserConnectState_Disconnecting:
    case kUserConnectState_Abandoning:
        // Stored before the close: closing an open client can run on through Closed to Unconnected
        // inside this call, and both write the reason again.
        mDisconnectReason = static_cast<uint16_t>(ValueOf(reason));
        // Its hook leads on to 8; a client that is not open any more waits for the time-out.
        if (client) {
            client->CloseAndNotify();
        }
        break;
    case kUserConnectState_Closed: {
        const auto value = static_cast<int16_t>(ValueOf(reason));
        mDisconnectReason = static_cast<uint16_t>(value);
        if (client) {
            // An end during the handshake is reported as ended, one after entry as lost.
            // Abandoning is tested by name because Disconnect enters it from the handshake
            // although it is not below Connected.
            if (old < kUserConnectState_Connected || old == kUserConnectState_Abandoning) {
                client->PostConnectionEnded(value);
            } else {
                client->PostConnectionLost(value);
            }
        }
        // Only marked here, since this can run from within the client's own close; the end point
        // goes at a later update.
        MarkEndPointForDeletion();
        if (gKvNetworkMgr) {
            gKvNetworkMgr->SetConnectionState(slot, kUserConnectState_Unconnected, nullptr);
        }
        break;
    }
    default:
        break;
    }
}

void KvClientConnection::Disconnect(int8_t slot, uint16_t reason) {
    if (!gKvNetworkMgr) {
        return;
    }
    uint16_t state = 0;
    // Unconnected, Closed and the two leaving states match neither test, so a second Disconnect
    // changes nothing and keeps the first reason.
    if (IsConnecting(slot)) {
        state = kUserConnectState_Abandoning;
    } else if (IsConnected(slot)) {
        state = kUserConnectState_Disconnecting;
    } else {
        return;
    }
    KvUShort* value = KvUShort::CreateWith(reason);
    gKvNetworkMgr->SetConnectionState(slot, state, value);
    value->RemoveRef();
}

void KvClientConnection::SendPasswordReply(int8_t value, const KvString& password) {
    if (mState.mState != kUserConnectState_PendingPassword || value != kPasswordEntry_Join) {
        KvLog("KvClientConnection::SendPasswordReply - password kind ", static_cast<int32_t>(value),
              " was not asked for in connect state ", mState.mState, ", not sent");
        return;
    }
    SendToServer(KvPasswordPacket(value, password));
    // Back to PendingEntry to await the verdict, from where the server may ask for the password
    // again.
    if (gKvNetworkMgr) {
        gKvNetworkMgr->SetConnectionState(-1, kUserConnectState_PendingEntry, nullptr);
    }
}

void KvClientConnection::Reset() {
    DeletePendingEndPoints();
    MarkEndPointForDeletion();
    // Assigned without SetState, so no entry work runs and the reason below stays kNoReason
    // instead of the 1 that entering Unconnected writes.
    mState = ConnectState{};
    mDisconnectReason = kNoReason;
}

bool KvClientConnection::AcceptEndPoint(KvEndPoint* endPoint) {
    auto* client = dynamic_cast<KvClient*>(endPoint);
    if (!client) {
        return false;
    }
    if (gKvGameRulesMgr) {
        gKvGameRulesMgr->SetLocalPlayer(1);
    }
    // Joining starts only from rest: running, Unconnected and with no end point in place.
    if (!IsRunning() || mState.mState != kUserConnectState_Unconnected || GetEndPoint() || !gKvNetworkMgr) {
        return false;
    }
    const KvAddress& host = gKvNetworkMgr->GetHostAddresses().mGameAddress;
    if (!host.IsValid()) {
        KvLog("KvClientConnection: no host chosen to join");
        return false;
    }
    if (!client->Connect(host)) {
        KvString text("");
        host.ToString(text);
        KvLog("KvClientConnection: could not connect to ", text.Chars());
        return false;
    }
    // Set only after Connect succeeded, so IsActive stays false after a failed attempt.
    SetStarted(true);
    return true;
}

void KvClientConnection::Update() {
    KvUserConnection::Update();
    CheckTimeOut(Side::kClient, -1, mState);
}
