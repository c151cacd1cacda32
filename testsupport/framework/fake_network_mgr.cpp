/*
 * Records outgoing game messages in place of the network, and feeds incoming packets to the
 * message manager.
 */
#include "testsupport/framework/fake_network_mgr.h"

#include "foundation/streams/binary_reader.h"
#include "framework/messages/game_message_mgr.h"

TsFakeNetworkMgr::TsFakeNetworkMgr() : mPrevious(gKvNetworkHandOff) {
    gKvNetworkHandOff = this;
}

TsFakeNetworkMgr::~TsFakeNetworkMgr() {
    mSent.clear();
    gKvNetworkHandOff = mPrevious;
}

void TsFakeNetworkMgr::SendGameMessage(KvGameMessage* message, uint8_t flush) {
    mSent.emplace_back("Network", message, flush);
}

bool TsFakeNetworkMgr::DeliverFromPeer(const std::vector<uint8_t>& packet, int8_t peerSlot) {
    KvBinaryReader in(packet.data(), packet.size(), "fake peer");
    KvGameMessage* message = KvGameMessage::Alloc();
    const bool ok = message->ReadPacket(in, peerSlot);
    // A packet that fails to read is never posted. Without a message manager, a readable one still
    // returns true.
    if (ok && gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(message, 0);
    }
    // Gives up this function's own reference, whether or not the message was posted.
    message->RemoveRef();
    return ok;
}
