#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "net/library/address.h"
#include "net/library/comm_buffer.h"
#include "net/library/incoming_message.h"
#include "net/library/port.h"

class KvPacket;

// Connection statuses.
inline constexpr int32_t kKvConnectionOk = 0;
inline constexpr int32_t kKvConnectionNoPort = 4;
inline constexpr int32_t kKvConnectionNotOffered = 7;
inline constexpr int32_t kKvConnectionWrongAddress = 10;
inline constexpr int32_t kKvConnectionOpenFailed = 12;
inline constexpr int32_t kKvConnectionNoPacket = 15;

// What an end point talks through: one data port, packets written into byte buffers that wait
// for room in the port's send buffer, and received payloads that wait to be decoded. Polled:
// each update sends what fits, updates the port and collects what arrived.
//
// The kind is copied into every received message: a server's client slot, 255 for a client's
// link to its server, 253 for a datagram connection (each message keeps its sender), 252 for a
// connection that takes no input.
//
// A peer is given bounded room: what waits to be sent has a byte cap, past which a peer that has
// stopped reading is dropped; at most kMaxIncoming messages wait to be decoded, the rest stay in
// the port, where TCP holds the sender back; and it may cause only a few log lines.
class KvConnection {
public:
    static constexpr uint16_t kDefaultBufferSize = 4096;
    static constexpr size_t kMaxIncoming = 64;
    // Well above what a frame queues at once, mission data included.
    static constexpr uint32_t kMaxOutgoingBytes = 256 * 1024;

    explicit KvConnection(uint8_t kind);
    KvConnection(std::unique_ptr<KvDataPort> port, uint8_t kind);
    KvConnection(const KvAddress& address, uint8_t kind);
    KvConnection(const KvAddress& address, uint16_t receiveSize, uint16_t sendSize, uint8_t kind);
    virtual ~KvConnection();
    KvConnection(const KvConnection&) = delete;
    KvConnection& operator=(const KvConnection&) = delete;

    bool IsValid() const;
    // A TCP/IP address connects to it, a UDP address is bound as the local one.
    bool Open(const KvAddress& address, uint16_t receiveSize = kDefaultBufferSize,
              uint16_t sendSize = kDefaultBufferSize);
    bool OpenTcp(const KvAddress& address, uint16_t receiveSize = kDefaultBufferSize,
                 uint16_t sendSize = kDefaultBufferSize);
    bool OpenUdp(const KvAddress& address, uint16_t receiveSize = kDefaultBufferSize,
                 uint16_t sendSize = kDefaultBufferSize);
    // Only messages from that host are kept.
    void SetFilter(const KvAddress& address);

    // Queues the packet; it reaches the socket with a later update.
    bool Send(const KvPacket* packet);
    bool SendTo(const KvAddress& to, const KvPacket* packet);
    void Update();
    // Hands over the oldest received message.
    bool Receive(std::unique_ptr<KvIncomingMessage>* out);
    // Takes back a message handed over and done with, to hold a later one.
    void Recycle(std::unique_ptr<KvIncomingMessage> message);

    void Close();
    void ClearOutgoing();
    void ClearIncoming();

    int32_t GetStatus() const { return mStatus; }
    uint8_t GetKind() const { return mKind; }
    bool HasPort() const { return mPort != nullptr; }
    bool HasOpenPort() const { return mPort && mPort->IsValid() && mPort->IsOpen(); }
    KvDataPort* GetPort() const { return mPort.get(); }
    bool IsInputAllowed() const { return mInputAllowed; }
    bool IsOutputAllowed() const { return mOutputAllowed; }
    void SetInputAllowed(bool allowed) { mInputAllowed = allowed; }
    void SetOutputAllowed(bool allowed) { mOutputAllowed = allowed; }
    bool IsFiltering() const { return mFilterOn; }
    const KvAddress& GetFilter() const { return mFilter; }
    size_t GetIncomingCount() const { return mIncomingCount; }
    size_t GetOutgoingCount() const { return mOutgoingCount; }
    uint32_t GetOutgoingBytes() const { return mOutgoingBytes; }

    // The host at the other end of a stream, which the lines it causes are charged to.
    const std::string& GetPeerHost();
    // The lines this peer may still cause, and the packets of it that did not read.
    KvPeerLineBudget& GetPeerLines() { return mPeerLines; }
    uint32_t CountOffence() { return ++mOffences; }
    uint32_t GetOffences() const { return mOffences; }

private:
    // OpenTcp and OpenUdp: an address of another kind leaves the open port alone.
    bool OpenKind(int32_t kind, const KvAddress& address, uint16_t receiveSize, uint16_t sendSize);

    struct Outgoing {
        KvCommBuffer mBytes;
        KvAddress mDestination;
    };

    static constexpr size_t kFirstOutgoingRecords = 16;

    bool Queue(const KvPacket* packet, const KvAddress* destination);
    void GrowOutgoing();
    void SendOutgoing();
    void Collect();
    // The ring's record for the next message received, made or taken from the spares.
    std::unique_ptr<KvIncomingMessage>& NextIncoming();

    std::unique_ptr<KvDataPort> mPort;
    int32_t mStatus = kKvConnectionOk;
    uint8_t mKind;
    bool mInputAllowed;
    bool mOutputAllowed = true;
    bool mFilterOn = false;
    KvAddress mFilter;
    // Rings whose records keep their buffers from message to message: a frame's packets then
    // cost no allocation of their own, where a queue of copies cost one or two each.
    std::vector<Outgoing> mOutgoing;
    size_t mOutgoingFirst = 0;
    size_t mOutgoingCount = 0;
    uint32_t mOutgoingBytes = 0;
    std::array<std::unique_ptr<KvIncomingMessage>, kMaxIncoming> mIncoming;
    size_t mIncomingFirst = 0;
    size_t mIncomingCount = 0;
    std::vector<std::unique_ptr<KvIncomingMessage>> mSpareIncoming;
    KvPeerLineBudget mPeerLines;
    uint32_t mOffences = 0;
    std::string mPeerHost;
};

std::ostream& operator<<(std::ostream& out, const KvConnection& connection);
