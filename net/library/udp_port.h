#pragma once

#include <cstdint>
#include <deque>

#include "net/library/port.h"
#include "platform/sockets/udp_socket.h"

// One UDP socket with broadcasts allowed. Each message leaves at once as its own datagram to the
// destination given; each message received remembers the datagram's sender.
class KvUdpPort : public KvDataPort {
public:
    // A flood of datagrams must not hold the frame: the rest wait in the socket for the next.
    static constexpr int kMaxDatagramsPerUpdate = 64;

    // `local` is a UDP address; port 0 takes any free port.
    KvUdpPort(const KvAddress& local, uint16_t receiveSize, uint16_t sendSize);

    void Update() override;
    void Close() override;
    bool SendTo(const KvAddress& to, uint8_t flags, uint16_t count, const uint8_t* bytes) override;
    // Takes the oldest message and its sender.
    void DiscardMessage() override;
    // The sender of the oldest message.
    const KvAddress& GetMessageSource() override;
    bool GetPeerAddress(KvAddress*) const override { return false; }
    bool IsDatagram() const override { return true; }
    bool IsConnectionOriented() const override { return false; }

protected:
    // Its sender goes with it.
    void OnMessageTaken() override;

private:
    bool Open(const KvAddress& local);
    void Flush();

    PlatUdpSocket mSocket;
    KvAddress mDestination;
    PlatInetAddress mDestinationSocket;
    // One sender per message in the receive buffer, oldest first.
    std::deque<PlatInetAddress> mSources;
    KvAddress mMessageSource;
};
