#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "foundation/containers/set.h"
#include "net/game/user_connection.h"

class KvGameServer;
class KvPacket;

// The connection of the machine that hosts a game: one connect state per player slot, slot 0
// its own player and 1 to 35 the clients; it listens for players and decides who may enter.
class KvServerConnection : public KvUserConnection {
public:
    static constexpr uint16_t kClassId = 45;
    static constexpr int8_t kLastSlot = 35;
    // Players going through the machine steps of a join at one time: silent peers cannot take
    // every slot; the rest wait unaccepted. One typing a password holds no place at this door.
    static constexpr int32_t kMaxJoining = 4;
    // Joins of one address at one time, a password typed or not; its further streams wait in the
    // end point's line, so that one address cannot hold the door.
    static constexpr int32_t kMaxJoiningPerAddress = 2;

    KvServerConnection(const char* hostName, uint8_t behindFirewall);

    uint16_t GetClassId() const override { return kClassId; }
    bool IsActive() const override;
    void Update() override;
    void Shutdown() override;
    float GetStateTime(int8_t slot) const override;
    uint16_t GetState(int8_t slot) const override;
    void SetState(int8_t slot, uint16_t state, KvObject* reason) override;
    void Disconnect(int8_t slot, uint16_t reason) override;
    void Reset() override;
    bool AcceptEndPoint(KvEndPoint* endPoint) override;
    // A client that keeps sending out of turn is let go.
    void CountOffence(int8_t slot) override;

    virtual void RemovePendingSlot(int8_t slot);
    void AddPendingSlot(int8_t slot);
    bool IsPendingSlot(int8_t slot) const { return mPendingSlots.Contains(slot); }
    bool IsAccepting() const { return mAccepting != 0; }
    void SetAccepting(uint8_t on) { mAccepting = on; }
    // Slots in states 1, 2 and 4.
    int32_t CountJoining() const;
    // Slots in states 1 to 4 whose client's stream comes from `host`.
    int32_t CountJoiningFrom(const std::string& host) const;
    KvGameServer* GetGameServer() const;

protected:
    void DropSlot(int8_t slot) override;

private:
    ConnectState* Find(int8_t slot);
    const ConnectState* Find(int8_t slot) const;
    void EnterState(int8_t slot, uint16_t old, uint16_t state, KvObject* reason);
    void SendTo(int8_t slot, const KvPacket& packet);
    void LimitJoining();

    KvSet<int8_t> mPendingSlots;
    std::array<ConnectState, kLastSlot + 1> mSlots{};
    uint8_t mAccepting = 0;
};
