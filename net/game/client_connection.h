#pragma once

#include <cstdint>

#include "foundation/strings/string.h"
#include "net/game/user_connection.h"

class KvGameClient;
class KvPacket;

// The connection of a machine that joins a server: one connect state, for the server (id -1),
// walked from a version check through the password to entry, and back out.
class KvClientConnection : public KvUserConnection {
public:
    static constexpr uint16_t kClassId = 44;
    static constexpr uint16_t kNoReason = 0xFFFF;
    // The slots a server gives its clients; 0 is the host's own.
    static constexpr int8_t kFirstClientSlot = 1;
    static constexpr int8_t kLastClientSlot = 35;

    KvClientConnection(const char* hostName, uint8_t behindFirewall);

    uint16_t GetClassId() const override { return kClassId; }
    bool IsActive() const override { return IsRunning() && IsStarted(); }
    void Update() override;
    bool IsLinking() const override { return mState.mState == kUserConnectState_PendingVersion; }
    // The slot is ignored: there is one state.
    float GetStateTime(int8_t slot) const override;
    uint16_t GetState(int8_t slot) const override;
    void SetState(int8_t slot, uint16_t state, KvObject* reason) override;
    void Disconnect(int8_t slot, uint16_t reason) override;
    void Reset() override;
    // Starts connecting the first end point to the chosen host.
    bool AcceptEndPoint(KvEndPoint* endPoint) override;
    // The player's answer to the server's request; sent only while the joining password is
    // asked for, so that no other password ever leaves for a server that did not ask.
    virtual void SendPasswordReply(int8_t value, const KvString& password);

    uint16_t GetDisconnectReason() const { return mDisconnectReason; }
    KvGameClient* GetGameClient() const;

private:
    void EnterState(int8_t slot, uint16_t old, uint16_t state, KvObject* reason);
    void SendToServer(const KvPacket& packet);

    ConnectState mState;
    uint16_t mDisconnectReason = kNoReason;
};
