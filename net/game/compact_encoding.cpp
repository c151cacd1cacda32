/*
 * Turns message parameters into short byte forms and back. A writer fetches a parameter by index,
 * with zero standing in for an absent one, quantizes or packs it and writes the bytes lowest
 * first; the matching reader takes the bytes, reverses the step and appends the result to a
 * message. Positions and angles share one truncating conversion, so both wrap in the same way, and
 * vectors share one finite check before they are appended. Nothing is kept between calls, but
 * fields carry no tag, so readers must run in the order of the writers.
 */
#include "net/game/compact_encoding.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"

namespace {

// trunc(v) as a 64-bit integer. A value that has none (not finite, or past its range) gives 0
// instead of undefined behaviour: its low bits, all the callers keep, would mean nothing.
uint64_t CompactTruncate(double value) {
    // The limit is 2 to the 63rd, the first value above the int64_t range.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2233720368547758e18) {
        return 0;
    }
    // Through the signed type first, so negatives wrap in two's complement: -96.0 keeps 0xFFA0 as
    // its low 16 bits.
    return static_cast<uint64_t>(static_cast<int64_t>(value));
}

// The result points into the message's own parameter or at the static zero, so it is to be used
// while the message still holds that parameter.
const float* CompactFloat3Of(const KvGameMessage& message, int32_t index) {
    static const float kZero[3] = {0.0f, 0.0f, 0.0f};
    const KvObject* param = message.GetParam(index);
    const float* values = param ? param->GetFloat3() : nullptr;
    return values ? values : kZero;
}

float CompactFloatOf(const KvGameMessage& message, int32_t index) {
    const KvObject* param = message.GetParam(index);
    return param ? param->GetFloat() : 0.0f;
}

void CompactQuantize(const float* position, uint16_t* steps, double scale) {
    for (int i = 0; i < 3; ++i) {
        // At scale 64, 1.5 becomes 96 and -1.5 becomes 0xFFA0. A coordinate of 600 gives 38400,
        // which reads back as -27136 steps, or -424.
        steps[i] = static_cast<uint16_t>(CompactTruncate(static_cast<double>(position[i]) * scale));
    }
}

