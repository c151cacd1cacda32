#include "framework/messages/game_message.h"

#include <cmath>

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
} // namespace

KvMemoryPool<KvGameMessage> KvGameMessage::mPool("KvGameMessage", 1, 32, 1);

KvGameMessage::KvGameMessage() = default;

KvGameMessage::~KvGameMessage() = default;

KvGameMessage& KvGameMessage::operator=(const KvGameMessage& other) {
    if (this != &other) {
        mRefCount = other.mRefCount;
        mId = other.mId;
        mTime = other.mTime;
        mSender = other.mSender;
        mRecipients = other.mRecipients;
        mFromNetwork = other.mFromNetwork;
        mParamCount = other.mParamCount;
        for (int32_t i = 0; i < kInlineParams; ++i) {
            mFirstParams[i] = other.mFirstParams[i];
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
    mTime = gKvClock ? gKvClock->GetGameTime() : 0.0f;
    mQueueNext = nullptr;
    mInQueue = 0;
    mId = 0;
    mSender = KvLocalPlayerSlot();
    mRecipients = KvSlotBit(mSender);
    mFromNetwork = 0;
}

inline void KvGameMessage::DropParams() {
    const int32_t count = mParamCount;
    for (int32_t i = count - 1; i >= kInlineParams; --i) {
        KvObject* param = mMoreParams[i - kInlineParams];
        if (param->DropRef()) {
            KvReleaseDropped(param);
        }
    }
    KvObject* const* first = mFirstParams;
    for (int32_t i = (count < kInlineParams ? count : kInlineParams) - 1; i >= 0; --i) {
        KvObject* param = first[i];
        if (param->DropRef()) {
            KvReleaseDropped(param);
        }
    }
    // Emptied now rather than at the next Init, so no stale pointer outlives the release.
    if (count > kInlineParams) {
        mMoreParams.SetSize(0);
    }
    mParamCount = 0;
}

void KvGameMessage::Release() {
    DropParams();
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
        KvObject* param = other.GetParam(i);
        // A parameter with 255 holders already cannot take this message as another.
        if (param->AddRef()) {
            AddParam(param);
        }
    }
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

void KvGameMessage::Write(KvBinaryWriter& out) const {
    WriteId(out);
    WriteTime(out);
    WriteParams(out);
}

void KvGameMessage::Read(KvBinaryReader& in) {
    ReadId(in);
    ReadTime(in);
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
    const double time = mTime >= 0.0f && std::isfinite(mTime) ? static_cast<double>(mTime) : 0.0;
    // Below 65536 s both remainders are the values themselves; fmod is a library call per packet.
    // The conversions truncate as trunc does for these values.
    if (time < 65536.0) {
        const auto whole = static_cast<uint32_t>(time);
        out.WriteU16(static_cast<uint16_t>(whole));
        out.WriteU8(static_cast<uint8_t>((time - static_cast<double>(whole)) * 256.0));
        return;
    }
    const double whole = std::fmod(std::trunc(time), 65536.0);
    const double fraction = std::fmod(std::trunc((time - whole) * 256.0), 256.0);
    out.WriteU16(static_cast<uint16_t>(whole));
    out.WriteU8(static_cast<uint8_t>(fraction));
}

void KvGameMessage::ReadTime(KvBinaryReader& in) {
    const uint16_t whole = in.ReadU16();
    const uint8_t fraction = in.ReadU8();
    mTime = static_cast<float>(whole) + static_cast<float>(fraction) * 0.00390625f;
}

void KvGameMessage::WriteParams(KvBinaryWriter& out) const {
    // AddParam keeps the list within what the count byte can say.
    const int32_t count = mParamCount < kMaxParams ? mParamCount : kMaxParams;
    out.WriteU8(static_cast<uint8_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const KvObject* param = GetParam(i);
        out.WriteU16(param->GetClassId());
        param->Write(out);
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
