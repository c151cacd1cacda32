#include "framework/messages/game_message.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/objects/clock.h"
#include "framework/objects/object_factory.h"

namespace {
// Depth of KvGameMessage::Read on the main thread's stack: a hostile stream of messages inside
// messages must not run it out.
int32_t gMessageReadDepth = 0;

// The smallest parameter on the wire is its class id alone (a KvVoidPtr has no body).
constexpr size_t kMessageMinParamSize = 2;

// The time's three bytes: whole seconds modulo 65536, then 256ths of a second.
inline void GameMessageTimeBytes(float seconds, uint8_t* bytes) {
    uint16_t whole16 = 0;
    uint8_t fraction8 = 0;
    if (seconds >= 0.0f && seconds < 65536.0f) {
        // Below 65536 s both remainders are the values themselves; fmod is a library call per
        // packet. The conversions truncate as trunc does for these values. In a float the
        // fraction is exact and the multiple by 256 only moves it, so a float's own arithmetic
        // gives the same bytes as doubles would.
        const auto whole = static_cast<uint32_t>(seconds);
        whole16 = static_cast<uint16_t>(whole);
        fraction8 = static_cast<uint8_t>((seconds - static_cast<float>(whole)) * 256.0f);
    } else if (seconds >= 65536.0f && std::isfinite(seconds)) {
        // In doubles, so that no time a float can hold makes the conversion overflow. A negative
        // or not-a-number time travels as 0.
        const auto time = static_cast<double>(seconds);
        const double whole = std::fmod(std::trunc(time), 65536.0);
        const double fraction = std::fmod(std::trunc((time - whole) * 256.0), 256.0);
        whole16 = static_cast<uint16_t>(whole);
        fraction8 = static_cast<uint8_t>(fraction);
    }
    bytes[0] = static_cast<uint8_t>(whole16);
    bytes[1] = static_cast<uint8_t>(whole16 >> 8);
    bytes[2] = fraction8;
}

float GameMessageTimeOf(uint16_t whole, uint8_t fraction) {
    return static_cast<float>(whole) + static_cast<float>(fraction) * 0.00390625f;
}

void GameMessagePutU16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void GameMessagePutFloats(uint8_t* at, const float* values, int count) {
    for (int i = 0; i < count; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &values[i], sizeof bits);
        for (int b = 0; b < 4; ++b) {
            at[4 * i + b] = static_cast<uint8_t>(bits >> (8 * b));
        }
    }
}

// A held value's body when the reader has it all, straight from the bytes: the class's own Read
// is an out-of-line call per parameter. A short body goes to that Read, which tells the damage
// in its own words.
template <typename T> void GameMessageReadHeld(T& value, KvBinaryReader& in) {
    constexpr size_t size = sizeof(T::mValue);
    if (!in.Ok() || in.Remaining() < size) {
        value.Read(in);
        return;
    }
    const uint8_t* bytes = in.ReadView(size);
    if constexpr (std::is_same_v<T, KvBool>) {
        value.mValue = bytes[0] != 0;
    } else if constexpr (std::is_same_v<T, KvInt64>) {
        const uint64_t high = KvLoadLE<uint32_t>(bytes);
        const uint64_t low = KvLoadLE<uint32_t>(bytes + 4);
        value.mValue = static_cast<int64_t>(high << 32 | low);
    } else if constexpr (std::is_array_v<decltype(T::mValue)>) {
        for (size_t i = 0; i < std::extent_v<decltype(T::mValue)>; ++i) {
            const uint32_t bits = KvLoadLE<uint32_t>(bytes + 4 * i);
            std::memcpy(&value.mValue[i], &bits, sizeof bits);
        }
    } else if constexpr (std::is_floating_point_v<decltype(T::mValue)>) {
        using Bits = std::conditional_t<sizeof(T::mValue) == 4, uint32_t, uint64_t>;
        const Bits bits = KvLoadLE<Bits>(bytes);
        std::memcpy(&value.mValue, &bits, sizeof bits);
    } else {
        using Bits = std::make_unsigned_t<decltype(T::mValue)>;
        value.mValue = static_cast<decltype(T::mValue)>(KvLoadLE<Bits>(bytes));
    }
}
} // namespace

KvMemoryPool<KvGameMessage> KvGameMessage::mPool("KvGameMessage", 1, 32, 1);

KvGameMessage::KvGameMessage() = default;

KvGameMessage::~KvGameMessage() = default;

