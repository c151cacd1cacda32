#pragma once

#include <cstdint>

#include "framework/interfaces/network_mgr_interface.h"
#include "net/network_mgr.h"

// The engine's network manager. Least form so far: it initialises and drives the game
// information manager; the connections, packets and player slots come with the network
// library.
class OruNetworkMgr : public KvNetworkMgr, public OruDefaultNetworkMgr {
public:
    // Linux sockets need no library start-up before the first socket.
    OruNetworkMgr() = default;
    ~OruNetworkMgr() override;

    // No connection and no player slots yet: a game without network play.
    bool IsLocalGame() const override { return !IsConnectionStarted(); }

    // The game information manager first, then the network manager itself.
    int32_t Initialize() override;
    int32_t AddChildren() override;
};

extern OruNetworkMgr* gOruNetworkMgr;
