/*
 * Turns text such as "name:2346" into the set of addresses for a chosen host, gives them to the
 * network manager, remembers them and queues a message to the local player. A bad port is logged
 * and replaced by the default, while an empty host name stops the selection.
 */
#include "net/game_info_mgr.h"

#include <cstring>
#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/recipient_groups.h"
#include "net/network_mgr.h"

KvGameInfoMgr* gKvGameInfoMgr = nullptr;

KvGameInfoMgr::~KvGameInfoMgr() {
    // A second instance going away must not clear the pointer to the one in use.
    if (gKvGameInfoMgr == this) {
        gKvGameInfoMgr = nullptr;
    }
}

// On false the host is already filled in and the port is kNoPort, so the caller can carry on with
// the default port.
bool KvGameInfoMgr::ParseHostText(const char* text, KvString& host, uint16_t& port) {
    port = kNoPort;
    if (!text) {
        host = KvString("");
        return true;
    }
    const char* colon = std::strchr(text, ':');
    if (!colon) {
        host = KvString(text);
        return true;
    }
    host = KvString(std::string(text, static_cast<size_t>(colon - text)).c_str());
    // Digits only, and no more than a port can hold: "2346x" or "70000" would otherwise reach
    // the connection as some other port.
    uint32_t value = 0;
    const char* digit = colon + 1;
    // The bound on value ends the loop before it can overflow: the largest result is 65535 * 10 +
    // 9 = 655359.
    for (; *digit >= '0' && *digit <= '9' && value <= 65535; ++digit) {
        value = value * 10 + static_cast<uint32_t>(*digit - '0');
    }
    if (digit == colon + 1 || *digit != '\0' || value == 0 || value > 65535) {
        return false;
    }
    port = static_cast<uint16_t>(value);
    return true;
}

bool KvGameInfoMgr::SelectHost(const char* text) {
    KvString host;
    uint16_t port = kNoPort;
    if (!ParseHostText(text, host, port)) {
        KvLog("KvGameInfoMgr::SelectHost: \"", text, "\" has no port from 1 to 65535; port ",
              kDefaultGamePort, " is used");
    }
    // Null, empty text and ":2346" all end here.
    if (host.IsEmpty()) {
        KvLog("KvGameInfoMgr::SelectHost: \"", text ? text : "", "\" names no host; nothing selected");
        return false;
    }
    KvHostAddressSet addresses;
    addresses.mDatagramAddress = KvAddress{KvAddress::Kind::Udp, host, kDatagramPort};
    addresses.mGameAddress =
        KvAddress{KvAddress::Kind::TcpIp, host, port == kNoPort ? kDefaultGamePort : port};
    addresses.mThirdAddress = KvAddress{KvAddress::Kind::TcpIp, host, kThirdPort};
    addresses.mSet = true;
    if (gKvNetworkMgr) {
        gKvNetworkMgr->SetHostAddresses(addresses.mName, addresses.mGameAddress, addresses.mDatagramAddress,
                                        addresses.mThirdAddress);
    }
    // Remembered even when there is no network manager to take the addresses.
    mLastHost = addresses;

    KvGameMessage* selected = KvGameMessage::Create(kMsgID_HostSelected);
    selected->SetRecipient(KvLocalPlayerSlot());
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Queue(selected);
    }
    selected->RemoveRef();
    return true;
}
