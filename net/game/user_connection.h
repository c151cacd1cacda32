#pragma once

#include <cstdint>

class KvObject;

// Where a player stands in joining: by slot on a server, for id -1 (the server) on a client.
inline constexpr uint8_t kUserConnectState_Unconnected = 0;
inline constexpr uint8_t kUserConnectState_PendingVersion = 1;
inline constexpr uint8_t kUserConnectState_PendingInfo = 2;
inline constexpr uint8_t kUserConnectState_PendingPassword = 3;
inline constexpr uint8_t kUserConnectState_PendingEntry = 4;
inline constexpr uint8_t kUserConnectState_Connected = 5;

// The connect-state side of the network manager that the handshake packets drive: the client's
// or the server's connection object.
class IKvUserConnection {
public:
    virtual ~IKvUserConnection() = default;
    // `parameter` may be null; the connection adds its own reference when it keeps it.
    virtual void SetConnectionState(int8_t id, uint8_t state, KvObject* parameter) = 0;
    virtual void Disconnect(int8_t id, uint16_t reason) = 0;
    virtual uint8_t GetState(int8_t id) const = 0;
    virtual uint16_t GetPlayerCount() const = 0;
    // A peer sent what its state does not allow.
    virtual void CountOffence(int8_t id) = 0;
};
