#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "net/game/user_connection.h"
#include "net/library/end_point.h"

// An end point that sends nowhere: it notes each packet sent, with its bytes and the ids it was
// addressed to, and counts its receives and flushes.
class TsRecordingEndPoint final : public KvEndPoint {
public:
    struct Sent {
        std::vector<uint8_t> mBytes;
        std::vector<int8_t> mIds;
        bool mUnreliable;
    };

    explicit TsRecordingEndPoint(const KvNetProtocol& protocol) : KvEndPoint(protocol, 0) {}

    static std::unique_ptr<KvEndPoint> Create(const KvTcpIpProtocol& host);

    void Close() override {}
    void Update() override { ++mReceives; }
    bool IsOpen() override { return true; }
    void Poll() override { ++mFlushes; }
    KvEndPoint* MoveTo(KvEndPoint* target) override { return target; }
    bool Send(const KvPacket* packet, int8_t id) override;
    bool SendToSet(const KvPacket* packet, const KvClientIdSet& ids) override;
    bool SendToSetUnreliable(const KvPacket* packet, const KvClientIdSet& ids) override;
    int8_t GetLocalId() const override { return mLocalId; }

    int8_t mLocalId = kKvClientServer;
    std::vector<Sent> mSent;
    int32_t mReceives = 0;
    int32_t mFlushes = 0;

private:
    void Note(const KvPacket* packet, std::vector<int8_t> ids, bool unreliable);
};

// A connection of either side whose states follow the common rules and time-outs and nothing
// more: entering 8 returns a slot to 0 and a disconnection is only noted. Once started it
// installs a recording end point.
class TsTestConnection : public KvUserConnection {
public:
    struct Parting {
        int8_t mSlot;
        uint16_t mReason;
    };

    explicit TsTestConnection(Side side) : KvUserConnection("localhost", 0), mSide(side) {}

    // The creator a test registers for network mode 2.
    static std::unique_ptr<KvUserConnection> CreateServer(const char* hostName, uint8_t behindFirewall);

    void Start() override;
    bool IsActive() const override { return IsRunning(); }
    void Update() override;
    float GetStateTime(int8_t slot) const override;
    uint16_t GetState(int8_t slot) const override;
    void SetState(int8_t slot, uint16_t state, KvObject* reason) override;
    void Disconnect(int8_t slot, uint16_t reason) override { mPartings.push_back({slot, reason}); }
    void Reset() override { ++mResets; }
    void RegisterEndPointFactories() override;
    bool AcceptEndPoint(KvEndPoint* endPoint) override { return endPoint != nullptr; }
    void DropSlot(int8_t slot) override { mDropped.push_back(slot); }

    TsRecordingEndPoint* GetRecordingEndPoint() const;
    // Puts a slot in a state as of now, past every rule.
    void ForceState(int8_t slot, uint16_t state);

    std::vector<Parting> mPartings;
    std::vector<int8_t> mDropped;
    int32_t mResets = 0;

private:
    ConnectState* Find(int8_t slot);
    const ConnectState* Find(int8_t slot) const;

    Side mSide;
    ConnectState mClientState;
    std::array<ConnectState, 64> mSlotStates{};
};
