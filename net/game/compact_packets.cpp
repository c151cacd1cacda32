/*
 * Writes and reads the bodies of eleven packet types, each a fixed list of fields that stands for
 * the parameters of one message id. A packet finds its row in kCompactLayouts by its type, and the
 * row's position picks the reader and writer that templates build from the same field list. On the
 * way out the fields are written from the message's parameters; on the way in a new message is
 * filled in the same order and then accepted or refused by ReadBody. The layout table, the codec
 * table and the packet type numbers must therefore stay in step.
 */
#include "net/game/compact_packets.h"

#include <iterator>
#include <utility>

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

// A field's place in the list is not its parameter number: the time takes no parameter, so the
// compact integer is parameter 0, the unsent bool parameter 1 and the first position parameter 2.
// These lists are also template arguments by reference, which is why they must have static
// storage.
constexpr F k327[] = {F::kTime,      F::kCompact,      F::kUnreliable, F::kPosition64, F::kPosition512,
                      F::kAngleFull, F::kAngleCentred, F::kUShort,     F::kUChar,      F::kChar,
                      F::kAngleHalf, F::kUShort,       F::kUChar};
// The acceleration travels last: a vehicle's state is refused without it.
constexpr F k332[] = {F::kTime,  F::kCompact, F::kUnreliable, F::kShort, F::kShort, F::kShort, F::kShort,
                      F::kShort, F::kShort,   F::kUChar,      F::kUChar, F::kUChar, F::kUChar, F::kShort,
                      F::kShort, F::kShort,   F::kChar,       F::kShort, F::kShort, F::kShort};
constexpr F k386[] = {F::kCompact, F::kChar, F::kVector};
// Serves both 414 and 415, whose rows differ in type, class, message and name.
constexpr F k414[] = {F::kLong};
constexpr F k416[] = {F::kCompact, F::kChar, F::kPosition64, F::kVector, F::kFloat};
// The second long is parameter 3, the object hit. Up to the flag the body takes 4 + 1 + 8 + 4 + 4
// = 21 bytes, so it ends at 22 when the flag is 0 and at 22 + 6 + 8 = 36 when it is 1.
constexpr F k408[] = {F::kLong,  F::kChar,      F::kVector,     F::kLong,
                      F::kULong, F::kHumanFlag, F::kPosition64, F::kVector};
constexpr F k407[] = {F::kLong, F::kChar, F::kPosition64, F::kVector, F::kPosition64, F::kVector, F::kUShort};
constexpr F k409[] = {F::kLong, F::kChar, F::kVector};
constexpr F k411[] = {F::kLong, F::kUChar, F::kUChar, F::kPosition64, F::kVector, F::kInt};
constexpr F k410[] = {F::kPosition64, F::kVector, F::kUShort};

// Takes the length from the array type, so a row's count follows its list. The result must fit a
// byte; the longest list here has 20 fields.
template <size_t N> constexpr uint8_t CompactCount(const F (&)[N]) {
    return static_cast<uint8_t>(N);
}

// A row's index is used three ways: to look up a type, to pick the codec and to remember which
// faults were logged. A new row goes at the end, with the next packet type and a codec in the same
// place.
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

// With no object manager, or an id it does not know as a soldier, the answer is false, and the
// place and direction of the hit are sent.
bool CompactIsSoldier(int32_t objectId) {
    return gKvGameObjectMgr && gKvGameObjectMgr->GetObjectClassId(objectId) == kClassId_SimHuman;
}

// The class a plain field expects and the bytes it takes on the wire.
struct CompactPlain {
    uint16_t mClassId;
    uint8_t mSize;
};

