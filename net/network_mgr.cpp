#include "net/network_mgr.h"

KvNetworkMgr* gKvNetworkMgr = nullptr;

KvNetworkMgr::~KvNetworkMgr() {
    if (gKvNetworkHandOff == this) {
        gKvNetworkHandOff = nullptr;
    }
    if (gKvNetworkStatus == this) {
        gKvNetworkStatus = nullptr;
    }
    if (gKvNetworkMgr == this) {
        gKvNetworkMgr = nullptr;
    }
}

// Without a connection or a journal being recorded there is nowhere to send to.
void KvNetworkMgr::SendGameMessage(KvGameMessage* message, uint8_t flush) {
    (void)message;
    (void)flush;
}

KvString KvNetworkMgr::GetPlayerName(int8_t slot) const {
    (void)slot;
    return KvString("");
}

void KvNetworkMgr::SetHostAddresses(const KvString& name, const KvAddress& game, const KvAddress& datagram,
                                    const KvAddress& third) {
    mHostAddresses.mName = name;
    mHostAddresses.mGameAddress = game;
    mHostAddresses.mDatagramAddress = datagram;
    mHostAddresses.mThirdAddress = third;
    mHostAddresses.mSet = true;
}