namespace {
// Calls `use` with a null pointer of the small value class a typed class id names; false for a
// class a message does not keep in itself.
template <typename Use> bool GameMessageWithHeldClass(uint8_t classId, Use&& use) {
    switch (classId) {
    case kClassId_KvBool:
        use(static_cast<KvBool*>(nullptr));
        return true;
    case kClassId_KvChar:
        use(static_cast<KvChar*>(nullptr));
        return true;
    case kClassId_KvUChar:
        use(static_cast<KvUChar*>(nullptr));
        return true;
    case kClassId_KvShort:
        use(static_cast<KvShort*>(nullptr));
        return true;
    case kClassId_KvUShort:
        use(static_cast<KvUShort*>(nullptr));
        return true;
    case kClassId_KvInt:
        use(static_cast<KvInt*>(nullptr));
        return true;
    case kClassId_KvUInt:
        use(static_cast<KvUInt*>(nullptr));
        return true;
    case kClassId_KvLong:
        use(static_cast<KvLong*>(nullptr));
        return true;
    case kClassId_KvULong:
        use(static_cast<KvULong*>(nullptr));
        return true;
    case kClassId_KvInt64:
        use(static_cast<KvInt64*>(nullptr));
        return true;
    case kClassId_KvFloat:
        use(static_cast<KvFloat*>(nullptr));
        return true;
    case kClassId_KvDouble:
        use(static_cast<KvDouble*>(nullptr));
        return true;
    case kClassId_KvFloat2:
        use(static_cast<KvFloat2*>(nullptr));
        return true;
    case kClassId_KvFloat3:
        use(static_cast<KvFloat3*>(nullptr));
        return true;
    default:
        return false;
    }
}
} // namespace

KvGameMessage& KvGameMessage::operator=(const KvGameMessage& other) {
    if (this != &other) {
        mRefCount = other.mRefCount;
        mId = other.mId;
        mTime = other.mTime;
        mSender = other.mSender;
        mRecipients = other.mRecipients;
        mFromNetwork = other.mFromNetwork;
        mParamCount = other.mParamCount;
        mPooledFirst = other.mPooledFirst;
        for (int32_t i = 0; i < kInlineParams; ++i) {
            KvObject* param = other.mFirstParams[i];
            if (i < other.mParamCount && other.IsInRoom(i, param)) {
                GameMessageWithHeldClass(param->GetTypedClassId(), [&](auto* type) {
                    using T = std::remove_pointer_t<decltype(type)>;
                    param = new (mRooms[i].mBytes) T(*static_cast<const T*>(param));
                });
            }
            mFirstParams[i] = param;
        }
        mMoreParams = other.mMoreParams;
        mQueueNext = other.mQueueNext;
        mInQueue = other.mInQueue;
        mNextFree = other.mNextFree;
    }
    return *this;
}

KvGameMessage* KvGameMessage::Alloc() {
    return Create(0);
}

// Alloc and the class factory come here as well, so that making a message is one call.
KvGameMessage* KvGameMessage::Create(uint16_t id) {
    KvGameMessage* message = mPool.Get();
    message->Init();
    message->mId = id;
    return message;
}

void KvGameMessage::Init() {
    mRefCount = 1;
    // The overflow is emptied with the parameters on release; only a message filled past the
    // first ones and then made afresh still holds some. An empty array that never had storage
    // would take an out-of-line call to be emptied again, on every message.
    if (mParamCount > kInlineParams) {
        mMoreParams.SetSize(0);
    }
    mParamCount = 0;
    mPooledFirst = 0;
    mTime = gKvClock ? gKvClock->GetGameTime() : 0.0f;
    mQueueNext = nullptr;
    mInQueue = 0;
    mId = 0;
    mSender = KvLocalPlayerSlot();
    mRecipients = KvSlotBit(mSender);
    mFromNetwork = 0;
}

// Apart from Release, which then saves no registers for a message of held values alone.
[[gnu::noinline]] void KvGameMessage::DropParams() {
    const int32_t count = mParamCount;
    for (int32_t i = count - 1; i >= kInlineParams; --i) {
        KvObject* param = mMoreParams[i - kInlineParams];
        if (param->DropRef()) {
            KvReleaseDropped(param);
        }
    }
    // Last to first, as they were added; the values in their rooms go with the message.
    for (uint32_t pooled = mPooledFirst; pooled != 0;) {
        const int32_t i = 31 - std::countl_zero(pooled);
        pooled &= ~(1u << i);
        KvObject* param = mFirstParams[i];
        if (param->DropRef()) {
            KvReleaseDropped(param);
        }
    }
    mPooledFirst = 0;
    // Emptied now rather than at the next Init, so no stale pointer outlives the release.
    if (count > kInlineParams) {
        mMoreParams.SetSize(0);
    }
    mParamCount = 0;
}

void KvGameMessage::Release() {
    // Most messages hold values in their rooms alone: nothing to drop, and no call that would
    // make the release save registers first.
    if (mPooledFirst != 0 || mParamCount > kInlineParams) [[unlikely]] {
        DropParams();
    }
    mParamCount = 0;
    mQueueNext = nullptr;
    mInQueue = 0;
    mPool.GiveBack(this);
}