// Fields go out in one append each: these run for every shot and every soldier's update.
void CompactWritePosition(KvBinaryWriter& out, const KvGameMessage& message, int32_t index, double scale) {
    uint16_t steps[3];
    CompactQuantize(CompactFloat3Of(message, index), steps, scale);
    uint8_t bytes[6];
    for (int i = 0; i < 3; ++i) {
        // Split by shifts, so the byte order is the same on every machine.
        bytes[2 * i] = static_cast<uint8_t>(steps[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(steps[i] >> 8);
    }
    out.WriteBytes(bytes, sizeof bytes);
}

bool CompactAppendFloat3(KvGameMessage& message, const float* values) {
    // Needed for unit vectors, whose floats come straight from the stream; positions made from
    // 16-bit steps are always finite.
    if (!std::isfinite(values[0]) || !std::isfinite(values[1]) || !std::isfinite(values[2])) {
        return false;
    }
    return message.AddFloat3(values[0], values[1], values[2]);
}

template <void (*Dequantize)(const int16_t*, float*)>
bool CompactReadPosition(KvBinaryReader& in, KvGameMessage& message) {
    const uint8_t* bytes = in.ReadView(6);
    if (!bytes) {
        return false;
    }
    int16_t steps[3];
    for (int i = 0; i < 3; ++i) {
        // The signed cast brings negatives back: 0xFFA0 is -96 again, which is -1.5 at 64 steps to
        // the unit.
        steps[i] = static_cast<int16_t>(KvLoadLE<uint16_t>(bytes + 2 * i));
    }
    float position[3];
    Dequantize(steps, position);
    return CompactAppendFloat3(message, position);
}

void CompactPack(const float* vector, float* packed) {
    float a = vector[0];
    float b = vector[1];
    // For a unit vector x and y lie within -1 to 1, so the one that gets the offset lies within 9
    // to 11. (0.6, 0, -0.8) packs to (0.6, 10) and (0.6, 0, 0.8) to (10.6, 0).
    if (vector[2] < 0.0f) {
        b += 10.0f;
    } else {
        a += 10.0f;
    }
    packed[0] = a;
    packed[1] = b;
}

void CompactUnpack(const float* packed, float* vector) {
    const float a = packed[0];
    const float b = packed[1];
    float x = a;
    float y = b - 10.0f;
    float sign = -1.0f;
    // 5 lies between the two possible ranges of a, so rounding cannot tip the choice. Until this
    // test the offset is taken to be on b, meaning a negative z.
    if (a > 5.0f) {
        x = a - 10.0f;
        y = b;
        sign = 1.0f;
    }
    const float s = 1.0f - x * x - y * y;
    float z = 0.0f;
    // Rounding can leave s slightly below zero, where the root would not be a number, so such
    // values give z = 0. A NaN fails both comparisons, goes through the root and is refused later
    // by CompactAppendFloat3.
    if (!(std::fabs(static_cast<double>(s)) <= 1e-6 || s <= 0.0f)) {
        z = sign * std::sqrt(s);
    }
    vector[0] = x;
    vector[1] = y;
    vector[2] = z;
}

bool CompactAppendAngle(KvBinaryReader& in, KvGameMessage& message, float (*dequantize)(uint8_t)) {
    const uint8_t step = in.ReadU8();
    // Checked before the append, so a short read does not add an angle made from a byte that was
    // not there.
    if (in.Failed()) {
        return false;
    }
    return message.AddFloat(dequantize(step));
}

} // namespace

// 0 takes the single byte 0. 0x00010200 has bytes 1 and 2 set, so the flags are 6 and the output
// is 06 02 01.
void WriteCompactUInt(KvBinaryWriter& out, uint32_t value) {
    uint8_t flags = 0;
    for (int i = 0; i < 3; ++i) {
        if ((value >> (8 * i)) & 0xFF) {
            flags |= static_cast<uint8_t>(1 << i);
        }
    }
    if (value > 0xFFFFFF) {
        flags |= 8;
    }
    out.WriteU8(flags);
    for (int i = 0; i < 4; ++i) {
        if (flags & (1 << i)) {
            out.WriteU8(static_cast<uint8_t>(value >> (8 * i)));
        }
    }
}

bool ReadCompactUInt(KvBinaryReader& in, uint32_t& value) {
    const uint8_t flags = in.ReadU8();
    uint32_t read = 0;
    for (int i = 0; i < 4; ++i) {
        if (flags & (1 << i)) {
            read |= static_cast<uint32_t>(in.ReadU8()) << (8 * i);
        }
    }
    // One check after the loop covers the flags and all value bytes; on failure the caller's value
    // stays untouched.
    if (in.Failed()) {
        return false;
    }
    value = read;
    return true;
}

// Read back as signed steps, this covers -512 up to just under 512 in steps of 1/64.
void QuantizePosition64(const float* position, uint16_t* steps) {
    CompactQuantize(position, steps, 64.0);
}

// Finer steps for a smaller range: -64 up to just under 64. Exactly 64 gives 32768 and comes back
// as -64.
void QuantizePosition512(const float* position, uint16_t* steps) {
    CompactQuantize(position, steps, 512.0);
}

void DequantizePosition64(const int16_t* steps, float* position) {
    for (int i = 0; i < 3; ++i) {
        position[i] = static_cast<float>(steps[i]) / 64.0f;
    }
}

void DequantizePosition512(const int16_t* steps, float* position) {
    for (int i = 0; i < 3; ++i) {
        position[i] = static_cast<float>(steps[i]) / 512.0f;
    }
}

void WritePosition64(KvBinaryWriter& out, const KvGameMessage& message, int32_t index) {
    CompactWritePosition(out, message, index, 64.0);
}

void WritePosition512(KvBinaryWriter& out, const KvGameMessage& message, int32_t index) {
    CompactWritePosition(out, message, index, 512.0);
}

bool ReadPosition64(KvBinaryReader& in, KvGameMessage& message) {
    return CompactReadPosition<&DequantizePosition64>(in, message);
}

bool ReadPosition512(KvBinaryReader& in, KvGameMessage& message) {
    return CompactReadPosition<&DequantizePosition512>(in, message);
}

void PackUnitVector(const KvFloat3& vector, KvFloat2& packed) {
    CompactPack(vector.mValue, packed.mValue);
}

void UnpackUnitVector(const KvFloat2& packed, KvFloat3& vector) {
    CompactUnpack(packed.mValue, vector.mValue);
}

// The packed pair is a KvFloat2's own form, written and read here without a temporary value.
void WriteUnitVector(KvBinaryWriter& out, const KvGameMessage& message, int32_t index) {
    float packed[2];
    // An absent parameter packs as (10, 0), which the reader turns into (0, 0, 1), not a zero
    // vector.
    CompactPack(CompactFloat3Of(message, index), packed);
    uint8_t bytes[8];
    std::memcpy(bytes, &packed[0], 4);
    std::memcpy(bytes + 4, &packed[1], 4);
    // The floats were copied in native order, so a big-endian machine reverses each one to match
    // KvLoadLE in the reader.
    if constexpr (std::endian::native == std::endian::big) {
        std::reverse(bytes, bytes + 4);
        std::reverse(bytes + 4, bytes + 8);
    }
    out.WriteBytes(bytes, sizeof bytes);
}

bool ReadUnitVector(KvBinaryReader& in, KvGameMessage& message) {
    const uint8_t* bytes = in.ReadView(8);
    if (!bytes) {
        return false;
    }
    const uint32_t a = KvLoadLE<uint32_t>(bytes);
    const uint32_t b = KvLoadLE<uint32_t>(bytes + 4);
    float packed[2];
    std::memcpy(&packed[0], &a, 4);
    std::memcpy(&packed[1], &b, 4);
    float vector[3];
    CompactUnpack(packed, vector);
    return CompactAppendFloat3(message, vector);
}

// Half a turn gives 127.5 and is cut to 127, which reads back as about 3.129. A small negative
// angle wraps to the top: -0.1 gives -4, stored as 252.
uint8_t QuantizeAngleFull(float angle) {
    return static_cast<uint8_t>(
        CompactTruncate(static_cast<double>(angle) * 255.0 / static_cast<double>(kCompactTwoPi)));
}

// Twice as fine as the full form but good only from 0 to pi: 3.2 gives 259, which wraps to 3.
uint8_t QuantizeAngleHalf(float angle) {
    return static_cast<uint8_t>(
        CompactTruncate(static_cast<double>(angle) * 255.0 / static_cast<double>(kCompactPi)));
}

uint8_t QuantizeAngleCentred(float angle) {
    // The shift maps -pi/2 to step 0 and pi/2 to 255. Angle 0 falls on 127.5, is cut to 127 and
    // comes back as about -0.006, not exactly 0.
    const double shifted = static_cast<double>(kCompactHalfPi) + static_cast<double>(angle);
    return static_cast<uint8_t>(CompactTruncate(shifted * 255.0 / static_cast<double>(kCompactPi)));
}

float DequantizeAngleFull(uint8_t step) {
    return static_cast<float>(step) * kCompactTwoPi * kCompactOneOver255;
}

float DequantizeAngleHalf(uint8_t step) {
    return static_cast<float>(step) * kCompactPi * kCompactOneOver255;
}

float DequantizeAngleCentred(uint8_t step) {
    return static_cast<float>(step) * kCompactPi * kCompactOneOver255 - kCompactHalfPi;
}

void WriteAngleFull(KvBinaryWriter& out, const KvGameMessage& message, int32_t index) {
    out.WriteU8(QuantizeAngleFull(CompactFloatOf(message, index)));
}

void WriteAngleHalf(KvBinaryWriter& out, const KvGameMessage& message, int32_t index) {
    out.WriteU8(QuantizeAngleHalf(CompactFloatOf(message, index)));
}

void WriteAngleCentred(KvBinaryWriter& out, const KvGameMessage& message, int32_t index) {
    // An absent angle counts as 0, which is step 127 in this form but step 0 in the other two.
    out.WriteU8(QuantizeAngleCentred(CompactFloatOf(message, index)));
}

bool ReadAngleFull(KvBinaryReader& in, KvGameMessage& message) {
    return CompactAppendAngle(in, message, &DequantizeAngleFull);
}

bool ReadAngleHalf(KvBinaryReader& in, KvGameMessage& message) {
    return CompactAppendAngle(in, message, &DequantizeAngleHalf);
}

bool ReadAngleCentred(KvBinaryReader& in, KvGameMessage& message) {
    return CompactAppendAngle(in, message, &DequantizeAngleCentred);
}
