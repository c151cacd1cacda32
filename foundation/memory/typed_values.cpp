/*
 * Builds the pools the typed values come from and turns each value into its stream body and back.
 * A single-number Read first notes whether the reader was still good, then reads, then lets
 * TypedValueAccept decide between the new value and the old one. Vectors follow the same rule
 * through a local array, while texts are read straight into the member. Failure is kept in the
 * reader, so a caller learns of it there and not from a return value. The class id is no part of a
 * body: whoever streams the object writes and reads it separately.
 */
#include "foundation/memory/typed_values.h"

#include <bit>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

// Name, initial blocks, records per block, blocks per extension.
KvMemoryPool<KvBool> KvBool::mPool("KvBool", 1, 16, 1);
// 2 blocks of 128 give 256 records from the start, and each later growth adds 1 block of 128 more.
KvMemoryPool<KvChar> KvChar::mPool("KvChar", 2, 128, 1);
KvMemoryPool<KvUChar> KvUChar::mPool("KvUChar", 1, 16, 1);
KvMemoryPool<KvShort> KvShort::mPool("KvShort", 1, 16, 1);
KvMemoryPool<KvUShort> KvUShort::mPool("KvUShort", 1, 64, 1);
KvMemoryPool<KvInt> KvInt::mPool("KvInt", 1, 16, 1);
KvMemoryPool<KvUInt> KvUInt::mPool("KvUInt", 1, 16, 1);
KvMemoryPool<KvLong> KvLong::mPool("KvLong", 1, 16, 1);
KvMemoryPool<KvULong> KvULong::mPool("KvULong", 1, 16, 1);
KvMemoryPool<KvInt64> KvInt64::mPool("KvInt64", 1, 16, 1);
KvMemoryPool<KvFloat> KvFloat::mPool("KvFloat", 1, 16, 1);
KvMemoryPool<KvDouble> KvDouble::mPool("KvDouble", 1, 16, 1);
KvMemoryPool<KvFloat2> KvFloat2::mPool("KvFloat2", 1, 16, 1);
KvMemoryPool<KvFloat3> KvFloat3::mPool("KvFloat3", 1, 32, 1);
KvMemoryPool<KvFloat4> KvFloat4::mPool("KvFloat4", 1, 16, 1);
KvMemoryPool<KvStr> KvStr::mPool("KvStr", 1, 32, 1);
KvMemoryPool<KvUIStr> KvUIStr::mPool("KvUIStr", 1, 16, 1);
// Every class that uses the pool macro needs its definition in this list, this one included
// although its Read and Write are empty; a missing one fails at link time.
KvMemoryPool<KvVoidPtr> KvVoidPtr::mPool("KvVoidPtr", 1, 16, 1);

namespace {

// Takes the value read only when the whole body was there; a short body keeps the old one.
template <typename V>
void TypedValueAccept(KvBinaryReader& in, bool wasOk, const char* record, V& value, const V& read) {
    // The read itself ran while the caller's arguments were evaluated, so Ok() here already tells
    // how it went.
    if (in.Ok()) {
        value = read;
    } else if (wasOk) {
        // Reported only if this read broke the reader; one that had failed before the call is not
        // blamed on this record as well.
        in.ReportDamage(record);
    }
}

// Reads all N floats before touching value, so a short body cannot leave a vector half new. With
// 11 bytes for a KvFloat3, two floats arrive, the third fails and all three old components stay.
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

// The array is taken by reference so that N and sizeof cover the whole of it: 12 bytes for a
// KvFloat3. A plain pointer parameter would give the size of a pointer instead.
template <int N> void TypedValueWriteFloats(KvBinaryWriter& out, const float (&value)[N]) {
    // A vector goes in every shot and every soldier's state: on a little-endian machine its
    // floats are already the bytes on the wire, so they go out in one append.
    if constexpr (std::endian::native == std::endian::little) {
        out.WriteBytes(value, sizeof value);
    } else {
        for (float f : value) {
            out.WriteF32(f);
        }
    }
}

} // namespace

void KvBool::Read(KvBinaryReader& in) {
    // Taken in a statement of its own because the order in which call arguments are evaluated is
    // not fixed; as an argument it could be read after ReadU8 had already failed.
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
    // Four bytes on the wire whatever size the platform gives to long, since mValue is an int32_t.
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
    // Two statements keep the order of the reads fixed; inside one expression the operands of |
    // could be read in either order. The halves 1 and 2 give 2^32 + 2.
    const uint64_t high = in.ReadU32();
    const uint64_t low = in.ReadU32();
    TypedValueAccept(in, wasOk, "KvInt64", mValue, static_cast<int64_t>(high << 32 | low));
}
void KvInt64::Write(KvBinaryWriter& out) const {
    // Unsigned, so the shift brings in zeros whatever the sign. -2 goes out as 0xFFFFFFFF, then
    // 0xFFFFFFFE.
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
// The caller gets the one reference and must drop it. After a null the vector is that of the
// record's former user, so the caller has to fill mValue itself.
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
// Needs 4 readable floats behind the pointer; a 3-float vector passed here would be read past its
// end.
KvFloat4* KvFloat4::CreateFromVector(const float* values) {
    KvFloat4* v = Create();
    if (values) {
        for (int i = 0; i < 4; ++i) {
            v->mValue[i] = values[i];
        }
    }
    return v;
}

// Goes straight into mValue without TypedValueAccept, which is why a failed read does not keep the
// old text as the numbers do.
void KvStr::Read(KvBinaryReader& in) {
    ReadKvString(in, mValue);
}
void KvStr::Write(KvBinaryWriter& out) const {
    // The size counts the ending zero: "abc" goes out as 4 and four bytes, an unallocated string
    // as 0 alone.
    WriteKvString(out, mValue);
}

void KvUIStr::Read(KvBinaryReader& in) {
    ReadKvWString(in, mValue);
}
void KvUIStr::Write(KvBinaryWriter& out) const {
    // Here the count leaves out an ending zero: "hi" goes out with the count 2.
    WriteKvWString(out, mValue);
}
