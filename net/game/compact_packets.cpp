#include "net/game/compact_packets.h"

#include <iterator>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/game_object_mgr.h"
#include "net/game/compact_encoding.h"
#include "net/library/control_packets.h"
#include "net/library/packet_dispatcher.h"
#include "objects/human/sim_human.h"

namespace {

using F = OruCompactField;

constexpr F k327[] = {F::kTime,      F::kCompact,      F::kUnreliable, F::kPosition64, F::kPosition512,
                      F::kAngleFull, F::kAngleCentred, F::kUShort,     F::kUChar,      F::kChar,
                      F::kAngleHalf, F::kUShort,       F::kUChar};
// The acceleration travels last: a vehicle's state is refused without it.
constexpr F k332[] = {F::kTime,  F::kCompact, F::kUnreliable, F::kShort, F::kShort, F::kShort, F::kShort,
                      F::kShort, F::kShort,   F::kUChar,      F::kUChar, F::kUChar, F::kUChar, F::kShort,
                      F::kShort, F::kShort,   F::kChar,       F::kShort, F::kShort, F::kShort};
constexpr F k386[] = {F::kCompact, F::kChar, F::kVector};
constexpr F k414[] = {F::kLong};
constexpr F k416[] = {F::kCompact, F::kChar, F::kPosition64, F::kVector, F::kFloat};
constexpr F k408[] = {F::kLong,  F::kChar,      F::kVector,     F::kLong,
                      F::kULong, F::kHumanFlag, F::kPosition64, F::kVector};
constexpr F k407[] = {F::kLong, F::kChar, F::kPosition64, F::kVector, F::kPosition64, F::kVector, F::kUShort};
constexpr F k409[] = {F::kLong, F::kChar, F::kVector};
constexpr F k411[] = {F::kLong, F::kUChar, F::kUChar, F::kPosition64, F::kVector, F::kInt};
constexpr F k410[] = {F::kPosition64, F::kVector, F::kUShort};

template <size_t N> constexpr uint8_t CompactCount(const F (&)[N]) {
    return static_cast<uint8_t>(N);
}

constexpr OruCompactLayout kCompactLayouts[] = {
    {kPacketType_Message327, kClassId_OruMessage327Packet, kMsgID_HumanState, "OruMessage327Packet", k327,
     CompactCount(k327)},
    {kPacketType_Message332, kClassId_OruMessage332Packet, kMsgID_VehicleState, "OruMessage332Packet", k332,
     CompactCount(k332)},
    {kPacketType_Message386, kClassId_OruMessage386Packet, kMsgID_ShotReport, "OruMessage386Packet", k386,
     CompactCount(k386)},
    {kPacketType_Message414, kClassId_OruMessage414Packet, kMsgID_BeginFiring, "OruMessage414Packet", k414,
     CompactCount(k414)},
    {kPacketType_Message415, kClassId_OruMessage415Packet, kMsgID_EndFiring, "OruMessage415Packet", k414,
     CompactCount(k414)},
    {kPacketType_Message416, kClassId_OruMessage416Packet, kMsgID_ProjectileLaunch, "OruMessage416Packet",
     k416, CompactCount(k416)},
    {kPacketType_Message408, kClassId_OruMessage408Packet, kMsgID_ControllerHit, "OruMessage408Packet", k408,
     CompactCount(k408)},
    {kPacketType_Message407, kClassId_OruMessage407Packet, kMsgID_SurfaceHit, "OruMessage407Packet", k407,
     CompactCount(k407)},
    {kPacketType_Message409, kClassId_OruMessage409Packet, kMsgID_ShotMiss, "OruMessage409Packet", k409,
     CompactCount(k409)},
    {kPacketType_Message411, kClassId_OruMessage411Packet, kMsgID_SoldierCasualty, "OruMessage411Packet",
     k411, CompactCount(k411)},
    {kPacketType_Message410, kClassId_OruMessage410Packet, kMsgID_ImpactEffect, "OruMessage410Packet", k410,
     CompactCount(k410)},
};

// The object hit, for the choice of whether the hit's place and direction travel.
constexpr int32_t kHitObjectParam = 3;

bool CompactIsSoldier(int32_t objectId) {
    return gKvGameObjectMgr && gKvGameObjectMgr->GetObjectClassId(objectId) == kClassId_SimHuman;
}

struct CompactPlain {
    uint16_t mClassId;
    uint8_t mSize;
};

CompactPlain CompactPlainOf(F field) {
    switch (field) {
    case F::kChar:
        return {kClassId_KvChar, 1};
    case F::kUChar:
        return {kClassId_KvUChar, 1};
    case F::kShort:
        return {kClassId_KvShort, 2};
    case F::kUShort:
        return {kClassId_KvUShort, 2};
    case F::kInt:
        return {kClassId_KvInt, 4};
    case F::kLong:
        return {kClassId_KvLong, 4};
    case F::kULong:
        return {kClassId_KvULong, 4};
    case F::kFloat:
        return {kClassId_KvFloat, 4};
    default:
        return {0, 0};
    }
}

KvObject* CompactCreatePlain(F field) {
    switch (field) {
    case F::kChar:
        return KvChar::Create();
    case F::kUChar:
        return KvUChar::Create();
    case F::kShort:
        return KvShort::Create();
    case F::kUShort:
        return KvUShort::Create();
    case F::kInt:
        return KvInt::Create();
    case F::kLong:
        return KvLong::Create();
    case F::kULong:
        return KvULong::Create();
    default:
        return KvFloat::Create();
    }
}

// A parameter of another class would shift every field after it: its place is filled with
// zeros of the listed width instead, and the fault is told once per packet type.
void CompactWritePlain(KvBinaryWriter& out, const KvGameMessage& message, int32_t index, F field,
                       const OruCompactLayout& layout) {
    const CompactPlain plain = CompactPlainOf(field);
    const KvObject* param = message.GetParam(index);
    if (param && param->GetTypedClassId() == plain.mClassId) {
        param->Write(out);
        return;
    }
    static bool told[std::size(kCompactLayouts)] = {};
    const size_t which = static_cast<size_t>(&layout - kCompactLayouts);
    if (which < std::size(told) && !told[which]) {
        told[which] = true;
        KvLog(layout.mName, ": parameter ", index, " of message ", message.GetId(), " is not of class ",
              plain.mClassId, ", sent as 0");
    }
    out.WriteZeros(plain.mSize);
}

} // namespace

