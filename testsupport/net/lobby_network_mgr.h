#pragma once

#include <cstdint>

#include "net/oru_network_mgr.h"
#include "state/records/game_records.h"

// The network manager of a server whose lobby holds two slots: the server's own ("Server") and
// one player of platoon 1, fire team 2 ("Ann", "mp_plt1_male.atr", "rifle.kit"). The network
// library that fills the slots from peers is not built yet.
class TsLobbyNetworkMgr : public OruNetworkMgr {
public:
    TsLobbyNetworkMgr();

    int32_t GetHighestPosition() const override { return 1; }
    OruPlayerInfo* GetPlayerAt(int32_t position) const override {
        return GetPlayerBySlot(static_cast<int8_t>(position));
    }
    OruPlayerInfo* GetPlayerBySlot(int8_t slot) const override;
    int32_t GetHighestOccupiedSlot() const override { return 1; }

private:
    OruPlayerInfo mLobbyRecords[2];
};
