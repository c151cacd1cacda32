#pragma once

#include <cstdint>
#include <memory>

#include "net/game/game_packet.h"

class KvBinaryReader;
class KvBinaryWriter;
class KvCommBuffer;
class KvPacketDispatcher;

// Part of the wire format.
inline constexpr uint16_t kPacketType_Batch = 3023;
inline constexpr uint16_t kClassId_OruBatchPacket = 140;

// An envelope {KvUShort inner id, KvUShort record class, records...} sent as the inner id, the
// class, the envelope's time, an i32 count and the records without class ids. It arrives as the
// message of the inner id whose parameters are the records alone. Only records of the class the
// data manager expects for that id are made, no more than a message holds and the body carries.
class OruBatchPacket final : public KvGamePacket {
public:
    OruBatchPacket();
    OruBatchPacket(uint8_t kind, KvCommBuffer* content);
    OruBatchPacket(const OruBatchPacket& other) = default;

    std::unique_ptr<KvPacket> Clone() const override;
    void Handle(KvPacketDispatcher* receiver) override;
    static void Register(KvPacketDispatcher& endPoint);
    uint16_t GetClassId() const { return kClassId_OruBatchPacket; }

protected:
    void WriteBody(KvBinaryWriter& out) const override;
    bool ReadBody(KvBinaryReader& in) override;
};
