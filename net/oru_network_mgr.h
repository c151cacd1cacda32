#pragma once

#include <cstdint>

#include "net/network_mgr.h"

// The engine's network manager. Least form so far: it owns, initialises and drives the game
// information manager; the connections, packets and player slots come with the network
// library.
class OruNetworkMgr : public KvNetworkMgr {
public:
    // Makes the one network manager on the first call and fills gOruNetworkMgr, gKvNetworkMgr,
    // gKvNetworkHandOff and gKvNetworkStatus; a second call returns the first one.
    static OruNetworkMgr* Create();
    // Deletes the game information manager too.
    ~OruNetworkMgr() override;

    // The game information manager first, then the network manager itself.
    int32_t Initialize() override;
    int32_t AddChildren() override;

protected:
    OruNetworkMgr() = default;
};

extern OruNetworkMgr* gOruNetworkMgr;
