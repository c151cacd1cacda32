#pragma once

#include <cstdint>

#include "framework/managers/manager.h"
#include "framework/messages/network_hand_off.h"

// The network manager's framework part. Least form so far: the hand-off the message manager
// calls. There is no connection or journal yet, so nothing is sent.
class KvNetworkMgr : public IKvNetworkHandOff, public KvManager {
public:
    // Builds the one network manager on the first call and fills gKvNetworkMgr and
    // gKvNetworkHandOff.
    static void Create();
    static void Destroy();

    uint16_t GetClassId() const override { return 31; }
    const char* GetClassName() const override { return "Network"; }

    void SendGameMessage(KvGameMessage* message, uint8_t flush) override;
    bool IsConnectionStarted() const { return false; }
};

extern KvNetworkMgr* gKvNetworkMgr;
