/*
 * Ties the network library's lifetime to the manager, works out which address and port to use, and
 * runs a game server. The server is either one this object owns, started by StartServer, or the
 * end point of the current connection; GetServer picks between them. The owned server is driven
 * from Update and closed in Terminate, each time before the base class takes its turn. Address and
 * port questions are answered from explicitly set values first, then from the options, then from
 * defaults.
 */
#include "net/oru_network_mgr.h"

#include "foundation/diagnostics/log_stream.h"
#include "framework/options/options.h"
#include "net/game/handshake_packets.h"
#include "net/game/oru_connections.h"
#include "net/game_info_mgr.h"
#include "net/library/network_startup.h"
#include "net/library/packet_dispatcher.h"
#include "net/library/tcp_ip_protocol.h"
#include "platform/sockets/host_query.h"
#include "state/default_state_mgr.h"
#include "state/state_class_ids.h"

OruNetworkMgr* gOruNetworkMgr = nullptr;

OruNetworkMgr::OruNetworkMgr() {
    // Nothing to act on when it fails: every socket reports its own failure.
    KvNetworkStartup();
}

OruNetworkMgr::~OruNetworkMgr() {
    KvNetworkCleanup();
    if (gOruNetworkMgr == this) {
        gOruNetworkMgr = nullptr;
    }
    if (gKvNetworkMgr == this) {
        gKvNetworkMgr = nullptr;
    }
    if (gKvNetworkHandOff == this) {
        gKvNetworkHandOff = nullptr;
    }
    if (gKvNetworkStatus == this) {
        gKvNetworkStatus = nullptr;
    }
}

int32_t OruNetworkMgr::Initialize() {
    // The game information manager must be up before the base class initialises. If it fails, the
    // base step is skipped and this manager is marked uninitialised; having none at all is no
    // failure.
    if (gKvGameInfoMgr && gKvGameInfoMgr->Initialize() != 0) {
        KvLog("KvNetworkMgr::Initialize()  Could not initialize mInfoMgr");
        SetInitialized(false);
        return -1;
    }
    return KvNetworkMgr::Initialize();
}

// Only a player record of the game's own class counts; the slots keep any that 137 brought.
OruPlayerInfo* OruNetworkMgr::GetPlayerAt(int32_t position) const {
    KvPlayerInfo* record = IsSlotFilled(position) ? GetSlotPlayerInfo(position) : nullptr;
    return record && record->GetClassId() == kClassId_OruPlayerInfo ? static_cast<OruPlayerInfo*>(record)
                                                                    : nullptr;
}

OruPlayerInfo* OruNetworkMgr::GetPlayerBySlot(int8_t slot) const {
    KvPlayerInfo* record = FindPlayerInfo(slot);
    return record && record->GetClassId() == kClassId_OruPlayerInfo ? static_cast<OruPlayerInfo*>(record)
                                                                    : nullptr;
}

bool OruNetworkMgr::GetSlotUserName(int32_t slot, KvString& name) const {
    // The slot is checked first, and an empty one leaves the caller's name untouched.
    if (!IsSlotFilled(slot)) {
        return false;
    }
    name = GetSlotUserName(slot);
    return true;
}

int32_t OruNetworkMgr::AddChildren() {
    // As a child it follows this manager's run-state changes; the child list does not make this
    // manager its owner.
    if (gKvGameInfoMgr) {
        AddChild(gKvGameInfoMgr);
    }
    return 0;
}

void OruNetworkMgr::SetLocalBinding(uint32_t host, uint16_t firstPort, uint16_t secondPort) {
    mLocalHost = host;
    // A separate flag, since host 0 is a valid choice and must still win over the options.
    mLocalHostGiven = true;
    mFirstGamePort = firstPort;
    mSecondGamePort = secondPort;
}

// Tries the given host, the preferred address and the interface address in that order. A preferred
// text that does not parse as a dotted number falls through to the next source, and 0 is the
// answer when none is left.
uint32_t OruNetworkMgr::GetLocalHost() const {
    if (mLocalHostGiven) {
        return mLocalHost;
    }
    uint32_t host = 0;
    const OruOptions* options = gIOruStateMgr ? gIOruStateMgr->GetOruOptions() : nullptr;
    if (options && !options->mPreferredIP.IsEmpty() &&
        PlatParseDottedIPv4(options->mPreferredIP.Chars(), host)) {
        return host;
    }
    const KvString& local = KvGetLocalAddress();
    if (!local.IsEmpty() && PlatParseDottedIPv4(local.Chars(), host)) {
        return host;
    }
    return 0;
}

