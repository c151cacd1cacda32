#pragma once

#include <cstdint>
#include <memory>

#include "net/library/packet.h"

class KvConnection;

// The base of every end point: the registry of packet types it serves, and the loop that decodes
// and handles what one of its connections received.
class KvPacketDispatcher {
public:
    // Packets handled per connection and dispatch; the rest wait for the next frame.
    static constexpr int32_t kMaxHandled = 64;
    // Packets that did not read (no type, or fields short) before the connection is dropped.
    static constexpr uint32_t kMaxOffences = 8;

    explicit KvPacketDispatcher(uint32_t owner);
    virtual ~KvPacketDispatcher() = default;
    KvPacketDispatcher(const KvPacketDispatcher&) = delete;
    KvPacketDispatcher& operator=(const KvPacketDispatcher&) = delete;

    virtual void Close() = 0;
    virtual void Update() = 0;
    // Whether dispatching goes on.
    virtual bool IsOpen() = 0;

    // Registering a type again replaces its factory.
    void Register(uint16_t type, KvPacketFactory factory);
    void Unregister(uint16_t type);
    // The factory of the type, or null.
    KvPacketFactory Find(uint16_t type) const;
    const KvPacketRegistry& GetRegistry() const { return mRegistry; }

    // Updates the connection and, with `decode`, decodes and handles what it received. A handler
    // may destroy the connection by resetting `*connection`: the loop reads it again each pass.
    void DispatchIncoming(std::unique_ptr<KvConnection>* connection, bool decode);

    bool IsValid() const { return mValid; }
    uint32_t GetOwner() const { return mOwner; }
    void SetStop(bool stop) { mStop = stop; }

protected:
    bool mValid = true;
    uint32_t mOwner;
    KvPacketRegistry mRegistry;
    bool mStop = false;
};
