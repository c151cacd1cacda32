#include "testsupport/net/lobby_network_mgr.h"

TsLobbyNetworkMgr::TsLobbyNetworkMgr() {
    for (int8_t slot = 0; slot < 2; ++slot) {
        mLobbyRecords[slot].mSystemId = slot;
    }
    mLobbyRecords[0].mUserName = "Server";
    mLobbyRecords[1].mUserName = "Ann";
    mLobbyRecords[1].mPlatoon = 1;
    mLobbyRecords[1].mFireTeam = 2;
    mLobbyRecords[1].mActorFile = KvFileName("mp_plt1_male.atr");
    mLobbyRecords[1].mKitFile = KvFileName("rifle.kit");
}

OruPlayerInfo* TsLobbyNetworkMgr::GetPlayerBySlot(int8_t slot) const {
    return slot == 0 || slot == 1 ? const_cast<OruPlayerInfo*>(&mLobbyRecords[slot]) : nullptr;
}
