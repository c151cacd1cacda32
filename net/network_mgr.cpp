/*
 * Holds what the network layer knows apart from the traffic itself: the chosen server's addresses,
 * the protocol versions and a borrowed connection object. Connect-state calls pass straight to
 * that object; without one, changes are dropped and queries give neutral answers. Versions come
 * from the game record until SetVersions overrides them.
 */
#include "net/network_mgr.h"

#include "state/records/game_records.h"

KvNetworkMgr* gKvNetworkMgr = nullptr;

KvNetworkMgr::~KvNetworkMgr() {
    // Each global is emptied only while it still names this object, so a manager installed since
    // then keeps its place.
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

void KvNetworkMgr::SetConnectionState(int8_t id, uint8_t state, KvObject* parameter) {
    if (mConnection) {
        mConnection->SetConnectionState(id, state, parameter);
    }
}

void KvNetworkMgr::Disconnect(int8_t id, uint16_t reason) {
    if (mConnection) {
        mConnection->Disconnect(id, reason);
    }
}

uint8_t KvNetworkMgr::GetState(int8_t id) const {
    return mConnection ? mConnection->GetState(id) : kUserConnectState_Unconnected;
}

uint16_t KvNetworkMgr::GetPlayerCount() const {
    return mConnection ? mConnection->GetPlayerCount() : uint16_t{0};
}

void KvNetworkMgr::CountOffence(int8_t id) {
    if (mConnection) {
        mConnection->CountOffence(id);
    }
}

void KvNetworkMgr::SetVersions(const KvVersion& own, const KvVersion& lowest) {
    // The flag, not the values, marks the versions as set, so 0, 0, 0 counts as a version like any
    // other.
    mVersion = own;
    mLowestVersion = lowest;
    mVersionsSet = true;
}

KvVersion KvNetworkMgr::GetVersion() const {
    if (mVersionsSet) {
        return mVersion;
    }
    const OruGameInfoEnvironment& env = OruGameInfo::Environment();
    return KvVersion{env.mVersionMajor, env.mVersionMinor, static_cast<int8_t>(env.mVersionLetter)};
}

KvVersion KvNetworkMgr::GetLowestVersion() const {
    // Until SetVersions runs this equals GetVersion, so the minimum is this game's own version.
    return mVersionsSet ? mLowestVersion : GetVersion();
}
