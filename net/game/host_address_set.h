#pragma once

#include "foundation/strings/string.h"
#include "net/library/address.h"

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
