#pragma once

#include <cstdint>
#include <memory>

#include "net/library/client.h"

class KvTcpIpProtocol;

// The client end point of the game: it takes the server's game packets and turns the stream's
// opening and closing into the client's connect state.
class KvGameClient : public KvClient {
public:
    static constexpr uint16_t kBufferSize = 16384;

    explicit KvGameClient(const KvNetProtocol& protocol);

    void OnConnected(int8_t id) override;
    void OnDisconnected(int8_t id) override;
    bool OnConnectFailed(int32_t reason) override;

    // Tells the local player which slot it plays in; `makeLocal` makes it the local slot.
    virtual void SetPlayerSlot(int8_t slot, int8_t flag, bool makeLocal);
    // The connection ended before it was made (92), or a made one was lost (93): {KvShort 1
    // after a close, 0 after a failure}. The game goes back to its menus on either.
    virtual void PostConnectionEnded(int16_t value);
    virtual void PostConnectionLost(int16_t value);
};

// The client of the lobby and loading phases: it also takes the server's batched values.
class OruBasicClient final : public KvGameClient {
public:
    explicit OruBasicClient(const KvNetProtocol& protocol);
    ~OruBasicClient() override;
    static std::unique_ptr<KvEndPoint> Create(const KvTcpIpProtocol& host);
};

// The client of the playing phase: it also takes the compact message packets.
class OruCompactClient final : public KvGameClient {
public:
    explicit OruCompactClient(const KvNetProtocol& protocol);
    static std::unique_ptr<KvEndPoint> Create(const KvTcpIpProtocol& host);
};
