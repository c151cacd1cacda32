#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

#include "foundation/containers/array.h"
#include "foundation/memory/memory_pool.h"
#include "foundation/memory/object.h"
#include "foundation/memory/typed_values.h"
#include "framework/framework_ids.h"
#include "framework/messages/recipient_groups.h"

// The unit in which subsystems, the window and other machines tell each other what happened:
// a message id, the game time it was made, the sender's player slot, a 64-bit mask of recipient
// slots and an ordered list of parameters (typed values as a rule). Messages are pooled and
// reference counted: whoever keeps one adds a reference, and the last RemoveRef returns it.
class KvGameMessage final : public KvObject {
public:
    // The count travels in one byte.
    static constexpr int32_t kMaxParams = 255;
    // Messages carried inside messages, as read from a stream, nest no deeper than this.
    static constexpr int32_t kMaxReadDepth = 4;

    KvGameMessage();
    ~KvGameMessage() override;
    // Copies every field; the parameter array gets the same pointers without new references, but
    // for the values the other message keeps in itself, which are copied into this one's room.
    KvGameMessage& operator=(const KvGameMessage& other);
    // A copy would point into the other message's room.
    KvGameMessage(const KvGameMessage&) = delete;

    static KvGameMessage* Create(uint16_t id);
    static KvGameMessage* Alloc();
    // The factory's creator of class id 27.
    static KvObject* CreateObject() { return Alloc(); }
    static KvMemoryPool<KvGameMessage>& Pool() { return mPool; }

    void Init();
    void Release() override;
    // As KvObject's, but the class is final: the last holder ends the message without a call
    // through its table, on every message made.
    void RemoveRef() {
        if (DropRef()) {
            Release();
        }
    }
    uint16_t GetClassId() const override { return kClassId_KvGameMessage; }

    uint16_t GetId() const { return mId; }
    void SetId(uint16_t id) { mId = id; }
    float GetTime() const { return mTime; }
    void SetTime(float time) { mTime = time; }
    // The slot of the machine that made the message. For a message rebuilt from a packet it is
    // the peer's slot as the network layer gives it; sender checks depend on that.
    int8_t GetSender() const { return mSender; }
    void SetSender(int8_t slot) { mSender = slot; }
    uint64_t GetRecipients() const { return mRecipients; }
    void SetRecipients(uint64_t mask) { mRecipients = mask; }
    bool IsFromNetwork() const { return mFromNetwork != 0; }
    void SetFromNetwork(bool on) { mFromNetwork = on ? 1 : 0; }

    // Parameters. Each append passes one reference to the message. Beyond 255 parameters the
    // message refuses (logged) and drops the reference it was given: the count travels in a
    // byte, and a longer list would be cut short on the wire.
    // Inline, as every message is filled through them; refusing is done apart.
    bool AddParam(KvObject* object) {
        if (!object) {
            return false;
        }
        if (mParamCount < kInlineParams) {
            mPooledFirst |= static_cast<uint16_t>(1u << mParamCount);
            mFirstParams[mParamCount++] = object;
            return true;
        }
        return AddMoreParam(object);
    }
    bool AddBool(bool value) { return AddValue<KvBool>(value); }
    bool AddUChar(uint8_t value) { return AddValue<KvUChar>(value); }
    bool AddChar(int8_t value) { return AddValue<KvChar>(value); }
    bool AddUShort(uint16_t value) { return AddValue<KvUShort>(value); }
    bool AddInt(int32_t value) { return AddValue<KvInt>(value); }
    bool AddUInt(uint32_t value) { return AddValue<KvUInt>(value); }
    bool AddLong(int32_t value) { return AddValue<KvLong>(value); }
    bool AddULong(uint32_t value) { return AddValue<KvULong>(value); }
    bool AddFloat(float value) { return AddValue<KvFloat>(value); }
    bool AddStr(const char* text) { return AddParam(KvStr::CreateWith(text)); }
    bool AddFloat3(float x, float y, float z) {
        if (KvFloat3* value = PlaceValue<KvFloat3>()) {
            value->mValue[0] = x;
            value->mValue[1] = y;
            value->mValue[2] = z;
            return true;
        }
        KvFloat3* value = KvFloat3::Create();
        value->mValue[0] = x;
        value->mValue[1] = y;
        value->mValue[2] = z;
        return AddParam(value);
    }
    // Appends a value of its own with the same content, of a class a message keeps in itself.
    template <typename T> bool AddValueCopy(const T& value) {
        static_assert(kHeldInPlace<T>, "only the small value classes are copied by value");
        T* copy = PlaceValue<T>();
        const bool placed = copy != nullptr;
        if (!placed) {
            copy = T::Create();
        }
        if constexpr (std::is_array_v<decltype(T::mValue)>) {
            for (size_t i = 0; i < std::extent_v<decltype(T::mValue)>; ++i) {
                copy->mValue[i] = value.mValue[i];
            }
        } else {
            copy->mValue = value.mValue;
        }
        return placed || AddParam(copy);
    }
    // Appends parameter i of another message. A small value the other message keeps in itself
    // lives only as long as that message, so it is copied; any other object is shared, with one
    // more reference. False when there is no such parameter or it cannot be taken.
    bool AddParamOf(const KvGameMessage& other, int32_t i);
    void CopyParams(const KvGameMessage& other);

