#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/memory/object.h"
#include "net/library/tcp_ip_protocol.h"

class KvEndPoint;

// Where a player stands in joining: by slot on a server, for id -1 (the server) on a client.
inline constexpr uint16_t kUserConnectState_Unconnected = 0;
inline constexpr uint16_t kUserConnectState_PendingVersion = 1;
inline constexpr uint16_t kUserConnectState_PendingInfo = 2;
inline constexpr uint16_t kUserConnectState_PendingPassword = 3;
inline constexpr uint16_t kUserConnectState_PendingEntry = 4;
inline constexpr uint16_t kUserConnectState_Connected = 5;
// A connected player leaving in order.
inline constexpr uint16_t kUserConnectState_Disconnecting = 6;
// A player let go before it had finished connecting.
inline constexpr uint16_t kUserConnectState_Abandoning = 7;
// Entering it tears the connection (or the slot) down and returns it to 0.
inline constexpr uint16_t kUserConnectState_Closed = 8;

// The object the network manager keeps while this machine is a server or a client: it owns the
// network library's end point, swaps it as the game moves between phases, and carries the
// connect states. The client keeps one state (for id -1), the server one per player slot.
class KvUserConnection : public KvObject {
public:
    static constexpr uint16_t kClassId = 43;
    static constexpr int32_t kMaxEndPointFactories = 32;

    enum class Side { kClient, kServer };

    using EndPointFactory = std::unique_ptr<KvEndPoint> (*)(const KvTcpIpProtocol& host);
    struct EndPointFactoryRec {
        uint8_t mMode = 0;
        uint8_t mSubState = 0;
        EndPointFactory mFactory = nullptr;
        // 0 posts nothing.
        uint16_t mSuccessId = 0;
        uint16_t mFailureId = 0;
    };

    // The host is this machine as the creator names it; behind a firewall it opens nothing.
    KvUserConnection(const char* hostName, uint8_t behindFirewall);
    ~KvUserConnection() override;
    KvUserConnection(const KvUserConnection&) = delete;
    KvUserConnection& operator=(const KvUserConnection&) = delete;

    uint16_t GetClassId() const override { return kClassId; }

    virtual void Start();
    virtual bool IsActive() const = 0;
    // Deletes retired end points, then receives or flushes, one of the two per call.
    virtual void Update();
    virtual void Shutdown();
    // Installs the end point registered for the value's network mode and sub-state.
    virtual void SelectEndPoint(uint32_t stateValue);
    // A client's link to its server is opened and the versions are not yet checked.
    virtual bool IsLinking() const { return false; }
    virtual bool IsConnected(int8_t slot) const;
    virtual bool IsConnecting(int8_t slot) const;
    virtual bool IsDisconnecting(int8_t slot) const;
    // Seconds on the clock at which the slot entered its state.
    virtual float GetStateTime(int8_t slot) const = 0;
    virtual uint16_t GetState(int8_t slot) const = 0;
    // `reason` may be null; the connection adds its own reference when it keeps it.
    virtual void SetState(int8_t slot, uint16_t state, KvObject* reason) = 0;
    virtual void Disconnect(int8_t slot, uint16_t reason) = 0;
    virtual void Reset() = 0;
    virtual void RegisterEndPointFactories() = 0;
    // Takes the first end point when there is none to hand over from.
    virtual bool AcceptEndPoint(KvEndPoint* endPoint) = 0;
    virtual void SwitchEndPoint(const EndPointFactoryRec& record);
    // A peer sent what its state does not allow.
    virtual void CountOffence(int8_t slot) { (void)slot; }

    // False when the table is full or the factory is null.
    bool AddEndPointFactory(uint8_t mode, uint8_t subState, EndPointFactory factory, uint16_t successId,
                            uint16_t failureId);
    // Searched from the last record; -1 when none matches.
    int32_t FindEndPointFactory(uint8_t mode, uint8_t subState) const;
    int32_t GetEndPointFactoryCount() const { return static_cast<int32_t>(mFactories.size()); }
    // Null past the records in use.
    const EndPointFactoryRec* GetEndPointFactory(int32_t index) const {
        return index >= 0 && index < GetEndPointFactoryCount() ? &mFactories[static_cast<size_t>(index)]
                                                               : nullptr;
    }

    // A client's attempt is under way or established.
    bool IsStarted() const { return mStarted != 0; }
    bool IsRunning() const { return mActive != 0; }
    bool IsSuspended() const { return mSuspended != 0; }
    uint32_t GetStateValue() const { return mStateValue; }
    KvEndPoint* GetEndPoint() const { return mEndPoint.get(); }
    const KvTcpIpProtocol& GetHost() const { return mHost; }

    // What each side allows and how long each state may last (0: no limit).
    static bool IsLegalChange(Side side, int8_t slot, uint16_t from, uint16_t to);
    static uint32_t GetTimeLimitMs(Side side, uint16_t state);
    // The integer a state change's parameter carries, whatever its width; 0 for none.
    static int32_t ValueOf(const KvObject* value);

protected:
    struct ConnectState {
        uint16_t mState = kUserConnectState_Unconnected;
        // The clock's millisecond counter when the state was entered.
        uint32_t mSinceMs = 0;
        // Set once the state's time-out acted, so that it acts and logs once.
        bool mTimedOut = false;
    };

    // Records the new state and its time, then checks it: an illegal change is logged, undone and
    // turned into a disconnection with reason 0. False when it was undone or ignored.
    bool ChangeState(Side side, int8_t slot, ConnectState& record, uint16_t state);
    // The time-out of one state, acted on once.
    void CheckTimeOut(Side side, int8_t slot, ConnectState& record);
    // Lets a server's player go at the end point; no disconnection is asked for.
    virtual void DropSlot(int8_t slot);
    void MarkEndPointForDeletion() { mDeleteEndPoint = 1; }
    bool TimeOutsRun() const { return IsActive() && !IsSuspended(); }
    static uint32_t NowMs();
    void SetStarted(bool on) { mStarted = on ? 1 : 0; }
    void DeletePendingEndPoints();

private:
    uint8_t mStarted = 0;
    uint8_t mActive = 0;
    uint8_t mSuspended = 0;
    uint32_t mStateValue = 0;
    KvTcpIpProtocol mHost;
    std::unique_ptr<KvEndPoint> mEndPoint;
    std::unique_ptr<KvEndPoint> mRetiredEndPoint;
    uint8_t mDeleteEndPoint = 0;
    std::vector<EndPointFactoryRec> mFactories;
    uint8_t mReceiveTurn = 0;
    bool mSwitchFailureLogged = false;
    uint16_t mFailedSwitchKey = 0;
};
