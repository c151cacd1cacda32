#include "net/oru_network_mgr.h"

#include "net/game_info_mgr.h"

OruNetworkMgr* gOruNetworkMgr = nullptr;

OruNetworkMgr* OruNetworkMgr::Create() {
    // Linux sockets need no library start-up before the first socket.
    if (!gOruNetworkMgr) {
        gOruNetworkMgr = new OruNetworkMgr();
        gKvNetworkMgr = gOruNetworkMgr;
        gKvNetworkHandOff = gOruNetworkMgr;
        gKvNetworkStatus = gOruNetworkMgr;
    }
    return gOruNetworkMgr;
}

OruNetworkMgr::~OruNetworkMgr() {
    if (gOruNetworkMgr == this) {
        gOruNetworkMgr = nullptr;
    }
}

int32_t OruNetworkMgr::Initialize() {
    if (gKvGameInfoMgr) {
        if (int32_t code = gKvGameInfoMgr->Initialize()) {
            return code;
        }
    }
    return KvManager::Initialize();
}

int32_t OruNetworkMgr::AddChildren() {
    if (gKvGameInfoMgr) {
        AddChild(gKvGameInfoMgr);
    }
    return 0;
}
