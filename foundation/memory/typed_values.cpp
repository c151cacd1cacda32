#include "foundation/memory/typed_values.h"

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

// Every pool is built by the static initialisers, before the main code and before "memdump" can
// be on, and through a function-local static so that a static object of another file may create
// values safely while the initialisers run.
#define KV_TYPED_VALUE_POOL(Class, perBlock, initialBlocks, perExtension)                                    \
    KvMemoryPool<Class>& Class::Pool() {                                                                     \
        static KvMemoryPool<Class> pool(#Class, initialBlocks, perBlock, perExtension);                      \
        return pool;                                                                                         \
    }                                                                                                        \
    [[maybe_unused]] static KvMemoryPool<Class>& gTypedValuePoolBuilt_##Class = Class::Pool();               \
    Class* Class::Create() {                                                                                 \
        Class* v = Pool().Get();                                                                             \
        v->mRefCount = 1;                                                                                    \
        return v;                                                                                            \
    }                                                                                                        \
    void Class::Release() {                                                                                  \
        mRefCount = 0;                                                                                       \
        Pool().GiveBack(this);                                                                               \
    }

KV_TYPED_VALUE_POOL(KvBool, 16, 1, 1)
KV_TYPED_VALUE_POOL(KvChar, 128, 2, 1)
KV_TYPED_VALUE_POOL(KvUChar, 16, 1, 1)
KV_TYPED_VALUE_POOL(KvShort, 16, 1, 1)
KV_TYPED_VALUE_POOL(KvUShort, 64, 1, 1)
KV_TYPED_VALUE_POOL(KvInt, 16, 1, 1)
KV_TYPED_VALUE_POOL(KvUInt, 16, 1, 1)
KV_TYPED_VALUE_POOL(KvLong, 16, 1, 1)
KV_TYPED_VALUE_POOL(KvULong, 16, 1, 1)
KV_TYPED_VALUE_POOL(KvInt64, 16, 1, 1)
KV_TYPED_VALUE_POOL(KvFloat, 16, 1, 1)
KV_TYPED_VALUE_POOL(KvFloat2, 16, 1, 1)
KV_TYPED_VALUE_POOL(KvFloat3, 32, 1, 1)
KV_TYPED_VALUE_POOL(KvFloat4, 16, 1, 1)
KV_TYPED_VALUE_POOL(KvDouble, 16, 1, 1)
KV_TYPED_VALUE_POOL(KvStr, 32, 1, 1)
KV_TYPED_VALUE_POOL(KvUIStr, 16, 1, 1)
KV_TYPED_VALUE_POOL(KvVoidPtr, 16, 1, 1)

#undef KV_TYPED_VALUE_POOL

namespace {

// Takes the value read only when the whole body was there; a short body keeps the old one.
template <typename V>
void TypedValueAccept(KvBinaryReader& in, bool wasOk, const char* record, V& value, const V& read) {
    if (in.Ok()) {
        value = read;
    } else if (wasOk) {
        in.ReportDamage(record);
    }
}

template <int N> void TypedValueReadFloats(KvBinaryReader& in, const char* record, float (&value)[N]) {
    const bool wasOk = in.Ok();
    float read[N];
    for (float& f : read) {
        f = in.ReadF32();
    }
    if (in.Ok()) {
        for (int i = 0; i < N; ++i) {
            value[i] = read[i];
        }
    } else if (wasOk) {
        in.ReportDamage(record);
    }
}

template <int N> void TypedValueWriteFloats(KvBinaryWriter& out, const float (&value)[N]) {
    for (float f : value) {
        out.WriteF32(f);
    }
}

} // namespace

void KvBool::Read(KvBinaryReader& in) {
    const bool wasOk = in.Ok();
    // Any byte but 0 is true: a stray byte must not become an invalid bool.
    TypedValueAccept(in, wasOk, "KvBool", mValue, in.ReadU8() != 0);
}
void KvBool::Write(KvBinaryWriter& out) const {
    out.WriteBool(mValue);
}

void KvChar::Read(KvBinaryReader& in) {
    const bool wasOk = in.Ok();
    TypedValueAccept(in, wasOk, "KvChar", mValue, in.ReadI8());
}
void KvChar::Write(KvBinaryWriter& out) const {
    out.WriteI8(mValue);
}

void KvUChar::Read(KvBinaryReader& in) {
    const bool wasOk = in.Ok();
    TypedValueAccept(in, wasOk, "KvUChar", mValue, in.ReadU8());
}
void KvUChar::Write(KvBinaryWriter& out) const {
    out.WriteU8(mValue);
}

void KvShort::Read(KvBinaryReader& in) {
    const bool wasOk = in.Ok();
    TypedValueAccept(in, wasOk, "KvShort", mValue, in.ReadI16());
}
void KvShort::Write(KvBinaryWriter& out) const {
    out.WriteI16(mValue);
}

void KvUShort::Read(KvBinaryReader& in) {
    const bool wasOk = in.Ok();
    TypedValueAccept(in, wasOk, "KvUShort", mValue, in.ReadU16());
}
void KvUShort::Write(KvBinaryWriter& out) const {
    out.WriteU16(mValue);
}

void KvInt::Read(KvBinaryReader& in) {
    const bool wasOk = in.Ok();
    TypedValueAccept(in, wasOk, "KvInt", mValue, in.ReadI32());
}
void KvInt::Write(KvBinaryWriter& out) const {
    out.WriteI32(mValue);
}

void KvUInt::Read(KvBinaryReader& in) {
    const bool wasOk = in.Ok();
    TypedValueAccept(in, wasOk, "KvUInt", mValue, in.ReadU32());
}
void KvUInt::Write(KvBinaryWriter& out) const {
    out.WriteU32(mValue);
}

void KvLong::Read(KvBinaryReader& in) {
    const bool wasOk = in.Ok();
    TypedValueAccept(in, wasOk, "KvLong", mValue, in.ReadI32());
}
void KvLong::Write(KvBinaryWriter& out) const {
    out.WriteI32(mValue);
}

void KvULong::Read(KvBinaryReader& in) {
    const bool wasOk = in.Ok();
    TypedValueAccept(in, wasOk, "KvULong", mValue, in.ReadU32());
}
void KvULong::Write(KvBinaryWriter& out) const {
    out.WriteU32(mValue);
}

// High half first, each half a little-endian u32.
void KvInt64::Read(KvBinaryReader& in) {
    const bool wasOk = in.Ok();
    const uint64_t high = in.ReadU32();
    const uint64_t low = in.ReadU32();
    TypedValueAccept(in, wasOk, "KvInt64", mValue, static_cast<int64_t>(high << 32 | low));
}
void KvInt64::Write(KvBinaryWriter& out) const {
    const auto bits = static_cast<uint64_t>(mValue);
    out.WriteU32(static_cast<uint32_t>(bits >> 32));
    out.WriteU32(static_cast<uint32_t>(bits));
}

void KvFloat::Read(KvBinaryReader& in) {
    const bool wasOk = in.Ok();
    TypedValueAccept(in, wasOk, "KvFloat", mValue, in.ReadF32());
}
void KvFloat::Write(KvBinaryWriter& out) const {
    out.WriteF32(mValue);
}

void KvDouble::Read(KvBinaryReader& in) {
    const bool wasOk = in.Ok();
    TypedValueAccept(in, wasOk, "KvDouble", mValue, in.ReadF64());
}
void KvDouble::Write(KvBinaryWriter& out) const {
    out.WriteF64(mValue);
}

void KvFloat2::Read(KvBinaryReader& in) {
    TypedValueReadFloats(in, "KvFloat2", mValue);
}
void KvFloat2::Write(KvBinaryWriter& out) const {
    TypedValueWriteFloats(out, mValue);
}

void KvFloat3::Read(KvBinaryReader& in) {
    TypedValueReadFloats(in, "KvFloat3", mValue);
}
void KvFloat3::Write(KvBinaryWriter& out) const {
    TypedValueWriteFloats(out, mValue);
}
KvFloat3* KvFloat3::CreateFromVector(const float* values) {
    KvFloat3* v = Create();
    if (values) {
        for (int i = 0; i < 3; ++i) {
            v->mValue[i] = values[i];
        }
    }
    return v;
}

void KvFloat4::Read(KvBinaryReader& in) {
    TypedValueReadFloats(in, "KvFloat4", mValue);
}
void KvFloat4::Write(KvBinaryWriter& out) const {
    TypedValueWriteFloats(out, mValue);
}
KvFloat4* KvFloat4::CreateFromVector(const float* values) {
    KvFloat4* v = Create();
    if (values) {
        for (int i = 0; i < 4; ++i) {
            v->mValue[i] = values[i];
        }
    }
    return v;
}

void KvStr::Read(KvBinaryReader& in) {
    ReadKvString(in, mValue);
}
void KvStr::Write(KvBinaryWriter& out) const {
    WriteKvString(out, mValue);
}

void KvUIStr::Read(KvBinaryReader& in) {
    ReadKvWString(in, mValue);
}
void KvUIStr::Write(KvBinaryWriter& out) const {
    WriteKvWString(out, mValue);
}
