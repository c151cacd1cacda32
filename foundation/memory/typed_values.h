#pragma once

#include <cstdint>

#include "foundation/memory/class_ids.h"
#include "foundation/memory/memory_pool.h"
#include "foundation/memory/object.h"
#include "foundation/strings/string.h"
#include "foundation/strings/wide_string.h"

// The typed values: pooled objects holding one value each, the parameters of game messages.
// Create takes a record from the class's pool with a count of 1 but keeps the value the record
// had when it was last released: set mValue before use. Release gives the record back.
// Each class answers only its own getter. Bodies are little-endian; a failed read leaves the
// old value.

// The pool of a typed value class with the creation and release that go through it, inline
// because every parameter of every message is made and dropped through them. typed_values.cpp
// builds the pools with its static initialisers, before the main code and before "memdump" can
// be on; no static object makes typed values while the initialisers run.
#define KV_TYPED_VALUE_POOL(Class)                                                                           \
    static_assert(kClassId_##Class < 256, "a typed value class id must fit the object's byte");              \
    Class() : KvObject(static_cast<uint8_t>(kClassId_##Class)) {}                                            \
    static KvMemoryPool<Class>& Pool() {                                                                     \
        return mPool;                                                                                        \
    }                                                                                                        \
    static Class* Create() {                                                                                 \
        Class* v = mPool.Get();                                                                              \
        v->mRefCount = 1;                                                                                    \
        return v;                                                                                            \
    }                                                                                                        \
    void Release() override {                                                                                \
        mRefCount = 0;                                                                                       \
        mPool.GiveBack(this);                                                                                \
    }                                                                                                        \
    static KvMemoryPool<Class> mPool;

class KvBool final : public KvObject {
public:
    KV_TYPED_VALUE_POOL(KvBool)

    static KvBool* CreateWith(bool value) {
        KvBool* v = Create();
        v->mValue = value;
        return v;
    }

    uint16_t GetClassId() const override { return kClassId_KvBool; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    bool GetBool() const override { return mValue; }

    bool mValue = false;
    KvBool* mNextFree = nullptr;
};

class KvChar final : public KvObject {
public:
    KV_TYPED_VALUE_POOL(KvChar)

    static KvChar* CreateWith(int8_t value) {
        KvChar* v = Create();
        v->mValue = value;
        return v;
    }

    uint16_t GetClassId() const override { return kClassId_KvChar; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    int8_t GetChar() const override { return mValue; }

    int8_t mValue = 0;
    KvChar* mNextFree = nullptr;
};

class KvUChar final : public KvObject {
public:
    KV_TYPED_VALUE_POOL(KvUChar)

    static KvUChar* CreateWith(uint8_t value) {
        KvUChar* v = Create();
        v->mValue = value;
        return v;
    }

    uint16_t GetClassId() const override { return kClassId_KvUChar; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    uint8_t GetUChar() const override { return mValue; }

    uint8_t mValue = 0;
    KvUChar* mNextFree = nullptr;
};

class KvShort final : public KvObject {
public:
    KV_TYPED_VALUE_POOL(KvShort)

    static KvShort* CreateWith(int16_t value) {
        KvShort* v = Create();
        v->mValue = value;
        return v;
    }

    uint16_t GetClassId() const override { return kClassId_KvShort; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    int16_t GetShort() const override { return mValue; }

    int16_t mValue = 0;
    KvShort* mNextFree = nullptr;
};

class KvUShort final : public KvObject {
public:
    KV_TYPED_VALUE_POOL(KvUShort)

    static KvUShort* CreateWith(uint16_t value) {
        KvUShort* v = Create();
        v->mValue = value;
        return v;
    }

    uint16_t GetClassId() const override { return kClassId_KvUShort; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    uint16_t GetUShort() const override { return mValue; }

    uint16_t mValue = 0;
    KvUShort* mNextFree = nullptr;
};

class KvInt final : public KvObject {
public:
    KV_TYPED_VALUE_POOL(KvInt)

    static KvInt* CreateWith(int32_t value) {
        KvInt* v = Create();
        v->mValue = value;
        return v;
    }

    uint16_t GetClassId() const override { return kClassId_KvInt; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    int32_t GetInt() const override { return mValue; }

    int32_t mValue = 0;
    KvInt* mNextFree = nullptr;
};

class KvUInt final : public KvObject {
public:
    KV_TYPED_VALUE_POOL(KvUInt)

    static KvUInt* CreateWith(uint32_t value) {
        KvUInt* v = Create();
        v->mValue = value;
        return v;
    }

    uint16_t GetClassId() const override { return kClassId_KvUInt; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    uint32_t GetUInt() const override { return mValue; }

    uint32_t mValue = 0;
    KvUInt* mNextFree = nullptr;
};

class KvLong final : public KvObject {
public:
    KV_TYPED_VALUE_POOL(KvLong)

    static KvLong* CreateWith(int32_t value) {
        KvLong* v = Create();
        v->mValue = value;
        return v;
    }

    uint16_t GetClassId() const override { return kClassId_KvLong; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    int32_t GetLong() const override { return mValue; }

    int32_t mValue = 0;
    KvLong* mNextFree = nullptr;
};

class KvULong final : public KvObject {
public:
    KV_TYPED_VALUE_POOL(KvULong)

    static KvULong* CreateWith(uint32_t value) {
        KvULong* v = Create();
        v->mValue = value;
        return v;
    }

    uint16_t GetClassId() const override { return kClassId_KvULong; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    uint32_t GetULong() const override { return mValue; }

    uint32_t mValue = 0;
    KvULong* mNextFree = nullptr;
};

class KvInt64 final : public KvObject {
public:
    KV_TYPED_VALUE_POOL(KvInt64)

    static KvInt64* CreateWith(int64_t value) {
        KvInt64* v = Create();
        v->mValue = value;
        return v;
    }

    uint16_t GetClassId() const override { return kClassId_KvInt64; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    int64_t GetInt64() const override { return mValue; }

    int64_t mValue = 0;
    KvInt64* mNextFree = nullptr;
};

class KvFloat final : public KvObject {
public:
    KV_TYPED_VALUE_POOL(KvFloat)

    static KvFloat* CreateWith(float value) {
        KvFloat* v = Create();
        v->mValue = value;
        return v;
    }

    uint16_t GetClassId() const override { return kClassId_KvFloat; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    float GetFloat() const override { return mValue; }

    float mValue = 0.0f;
    KvFloat* mNextFree = nullptr;
};

class KvDouble final : public KvObject {
public:
    KV_TYPED_VALUE_POOL(KvDouble)

    static KvDouble* CreateWith(double value) {
        KvDouble* v = Create();
        v->mValue = value;
        return v;
    }

    uint16_t GetClassId() const override { return kClassId_KvDouble; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    double GetDouble() const override { return mValue; }

    double mValue = 0.0;
    KvDouble* mNextFree = nullptr;
};

class KvFloat2 final : public KvObject {
public:
    KV_TYPED_VALUE_POOL(KvFloat2)

    uint16_t GetClassId() const override { return kClassId_KvFloat2; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    const float* GetFloat2() const override { return mValue; }

    float mValue[2] = {};
    KvFloat2* mNextFree = nullptr;
};

class KvFloat3 final : public KvObject {
public:
    KV_TYPED_VALUE_POOL(KvFloat3)

    // Copies the 3 floats when given (a vector's first component), else leaves the old ones.
    static KvFloat3* CreateFromVector(const float* values);

    uint16_t GetClassId() const override { return kClassId_KvFloat3; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    const float* GetFloat3() const { return mValue; }

    float mValue[3] = {};
    KvFloat3* mNextFree = nullptr;
};

// A typed class id names exactly its final class.
inline const float* KvObject::GetFloat3() const {
    if (mTypedClassId == kClassId_KvFloat3) [[likely]] {
        return static_cast<const KvFloat3*>(this)->mValue;
    }
    return OtherFloat3();
}

class KvFloat4 final : public KvObject {
public:
    KV_TYPED_VALUE_POOL(KvFloat4)

    // Copies the 4 floats when given (a vector's first component), else leaves the old ones.
    static KvFloat4* CreateFromVector(const float* values);

    uint16_t GetClassId() const override { return kClassId_KvFloat4; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    const float* GetFloat4() const override { return mValue; }

    float mValue[4] = {};
    KvFloat4* mNextFree = nullptr;
};

class KvStr final : public KvObject {
public:
    KV_TYPED_VALUE_POOL(KvStr)

    static KvStr* CreateWith(const char* text) {
        KvStr* v = Create();
        v->mValue = text;
        return v;
    }

    uint16_t GetClassId() const override { return kClassId_KvStr; }
    // A damaged string fails the reader and leaves the string cleared.
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    // Null while the string is unallocated.
    const char* GetStr() const override { return mValue.Chars(); }

    KvString mValue;
    KvStr* mNextFree = nullptr;
};

class KvUIStr final : public KvObject {
public:
    KV_TYPED_VALUE_POOL(KvUIStr)

    static KvUIStr* CreateWith(const KvWString& text) {
        KvUIStr* v = Create();
        v->mValue = text;
        return v;
    }

    uint16_t GetClassId() const override { return kClassId_KvUIStr; }
    // A damaged string fails the reader and leaves a string without units.
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    // Null for a string without units.
    const char16_t* GetUIStr() const override { return mValue.Units(); }

    KvWString mValue;
    KvUIStr* mNextFree = nullptr;
};

// A pointer that means something in this process only: it is never streamed (Read and Write
// do nothing), so a message carrying one stays on this machine.
class KvVoidPtr final : public KvObject {
public:
    KV_TYPED_VALUE_POOL(KvVoidPtr)

    static KvVoidPtr* CreateWith(void* value) {
        KvVoidPtr* v = Create();
        v->mValue = value;
        return v;
    }

    uint16_t GetClassId() const override { return kClassId_KvVoidPtr; }
    void Read(KvBinaryReader& in) override { (void)in; }
    void Write(KvBinaryWriter& out) const override { (void)out; }
    void* GetVoidPtr() const override { return mValue; }

    void* mValue = nullptr;
    KvVoidPtr* mNextFree = nullptr;
};

#undef KV_TYPED_VALUE_POOL

// Ends a value whose last holder went (DropRef returned true). The classes that travel in
// messages go back to their pools here, without a virtual call: a typed class id names exactly
// its final class. An object id and a vector, in nearly every message, are tested first, apart
// from the table the rest share. The rest end through Release.
inline void KvReleaseDropped(KvObject* object) {
    const uint8_t classId = object->GetTypedClassId();
    if (classId == kClassId_KvLong) {
        KvLong::mPool.GiveBack(static_cast<KvLong*>(object));
        return;
    }
    if (classId == kClassId_KvFloat3) {
        KvFloat3::mPool.GiveBack(static_cast<KvFloat3*>(object));
        return;
    }
    switch (classId) {
    case kClassId_KvBool:
        KvBool::mPool.GiveBack(static_cast<KvBool*>(object));
        return;
    case kClassId_KvChar:
        KvChar::mPool.GiveBack(static_cast<KvChar*>(object));
        return;
    case kClassId_KvUChar:
        KvUChar::mPool.GiveBack(static_cast<KvUChar*>(object));
        return;
    case kClassId_KvShort:
        KvShort::mPool.GiveBack(static_cast<KvShort*>(object));
        return;
    case kClassId_KvUShort:
        KvUShort::mPool.GiveBack(static_cast<KvUShort*>(object));
        return;
    case kClassId_KvInt:
        KvInt::mPool.GiveBack(static_cast<KvInt*>(object));
        return;
    case kClassId_KvUInt:
        KvUInt::mPool.GiveBack(static_cast<KvUInt*>(object));
        return;
    case kClassId_KvULong:
        KvULong::mPool.GiveBack(static_cast<KvULong*>(object));
        return;
    case kClassId_KvFloat:
        KvFloat::mPool.GiveBack(static_cast<KvFloat*>(object));
        return;
    case kClassId_KvFloat2:
        KvFloat2::mPool.GiveBack(static_cast<KvFloat2*>(object));
        return;
    default:
        object->Release();
        return;
    }
}
