/*
 * Holds whether the network is in use and works out the IP text this machine goes by. The address
 * is looked up on first request and then kept in a file-level string; a failed search is tried
 * again at the next request. Listing every interface keeps nothing and asks the platform each
 * time.
 */
#include "net/library/network_startup.h"

#include <string>
#include <vector>

#include "foundation/diagnostics/log_stream.h"
#include "platform/sockets/host_query.h"
#include "platform/sockets/udp_socket.h"

namespace {

bool gNetworkStarted = false;
KvString gLocalAddress;
bool gLocalAddressFound = false;

} // namespace

bool KvNetworkStartup() {
    gNetworkStarted = true;
    return true;
}

void KvNetworkCleanup() {
    gNetworkStarted = false;
}

bool KvIsNetworkStarted() {
    return gNetworkStarted;
}

bool KvFindDialUpAddress() {
    return false;
}

bool KvFindHostAddress() {
    std::string name;
    if (!PlatGetHostName(name)) {
        KvLog("Pontil: Unable to find a hostname for the local machine");
        return false;
    }
    std::vector<uint32_t> addresses;
    if (!PlatListInterfaceIPv4(addresses) || addresses.empty()) {
        KvLog("Pontil: Unable to find an IP address for the local machine");
        return false;
    }
    uint32_t chosen = addresses.front();
    for (uint32_t address : addresses) {
        if (!PlatIsLoopbackIPv4(address)) {
            chosen = address;
            break;
        }
    }
    gLocalAddress = KvString(PlatFormatIPv4(chosen).c_str());
    return true;
}

const KvString& KvGetLocalAddress() {
    if (!gLocalAddressFound) {
        gLocalAddressFound = KvFindDialUpAddress() || KvFindHostAddress();
    }
    return gLocalAddress;
}

int32_t KvListLocalAddresses(std::set<KvString>* addresses) {
    if (addresses) {
        addresses->clear();
    }
    std::vector<uint32_t> found;
    if (!PlatListInterfaceIPv4(found) || found.empty()) {
        return 0;
    }
    if (addresses) {
        for (uint32_t address : found) {
            addresses->insert(KvString(PlatFormatIPv4(address).c_str()));
        }
    }
    // Counts the entries found, not the set's members, so a null `addresses` gives the same
    // number.
    return static_cast<int32_t>(found.size());
}
