/*
 * Asks the local system for its name and its interfaces and reads dotted numbers, handing IPv4
 * addresses back in host byte order.
 */
#include "platform/sockets/host_query.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

bool PlatGetHostName(std::string& name) {
    char text[256] = {};
    // The last byte stays out of reach, so the text still ends in a zero if the name is cut.
    if (gethostname(text, sizeof text - 1) != 0 || text[0] == '\0') {
        return false;
    }
    name = text;
    return true;
}

bool PlatListInterfaceIPv4(std::vector<uint32_t>& addresses) {
    addresses.clear();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return false;
    }
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface can have no address at all, so the null check must come before the family
        // is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !(entry->ifa_flags & IFF_UP)) {
            continue;
        }
        const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        addresses.push_back(ntohl(in->sin_addr.s_addr));
    }
    freeifaddrs(list);
    return true;
}

bool PlatParseDottedIPv4(const char* text, uint32_t& address) {
    in_addr parsed{};
    if (!text || inet_aton(text, &parsed) == 0) {
        return false;
    }
    address = ntohl(parsed.s_addr);
    return true;
}
