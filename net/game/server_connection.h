#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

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
    // Password tries of one connection; after the last refused one it is closed and its address
    // waits, the first time kFirstPasswordWaitMs, each time after twice as long, at most
    // kLastPasswordWaitMs. An address quiet for kForgetPasswordWaitMs after its wait starts
    // afresh, and one that gives the right password at once.
    static constexpr uint8_t kPasswordTries = 3;
    static constexpr uint32_t kFirstPasswordWaitMs = 1000;
    static constexpr uint32_t kLastPasswordWaitMs = 64000;
    static constexpr uint32_t kForgetPasswordWaitMs = 600000;
    static constexpr size_t kMaxPasswordWaits = 64;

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
    // Whether the password the client in `slot` sent may be checked: not while its address waits.
    bool MayTryPassword(int8_t slot) const;
    void PasswordAccepted(int8_t slot);
    // A refused try, checked or not, is logged with the address, never the text: the client is
    // asked again, or after its last try closed and its address made to wait.
    void PasswordRefused(int8_t slot, bool checked);
    // How long `host` still waits before its passwords are checked again; 0 when it does not.
    uint32_t GetPasswordWaitMs(const std::string& host) const;
    KvGameServer* GetGameServer() const;

protected:
    void DropSlot(int8_t slot) override;

private:
    struct PasswordWait {
        std::string mHost;
        uint32_t mUntilMs = 0;
        uint32_t mWaitMs = 0;
    };

    const PasswordWait* FindWait(const std::string& host) const;
    PasswordWait& MakeWait(const std::string& host);
    ConnectState* Find(int8_t slot);
    const ConnectState* Find(int8_t slot) const;
    void EnterState(int8_t slot, uint16_t old, uint16_t state, KvObject* reason);
    void SendTo(int8_t slot, const KvPacket& packet);
    void LimitJoining();

    KvSet<int8_t> mPendingSlots;
    std::array<ConnectState, kLastSlot + 1> mSlots{};
    std::array<uint8_t, kLastSlot + 1> mPasswordTries{};
    std::vector<PasswordWait> mPasswordWaits;
    uint8_t mAccepting = 0;
};