// The sizes must equal what the classes write, since they set the length of the zeros sent in
// place of a wrong parameter. Fields with an encoding of their own fall to the default.
constexpr CompactPlain CompactPlainOf(F field) {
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

// A parameter of another class would shift every field after it: its place is filled with
// zeros of the listed width instead, and the fault is told once per packet type.
void CompactWritePlain(KvBinaryWriter& out, const KvGameMessage& message, int32_t index, F field,
                       const OruCompactLayout& layout) {
    const CompactPlain plain = CompactPlainOf(field);
    const KvObject* param = message.GetParam(index);
    // A missing parameter counts as one of the wrong class.
    if (param && param->GetTypedClassId() == plain.mClassId) {
        param->Write(out);
        return;
    }
    // Static, so the flags are shared by the packets of a type and last as long as the program. A
    // second bad parameter of the same type is still sent as zeros, but without a line in the log.
    static bool told[std::size(kCompactLayouts)] = {};
    // The index comes from the address, so the layout must be the table's own element and not a
    // copy of it.
    const size_t which = static_cast<size_t>(&layout - kCompactLayouts);
    if (which < std::size(told) && !told[which]) {
        told[which] = true;
        KvLog(layout.mName, ": parameter ", index, " of message ", message.GetId(), " is not of class ",
              plain.mClassId, ", sent as 0");
    }
    out.WriteZeros(plain.mSize);
}

// Each layout's body is read and written by code made for it from its field list, so a packet
// runs straight through its fields: a loop over the table paid a mispredicted switch per field.
enum class CompactEnd : uint8_t { kGoOn, kStop, kNotFinite, kBadFlag };

// Left undefined, so a field with neither a branch of its own nor a class listed below fails to
// compile.
template <F Field> struct CompactPlainClass;
template <> struct CompactPlainClass<F::kChar> { using Type = KvChar; };
template <> struct CompactPlainClass<F::kUChar> { using Type = KvUChar; };
template <> struct CompactPlainClass<F::kShort> { using Type = KvShort; };
template <> struct CompactPlainClass<F::kUShort> { using Type = KvUShort; };
template <> struct CompactPlainClass<F::kInt> { using Type = KvInt; };
template <> struct CompactPlainClass<F::kLong> { using Type = KvLong; };
template <> struct CompactPlainClass<F::kULong> { using Type = KvULong; };
template <> struct CompactPlainClass<F::kFloat> { using Type = KvFloat; };

// The parameter a field writes: every field before it takes one but the time and the flag.
constexpr int32_t CompactParamOf(const F* fields, size_t field) {
    // For the position in k408, field 6, six fields come before it and one of them is the flag, so
    // it is parameter 5.
    int32_t param = 0;
    for (size_t i = 0; i < field; ++i) {
        if (fields[i] != F::kTime && fields[i] != F::kHumanFlag) {
            ++param;
        }
    }
    return param;
}

// Compiles to the one branch its field needs. A short read is not reported through the result: it
// leaves the reader failed, which stops the chain in CompactReadFields and is refused in ReadBody.
template <F Field>
CompactEnd CompactReadField(KvBinaryReader& in, KvGameMessage& message, const OruCompactLayout& layout) {
    if constexpr (Field == F::kTime) {
        message.ReadTime(in);
    } else if constexpr (Field == F::kUnreliable) {
        // Holds the place of parameter 1, so the parameters after it keep their numbers although
        // no byte travels for it.
        message.AddBool(false);
    } else if constexpr (Field == F::kHumanFlag) {
        // Taken before the read, so the log names the flag's own offset.
        const size_t at = in.Position();
        const uint8_t flag = in.ReadU8();
        if (in.Ok() && flag > 1) {
            KvLog(layout.mName, ": flag ", static_cast<uint32_t>(flag), " at offset ", at,
                  " is neither 0 nor 1, dropped");
            return CompactEnd::kBadFlag;
        }
        // Stopping here is a normal end: the message keeps the five parameters before the flag.
        if (flag == 0) {
            return CompactEnd::kStop;
        }
    } else if constexpr (Field == F::kCompact) {
        uint32_t value = 0;
        if (ReadCompactUInt(in, value)) {
            // The cast restores negative ids: 0xFFFFFFFF becomes -1 again.
            message.AddLong(static_cast<int32_t>(value));
        }
    } else if constexpr (Field == F::kPosition64) {
        // The reader function returns false both for a short body and for a bad value. Asking the
        // stream for failure tells them apart, so a short body is not logged as a value that is
        // not finite.
        return ReadPosition64(in, message) || in.Failed() ? CompactEnd::kGoOn : CompactEnd::kNotFinite;
    } else if constexpr (Field == F::kPosition512) {
        return ReadPosition512(in, message) || in.Failed() ? CompactEnd::kGoOn : CompactEnd::kNotFinite;
    } else if constexpr (Field == F::kVector) {
        return ReadUnitVector(in, message) || in.Failed() ? CompactEnd::kGoOn : CompactEnd::kNotFinite;
    } else if constexpr (Field == F::kAngleFull) {
        return ReadAngleFull(in, message) || in.Failed() ? CompactEnd::kGoOn : CompactEnd::kNotFinite;
    } else if constexpr (Field == F::kAngleHalf) {
        return ReadAngleHalf(in, message) || in.Failed() ? CompactEnd::kGoOn : CompactEnd::kNotFinite;
    } else if constexpr (Field == F::kAngleCentred) {
        return ReadAngleCentred(in, message) || in.Failed() ? CompactEnd::kGoOn : CompactEnd::kNotFinite;
    } else {
        typename CompactPlainClass<Field>::Type value;
        value.Read(in);
        message.AddValueCopy(value);
    }
    return CompactEnd::kGoOn;
}

// False ends the body: a soldier hit sends nothing after the flag.
template <F Field, int32_t Param>
bool CompactWriteField(KvBinaryWriter& out, const KvGameMessage& message, const OruCompactLayout& layout) {
    if constexpr (Field == F::kTime) {
        message.WriteTime(out);
    } else if constexpr (Field == F::kUnreliable) {
        // Not sent.
    } else if constexpr (Field == F::kHumanFlag) {
        // The sender decides by its own object manager. The receiver goes by the flag alone and
        // does not look the object up.
        const bool soldier = CompactIsSoldier(message.GetParamLong(kHitObjectParam));
        out.WriteU8(soldier ? 0 : 1);
        return !soldier;
    } else if constexpr (Field == F::kCompact) {
        // A negative id has its high byte set and so costs more: -1 takes the flags byte and four
        // more.
        WriteCompactUInt(out, static_cast<uint32_t>(message.GetParamLong(Param)));
    } else if constexpr (Field == F::kPosition64) {
        WritePosition64(out, message, Param);
    } else if constexpr (Field == F::kPosition512) {
        WritePosition512(out, message, Param);
    } else if constexpr (Field == F::kVector) {
        WriteUnitVector(out, message, Param);
    } else if constexpr (Field == F::kAngleFull) {
        WriteAngleFull(out, message, Param);
    } else if constexpr (Field == F::kAngleHalf) {
        WriteAngleHalf(out, message, Param);
    } else if constexpr (Field == F::kAngleCentred) {
        WriteAngleCentred(out, message, Param);
    } else {
        using Value = typename CompactPlainClass<Field>::Type;
        const KvObject* param = message.GetParam(Param);
        if (param && param->GetTypedClassId() == CompactPlainOf(Field).mClassId) {
            // The class check above is what makes this cast valid.
            static_cast<const Value*>(param)->Write(out);
        } else {
            CompactWritePlain(out, message, Param, Field, layout);
        }
    }
    return true;
}

// The fold runs from left to right and ends at the first field that does not say kGoOn.
template <const auto& Fields, size_t... I>
CompactEnd CompactReadFields(KvBinaryReader& in, KvGameMessage& message, const OruCompactLayout& layout,
                             std::index_sequence<I...>) {
    // Also the result when the reader fails on the way, so kGoOn alone does not mean that the body
    // was complete.
    CompactEnd end = CompactEnd::kGoOn;
    // Each field starts only while the reader is sound and the one before asked to go on.
    ((in.Ok() && (end = CompactReadField<Fields[I]>(in, message, layout)) == CompactEnd::kGoOn) && ...);
    return end;
}

// Parameter numbers are worked out at compile time from the field's place. A false result, given
// by the flag for a soldier, ends the fold.
template <const auto& Fields, size_t... I>
void CompactWriteFields(KvBinaryWriter& out, const KvGameMessage& message, const OruCompactLayout& layout,
                        std::index_sequence<I...>) {
    (CompactWriteField<Fields[I], CompactParamOf(Fields, I)>(out, message, layout) && ...);
}

struct CompactCodec {
    CompactEnd (*mRead)(KvBinaryReader& in, KvGameMessage& message, const OruCompactLayout& layout);
    void (*mWrite)(KvBinaryWriter& out, const KvGameMessage& message, const OruCompactLayout& layout);
};

// The lambdas capture nothing, so they convert to the plain function pointers of CompactCodec. The
// layout is still passed at run time, because 414 and 415 share one codec and the log needs the
// right name.
template <const auto& Fields> constexpr CompactCodec CompactCodecOf() {
    using All = std::make_index_sequence<std::size(Fields)>;
    return {[](KvBinaryReader& in, KvGameMessage& message, const OruCompactLayout& layout) {
                return CompactReadFields<Fields>(in, message, layout, All());
            },
            [](KvBinaryWriter& out, const KvGameMessage& message, const OruCompactLayout& layout) {
                CompactWriteFields<Fields>(out, message, layout, All());
            }};
}

// In the order of kCompactLayouts.
constexpr CompactCodec kCompactCodecs[] = {
    CompactCodecOf<k327>(), CompactCodecOf<k332>(), CompactCodecOf<k386>(), CompactCodecOf<k414>(),
    CompactCodecOf<k414>(), CompactCodecOf<k416>(), CompactCodecOf<k408>(), CompactCodecOf<k407>(),
    CompactCodecOf<k409>(), CompactCodecOf<k411>(), CompactCodecOf<k410>(),
};
// Compares the lengths alone; the order of the rows has to be kept by hand.
static_assert(std::size(kCompactCodecs) == std::size(kCompactLayouts));

// Needs a reference to an element of kCompactLayouts, since its address gives the index.
const CompactCodec& CompactCodecFor(const OruCompactLayout& layout) {
    return kCompactCodecs[static_cast<size_t>(&layout - kCompactLayouts)];
}

} // namespace

