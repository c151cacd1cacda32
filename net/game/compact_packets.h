#pragma once

#include <cstdint>
#include <memory>

#include "net/game/game_packet.h"

class KvBinaryReader;
class KvBinaryWriter;
class KvCommBuffer;
class KvPacketDispatcher;

// Packet types and class ids of the compact per-message packets; part of the wire format.
inline constexpr uint16_t kPacketType_Message327 = 3012;
inline constexpr uint16_t kPacketType_Message332 = 3013;
inline constexpr uint16_t kPacketType_Message386 = 3014;
inline constexpr uint16_t kPacketType_Message414 = 3015;
inline constexpr uint16_t kPacketType_Message415 = 3016;
inline constexpr uint16_t kPacketType_Message416 = 3017;
inline constexpr uint16_t kPacketType_Message408 = 3018;
inline constexpr uint16_t kPacketType_Message407 = 3019;
inline constexpr uint16_t kPacketType_Message409 = 3020;
inline constexpr uint16_t kPacketType_Message411 = 3021;
inline constexpr uint16_t kPacketType_Message410 = 3022;

inline constexpr uint16_t kClassId_OruMessage327Packet = 63;
inline constexpr uint16_t kClassId_OruMessage332Packet = 69;
inline constexpr uint16_t kClassId_OruMessage386Packet = 96;
inline constexpr uint16_t kClassId_OruMessage414Packet = 97;
inline constexpr uint16_t kClassId_OruMessage415Packet = 98;
inline constexpr uint16_t kClassId_OruMessage416Packet = 99;
inline constexpr uint16_t kClassId_OruMessage408Packet = 100;
inline constexpr uint16_t kClassId_OruMessage407Packet = 101;
inline constexpr uint16_t kClassId_OruMessage409Packet = 102;
inline constexpr uint16_t kClassId_OruMessage411Packet = 103;
inline constexpr uint16_t kClassId_OruMessage410Packet = 104;

// What travels in a field of a compact body.
enum class OruCompactField : uint8_t {
    kTime,         // the message time, no parameter
    kUnreliable,   // the KvBool that chose the send, not sent; arrives false
    kHumanFlag,    // 0 when parameter 3 names a soldier, 1 else; the fields after it travel only for 1
    kCompact,      // a KvLong as a compact unsigned integer
    kPosition64,   // a KvFloat3 at 1/64 unit
    kPosition512,  // a KvFloat3 at 1/512 unit
    kVector,       // a unit KvFloat3
    kAngleFull,    // a KvFloat over a full turn
    kAngleHalf,    // a KvFloat over a half turn
    kAngleCentred, // a KvFloat over a half turn centred on 0
    kChar,
    kUChar,
    kShort,
    kUShort,
    kInt,
    kLong,
    kULong,
    kFloat,
};

// One packet type's message and body: the fields in the order they travel, one per parameter
// but for the time and the flag.
struct OruCompactLayout {
    uint16_t mType;
    uint16_t mClassId;
    uint16_t mMessageId;
    const char* mName;
    const OruCompactField* mFields;
    uint8_t mFieldCount;
};

// The layout of a compact packet type; null for any other type.
const OruCompactLayout* OruFindCompactLayout(uint16_t type);

// A packet that carries one message of a frequent id in a fixed layout, without class ids and
// with smaller forms of positions, directions, angles and object ids. A body that reads short,
// leaves bytes over, or decodes to a value that is not finite builds no message.
class OruCompactPacket : public KvGamePacket {
public:
    OruCompactPacket(const OruCompactPacket& other) = default;

    // The types whose message carries the choice of send keep parameter 1 for it.
    void SetMessage(KvGameMessage* message) override;
    bool IsUnreliable() const override { return mUnreliable != 0; }
    bool CarriesTime() const override;
    void Handle(KvPacketDispatcher* receiver) override;

    uint16_t GetClassId() const { return mLayout->mClassId; }
    const OruCompactLayout& GetLayout() const { return *mLayout; }

protected:
    explicit OruCompactPacket(uint16_t type);
    OruCompactPacket(uint16_t type, uint8_t kind, KvCommBuffer* content);

    void WriteBody(KvBinaryWriter& out) const override;
    bool ReadBody(KvBinaryReader& in) override;

private:
    const OruCompactLayout* mLayout;
    // 1 from the start for the types that carry the choice, else 0.
    uint8_t mUnreliable;
};

template <uint16_t Type> class OruCompactPacketOf final : public OruCompactPacket {
public:
    OruCompactPacketOf() : OruCompactPacket(Type) {}
    OruCompactPacketOf(uint8_t kind, KvCommBuffer* content) : OruCompactPacket(Type, kind, content) {}
    OruCompactPacketOf(const OruCompactPacketOf& other) = default;

    std::unique_ptr<KvPacket> Clone() const override { return std::make_unique<OruCompactPacketOf>(*this); }
    static void Register(KvPacketDispatcher& endPoint);
};

using OruMessage327Packet = OruCompactPacketOf<kPacketType_Message327>;
using OruMessage332Packet = OruCompactPacketOf<kPacketType_Message332>;
using OruMessage386Packet = OruCompactPacketOf<kPacketType_Message386>;
using OruMessage414Packet = OruCompactPacketOf<kPacketType_Message414>;
using OruMessage415Packet = OruCompactPacketOf<kPacketType_Message415>;
using OruMessage416Packet = OruCompactPacketOf<kPacketType_Message416>;
using OruMessage408Packet = OruCompactPacketOf<kPacketType_Message408>;
using OruMessage407Packet = OruCompactPacketOf<kPacketType_Message407>;
using OruMessage409Packet = OruCompactPacketOf<kPacketType_Message409>;
using OruMessage411Packet = OruCompactPacketOf<kPacketType_Message411>;
using OruMessage410Packet = OruCompactPacketOf<kPacketType_Message410>;

// Registers the eleven compact types with their factories.
void OruRegisterCompactPackets(KvPacketDispatcher& endPoint);
