#pragma once

#include <cstdint>
#include <memory>

#include "net/game/client_connection.h"
#include "net/game/server_connection.h"

// The game's client connection: its end points for the lobby and the playing phases.
class OruClientConnection final : public KvClientConnection {
public:
    using KvClientConnection::KvClientConnection;

    static std::unique_ptr<KvUserConnection> Create(const char* hostName, uint8_t behindFirewall);
    void RegisterEndPointFactories() override;
};

// The game's server connection: its end points for the lobby and the playing phases.
class OruServerConnection final : public KvServerConnection {
public:
    using KvServerConnection::KvServerConnection;

    static std::unique_ptr<KvUserConnection> Create(const char* hostName, uint8_t behindFirewall);
    void RegisterEndPointFactories() override;
};
