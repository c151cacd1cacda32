#pragma once

#include <cstdint>

#include "foundation/memory/streamable.h"

// A reference-counted streamable object. A reader asks a value for its content through the
// getter of its class; every other getter answers a fixed fill value (the 0xCD pattern, true for
// GetBool, null for every pointer getter), so check the class id before relying on an answer.
class KvObject : public KvStreamable {
public:
    // The fill pattern of the getters a class does not answer.
    static constexpr uint8_t kFillU8 = 0xCD;
    static constexpr uint16_t kFillU16 = 0xCDCD;
    static constexpr uint32_t kFillU32 = 0xCDCDCDCDu;
    static constexpr uint64_t kFillU64 = 0xCDCDCDCDCDCDCDCDull;

    KvObject() = default;
    ~KvObject() override = default;
    // A copy is a new object with one holder: who holds the original is no part of its content.
    // It is of the same class, so it keeps the typed value class id.
    KvObject(const KvObject& other) : KvStreamable(other), mTypedClassId(other.mTypedClassId) {}
    KvObject& operator=(const KvObject& other) {
        KvStreamable::operator=(other);
        return *this;
    }

    void Read(KvBinaryReader& in) override { (void)in; }
    void Write(KvBinaryWriter& out) const override { (void)out; }

    virtual void* GetVoidPtr() const { return nullptr; }
    virtual bool GetBool() const { return true; }
    virtual int8_t GetChar() const { return static_cast<int8_t>(kFillU8); }
    virtual uint8_t GetUChar() const { return kFillU8; }
    virtual int16_t GetShort() const { return static_cast<int16_t>(kFillU16); }
    virtual uint16_t GetUShort() const { return kFillU16; }
    virtual int32_t GetInt() const { return static_cast<int32_t>(kFillU32); }
    virtual uint32_t GetUInt() const { return kFillU32; }
    virtual int32_t GetLong() const { return static_cast<int32_t>(kFillU32); }
    virtual uint32_t GetULong() const { return kFillU32; }
    virtual int64_t GetInt64() const { return static_cast<int64_t>(kFillU64); }
    virtual float GetFloat() const { return static_cast<float>(kFillU32); }
    virtual double GetDouble() const { return static_cast<double>(kFillU64); }
    virtual const char* GetStr() const { return nullptr; }
    virtual const char16_t* GetUIStr() const { return nullptr; }
    virtual const float* GetFloat2() const { return nullptr; }
    // Nearly every message handler reads a vector: a KvFloat3 answers without a call through the
    // table (the body is in typed_values.h), any other class through OtherFloat3.
    inline const float* GetFloat3() const;
    virtual const float* GetFloat4() const { return nullptr; }

    // Ends the object: a heap object is deleted, a pooled one goes back to its pool.
    virtual void Release() { delete this; }

    // False, with the count left at 255, when the one-byte count is full: the caller must not
    // keep the object, since nothing will hold it for it.
    bool AddRef() {
        if (mRefCount == 255) {
            return RefuseAddRef();
        }
        ++mRefCount;
        return true;
    }
    // Releases the object when the last holder goes. A count already at 0 (the object was
    // released) is left alone and logged, so a stray extra call cannot free it twice.
    void RemoveRef() {
        if (mRefCount == 0) {
            ReportExtraRemoveRef();
        } else if (--mRefCount == 0) {
            Release();
        }
    }
    uint8_t GetRefCount() const { return mRefCount; }
    // The class id of a typed value (typed_values.h), 0 for every other class. Read without a
    // virtual call, so the message code can read and drop its common parameters directly.
    uint8_t GetTypedClassId() const { return mTypedClassId; }
    // RemoveRef for a caller that releases the object itself: true when the last holder went.
    bool DropRef() {
        if (mRefCount == 0) {
            ReportExtraRemoveRef();
            return false;
        }
        return --mRefCount == 0;
    }

    // AddRef calls refused in this process (only the first is logged).
    static uint32_t GetRefusedAddRefCount();

protected:
    explicit KvObject(uint8_t typedClassId) : mTypedClassId(typedClassId) {}

    uint8_t mRefCount = 1;

    virtual const float* OtherFloat3() const { return nullptr; }

private:
    uint8_t mTypedClassId = 0;

    // The rare ends of AddRef and RemoveRef, out of line so that the two stay small: they run
    // for every parameter of every message.
    bool RefuseAddRef() const;
    void ReportExtraRemoveRef() const;
};