    int32_t GetParamCount() const { return mParamCount; }
    // The id of the game object a message is for travels as its first parameter; -1 when there
    // is no such parameter.
    int32_t GetObjectIdParam() const { return mParamCount > 0 ? LongOf(mFirstParams[0]) : -1; }
    // Null past the end: a message from another machine may carry fewer than its id promises.
    KvObject* GetParam(int32_t i) const { return HasParam(i) ? ParamAt(i) : nullptr; }
    // False and 0 for a missing parameter.
    bool GetParamBool(int32_t i) const {
        if (!HasParam(i)) {
            return false;
        }
        const KvObject* param = ParamAt(i);
        return param->GetTypedClassId() == kClassId_KvBool ? static_cast<const KvBool*>(param)->mValue
                                                           : param->GetBool();
    }
    int32_t GetParamLong(int32_t i) const { return HasParam(i) ? LongOf(ParamAt(i)) : 0; }
    void WriteParam(int32_t i, KvBinaryWriter& out) const;

    // Recipients. A slot outside 0 to 63 has no bit.
    void SetRecipient(int8_t slot) { mRecipients = KvSlotBit(slot); }
    void AddRecipient(int8_t slot) { mRecipients |= KvSlotBit(slot); }
    void RemoveRecipient(int8_t slot) { mRecipients &= ~KvSlotBit(slot); }
    void SetRecipientsForGroup(uint8_t group, uint8_t mode);
    void SetRecipientsMode0(uint8_t group) { SetRecipientsForGroup(group, 0); }
    void SetRecipientsMode1(uint8_t group) { SetRecipientsForGroup(group, 1); }
    void SetRecipientsMode2(uint8_t group) { SetRecipientsForGroup(group, 2); }
    void SetRecipientsMode3(uint8_t group) { SetRecipientsForGroup(group, 3); }
    void SetGroupRecipientsExcept(uint8_t group, int8_t slot);
    void AddServerRecipient();
    void RemoveLocalPlayer();
    bool IsLocalPlayerRecipient() const;
    bool HasRemoteRecipients() const;
    // The mask as a KvInt64 body: high 32 bits, then low 32 bits.
    void ReadRecipients(KvBinaryReader& in);
    void WriteRecipients(KvBinaryWriter& out) const;

    // The body: u16 id, u16 whole seconds, u8 256ths of a second, u8 parameter count, then each
    // parameter as u16 class id and body. Sender, recipients and the network flag do not travel.
    // A damaged body leaves the reader failed, logged once; the parameters read so far stay.
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void ReadId(KvBinaryReader& in);
    void WriteId(KvBinaryWriter& out) const;
    void ReadTime(KvBinaryReader& in);
    void WriteTime(KvBinaryWriter& out) const;
    void ReadParams(KvBinaryReader& in);
    void WriteParams(KvBinaryWriter& out) const;

