#pragma once

#include <cstdint>

#include "net/library/port.h"
#include "platform/sockets/tcp_socket.h"

// A stream port keeps its connection alive: a keep-alive after 10 quiet seconds of sending, and
// the end after 300 seconds without a successful send or receive. The wall clock is read once
// every 31 updates; a step of more than 10 seconds, or back, is a stalled loop or a clock put
// right, not silence, and restarts both times.
class KvStreamPortBase : public KvDataPort {
public:
    static constexpr uint8_t kClockReadInterval = 30;
    static constexpr int64_t kJumpSeconds = 10;
    static constexpr int64_t kKeepAliveSeconds = 10;
    static constexpr int64_t kSilenceSeconds = 300;

    void Update() override { CheckLiveness(); }
    void SetOpen() override;
    void OnSent(uint16_t count) override;
    uint16_t OnReceived(uint16_t count) override;

protected:
    using KvDataPort::KvDataPort;
    void CheckLiveness();

    uint8_t mUpdateCounter = 0;
    int64_t mCheckTime = 0;
    int64_t mSendTime = 0;
    int64_t mReceiveTime = 0;
};

// One TCP connection, made by connecting to a peer or handed over by a listening port.
class KvTcpPort : public KvStreamPortBase {
public:
    // Connects to `peer`, a TCP/IP address with a port; the first attempt is made at once.
    KvTcpPort(const KvAddress& peer, uint16_t receiveSize, uint16_t sendSize);
    // Takes an accepted connection.
    KvTcpPort(PlatTcpSocket&& accepted, uint16_t receiveSize, uint16_t sendSize);

    void Update() override;
    void Close() override;
    // Queues the message; it leaves with the next update.
    bool Send(uint8_t flags, uint16_t count, const uint8_t* bytes) override;
    const KvAddress& GetMessageSource() override { return mPeer; }
    bool GetPeerAddress(KvAddress* out) const override;
    bool IsDatagram() const override { return false; }
    bool IsConnectionOriented() const override { return true; }
    const PlatTcpSocket* GetStreamSocket() const override;

private:
    bool Open();
    void Connect();
    void Flush();
    void Receive();

    PlatTcpSocket mSocket;
    KvAddress mPeer;
    bool mConnectStarted = false;
};
