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

class KvBool final : public KvObject {
public:
    static KvBool* Create();
    static KvBool* CreateWith(bool value) {
        KvBool* v = Create();
        v->mValue = value;
        return v;
    }
    static KvMemoryPool<KvBool>& Pool();

    uint16_t GetClassId() const override { return kClassId_KvBool; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    bool GetBool() const override { return mValue; }
    void Release() override;

    bool mValue = false;
    KvBool* mNextFree = nullptr;
};

class KvChar final : public KvObject {
public:
    static KvChar* Create();
    static KvChar* CreateWith(int8_t value) {
        KvChar* v = Create();
        v->mValue = value;
        return v;
    }
    static KvMemoryPool<KvChar>& Pool();

    uint16_t GetClassId() const override { return kClassId_KvChar; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    int8_t GetChar() const override { return mValue; }
    void Release() override;

    int8_t mValue = 0;
    KvChar* mNextFree = nullptr;
};

class KvUChar final : public KvObject {
public:
    static KvUChar* Create();
    static KvUChar* CreateWith(uint8_t value) {
        KvUChar* v = Create();
        v->mValue = value;
        return v;
    }
    static KvMemoryPool<KvUChar>& Pool();

    uint16_t GetClassId() const override { return kClassId_KvUChar; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    uint8_t GetUChar() const override { return mValue; }
    void Release() override;

    uint8_t mValue = 0;
    KvUChar* mNextFree = nullptr;
};

class KvShort final : public KvObject {
public:
    static KvShort* Create();
    static KvShort* CreateWith(int16_t value) {
        KvShort* v = Create();
        v->mValue = value;
        return v;
    }
    static KvMemoryPool<KvShort>& Pool();

    uint16_t GetClassId() const override { return kClassId_KvShort; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    int16_t GetShort() const override { return mValue; }
    void Release() override;

    int16_t mValue = 0;
    KvShort* mNextFree = nullptr;
};

class KvUShort final : public KvObject {
public:
    static KvUShort* Create();
    static KvUShort* CreateWith(uint16_t value) {
        KvUShort* v = Create();
        v->mValue = value;
        return v;
    }
    static KvMemoryPool<KvUShort>& Pool();

    uint16_t GetClassId() const override { return kClassId_KvUShort; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    uint16_t GetUShort() const override { return mValue; }
    void Release() override;

    uint16_t mValue = 0;
    KvUShort* mNextFree = nullptr;
};

class KvInt final : public KvObject {
public:
    static KvInt* Create();
    static KvInt* CreateWith(int32_t value) {
        KvInt* v = Create();
        v->mValue = value;
        return v;
    }
    static KvMemoryPool<KvInt>& Pool();

    uint16_t GetClassId() const override { return kClassId_KvInt; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    int32_t GetInt() const override { return mValue; }
    void Release() override;

    int32_t mValue = 0;
    KvInt* mNextFree = nullptr;
};

class KvUInt final : public KvObject {
public:
    static KvUInt* Create();
    static KvUInt* CreateWith(uint32_t value) {
        KvUInt* v = Create();
        v->mValue = value;
        return v;
    }
    static KvMemoryPool<KvUInt>& Pool();

    uint16_t GetClassId() const override { return kClassId_KvUInt; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    uint32_t GetUInt() const override { return mValue; }
    void Release() override;

    uint32_t mValue = 0;
    KvUInt* mNextFree = nullptr;
};

class KvLong final : public KvObject {
public:
    static KvLong* Create();
    static KvLong* CreateWith(int32_t value) {
        KvLong* v = Create();
        v->mValue = value;
        return v;
    }
    static KvMemoryPool<KvLong>& Pool();

    uint16_t GetClassId() const override { return kClassId_KvLong; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    int32_t GetLong() const override { return mValue; }
    void Release() override;

    int32_t mValue = 0;
    KvLong* mNextFree = nullptr;
};

class KvULong final : public KvObject {
public:
    static KvULong* Create();
    static KvULong* CreateWith(uint32_t value) {
        KvULong* v = Create();
        v->mValue = value;
        return v;
    }
    static KvMemoryPool<KvULong>& Pool();

    uint16_t GetClassId() const override { return kClassId_KvULong; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    uint32_t GetULong() const override { return mValue; }
    void Release() override;

    uint32_t mValue = 0;
    KvULong* mNextFree = nullptr;
};

class KvInt64 final : public KvObject {
public:
    static KvInt64* Create();
    static KvInt64* CreateWith(int64_t value) {
        KvInt64* v = Create();
        v->mValue = value;
        return v;
    }
    static KvMemoryPool<KvInt64>& Pool();

