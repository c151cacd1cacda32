#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "net/library/address.h"
#include "net/library/port.h"

// A data port without a socket: the test says what arrives and from whom, and takes what the
// port sent. A stream port is connected to its peer; a datagram port is ready. While blocked, its
// updates send nothing, as a socket whose peer stopped reading.
class TsFakeDataPort : public KvDataPort {
public:
    TsFakeDataPort(bool datagram, const KvAddress& peer, uint16_t receiveSize = 4096,
                   uint16_t sendSize = 4096);

    // Frames the payload as a data message and commits it, as if the socket received it; a
    // datagram comes from `from`. False when it does not fit.
    bool Arrive(const std::vector<uint8_t>& payload, const KvAddress& from = KvAddress());
    // Bytes as they came off the wire: one datagram, signature and all, from `from`, or a piece
    // of a stream. False when they do not fit the free space.
    bool ArriveRaw(const std::vector<uint8_t>& datagram, const KvAddress& from);
    // The framed bytes (datagrams with their signature) sent since the last call.
    std::vector<uint8_t> TakeSent();
    // The destination of each datagram sent, oldest first.
    const std::vector<KvAddress>& GetDestinations() const { return mDestinations; }
    void SetBlocked(bool blocked) { mBlocked = blocked; }

    void Update() override;
    void Close() override;
    bool Send(uint8_t flags, uint16_t count, const uint8_t* bytes) override;
    bool SendTo(const KvAddress& to, uint8_t flags, uint16_t count, const uint8_t* bytes) override;
    void DiscardMessage() override;
    const KvAddress& GetMessageSource() override;
    bool GetPeerAddress(KvAddress* out) const override;
    bool IsDatagram() const override { return mDatagram; }
    bool IsConnectionOriented() const override { return !mDatagram; }

protected:
    void OnMessageTaken() override;

private:
    bool CanSend(uint8_t flags, uint16_t count);

    bool mDatagram;
    bool mBlocked = false;
    KvAddress mPeer;
    KvAddress mSource;
    std::deque<KvAddress> mSources;
    std::vector<uint8_t> mSent;
    std::vector<KvAddress> mDestinations;
};
