#pragma once

#include <cstdint>

#include "foundation/strings/string.h"

// One end point of the network library: how to reach it, which host, which port. Least form:
// the host stays text until the connection code resolves it.
struct KvAddress {
    enum class Kind : uint8_t { TcpIp, Udp };

    Kind mKind = Kind::TcpIp;
    KvString mHost{"localhost"};
    uint16_t mPort = 0;
};

// The three ways into one game server, and the name it is shown under.
struct KvHostAddressSet {
    KvString mName;
    // Where pings go.
    KvAddress mDatagramAddress;
    // The game connection.
    KvAddress mGameAddress;
    KvAddress mThirdAddress;
    bool mSet = false;

    void Reset() { *this = KvHostAddressSet(); }
};
