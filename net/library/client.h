#pragma once

#include <cstdint>
#include <memory>

#include "net/library/connection.h"
#include "net/library/end_point.h"

// The end point of a player who joins a server: one stream to the server and, when the server
// allows it, a datagram connection on which it only receives, from the server's host alone.
// Nothing may be sent before the server's welcome gives this client its id.
class KvClient : public KvEndPoint {
public:
    // Updates between two looks at the clock for the datagram announcement.
    static constexpr uint16_t kAnnounceCheckUpdates = 240;
    // Seconds between two datagram announcements.
    static constexpr uint32_t kAnnounceSeconds = 60;

    KvClient(const KvNetProtocol& protocol, uint32_t owner);
    ~KvClient() override;

    // Starts connecting; the stream completes in later updates. False when open already, or
    // for an address the protocol cannot reach.
    bool Connect(const KvAddress& address);
    // Ends every state without a hook.
    void Close() override;
    // Ends it with the hook that fits: OnDisconnected once welcomed, else OnConnectFailed.
    void CloseAndNotify();
    void CloseConnections(bool graceful);

    void Update() override;
    bool IsOpen() override;
    void Poll() override;
    KvEndPoint* MoveTo(KvEndPoint* target) override;
    // Only to the server (-1), once welcomed.
    bool Send(const KvPacket* packet, int8_t id) override;
    bool UsesUnreliable() const override;
    int8_t GetLocalId() const override { return mLocalId; }

    // Called with -1 when the stream fails or closes before the welcome.
    virtual bool OnConnectFailed(int32_t reason);

    // The welcome's handler. A second welcome on the same stream is ignored: the first gave
    // this client its id.
    void OnWelcome(int8_t id, bool allowed);
    void OpenUnreliable();

    KvConnection* GetReliable() const { return mReliable.get(); }
    KvConnection* GetUnreliable() const { return mUnreliable.get(); }

private:
    bool ReliableConnected() const;
    void SendAnnouncement();

    std::unique_ptr<KvConnection> mReliable;
    int8_t mLocalId = kKvClientNone;
    std::unique_ptr<KvConnection> mUnreliable;
    bool mUnreliableAllowed = false;
    uint32_t mLastAnnounce = 0;
    uint16_t mAnnounceCounter = 0;
};
