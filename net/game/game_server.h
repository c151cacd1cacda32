#pragma once

#include <cstdint>
#include <memory>

#include "net/library/server.h"

class KvObject;
class KvTcpIpProtocol;

// The server end point of the game: it takes the game's packets from its clients and turns a
// client's stream opening and closing into that slot's connect states.
class KvGameServer : public KvServer {
public:
    static constexpr uint16_t kBufferSize = 16384;

    explicit KvGameServer(const KvNetProtocol& protocol);

    void OnConnected(int8_t id) override;
    void OnDisconnected(int8_t id) override;

    // A player was taken into a slot; `local` for the host's own player.
    virtual void AnnouncePlayer(int8_t slot, KvObject* player, bool local);
    virtual void AnnouncePlayerLeft(int8_t slot);
    // A handed-over client whose slot is already past unconnected keeps its place.
    virtual void OnPlayerReturned(int8_t id);
};

// The server of the lobby and loading phases.
class OruBasicServer final : public KvGameServer {
public:
    using KvGameServer::KvGameServer;
    static std::unique_ptr<KvEndPoint> Create(const KvTcpIpProtocol& host);
};

// The server of the playing phase.
class OruCompactServer final : public KvGameServer {
public:
    using KvGameServer::KvGameServer;
    static std::unique_ptr<KvEndPoint> Create(const KvTcpIpProtocol& host);
};