void OruNetworkMgr::SetJoinPort(uint16_t port) {
    // As with the host, the flag lets port 0 be chosen without falling back to the options.
    mJoinPort = port;
    mJoinPortGiven = true;
}

uint16_t OruNetworkMgr::GetJoinPort() const {
    if (mJoinPortGiven) {
        return mJoinPort;
    }
    const OruOptions* options = gIOruStateMgr ? gIOruStateMgr->GetOruOptions() : nullptr;
    return options ? options->mJoinPort : kDefaultJoinPort;
}

KvAddress OruNetworkMgr::GetJoinAddress() const {
    const std::string host = PlatFormatIPv4(GetLocalHost());
    return KvAddress(KvAddress::kTcpIp, host.c_str(), GetJoinPort());
}

bool OruNetworkMgr::IsServerRunning() const {
    const KvServer* server = GetServer();
    return server && server->IsValid() && server->IsStarted();
}

KvServer* OruNetworkMgr::GetServer() const {
    // Once a connection exists the owned server is no longer considered: if the connection's end
    // point is not a KvServer, the cast gives null and IsServerRunning reports false.
    if (KvUserConnection* connection = GetConnection()) {
        return dynamic_cast<KvServer*>(connection->GetEndPoint());
    }
    return mServer.get();
}

void OruNetworkMgr::RegisterConnectionClasses() {
    // Registering class 2 also changes StartServer, which then leaves the listening to that
    // connection and starts no server of its own.
    RegisterConnectionClass(3, &OruClientConnection::Create, 84, 85);
    RegisterConnectionClass(2, &OruServerConnection::Create, 86, 87);
}

bool OruNetworkMgr::StartServer() {
    if (IsServerRunning()) {
        return true;
    }
    // The server connection listens once the game state reaches the hosting phase.
    if (FindConnectionClass(2) >= 0) {
        return true;
    }
    const std::string host = PlatFormatIPv4(GetLocalHost());
    const KvTcpIpProtocol protocol(host.c_str(), true);
    // The server stays in a local until it has started, is listening and knows its packets. An
    // early return therefore destroys it and leaves mServer as it was.
    auto server = std::make_unique<KvServer>(protocol, 0);
    if (!server->Start(KvAddress(KvAddress::kTcpIp, host.c_str(), GetJoinPort()))) {
        KvLog("OruNetworkMgr::StartServer: could not start a server on ", host, ":", GetJoinPort());
        return false;
    }
    server->StartListening();
    if (!server->IsListening()) {
        KvLog("OruNetworkMgr::StartServer: could not listen on ", host, ":", GetJoinPort());
        return false;
    }
    KvRegisterGameServerPackets(*server);
    mServer = std::move(server);
    return true;
}

void OruNetworkMgr::CountOffence(int8_t id) {
    if (GetConnection()) {
        KvNetworkMgr::CountOffence(id);
        return;
    }
    // Client ids start at 1 and slots at 0, so id 1 is slot 0 and id kMaxSlots is the last slot;
    // the range check must come before the subtraction is used as an index.
    if (!mServer || id < 1 || id > KvServer::kMaxSlots) {
        return;
    }
    const KvServer::Slot& slot = mServer->GetSlot(id - 1);
    if (!slot.mInUse || !slot.mConnection) {
        return;
    }
    // The limit itself is still tolerated; the client goes on the first count above it. The log
    // line reads the connection, so it comes before the disconnect.
    if (slot.mConnection->CountOffence() > KvPacketDispatcher::kMaxOffences) {
        KvLog("OruNetworkMgr: letting client ", static_cast<int32_t>(id), " go after ",
              slot.mConnection->GetOffences(), " packets out of turn");
        mServer->DisconnectClient(id);
    }
}

void OruNetworkMgr::StopServer() {
    if (mServer) {
        mServer->Close();
        mServer.reset();
    }
}

void OruNetworkMgr::Update() {
    if (mServer) {
        mServer->Update();
    }
    KvNetworkMgr::Update();
}

void OruNetworkMgr::Terminate() {
    // The clients' server closes while the base manager is still up.
    StopServer();
    KvNetworkMgr::Terminate();
}