// The table is in type order with no gaps: a packet is made per message, so no search.
namespace {
// Row i must hold the type 3012 + i, which lets OruFindCompactLayout turn a type into an index by
// subtraction.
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
    // Type 3015 gives 3, the row of 414; 3023 gives 11, past the end, and so null. A type below
    // the first turns into a huge index, and the comparison in the next line refuses it as well.
    const auto index = static_cast<size_t>(type - kPacketType_Message327);
    return type >= kPacketType_Message327 && index < std::size(kCompactLayouts) ? &kCompactLayouts[index]
                                                                                : nullptr;
}

namespace {

// The state messages carry the choice of send as parameter 1.
bool CompactChoosesSend(const OruCompactLayout& layout) {
    // Field 2 matches parameter 1 because these lists start with the time. The count is tested
    // first, since k414 has a single field.
    return layout.mFieldCount > 2 && layout.mFields[2] == F::kUnreliable;
}

} // namespace

// The type must have a row, because the layout is used without a null test. mLayout is declared
// before mUnreliable and so is set in time for it.
OruCompactPacket::OruCompactPacket(uint16_t type)
    : KvGamePacket(type), mLayout(OruFindCompactLayout(type)),
      mUnreliable(CompactChoosesSend(*mLayout) ? 1 : 0) {}