bool KvGameMessage::AddMoreParam(KvObject* object) {
    if (mParamCount >= kMaxParams || mMoreParams.Add(object) < 0) {
        RefuseParam(object);
        return false;
    }
    ++mParamCount;
    return true;
}

void KvGameMessage::RefuseParam(KvObject* object) {
    if (mParamCount >= kMaxParams) {
        KvLog("KvGameMessage::AddParam: message ", mId, " already holds ", kMaxParams,
              " parameters, parameter of class id ", object->GetClassId(), " refused");
    } else {
        KvLog("KvGameMessage::AddParam: message ", mId, " could not grow its parameter list");
    }
    object->RemoveRef();
}

void KvGameMessage::CopyParams(const KvGameMessage& other) {
    for (int32_t i = 0; i < other.mParamCount; ++i) {
        AddParamOf(other, i);
    }
}

bool KvGameMessage::AddParamOf(const KvGameMessage& other, int32_t i) {
    KvObject* param = other.GetParam(i);
    if (!param) {
        return false;
    }
    if (i < kInlineParams && other.IsInRoom(i, param)) {
        bool added = false;
        GameMessageWithHeldClass(param->GetTypedClassId(), [&](auto* type) {
            using T = std::remove_pointer_t<decltype(type)>;
            added = AddValueCopy(*static_cast<const T*>(param));
        });
        return added;
    }
    // A parameter with 255 holders already cannot take this message as another.
    return param->AddRef() && AddParam(param);
}

void KvGameMessage::WriteParam(int32_t i, KvBinaryWriter& out) const {
    if (const KvObject* param = GetParam(i)) {
        param->Write(out);
    }
}

void KvGameMessage::SetRecipientsForGroup(uint8_t group, uint8_t mode) {
    mRecipients = KvGroupMask(group, mode);
}

void KvGameMessage::SetGroupRecipientsExcept(uint8_t group, int8_t slot) {
    mRecipients = KvGroupMask(group, 1) & ~KvSlotBit(slot);
}

void KvGameMessage::AddServerRecipient() {
    mRecipients |= KvSlotBit(KvGroupOwner(1));
}

void KvGameMessage::RemoveLocalPlayer() {
    mRecipients &= ~KvSlotBit(KvLocalPlayerSlot());
}

bool KvGameMessage::IsLocalPlayerRecipient() const {
    return (mRecipients & KvSlotBit(KvLocalPlayerSlot())) != 0;
}

bool KvGameMessage::HasRemoteRecipients() const {
    return (mRecipients & ~KvSlotBit(KvLocalPlayerSlot())) != 0;
}

void KvGameMessage::ReadRecipients(KvBinaryReader& in) {
    const uint64_t high = in.ReadU32();
    const uint64_t low = in.ReadU32();
    if (in.Ok()) {
        mRecipients = (high << 32) | low;
    }
}

void KvGameMessage::WriteRecipients(KvBinaryWriter& out) const {
    out.WriteU32(static_cast<uint32_t>(mRecipients >> 32));
    out.WriteU32(static_cast<uint32_t>(mRecipients));
}

// The id, the time and the count go out in one append.
void KvGameMessage::Write(KvBinaryWriter& out) const {
    const int32_t count = mParamCount < kMaxParams ? mParamCount : kMaxParams;
    uint8_t head[6];
    GameMessagePutU16(head, mId);
    GameMessageTimeBytes(mTime, head + 2);
    head[5] = static_cast<uint8_t>(count);
    out.WriteBytes(head, sizeof head);
    WriteParamBodies(out, count);
}

void KvGameMessage::Read(KvBinaryReader& in) {
    if (in.Ok() && in.Remaining() >= 5) {
        const uint8_t* head = in.ReadView(5);
        mId = KvLoadLE<uint16_t>(head);
        mTime = GameMessageTimeOf(KvLoadLE<uint16_t>(head + 2), head[4]);
    } else {
        ReadId(in);
        ReadTime(in);
    }
    ReadParams(in);
}

void KvGameMessage::ReadId(KvBinaryReader& in) {
    mId = in.ReadU16();
}

void KvGameMessage::WriteId(KvBinaryWriter& out) const {
    out.WriteU16(mId);
}

void KvGameMessage::WritePacket(KvBinaryWriter& out) const {
    WriteRecipients(out);
    Write(out);
}

bool KvGameMessage::ReadPacket(KvBinaryReader& in, int8_t senderSlot) {
    ReadRecipients(in);
    Read(in);
    mSender = senderSlot;
    mFromNetwork = 1;
    return in.Ok();
}

// Whole seconds travel modulo 65536 and the fraction in 256ths; in doubles, so that no time a
// float can hold makes the conversion overflow.
void KvGameMessage::WriteTime(KvBinaryWriter& out) const {
    uint8_t bytes[3];
    GameMessageTimeBytes(mTime, bytes);
    out.WriteBytes(bytes, sizeof bytes);
}