    // The network packet of a message: the recipient mask, then the body. A message rebuilt from
    // a packet is marked as coming from the network and keeps the sender slot the network layer
    // names, never the local one. False, with the reader failed, for a damaged packet.
    void WritePacket(KvBinaryWriter& out) const;
    bool ReadPacket(KvBinaryReader& in, int8_t senderSlot);

private:
    bool HasParam(int32_t i) const { return static_cast<uint32_t>(i) < static_cast<uint32_t>(mParamCount); }
    // Never null within the count: every way in refuses a null parameter.
    KvObject* ParamAt(int32_t i) const {
        return i < kInlineParams ? mFirstParams[i] : mMoreParams[i - kInlineParams];
    }
    // Most handlers read a KvLong (an object id) first: it is read without a virtual call.
    static int32_t LongOf(const KvObject* param) {
        if (param->GetTypedClassId() == kClassId_KvLong) [[likely]] {
            return static_cast<const KvLong*>(param)->mValue;
        }
        return param->GetLong();
    }
    // The small value classes, kept in the message's own room while it has room for them: made
    // and dropped with the message, where one pooled record each cost a pool take and a give-back
    // on another cache line for every parameter of every message.
    template <typename T>
    static constexpr bool kHeldInPlace =
        std::is_same_v<T, KvBool> || std::is_same_v<T, KvChar> || std::is_same_v<T, KvUChar> ||
        std::is_same_v<T, KvShort> || std::is_same_v<T, KvUShort> || std::is_same_v<T, KvInt> ||
        std::is_same_v<T, KvUInt> || std::is_same_v<T, KvLong> || std::is_same_v<T, KvULong> ||
        std::is_same_v<T, KvInt64> || std::is_same_v<T, KvFloat> || std::is_same_v<T, KvDouble> ||
        std::is_same_v<T, KvFloat2> || std::is_same_v<T, KvFloat3>;
    static constexpr size_t kRoomSize = 32;

    // The next parameter, made in its room with one holder (the message) and counted in; null
    // when the parameters have outgrown the rooms.
    template <typename T> T* PlaceValue() {
        static_assert(kHeldInPlace<T> && sizeof(T) <= kRoomSize && alignof(T) <= 8);
        if (mParamCount >= kInlineParams) {
            return nullptr;
        }
        T* value = new (mRooms[mParamCount].mBytes) T();
        mFirstParams[mParamCount++] = value;
        return value;
    }
    template <typename T, typename V> bool AddValue(V value) {
        if (T* placed = PlaceValue<T>()) {
            placed->mValue = value;
            return true;
        }
        return AddParam(T::CreateWith(value));
    }
    bool IsInRoom(int32_t i, const KvObject* param) const {
        return static_cast<const void*>(param) == static_cast<const void*>(mRooms[i].mBytes);
    }
    void DropParams();
    void WriteParamBodies(KvBinaryWriter& out, int32_t count) const;
    bool AddMoreParam(KvObject* object);
    void RefuseParam(KvObject* object);

    uint16_t mId = 0;
    float mTime = 0.0f;
    int8_t mSender = 0;
    uint64_t mRecipients = 0;
    uint8_t mFromNetwork = 0;
    // The first parameters live in the message itself: a handler reading one then touches no
    // other memory than the message and the value, and a soldier's state (twelve) is filled and
    // read without growing the overflow array.
    static constexpr int32_t kInlineParams = 16;
    static_assert(kInlineParams <= 16, "mPooledFirst has a bit for each of the first parameters");
    int32_t mParamCount = 0;
    // A bit for each of the first parameters that is not in its room and so has a reference to
    // drop: a message of values alone is released without a look at any of them.
    uint16_t mPooledFirst = 0;
    KvObject* mFirstParams[kInlineParams] = {};
    KvArray<KvObject*> mMoreParams{4};
    struct alignas(8) Room {
        unsigned char mBytes[kRoomSize];
    };
    Room mRooms[kInlineParams];

public:
    // Chains the message in a KvGameMessageQueue; one queue at a time.
    KvGameMessage* mQueueNext = nullptr;
    uint8_t mInQueue = 0;
    KvGameMessage* mNextFree = nullptr;

    // Built by game_message.cpp's static initialiser; no static object makes messages while the
    // initialisers run.
    static KvMemoryPool<KvGameMessage> mPool;
};
