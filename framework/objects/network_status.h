#pragma once

#include <cstdint>

#include "foundation/strings/string.h"

// What game objects ask of the network manager. The network manager fills gKvNetworkStatus when
// it is created; without one there is no connection and no remote player has a name.
class IKvNetworkStatus {
public:
    // Set while a joining machine's link to its server is being opened, before the versions are
    // checked: no game object is the local authority then.
    virtual bool IsLinking() const = 0;
    virtual KvString GetPlayerName(int8_t slot) const = 0;

protected:
    ~IKvNetworkStatus() = default;
};

extern IKvNetworkStatus* gKvNetworkStatus;

bool KvIsLinking();
