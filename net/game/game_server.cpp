#include "net/game/game_server.h"

#include "net/game/handshake_packets.h"
#include "net/game/user_connection.h"
#include "net/library/tcp_ip_protocol.h"
#include "net/network_mgr.h"

KvGameServer::KvGameServer(const KvNetProtocol& protocol) : KvServer(protocol, 0) {
    SetBufferSizes(true, kBufferSize);
    KvRegisterGameServerPackets(*this);
}

void KvGameServer::OnConnected(int8_t id) {
    if (gKvNetworkMgr && gKvNetworkMgr->GetState(id) != kUserConnectState_Unconnected) {
        OnPlayerReturned(id);
        return;
    }
    if (gKvNetworkMgr) {
        gKvNetworkMgr->SetConnectionState(id, kUserConnectState_PendingVersion, nullptr);
    }
}

void KvGameServer::OnDisconnected(int8_t id) {
    if (gKvNetworkMgr) {
        gKvNetworkMgr->SetConnectionState(id, kUserConnectState_Closed, nullptr);
    }
}

void KvGameServer::AnnouncePlayer(int8_t slot, KvObject* player, bool local) {
    (void)slot;
    (void)player;
    (void)local;
}

void KvGameServer::AnnouncePlayerLeft(int8_t slot) {
    (void)slot;
}

void KvGameServer::OnPlayerReturned(int8_t id) {
    (void)id;
}

std::unique_ptr<KvEndPoint> OruBasicServer::Create(const KvTcpIpProtocol& host) {
    return std::make_unique<OruBasicServer>(host);
}

std::unique_ptr<KvEndPoint> OruCompactServer::Create(const KvTcpIpProtocol& host) {
    return std::make_unique<OruCompactServer>(host);
}
