#pragma once

#include <cstdint>
#include <vector>

#include "framework/messages/network_hand_off.h"
#include "testsupport/framework/recorded_message.h"

// Stands in for the network manager as gKvNetworkHandOff for its lifetime: records every
// message handed to it, with the mask and packet bytes as they were at the hand-off, and can
// deliver a packet as if it had arrived from a peer.
class TsFakeNetworkMgr final : public IKvNetworkHandOff {
public:
    TsFakeNetworkMgr();
    ~TsFakeNetworkMgr();
    TsFakeNetworkMgr(const TsFakeNetworkMgr&) = delete;
    TsFakeNetworkMgr& operator=(const TsFakeNetworkMgr&) = delete;

    void SendGameMessage(KvGameMessage* message, uint8_t flush) override;

    const std::vector<TsRecordedMessage>& Sent() const { return mSent; }
    void Clear() { mSent.clear(); }

    // Rebuilds a message from packet bytes as the receiving side does (marked as from the
    // network, sender = the peer's slot) and posts it on gKvGameMessageMgr. False for a packet
    // that does not read.
    bool DeliverFromPeer(const std::vector<uint8_t>& packet, int8_t peerSlot);

private:
    IKvNetworkHandOff* mPrevious;
    std::vector<TsRecordedMessage> mSent;
};
