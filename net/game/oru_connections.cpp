/*
 * Tells the game's client and server connections which end point to make for each pair of mode and
 * sub-state, with the success and failure message ids that go with it. Client records use mode 3
 * and server records mode 2.
 */
#include "net/game/oru_connections.h"

#include "framework/managers/state_flags.h"
#include "net/game/game_client.h"
#include "net/game/game_server.h"
#include "state/game_state_mgr.h"

std::unique_ptr<KvUserConnection> OruClientConnection::Create(const char* hostName, uint8_t behindFirewall) {
    return std::make_unique<OruClientConnection>(hostName, behindFirewall);
}

void OruClientConnection::RegisterEndPointFactories() {
    AddEndPointFactory(3, 16, &OruBasicClient::Create, 348, 349);
    AddEndPointFactory(3, 26, &OruCompactClient::Create, 350, 351);
}

std::unique_ptr<KvUserConnection> OruServerConnection::Create(const char* hostName, uint8_t behindFirewall) {
    return std::make_unique<OruServerConnection>(hostName, behindFirewall);
}

void OruServerConnection::RegisterEndPointFactories() {
    // The flag is read only while registering, so it must be set beforehand; without a state
    // manager the record for sub-state 22 is left out.
    if (gKvGameStateMgr && gKvGameStateMgr->IsModeFlagSet(kStateFlag_AutoServe)) {
        AddEndPointFactory(2, 22, &OruBasicServer::Create, 354, 355);
    }
    AddEndPointFactory(2, 16, &OruBasicServer::Create, 354, 355);
    AddEndPointFactory(2, 26, &OruCompactServer::Create, 356, 357);
}