OruCompactPacket::OruCompactPacket(uint16_t type, uint8_t kind, KvCommBuffer* content)
    : KvGamePacket(kind, content), mLayout(OruFindCompactLayout(type)),
      mUnreliable(CompactChoosesSend(*mLayout) ? 1 : 0) {
    // Runs after the layout is set, since ReadBody chooses its codec by it.
    ReadFramedBody(content);
}

void OruCompactPacket::SetMessage(KvGameMessage* message) {
    // The base class goes first, so that mMessage below is the new message. With a null message
    // the earlier choice of send stays.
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
        // Without a message the body is empty, which a receiver refuses as too short.
        return;
    }
    CompactCodecFor(*mLayout).mWrite(out, *mMessage, *mLayout);
}

bool OruCompactPacket::ReadBody(KvBinaryReader& in) {
    mMessage = KvGameMessage::Create(mLayout->mMessageId);
    const CompactEnd end = CompactCodecFor(*mLayout).mRead(in, *mMessage, *mLayout);
    // The flag's fault was already logged where it was read, so no second line follows.
    if (end == CompactEnd::kBadFlag) {
        return false;
    }
    // The position is past the bad value by now: in a 410 the vector ends at 6 + 8, so the log
    // says offset 14.
    if (end == CompactEnd::kNotFinite) {
        KvLog(mLayout->mName, ": a value that is not finite before offset ", in.Position(), ", dropped");
        return false;
    }
    // Catches the short body that the fields left as kGoOn.
    if (in.Failed()) {
        KvLog(mLayout->mName, ": the body of ", in.Size(), " bytes ends before its fields, dropped");
        return false;
    }
    // A soldier's hit followed by a place ends here: reading stopped at the flag, and 14 bytes
    // remain.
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

// The header only declares Register, so these instantiations provide its code to other source
// files.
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

// No assert ties this list to the layout table, so a new type must be added here by hand.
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
