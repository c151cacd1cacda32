#include "framework/objects/network_status.h"

IKvNetworkStatus* gKvNetworkStatus = nullptr;

bool KvIsConnectionStarted() {
    return gKvNetworkStatus && gKvNetworkStatus->IsConnectionStarted();
}
