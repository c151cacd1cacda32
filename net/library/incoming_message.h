#pragma once

#include <cstdint>
#include <memory>

#include "net/library/address.h"
#include "net/library/comm_buffer.h"
#include "net/library/packet.h"

// How many lines one peer's connection may write about what it sent; the rest are counted.
class KvPeerLineBudget {
public:
    static constexpr uint32_t kLines = 3;

    // True while a line may still be written; false counts the line left out.
    bool Admit();
    uint32_t GetLeftOut() const { return mLeftOut; }

private:
    uint32_t mWritten = 0;
    uint32_t mLeftOut = 0;
};

// What became of one decode.
enum class KvDecodeOutcome : uint8_t {
    kPacket,
    kDecodedTwice,
    // The payload does not even hold a type.
    kNoType,
    // Silent: a packet of the other phase may still be in flight.
    kUnregistered,
    kRefused,
    // A registered type whose fields did not read.
    kFieldsUnread,
};

// A received payload as a connection keeps it until it is decoded, once.
class KvIncomingMessage {
public:
    KvIncomingMessage(uint8_t kind, const KvCommBuffer& content);
    // From a datagram: kind 253 and the sender.
    KvIncomingMessage(const KvAddress& source, const KvCommBuffer& content);
    virtual ~KvIncomingMessage() = default;
    KvIncomingMessage(const KvIncomingMessage&) = delete;
    KvIncomingMessage& operator=(const KvIncomingMessage&) = delete;

    // The packet, or null. Log lines go through `lines` when given.
    std::unique_ptr<KvPacket> DecodePacket(const KvPacketRegistry& registry,
                                           KvPeerLineBudget* lines = nullptr,
                                           KvDecodeOutcome* outcome = nullptr);

    // Makes the record hold a new payload as if built afresh, from `source` when it came in a
    // datagram; the payload goes into the buffer returned. A connection reuses its records so
    // that a message costs no allocation.
    KvCommBuffer& Refill(uint8_t kind, const KvAddress* source);

    bool IsUndecoded() const { return mUndecoded; }
    uint8_t GetKind() const { return mKind; }
    const KvAddress* GetSource() const { return mSource.get(); }
    const KvCommBuffer& GetContent() const { return mContent; }

private:
    bool mUndecoded = true;
    uint8_t mKind;
    std::unique_ptr<KvAddress> mSource;
    KvCommBuffer mContent;
};
