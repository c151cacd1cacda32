#pragma once

#include <cstdint>
#include <memory>

#include "foundation/containers/map.h"
#include "net/library/address.h"

class KvCommBuffer;
class KvPacketDispatcher;

// Where a packet came from: 1 to 48 a server's client slots, or one of these.
inline constexpr uint8_t kKvPacketInvalid = 250;
// A connection whose input is off; such packets are never handled.
inline constexpr uint8_t kKvPacketNoInput = 252;
// A datagram connection; the packet carries its sender's address.
inline constexpr uint8_t kKvPacketDatagram = 253;
inline constexpr uint8_t kKvPacketLocal = 254;
// A client's connection to its server.
inline constexpr uint8_t kKvPacketServer = 255;

// Everything the network library carries: a u16 type, then the type's own fields in the order
// its Write puts them. A packet class has a sending constructor, a decoding constructor that
// reads the fields in Write order and clears the valid flag when one does not read, Write,
// Clone, Handle, and a factory registered under its type.
class KvPacket {
public:
    // For sending.
    KvPacket(uint16_t type, uint8_t kind);
    // Decoding: refused for a datagram kind, which needs its source, or without content.
    KvPacket(uint8_t kind, KvCommBuffer* content);
    // Decoding a datagram; keeps the source.
    KvPacket(std::unique_ptr<KvAddress> source, KvCommBuffer* content);
    // A copy of an invalid packet is invalid.
    KvPacket(const KvPacket& other);
    KvPacket& operator=(const KvPacket&) = delete;
    virtual ~KvPacket() = default;

    // Empties `out` and writes the type; classes append their fields when that succeeded.
    virtual bool Write(KvCommBuffer& out) const;
    virtual std::unique_ptr<KvPacket> Clone() const = 0;
    // `receiver` is the dispatcher that decoded the packet.
    virtual void Handle(KvPacketDispatcher* receiver) = 0;

    bool IsValid() const { return mValid; }
    uint16_t GetType() const { return mType; }
    uint8_t GetKind() const { return mKind; }
    const KvAddress* GetSource() const { return mSource.get(); }

protected:
    void Refuse();
    // Rewinds the content and reads the type from it.
    void ReadType(KvCommBuffer& content);

    bool mValid = false;
    uint16_t mType = 0;
    uint8_t mKind = kKvPacketInvalid;
    std::unique_ptr<KvAddress> mSource;
};

// Makes a packet of its type from a received payload, or refuses with null. The source, given
// for datagrams only, is the factory's to keep in the packet or to drop.
using KvPacketFactory = std::unique_ptr<KvPacket> (*)(uint8_t kind, std::unique_ptr<KvAddress> source,
                                                      KvCommBuffer* content);
using KvPacketRegistry = KvMap<uint16_t, KvPacketFactory>;
