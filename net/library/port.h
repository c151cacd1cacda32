#pragma once

#include <cstdint>
#include <memory>

#include "net/library/address.h"
#include "net/library/framing.h"
#include "net/library/receive_buffer.h"
#include "net/library/send_buffer.h"

class PlatTcpSocket;

class KvCommBuffer;

// Port states.
inline constexpr int32_t kKvPortCreated = 1;
inline constexpr int32_t kKvPortConnecting = 2;
inline constexpr int32_t kKvPortConnected = 3;
inline constexpr int32_t kKvPortClosed = 4;
inline constexpr int32_t kKvPortFailed = 5;
inline constexpr int32_t kKvPortReady = 6;

// What a port's last operation came to.
inline constexpr int32_t kKvPortOk = 0;
inline constexpr int32_t kKvPortNoMessage = 2;
inline constexpr int32_t kKvPortNotOffered = 7;
inline constexpr int32_t kKvPortNoMemory = 8;
inline constexpr int32_t kKvPortBadDestination = 9;
inline constexpr int32_t kKvPortNotUdpDestination = 10;
inline constexpr int32_t kKvPortCannotSend = 11;
inline constexpr int32_t kKvPortAcceptFailed = 12;
inline constexpr int32_t kKvPortNothingToAccept = 13;
inline constexpr int32_t kKvPortNotQueued = 14;
inline constexpr int32_t kKvPortMissingArgument = 15;

// One non-blocking socket of the network library. Ports are polled: Update moves what can move
// now and never waits.
class KvPort {
public:
    KvPort() = default;
    KvPort(const KvPort&) = delete;
    KvPort& operator=(const KvPort&) = delete;
    virtual ~KvPort() = default;

    virtual void Update() = 0;

    bool IsValid() const { return mValid; }
    // The socket's own address once it is bound.
    const KvAddress& GetLocalAddress() const { return mLocal; }

protected:
    bool mValid = false;
    KvAddress mLocal;
};

// A port that carries framed messages: what is sent is queued in the send buffer and leaves
// with an update; what arrives is committed to the receive buffer and read a message at a time.
class KvDataPort : public KvPort {
public:
    void Update() override {}
    virtual void Close() = 0;
    virtual bool Send(uint8_t flags, uint16_t count, const uint8_t* bytes);
    virtual bool SendTo(const KvAddress& to, uint8_t flags, uint16_t count, const uint8_t* bytes);
    virtual void DiscardMessage();
    // Where the oldest message came from.
    virtual const KvAddress& GetMessageSource() = 0;
    virtual bool GetPeerAddress(KvAddress* out) const = 0;
    virtual bool IsDatagram() const = 0;
    virtual bool IsConnectionOriented() const = 0;
    virtual uint16_t GetPendingSendCount() const { return mSend->PendingCount(); }
    virtual void SetOpen();
    virtual void ClearOpen();
    // The socket took `count` bytes.
    virtual void OnSent(uint16_t count);
    // `count` bytes arrived in the receive buffer; returns the messages they completed.
    virtual uint16_t OnReceived(uint16_t count);
    virtual uint8_t GetMessageFlags() const { return kKvFrameDataFlags; }
    // The socket of a connected stream, for one look at many; null for any other port.
    virtual const PlatTcpSocket* GetStreamSocket() const { return nullptr; }
    // What a look found: with nothing to read the next update does not try.
    void SetReadable(bool readable) { mNothingToRead = !readable; }

    // Copies the oldest data message's payload into `out` and takes it; status 2 and false when
    // none is at the head.
    bool ReadMessage(KvCommBuffer* out);

    int32_t GetState() const { return mState; }
    int32_t GetStatus() const { return mStatus; }
    bool IsOpen() const { return mOpen; }
    const KvReceiveBuffer& GetReceiveBuffer() const { return *mReceive; }
    const KvSendBuffer& GetSendBuffer() const { return *mSend; }

protected:
    KvDataPort(std::unique_ptr<KvReceiveBuffer> receive, std::unique_ptr<KvSendBuffer> send);
    // The oldest data message was just taken from the receive buffer.
    virtual void OnMessageTaken() {}
    bool BuffersValid() const { return mReceive->IsValid() && mSend->IsValid(); }

    int32_t mState = kKvPortCreated;
    int32_t mStatus = kKvPortOk;
    std::unique_ptr<KvReceiveBuffer> mReceive;
    std::unique_ptr<KvSendBuffer> mSend;
    bool mOpen = false;
    // Set by a look for one update only.
    bool mNothingToRead = false;
};
