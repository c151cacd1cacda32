#pragma once

#include <cstdint>
#include <set>

#include "foundation/strings/string.h"

// Linux sockets need no library started before the first socket; start-up only notes that the
// network is in use, so the game can tell that its network manager came up.
bool KvNetworkStartup();
void KvNetworkCleanup();
bool KvIsNetworkStarted();

// Linux has no dial-up library to ask: always false.
bool KvFindDialUpAddress();
// The first interface address off loopback (a host name often resolves to 127.0.1.1, which no
// other machine reaches), else loopback itself. Stores it as the local address.
bool KvFindHostAddress();
// The local IP text, searched for until found once; empty while nothing was found.
const KvString& KvGetLocalAddress();
// The dotted IP of every interface, loopback included, into `addresses` (emptied first, may be
// null); the count, 0 when the interfaces cannot be listed.
int32_t KvListLocalAddresses(std::set<KvString>* addresses);
