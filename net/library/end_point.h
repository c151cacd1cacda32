#pragma once

#include <cstdint>
#include <memory>

#include "foundation/containers/set.h"
#include "net/library/address.h"
#include "net/library/net_protocol.h"
#include "net/library/packet.h"
#include "net/library/packet_dispatcher.h"

// Client ids: 1 to 48 a server's client slots, 0 the host's own player, -1 the server as a
// client sees it, -3 none assigned.
inline constexpr int8_t kKvClientHost = 0;
inline constexpr int8_t kKvClientServer = -1;
inline constexpr int8_t kKvClientNone = -3;
using KvClientIdSet = KvSet<int8_t>;

// What the rest of the game talks to the network through: it owns its connections, pumps them
// once per pass, lets each packet received act on it, and sends to peers named by client id.
class KvEndPoint : public KvPacketDispatcher {
public:
    // The protocol is cloned; a failed clone leaves the end point invalid.
    KvEndPoint(const KvNetProtocol& protocol, uint32_t owner);
    ~KvEndPoint() override;

    // Pumps the connections without handling what they received.
    virtual void Poll() = 0;
    virtual void SetClientDatagramAddress(int8_t id, const KvAddress& address);
    // Hands the live connections to `target`; returns the end point that now has them.
    virtual KvEndPoint* MoveTo(KvEndPoint* target) = 0;
    // Sends leave the packet to the caller.
    virtual bool SendToSet(const KvPacket* packet, const KvClientIdSet& ids);
    virtual bool Send(const KvPacket* packet, int8_t id);
    virtual bool SendToSetUnreliable(const KvPacket* packet, const KvClientIdSet& ids);
    virtual bool SendUnreliable(const KvPacket* packet, int8_t id);
    // Datagrams are in use: the protocol's flag.
    virtual bool UsesUnreliable() const;
    virtual int8_t GetLocalId() const = 0;

    virtual void OnConnected(int8_t id);
    virtual void OnDisconnected(int8_t id);
    // On the target of MoveTo.
    virtual void BeginReceive();
    virtual void EndReceive();
    // On the source of MoveTo.
    virtual void OnMovedTo(KvEndPoint* target);
    virtual void BeginMove();
    virtual void EndMove();

    // Sends, then destroys the packet; false for none.
    bool SendAndRelease(std::unique_ptr<KvPacket> packet, int8_t id);
    void CopySettingsTo(KvEndPoint& other) const;
    // Both buffers of every connection opened from now on; 0 or `use` false keeps the defaults.
    void SetBufferSizes(bool use, uint16_t size);

protected:
    // The protocol, or one that makes only empty addresses while the end point is invalid.
    KvNetProtocol& Protocol() const;
    uint16_t ReceiveSize() const;
    uint16_t SendSize() const;

    std::unique_ptr<KvNetProtocol> mProtocol;
    bool mUseBufferSizes = false;
    uint16_t mBufferSize = 0;
};