    uint16_t GetClassId() const override { return kClassId_KvInt64; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    int64_t GetInt64() const override { return mValue; }
    void Release() override;

    int64_t mValue = 0;
    KvInt64* mNextFree = nullptr;
};

class KvFloat final : public KvObject {
public:
    static KvFloat* Create();
    static KvFloat* CreateWith(float value) {
        KvFloat* v = Create();
        v->mValue = value;
        return v;
    }
    static KvMemoryPool<KvFloat>& Pool();

    uint16_t GetClassId() const override { return kClassId_KvFloat; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    float GetFloat() const override { return mValue; }
    void Release() override;

    float mValue = 0.0f;
    KvFloat* mNextFree = nullptr;
};

class KvDouble final : public KvObject {
public:
    static KvDouble* Create();
    static KvDouble* CreateWith(double value) {
        KvDouble* v = Create();
        v->mValue = value;
        return v;
    }
    static KvMemoryPool<KvDouble>& Pool();

    uint16_t GetClassId() const override { return kClassId_KvDouble; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    double GetDouble() const override { return mValue; }
    void Release() override;

    double mValue = 0.0;
    KvDouble* mNextFree = nullptr;
};

class KvFloat2 final : public KvObject {
public:
    static KvFloat2* Create();
    static KvMemoryPool<KvFloat2>& Pool();

    uint16_t GetClassId() const override { return kClassId_KvFloat2; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    const float* GetFloat2() const override { return mValue; }
    void Release() override;

    float mValue[2] = {};
    KvFloat2* mNextFree = nullptr;
};

class KvFloat3 final : public KvObject {
public:
    static KvFloat3* Create();
    // Copies the 3 floats when given (a vector's first component), else leaves the old ones.
    static KvFloat3* CreateFromVector(const float* values);
    static KvMemoryPool<KvFloat3>& Pool();

    uint16_t GetClassId() const override { return kClassId_KvFloat3; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    const float* GetFloat3() const override { return mValue; }
    void Release() override;

    float mValue[3] = {};
    KvFloat3* mNextFree = nullptr;
};

class KvFloat4 final : public KvObject {
public:
    static KvFloat4* Create();
    // Copies the 4 floats when given (a vector's first component), else leaves the old ones.
    static KvFloat4* CreateFromVector(const float* values);
    static KvMemoryPool<KvFloat4>& Pool();

    uint16_t GetClassId() const override { return kClassId_KvFloat4; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    const float* GetFloat4() const override { return mValue; }
    void Release() override;

    float mValue[4] = {};
    KvFloat4* mNextFree = nullptr;
};

class KvStr final : public KvObject {
public:
    static KvStr* Create();
    static KvStr* CreateWith(const char* text) {
        KvStr* v = Create();
        v->mValue = text;
        return v;
    }
    static KvMemoryPool<KvStr>& Pool();

    uint16_t GetClassId() const override { return kClassId_KvStr; }
    // A damaged string fails the reader and leaves the string cleared.
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    // Null while the string is unallocated.
    const char* GetStr() const override { return mValue.Chars(); }
    void Release() override;

    KvString mValue;
    KvStr* mNextFree = nullptr;
};

class KvUIStr final : public KvObject {
public:
    static KvUIStr* Create();
    static KvUIStr* CreateWith(const KvWString& text) {
        KvUIStr* v = Create();
        v->mValue = text;
        return v;
    }
    static KvMemoryPool<KvUIStr>& Pool();

    uint16_t GetClassId() const override { return kClassId_KvUIStr; }
    // A damaged string fails the reader and leaves a string without units.
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    // Null for a string without units.
    const char16_t* GetUIStr() const override { return mValue.Units(); }
    void Release() override;

    KvWString mValue;
    KvUIStr* mNextFree = nullptr;
};

// A pointer that means something in this process only: it is never streamed (Read and Write
// do nothing), so a message carrying one stays on this machine.
class KvVoidPtr final : public KvObject {
public:
    static KvVoidPtr* Create();
    static KvVoidPtr* CreateWith(void* value) {
        KvVoidPtr* v = Create();
        v->mValue = value;
        return v;
    }
    static KvMemoryPool<KvVoidPtr>& Pool();

    uint16_t GetClassId() const override { return kClassId_KvVoidPtr; }
    void Read(KvBinaryReader& in) override { (void)in; }
    void Write(KvBinaryWriter& out) const override { (void)out; }
    void* GetVoidPtr() const override { return mValue; }
    void Release() override;

    void* mValue = nullptr;
    KvVoidPtr* mNextFree = nullptr;
};