// The table is in type order with no gaps: a packet is made per message, so no search.
namespace {
constexpr bool CompactInTypeOrder() {
    for (size_t i = 0; i < std::size(kCompactLayouts); ++i) {
        if (kCompactLayouts[i].mType != kPacketType_Message327 + i) {
            return false;
        }
    }
    return true;
}
} // namespace
static_assert(CompactInTypeOrder());

const OruCompactLayout* OruFindCompactLayout(uint16_t type) {
    const auto index = static_cast<size_t>(type - kPacketType_Message327);
    return type >= kPacketType_Message327 && index < std::size(kCompactLayouts) ? &kCompactLayouts[index]
                                                                                : nullptr;
}

namespace {

// The state messages carry the choice of send as parameter 1.
bool CompactChoosesSend(const OruCompactLayout& layout) {
    return layout.mFieldCount > 2 && layout.mFields[2] == F::kUnreliable;
}

} // namespace

OruCompactPacket::OruCompactPacket(uint16_t type)
    : KvGamePacket(type), mLayout(OruFindCompactLayout(type)),
      mUnreliable(CompactChoosesSend(*mLayout) ? 1 : 0) {}

OruCompactPacket::OruCompactPacket(uint16_t type, uint8_t kind, KvCommBuffer* content)
    : KvGamePacket(kind, content), mLayout(OruFindCompactLayout(type)),
      mUnreliable(CompactChoosesSend(*mLayout) ? 1 : 0) {
    ReadFramedBody(content);
}

void OruCompactPacket::SetMessage(KvGameMessage* message) {
    KvGamePacket::SetMessage(message);
    if (mMessage && CompactChoosesSend(*mLayout)) {
        mUnreliable = mMessage->GetParamBool(1) ? 1 : 0;
    }
}

bool OruCompactPacket::CarriesTime() const {
    return mLayout->mFieldCount > 0 && mLayout->mFields[0] == F::kTime;
}

void OruCompactPacket::Handle(KvPacketDispatcher*) {
    if (MayDeliver(mLayout->mName)) {
        DeliverLocally();
    }
}

void OruCompactPacket::WriteBody(KvBinaryWriter& out) const {
    if (!mMessage) {
        return;
    }
    const KvGameMessage& message = *mMessage;
    int32_t param = 0;
    for (uint8_t i = 0; i < mLayout->mFieldCount; ++i) {
        const F field = mLayout->mFields[i];
        switch (field) {
        case F::kTime:
            message.WriteTime(out);
            break;
        case F::kUnreliable:
            ++param;
            break;
        case F::kHumanFlag: {
            const bool soldier = CompactIsSoldier(message.GetParamLong(kHitObjectParam));
            out.WriteU8(soldier ? 0 : 1);
            if (soldier) {
                return;
            }
            break;
        }
        case F::kCompact:
            WriteCompactUInt(out, static_cast<uint32_t>(message.GetParamLong(param++)));
            break;
        case F::kPosition64:
            WritePosition64(out, message, param++);
            break;
        case F::kPosition512:
            WritePosition512(out, message, param++);
            break;
        case F::kVector:
            WriteUnitVector(out, message, param++);
            break;
        case F::kAngleFull:
            WriteAngleFull(out, message, param++);
            break;
        case F::kAngleHalf:
            WriteAngleHalf(out, message, param++);
            break;
        case F::kAngleCentred:
            WriteAngleCentred(out, message, param++);
            break;
        default:
            CompactWritePlain(out, message, param++, field, *mLayout);
            break;
        }
    }
}

