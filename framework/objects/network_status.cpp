/*
 * Holds the shared network status pointer; while it is null, linking reads as false.
 */
#include "framework/objects/network_status.h"

IKvNetworkStatus* gKvNetworkStatus = nullptr;

bool KvIsLinking() {
    return gKvNetworkStatus && gKvNetworkStatus->IsLinking();
}
