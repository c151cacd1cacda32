#pragma once

#include <cstdint>

#include "framework/interfaces/network_mgr_interface.h"
#include "net/network_mgr.h"

// The engine's network manager. Least form so far: it initialises and drives the game
// information manager; the connections, packets and player slots come with the network
// library.
class OruNetworkMgr : public KvNetworkMgr, public OruDefaultNetworkMgr {
public:
    // The network library starts with the manager and is cleaned up with it.
    OruNetworkMgr();
    ~OruNetworkMgr() override;

    // No connection and no player slots yet: a game without network play.
    bool IsLocalGame() const override { return !IsConnectionStarted(); }

    // The game information manager first, then the network manager itself.
    int32_t Initialize() override;
    int32_t AddChildren() override;

    // Where this machine's sockets bind: the host given here, else the options' "PreferredIP"
    // when it is a dotted number, else the first interface address off loopback; and the game's
    // own ports until set otherwise. Port 0 takes a free one.
    void SetLocalBinding(uint32_t host, uint16_t firstPort, uint16_t secondPort);
    uint32_t GetLocalHost() const;
    uint16_t GetFirstGamePort() const override { return mFirstGamePort; }
    uint16_t GetSecondGamePort() const override { return mSecondGamePort; }

private:
    uint32_t mLocalHost = 0;
    bool mLocalHostGiven = false;
    uint16_t mFirstGamePort = kDefaultFirstGamePort;
    uint16_t mSecondGamePort = kDefaultSecondGamePort;
};

extern OruNetworkMgr* gOruNetworkMgr;
