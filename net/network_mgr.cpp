#include "net/network_mgr.h"

KvNetworkMgr* gKvNetworkMgr = nullptr;

void KvNetworkMgr::Create() {
    if (!gKvNetworkMgr) {
        gKvNetworkMgr = new KvNetworkMgr();
        gKvNetworkHandOff = gKvNetworkMgr;
    }
}

void KvNetworkMgr::Destroy() {
    if (gKvNetworkHandOff == gKvNetworkMgr) {
        gKvNetworkHandOff = nullptr;
    }
    delete gKvNetworkMgr;
    gKvNetworkMgr = nullptr;
}

// Without a connection or a journal being recorded there is nowhere to send to.
void KvNetworkMgr::SendGameMessage(KvGameMessage* message, uint8_t flush) {
    (void)message;
    (void)flush;
}