void KvGameMessage::ReadTime(KvBinaryReader& in) {
    const uint16_t whole = in.ReadU16();
    const uint8_t fraction = in.ReadU8();
    mTime = GameMessageTimeOf(whole, fraction);
}

void KvGameMessage::WriteParams(KvBinaryWriter& out) const {
    // AddParam keeps the list within what the count byte can say.
    const int32_t count = mParamCount < kMaxParams ? mParamCount : kMaxParams;
    out.WriteU8(static_cast<uint8_t>(count));
    WriteParamBodies(out, count);
}

void KvGameMessage::WriteParamBodies(KvBinaryWriter& out, int32_t count) const {
    for (int32_t i = 0; i < count; ++i) {
        const KvObject* param = GetParam(i);
        // A typed value's class is final and its class id is its typed id: the two most common
        // go out with their class id in one append, without the two calls through its table.
        const uint8_t typed = param->GetTypedClassId();
        if (typed == kClassId_KvLong) {
            uint8_t bytes[6];
            GameMessagePutU16(bytes, kClassId_KvLong);
            const auto value = static_cast<uint32_t>(static_cast<const KvLong*>(param)->mValue);
            GameMessagePutU16(bytes + 2, static_cast<uint16_t>(value));
            GameMessagePutU16(bytes + 4, static_cast<uint16_t>(value >> 16));
            out.WriteBytes(bytes, sizeof bytes);
        } else if (typed == kClassId_KvFloat3) {
            uint8_t bytes[14];
            GameMessagePutU16(bytes, kClassId_KvFloat3);
            GameMessagePutFloats(bytes + 2, static_cast<const KvFloat3*>(param)->mValue, 3);
            out.WriteBytes(bytes, sizeof bytes);
        } else {
            out.WriteU16(param->GetClassId());
            param->Write(out);
        }
    }
}

void KvGameMessage::ReadParams(KvBinaryReader& in) {
    const uint8_t count = in.ReadU8();
    if (!in.CheckCount(count, kMessageMinParamSize, kMaxParams)) {
        in.ReportDamage("KvGameMessage");
        return;
    }
    if (gMessageReadDepth >= kMaxReadDepth) {
        KvLog("KvGameMessage: messages nested deeper than ", kMaxReadDepth, " in message ", mId);
        in.SetFailed();
        return;
    }
    ++gMessageReadDepth;
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t classId = in.ReadU16();
        if (!in.Ok()) {
            in.ReportDamage("KvGameMessage");
            break;
        }
        // The small values are the factory's own built-ins: they are read straight into the
        // message's room, without a call through the factory and a pooled record each.
        if (gKvObjectFactory && classId < 256 && mParamCount < kInlineParams) {
            // An object id and a vector, in nearly every message, whole in the bytes: without the
            // class table's jump and a second look at the bytes left.
            if (classId == kClassId_KvLong && in.Remaining() >= 4) {
                auto* value = new (mRooms[mParamCount].mBytes) KvLong();
                value->mValue = static_cast<int32_t>(KvLoadLE<uint32_t>(in.ReadView(4)));
                mFirstParams[mParamCount++] = value;
                continue;
            }
            if (classId == kClassId_KvFloat3 && in.Remaining() >= 12) {
                auto* value = new (mRooms[mParamCount].mBytes) KvFloat3();
                const uint8_t* bytes = in.ReadView(12);
                for (int32_t c = 0; c < 3; ++c) {
                    const uint32_t bits = KvLoadLE<uint32_t>(bytes + 4 * c);
                    std::memcpy(&value->mValue[c], &bits, sizeof bits);
                }
                mFirstParams[mParamCount++] = value;
                continue;
            }
            KvObject* placed = nullptr;
            GameMessageWithHeldClass(static_cast<uint8_t>(classId), [&](auto* type) {
                using T = std::remove_pointer_t<decltype(type)>;
                T* value = new (mRooms[mParamCount].mBytes) T();
                GameMessageReadHeld(*value, in);
                placed = value;
            });
            if (placed) {
                if (!in.Ok()) {
                    in.ReportDamage("KvGameMessage");
                    break;
                }
                mFirstParams[mParamCount++] = placed;
                continue;
            }
        }
        KvObject* param = gKvObjectFactory ? gKvObjectFactory->Create(classId) : nullptr;
        if (!param) {
            KvLog("KvGameMessage: Could not create object for id ", classId);
            in.SetFailed();
            break;
        }
        KvReadObjectBody(*param, in);
        if (!in.Ok()) {
            in.ReportDamage("KvGameMessage");
            param->RemoveRef();
            break;
        }
        AddParam(param);
    }
    --gMessageReadDepth;
}
