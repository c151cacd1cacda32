#pragma once

#include <cstdint>

#include "foundation/strings/string.h"
#include "framework/managers/manager.h"
#include "framework/messages/network_hand_off.h"
#include "framework/objects/network_status.h"
#include "net/game/user_connection.h"
#include "net/host_address_set.h"
#include "net/library/version.h"

// The network manager's framework part. Least form so far: the hand-off the message manager
// calls, the connection status game objects ask for and the server chosen to connect to. There
// is no connection or journal yet, so nothing is sent and no remote player has a name.
class KvNetworkMgr : public IKvNetworkHandOff, public IKvNetworkStatus, public KvManager {
public:
    static constexpr uint16_t kClassId = 31;

    KvNetworkMgr() = default;
    // Clears the pointers the engine's creator filled.
    ~KvNetworkMgr() override;

    uint16_t GetClassId() const override { return kClassId; }
    const char* GetClassName() const override { return "Network"; }

    void SendGameMessage(KvGameMessage* message, uint8_t flush) override;
    bool IsConnectionStarted() const override { return false; }
    KvString GetPlayerName(int8_t slot) const override;

    // The server the next connection goes to.
    void SetHostAddresses(const KvString& name, const KvAddress& game, const KvAddress& datagram,
                          const KvAddress& third);
    const KvHostAddressSet& GetHostAddresses() const { return mHostAddresses; }

    // The connect states, kept by the connection object. Without one every peer stands
    // unconnected, so no handshake packet is taken, and changes go nowhere.
    void SetConnection(IKvUserConnection* connection) { mConnection = connection; }
    IKvUserConnection* GetConnection() const { return mConnection; }
    void SetConnectionState(int8_t id, uint8_t state, KvObject* parameter);
    void Disconnect(int8_t id, uint16_t reason);
    using KvManager::GetState;
    uint8_t GetState(int8_t id) const;
    uint16_t GetPlayerCount() const;
    virtual void CountOffence(int8_t id);

    // This game's protocol version and the lowest it accepts from a peer: the game record's
    // version for both until set.
    void SetVersions(const KvVersion& own, const KvVersion& lowest);
    KvVersion GetVersion() const;
    KvVersion GetLowestVersion() const;

private:
    KvHostAddressSet mHostAddresses;
    IKvUserConnection* mConnection = nullptr;
    KvVersion mVersion;
    KvVersion mLowestVersion;
    bool mVersionsSet = false;
};

extern KvNetworkMgr* gKvNetworkMgr;
