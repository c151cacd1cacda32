#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/library/server.h"

class KvObject;
class KvTcpIpProtocol;

// The server end point of the game: it takes the game's packets from its clients, turns a
// client's stream opening and closing into that slot's connect states, and announces players.
class KvGameServer : public KvServer {
public:
    static constexpr uint16_t kBufferSize = 16384;
    // Player slots 1 to 35; the library takes more clients, which are let go at once.
    static constexpr int8_t kLastPlayerSlot = 35;

    explicit KvGameServer(const KvNetProtocol& protocol);

    void OnConnected(int8_t id) override;
    void OnDisconnected(int8_t id) override;
    // The player's name once connected, else where the client stands.
    std::string GetClientText(int8_t id) const override;

    // A player was taken into a slot (`local` for the host's own player): everybody hears of
    // it, and a newcomer hears of every player already there.
    virtual void AnnouncePlayer(int8_t slot, KvObject* player, bool local);
    virtual void AnnouncePlayerLeft(int8_t slot);
    // A handed-over client whose slot is already past unconnected keeps its place.
    virtual void OnPlayerReturned(int8_t id);

protected:
    // While an address has as many joins going as the server connection allows one address,
    // its further streams wait.
    bool MayTakeFrom(const std::string& host) const override;
};

// The server of the lobby and loading phases.
class OruBasicServer final : public KvGameServer {
public:
    using KvGameServer::KvGameServer;
    static std::unique_ptr<KvEndPoint> Create(const KvTcpIpProtocol& host);
    void AnnouncePlayer(int8_t slot, KvObject* player, bool local) override;
};

// The server of the playing phase.
class OruCompactServer final : public KvGameServer {
public:
    using KvGameServer::KvGameServer;
    static std::unique_ptr<KvEndPoint> Create(const KvTcpIpProtocol& host);
    void AnnouncePlayer(int8_t slot, KvObject* player, bool local) override;
};