bool OruCompactPacket::ReadBody(KvBinaryReader& in) {
    mMessage = KvGameMessage::Create(mLayout->mMessageId);
    KvGameMessage& message = *mMessage;
    bool finite = true;
    for (uint8_t i = 0; i < mLayout->mFieldCount && finite && in.Ok(); ++i) {
        const F field = mLayout->mFields[i];
        switch (field) {
        case F::kTime:
            message.ReadTime(in);
            break;
        case F::kUnreliable:
            message.AddBool(false);
            break;
        case F::kHumanFlag: {
            const size_t at = in.Position();
            const uint8_t flag = in.ReadU8();
            if (in.Ok() && flag > 1) {
                KvLog(mLayout->mName, ": flag ", static_cast<uint32_t>(flag), " at offset ", at,
                      " is neither 0 nor 1, dropped");
                return false;
            }
            if (flag == 0) {
                i = mLayout->mFieldCount;
            }
            break;
        }
        case F::kCompact: {
            uint32_t value = 0;
            if (ReadCompactUInt(in, value)) {
                message.AddLong(static_cast<int32_t>(value));
            }
            break;
        }
        case F::kPosition64:
            finite = ReadPosition64(in, message) || in.Failed();
            break;
        case F::kPosition512:
            finite = ReadPosition512(in, message) || in.Failed();
            break;
        case F::kVector:
            finite = ReadUnitVector(in, message) || in.Failed();
            break;
        case F::kAngleFull:
            finite = ReadAngleFull(in, message) || in.Failed();
            break;
        case F::kAngleHalf:
            finite = ReadAngleHalf(in, message) || in.Failed();
            break;
        case F::kAngleCentred:
            finite = ReadAngleCentred(in, message) || in.Failed();
            break;
        default: {
            KvObject* value = CompactCreatePlain(field);
            value->Read(in);
            message.AddParam(value);
            break;
        }
        }
    }
    if (!finite) {
        KvLog(mLayout->mName, ": a value that is not finite before offset ", in.Position(), ", dropped");
        return false;
    }
    if (in.Failed()) {
        KvLog(mLayout->mName, ": the body of ", in.Size(), " bytes ends before its fields, dropped");
        return false;
    }
    if (BodyFillsReader() && !in.AtEnd()) {
        KvLog(mLayout->mName, ": ", in.Remaining(), " bytes after the fields of a body of ", in.Size(),
              " bytes, dropped");
        return false;
    }
    return true;
}

template <uint16_t Type> void OruCompactPacketOf<Type>::Register(KvPacketDispatcher& endPoint) {
    endPoint.Register(Type, &KvStreamPacketFactory<OruCompactPacketOf<Type>>);
}

template class OruCompactPacketOf<kPacketType_Message327>;
template class OruCompactPacketOf<kPacketType_Message332>;
template class OruCompactPacketOf<kPacketType_Message386>;
template class OruCompactPacketOf<kPacketType_Message414>;
template class OruCompactPacketOf<kPacketType_Message415>;
template class OruCompactPacketOf<kPacketType_Message416>;
template class OruCompactPacketOf<kPacketType_Message408>;
template class OruCompactPacketOf<kPacketType_Message407>;
template class OruCompactPacketOf<kPacketType_Message409>;
template class OruCompactPacketOf<kPacketType_Message411>;
template class OruCompactPacketOf<kPacketType_Message410>;

void OruRegisterCompactPackets(KvPacketDispatcher& endPoint) {
    OruMessage327Packet::Register(endPoint);
    OruMessage332Packet::Register(endPoint);
    OruMessage386Packet::Register(endPoint);
    OruMessage414Packet::Register(endPoint);
    OruMessage415Packet::Register(endPoint);
    OruMessage416Packet::Register(endPoint);
    OruMessage408Packet::Register(endPoint);
    OruMessage407Packet::Register(endPoint);
    OruMessage409Packet::Register(endPoint);
    OruMessage411Packet::Register(endPoint);
    OruMessage410Packet::Register(endPoint);
}
