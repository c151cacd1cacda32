#pragma once

#include <cstdint>

#include "net/game/oru_network_mgr.h"

class OruPlayerInfo;

// The player's record fills its slot as the server's message 137 does; the network manager takes
// the record.
void TsJoinLobbySlot(KvNetworkMgr& network, OruPlayerInfo* record);

// The network manager of a server whose lobby holds two slots: the server's own ("Server") and
// one player of platoon 1, fire team 2 ("Ann", "mp_plt1_male.atr", "rifle.kit"). Once initialised
// it fills them as the server's message 137 does; no peer is behind them.
class TsLobbyNetworkMgr : public OruNetworkMgr {
public:
    int32_t Initialize() override;
    // A test lets another machine run the simulation.
    bool IsSimulationRemote() const override { return mSimulationRemote; }
    bool mSimulationRemote = false;
};
